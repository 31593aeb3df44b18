// The editor modules' saved state: "<time_line>" and "<keyframe_editor>"
// written as laid out and read back, the time-line items' elements, marker
// clips' state and time regions, and the
// update events the modules send with their sender bits.
#include <gtest/gtest.h>

#include <sstream>

#include "kesa/gl/ui/kglui/show_widgets.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/show_callbacks.h"
#include "kesa/show/container_state.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_xml.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/show/time_line_xml.h"
#include "show_fixture.h"

namespace kesa::show {
namespace {

std::string time_text(const timing::time& t)
{
    std::ostringstream os;
    t.write_xml(os);
    return os.str();
}

/// Records every event the module hands the show.
struct event_log {
    struct entry {
        std::int64_t kind = 0;
        std::uint32_t senders = 0;
        const void* payload = nullptr;
        double speed = 0.0;
        view_range_payload range;
        clip_notification_payload clip;
    };
    std::vector<entry> events;

    void attach(show_controller_module& m)
    {
        m.update_callback_func_ = [this](type::show_update_event& e) {
            entry x{};
            x.kind = e.value;
            x.senders = e.module_types;
            x.payload = e.payload;
            if (e.payload && e.value == update_kind::play_speed)
                x.speed = *static_cast<const double*>(e.payload);
            if (e.payload && e.value == update_kind::view_range)
                x.range = *static_cast<const view_range_payload*>(e.payload);
            if (e.payload && e.value == update_kind::clip_notification)
                x.clip = *static_cast<const clip_notification_payload*>(e.payload);
            events.push_back(x);
        };
    }
};

#define EXPECT_PREFIX(text, prefix) EXPECT_TRUE(std::string(text).starts_with(prefix)) << (text)

class time_line_xml_test : public test::show_model_test {
protected:
    ~time_line_xml_test() override { timing::set_default_frame_rate(0); }

    std::string text_of(const time_line& t)
    {
        std::ostringstream os;
        os << t;
        return os.str();
    }
};

TEST_F(time_line_xml_test, written_as_laid_out)
{
    time_line t;
    t.time_control_tab = 2;
    t.search_filter = "intro outro";
    t.time_current.from_frame(30);
    t.time_pos_min = 0.25;
    t.time_pos_max = 0.5;
    t.play_speed = 1.5;
    t.tc_id = 3;
    t.glfi = 7;
    t.source_adjustment_mode = 1;
    t.regions_widget = time_line::regions_widget_flags{true, false};
    kglui::layer_clip_item widget("tl", 1, false);
    widget.set_size(800, 200);
    t.time_line_widget_ = &widget;
    const std::string expected = "<time_line>\n<time_control_tab>\n2\n</time_control_tab>\n"
                                 "<search_filter>\nintro outro\n</search_filter>\n"
                                 "<time_current>\n" + time_text(t.time_current) + "\n</time_current>\n"
                                 "<time_offset>\n" + time_text(t.time_offset) + "\n</time_offset>\n"
                                 "<time_pos_min>\n0.25\n</time_pos_min>\n<time_pos_max>\n0.5\n</time_pos_max>\n"
                                 "<play_speed>\n1.5\n</play_speed>\n"
                                 "<show_current_region>\n1\n</show_current_region>\n"
                                 "<move_region_group>\n0\n</move_region_group>\n<ltc_running>\n0\n</ltc_running>\n"
                                 "<tc_auto>\n0\n</tc_auto>\n<tc_auto_stop>\n0\n</tc_auto_stop>\n<tc_id>\n3\n</tc_id>\n"
                                 "<time_line_size>\n" + std::to_string(widget.get_width()) + "\n" +
                                 std::to_string(widget.get_height()) + "\n</time_line_size>\n"
                                 "<lock_regions>\n1\n</lock_regions>\n<region_display_rt>\n0\n</region_display_rt>\n"
                                 "<source_adjustment_mode> 1</source_adjustment_mode>\n<glfi> 7</glfi>\n"
                                 "<playhead_follow_mode> 0</playhead_follow_mode>\n</time_line>\n";
    EXPECT_EQ(text_of(t), expected);

    // Read back into a module with the same widgets: the same text.
    time_line back;
    back.time_control_tab = 0;
    back.regions_widget = time_line::regions_widget_flags{};
    kglui::layer_clip_item other("tl", 2, false);
    back.time_line_widget_ = &other;
    event_log log;
    log.attach(back);
    std::istringstream is(expected);
    is >> back;
    EXPECT_EQ(text_of(back), expected);
    EXPECT_FALSE(back.region_controls_enabled);
    EXPECT_TRUE(back.loaded_);
    // The new speed, then the view range, each from the time line's bit.
    ASSERT_EQ(log.events.size(), 2u);
    EXPECT_EQ(log.events[0].kind, 3);
    EXPECT_EQ(log.events[0].senders, 1u << 1);
    EXPECT_EQ(log.events[0].speed, 1.5);
    EXPECT_EQ(log.events[1].kind, 14);
    EXPECT_EQ(log.events[1].range.minimum, 0.25);
    EXPECT_EQ(log.events[1].range.maximum, 0.5);
}

TEST_F(time_line_xml_test, follow_mode_filter_frame_rate_and_widget_sizes)
{
    time_line t;
    t.playhead_follow_mode = 2;
    t.time_current.from_frame(99);
    const std::string text = text_of(t);
    EXPECT_EQ(text.find("<time_current>"), std::string::npos);
    EXPECT_NE(text.find("<search_filter>\n\n</search_filter>\n"), std::string::npos);

    time_line back;
    back.search_filter = "old";
    back.time_current.from_frame(12);
    back.playhead_follow_mode = 1;
    std::istringstream is(text);
    is >> back;
    EXPECT_EQ(back.search_filter, "");
    EXPECT_EQ(back.time_current.to_frame(), 12);
    EXPECT_EQ(back.playhead_follow_mode.load(), 1); // the file's mode is never applied

    // A frame rate in the file sets the show's rate and the default rate.
    show_data data;
    back.set_show_data(&data);
    std::istringstream rate("<time_line>\n<frame_rate>\n25000\n</frame_rate>\n</time_line>\n");
    rate >> back;
    EXPECT_EQ(timing::get_default_frame_rate(), 25000);
    EXPECT_EQ(data.show_clock_.framerate(), 25000);

    // Sizes outside what a widget can take are dropped; good ones resize.
    kglui::layer_clip_item widget("tl", 1, false);
    widget.set_size(640, 100);
    back.time_line_widget_ = &widget;
    for (const char* size : {"0\n50", "100000\n50", "50\n-3"}) {
        std::istringstream bad(std::string("<time_line>\n<time_line_size>\n") + size + "\n</time_line_size>\n</time_line>\n");
        bad >> back;
        EXPECT_EQ(widget.get_width(), 640) << size;
    }
    std::istringstream good("<time_line>\n<time_line_size>\n700\n120\n</time_line_size>\n</time_line>\n");
    good >> back;
    EXPECT_EQ(widget.get_size().x, 700);

    // Another element: nothing read, the stream left where it was.
    std::istringstream other("<keyframe_editor>\n");
    other >> back;
    std::string token;
    other >> token;
    EXPECT_EQ(token, "<keyframe_editor>");
}

TEST_F(time_line_xml_test, keyframe_editor_views)
{
    keyframe_editor k;
    k.curves_.resize(2);
    k.curves_[0].pan_zoom = {0.1, 0.9, 0.2, 0.8};
    k.curves_[0].grid_subdivisions = 8;
    k.curves_[1].sync_with_timeline = true;
    kglui::keyframe_editor_widget widget("ke", 3);
    widget.set_size(300, 150);
    k.curves_[1].widget = &widget;
    std::ostringstream os;
    os << k;
    const std::string text = os.str();
    EXPECT_PREFIX(text, "<keyframe_editor>\n<key_data_iter>\n<pan_zoom_in_x>\n0.1\n</pan_zoom_in_x>\n"
                                  "<pan_zoom_out_x>\n");
    EXPECT_NE(text.find("<keyframe_editor_size>\n" + std::to_string(widget.get_width()) + "\n"), std::string::npos);

    // Three views in the text, two in the editor: the third is skipped.
    std::string three = text;
    const std::string extra = "<key_data_iter>\n<grid_subdivisions>\n99\n</grid_subdivisions>\n</key_data_iter>\n";
    three.insert(three.rfind("</keyframe_editor>"), extra);
    keyframe_editor back;
    back.curves_.resize(2);
    std::istringstream is(three);
    is >> back;
    EXPECT_EQ(back.curves_[0].pan_zoom, k.curves_[0].pan_zoom);
    EXPECT_EQ(back.curves_[0].grid_subdivisions, 8);
    EXPECT_TRUE(back.curves_[1].sync_with_timeline);
    EXPECT_EQ(back.curves_[0].applied_, 1);
    EXPECT_EQ(back.curves_[1].applied_, 1);
    std::string rest;
    is >> rest;
    EXPECT_TRUE(rest.empty()); // the whole element was read

    // A size no widget can take is dropped; a good one resizes the view's widget.
    kglui::keyframe_editor_widget shown("ke", 4);
    shown.set_size(300, 150);
    back.curves_[0].widget = &shown;
    std::istringstream bad("<keyframe_editor>\n<key_data_iter>\n<keyframe_editor_size>\n-5\n99999999\n"
                           "</keyframe_editor_size>\n</key_data_iter>\n</keyframe_editor>\n");
    bad >> back;
    EXPECT_EQ(shown.get_width(), 300);
    std::istringstream good("<keyframe_editor>\n<key_data_iter>\n<keyframe_editor_size>\n320\n160\n"
                            "</keyframe_editor_size>\n</key_data_iter>\n</keyframe_editor>\n");
    good >> back;
    EXPECT_EQ(shown.get_width(), 320);
    back.curves_[0].widget = nullptr;
}

TEST_F(time_line_xml_test, item_elements)
{
    kglui::layer_widget row("row", 1);
    row.li = 5;
    row.sd = 900;
    std::ostringstream a;
    row.write_xml(a);
    EXPECT_PREFIX(a.str(), "<layer_widget>\n<li> 5 </li> <sd> 900 </sd> <layer_widget_container> <contai");
    EXPECT_NE(a.str().find(" </layer_widget_container> </layer_widget>\n"), std::string::npos);

    kglui::layer_clip_item box("box", 2, true);
    box.sd = 900;
    box.it = 10;
    box.ot = 40;
    box.ncit = 60;
    std::ostringstream b;
    box.write_xml(b);
    EXPECT_PREFIX(b.str(), "<layer_clip_item>\n<sd> 900 </sd> <va> 1 </va> <it> 10 </it> <ot> 40 </ot> "
                                      "<ncit> 60 </ncit> <lci> <item>\n");
    EXPECT_NE(b.str().find(" </lci> </layer_clip_item>\n"), std::string::npos);

    kglui::keyframe_editor_widget curves("ke", 3);
    // The widget shares its menu and lets the previous one go.
    auto first = std::make_shared<kglui::contextual_menu>("menu", 10);
    std::weak_ptr<kglui::contextual_menu> gone = first;
    curves.set_context_menu(first);
    first.reset();
    EXPECT_FALSE(gone.expired());
    curves.set_context_menu(std::make_shared<kglui::contextual_menu>("menu", 11));
    EXPECT_TRUE(gone.expired());
    std::ostringstream c;
    curves.write_xml(c);
    EXPECT_PREFIX(c.str(), "<keyframe_editor_widget>\n<keyframe_editor_widget_item> ");
    EXPECT_NE(c.str().find(" </keyframe_editor_widget_item> </keyframe_editor_widget>\n"), std::string::npos);
}

// A marker's notes pass through the element writer's escaping and come back
// whole; a region is written tag by tag and read back over other values.
TEST_F(time_line_xml_test, marker_state_and_time_region_elements)
{
    marker_state m;
    m.id = 12;
    m.sub_id = 3;
    m.notes = "a < b & c\nd";
    std::ostringstream marker;
    marker << m;
    EXPECT_EQ(marker.str(), "<marker_state>\n<id>\n12\n</id>\n<sub_id>\n3\n</sub_id>\n"
                            "<notes>\na &lt; b &amp; c&#xA;d\n</notes>\n</marker_state>\n");
    marker_state marker_back;
    std::istringstream marker_in(marker.str() + "<next>");
    marker_in >> marker_back;
    EXPECT_EQ(marker_back.id, 12);
    EXPECT_EQ(marker_back.sub_id, 3);
    EXPECT_EQ(marker_back.notes, m.notes);
    std::string next;
    marker_in >> next;
    EXPECT_EQ(next, "<next>");

    time_region r;
    r.name = "Intro";
    r.id = 4;
    r.start.from_frame(30);
    r.duration.from_frame(90);
    r.is_looping = true;
    r.num_loops = 2;
    r.auto_break = false;
    r.auto_cue_id = 9;
    std::ostringstream region;
    write_time_region(region, r);
    EXPECT_EQ(region.str(), "<time_region>\n<name>\nIntro\n</name>\n<id>\n4\n</id>\n<start>\n" +
                                time_text(r.start) + "\n</start>\n<duration>\n" + time_text(r.duration) +
                                "\n</duration>\n<is_looping>\n1\n</is_looping>\n<num_loops>\n2\n</num_loops>\n"
                                "<loop_counter>\n-1\n</loop_counter>\n<auto_break>\n0\n</auto_break>\n"
                                "<auto_cue_id>\n9\n</auto_cue_id>\n</time_region>\n");
    time_region back;
    back.name = "old";
    back.auto_break = true;
    std::istringstream region_in(region.str());
    ASSERT_TRUE(read_time_region(region_in, back));
    std::ostringstream again;
    write_time_region(again, back);
    EXPECT_EQ(again.str(), region.str());
}

TEST_F(time_line_xml_test, update_events_and_sender_bits)
{
    time_line t;
    // No callback: reported, nothing happens.
    t.call_update_callback(8);
    event_log log;
    log.attach(t);
    t.call_update_callback(8);
    t.call_update_callback(19, 0x81u);
    t.notify_clip_changed({40, 1, 2, "clip"}, true); // bit 40 is outside the word: unset, still sent
    t.notify_clip_changed({7, 3, 4, "other"}, false);
    ASSERT_EQ(log.events.size(), 4u);
    EXPECT_EQ(log.events[0].kind, 8);
    EXPECT_EQ(log.events[0].senders, 1u << 1);
    EXPECT_EQ(log.events[0].payload, nullptr);
    EXPECT_EQ(log.events[1].senders, 0x81u);
    EXPECT_EQ(log.events[2].kind, 15);
    EXPECT_EQ(log.events[2].senders, 0u);
    EXPECT_EQ(log.events[2].clip.name, "clip");
    EXPECT_TRUE(log.events[2].clip.flag);
    EXPECT_EQ(log.events[3].senders, 1u << 7);
    EXPECT_EQ(log.events[3].clip.first_id, 3);
    EXPECT_EQ(log.events[3].clip.second_id, 4);
}

} // namespace
} // namespace kesa::show
