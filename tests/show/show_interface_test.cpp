// A new show's tree, defaults and modules; what its destruction prints and
// leaves behind with the services it registered with.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "kesa/color_correction_interface.h"
#include "kesa/cue_interface.h"
#include "kesa/exposable_callback_event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/input_device/input_device_manager.h"
#include "kesa/media/fx/fx_shared_state.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/time_code_source.h"
#include "show_fixture.h"

namespace kesa::show {
namespace {

using test::show_model_test;

TEST_F(show_model_test, new_show_has_one_sequence_with_ids_two_and_counters_at_three)
{
    show_interface show;
    sequence_interface& si = show.show_data_.sequence_interface_;
    ASSERT_EQ(si.sequences_.size(), 1u);
    const sequence& s = *si.sequences_[0];
    EXPECT_EQ(s.ssd_id, 1);
    EXPECT_EQ(s.ssd_name, "Sequence 1");
    EXPECT_EQ(si.current_sequence_id, 1);
    EXPECT_EQ(si.current_sequence(), &s);
    EXPECT_EQ(si.next_generate_sequence_id.get(), 2);
    EXPECT_FALSE(s.is_compo);
    EXPECT_EQ(s.duration, show.show_data_.sequence_show_time);
    EXPECT_EQ(s.resolutions_.at(-1), (std::pair<double, double>{1920.0, 1080.0}));

    ASSERT_EQ(s.sub_sequences_.size(), 1u);
    const sub_sequence& ss = *s.sub_sequences_[0];
    EXPECT_EQ(ss.sequence_id, 2);
    EXPECT_EQ(ss.sequence_screen_id, -1);
    EXPECT_EQ(ss.sequence_name, "Root");
    ASSERT_EQ(ss.layers_.size(), 1u);
    const layer& l = *ss.layers_[0];
    EXPECT_EQ(l.id, 2);
    EXPECT_EQ(l.name, "Root");
    ASSERT_EQ(l.containers_.size(), 1u);
    const layer_container& clip = *l.containers_[0];
    EXPECT_EQ(clip.id, 2);
    EXPECT_EQ(clip.media_mode(), clip_kind::master);
    EXPECT_TRUE(clip.ti.is_zero());
    EXPECT_TRUE(clip.du.is_zero());
    EXPECT_TRUE(l.is_master());

    EXPECT_EQ(next_generate_sub_sequence_id().get(), 3);
    EXPECT_EQ(next_generate_layer_id().get(), 3);
    EXPECT_EQ(next_generate_container_id().get(), 3);
    // The embedded proxy took the first ids and kept no sub-sequence.
    EXPECT_TRUE(si.sequence_proxy_.sub_sequences_.empty());
    EXPECT_EQ(si.sequence_proxy_.ssd_id, -1);
}

TEST_F(show_model_test, new_show_settings_colours_and_modules)
{
    show_interface show;
    const show_data& d = show.show_data_;
    EXPECT_EQ(d.sequence_show_time.to_string(), "02:00:00:00");
    EXPECT_EQ(d.composition_show_time.to_string(), "00:05:00:00");
    EXPECT_EQ(d.region_show_time.to_string(), "00:02:00:00");
    EXPECT_EQ(d.marker_clip_time.to_string(), "00:00:30:00");
    EXPECT_TRUE(d.clip_show_time.is_zero());
    EXPECT_EQ(d.default_resolution, (std::array<std::int32_t, 2>{1680, 1050}));
    EXPECT_EQ(d.row_heights, (std::array<std::int32_t, 2>{16, 20}));
    EXPECT_EQ(d.show_clock_.framerate(), 30000);
    EXPECT_TRUE(d.show_clock_.network_sync());
    EXPECT_DOUBLE_EQ(d.cross_fade_threshold_sec, 4.0);
    EXPECT_EQ(d.default_frame_number_mode, 1);
    EXPECT_TRUE(d.are_clip_icons_enabled);
    EXPECT_TRUE(d.show_regions_markers);

    // Kinds the per-kind defaults leave alone stay grey; the others as set.
    const std::set<int> grey_kinds{0, 2, 4, 6, 7, 8, 10, 11, 14, 17, 18};
    for (int kind = 0; kind < clip_kind::count; ++kind) {
        const auto& c = d.default_clips_color[static_cast<std::size_t>(kind)];
        EXPECT_DOUBLE_EQ(c[3], 1.0) << kind;
        if (grey_kinds.count(kind))
            EXPECT_EQ(c, (clip_colour{0.3, 0.3, 0.3, 1.0})) << kind;
        else
            EXPECT_NE(c, (clip_colour{0.3, 0.3, 0.3, 1.0})) << kind;
    }
    EXPECT_DOUBLE_EQ(d.default_clips_color[1][0], 189.0 / 255.0);
    EXPECT_DOUBLE_EQ(d.default_clips_color[24][1], 68.0 / 255.0);

    show_controller& c = show.show_controller_;
    std::vector<std::int32_t> kinds;
    for (show_controller_module* m : c.modules()) {
        kinds.push_back(m->get_module_type());
        EXPECT_EQ(m->get_show_data(), &show.show_data_);
        EXPECT_TRUE(static_cast<bool>(m->update_callback_func_));
    }
    EXPECT_EQ(kinds, (std::vector<std::int32_t>{2, 1, 4, 3, 0, 5, 7, 10}));
    EXPECT_EQ(c.layer_interface_.type_id(), "Clip_Editor");
    EXPECT_EQ(c.time_line_.type_id(), "Timeline");
    EXPECT_EQ(c.keyframe_editor_.type_id(), "Keyframe_Editor");
    EXPECT_EQ(c.preview_window_manager_.type_id(), "Preview_Window");
    EXPECT_EQ(c.clip_creator_.type_id(), "Clip Creator");
    EXPECT_EQ(c.layer_interface_.preview_window_manager_, &c.preview_window_manager_);
    EXPECT_EQ(c.time_line_.keyframe_editor_, &c.keyframe_editor_);
    EXPECT_EQ(c.time_line_.clip_creator_, &c.clip_creator_);
    EXPECT_EQ(c.rendering_interface_.sequence_interface_, &show.show_data_.sequence_interface_);
    EXPECT_EQ(c.layer_interface_.flags_ & 0xffu, 0xffu);

    const render_settings& r = c.rendering_interface_.settings_;
    EXPECT_EQ(r.output_resolution, (std::array<double, 2>{320.0, 240.0}));
    EXPECT_TRUE(r.time_in.is_zero());
    EXPECT_EQ(r.time_out.to_string(), "00:05:00:00");
    EXPECT_EQ(r.frame_rate, 30000);
    EXPECT_EQ(r.file_name, "content/default_render.vci");
    EXPECT_EQ(r.msaa, 4);
    EXPECT_EQ(r.output_video_format, 2);
    EXPECT_EQ(c.rendering_interface_.encoder_settings_.mp4_quality, 80);
    EXPECT_EQ(c.time_line_.sample_rate, 44100.0);
    EXPECT_EQ(c.time_line_.tc_id, -1);
}

TEST_F(show_model_test, module_updates_and_service_events_reach_the_show)
{
    show_interface show;
    for (show_controller_module* m : show.show_controller_.modules())
        m->call_update_callback(7);
    EXPECT_EQ(show.update_events_, 8);

    type::show_update_event e;
    color_correction_interface::instance().show_update_callback(e);
    EXPECT_EQ(show.update_events_, 9);

    cue_interface::instance().cue_event_callback("cue", 1);
    EXPECT_EQ(show.show_events_, 1);
    EXPECT_EQ(show.last_event_kind_, -1); // no cue clip yet

    sub_sequence& ss = *show.show_data_.sequence_interface_.sequences_[0]->sub_sequences_[0];
    layer* l = ss.insert_layer_copy(layer("free", &show.show_data_), -1, true, false);
    auto cue_clip = ss.add_new_container(l->id, timing::time(), clip_kind::cue);
    ASSERT_TRUE(cue_clip);
    cue_clip->state_.cue_id = 42;
    cue_interface::instance().cue_event_callback("cue", 1);
    EXPECT_EQ(show.last_event_kind_, clip_kind::cue);
    EXPECT_EQ(cue_interface::instance().cue_ids_provider(), (std::set<std::int32_t>{42}));
    input_device::input_device_manager::instance().device_event_callback("pad", 3);
    EXPECT_EQ(show.last_event_kind_, -1);

    exposable_callback_event ev;
    color_correction_interface::instance().exposed_parameter_callback(nullptr, ev);
    EXPECT_EQ(show.show_controller_.layer_interface_.exposed_parameter_events_, 1);

    // A module without callback reports and does nothing.
    media_file_interface lone;
    lone.call_update_callback(1);
    EXPECT_EQ(show.update_events_, 9);

    // A finished media task refreshes the clips that play that media.
    cue_clip->state_.media_name = "a.mov";
    cue_clip->refresh_ = false;
    EXPECT_EQ(show.refresh_media_clips("a.mov"), 1);
    EXPECT_TRUE(cue_clip->refresh_);
}

TEST_F(show_model_test, destruction_prints_its_durations_and_leaves_services_harmless)
{
    std::weak_ptr<type::time_code_data> list;
    const std::size_t entries_before = color_correction_interface::instance().entry_count();
    testing::internal::CaptureStdout();
    {
        auto show = std::make_unique<show_interface>();
        list = show->show_data_.time_code_data_;
        ASSERT_NE(list.lock(), nullptr);
        EXPECT_EQ(list.lock()->observer_count(), 1u); // the time code module's
        EXPECT_GT(color_correction_interface::instance().entry_count(), entries_before);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* name : {"~show_interface()", "~show_controller()", "~show_data()", "~sequence_interface()",
                             "~layer_interface()"})
        EXPECT_NE(out.find(std::string(name) + " duration : "), std::string::npos) << name << "\n" << out;

    // Every clip handed its colour-correction entry back.
    EXPECT_EQ(color_correction_interface::instance().entry_count(), entries_before);

    // The effects still hold the time code list; nothing of the show is left in it.
    auto kept = list.lock();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept, media::fx::fx_shared_state::instance().time_code_data);
    EXPECT_EQ(kept->observer_count(), 0u);
    kept->add_parameters(); // tells the observers: none left
    kept.reset();

    // Every service the show registered with calls into nothing now.
    cue_interface::instance().cue_event_callback("cue", 1);
    EXPECT_TRUE(cue_interface::instance().cue_ids_provider().empty());
    input_device::input_device_manager::instance().device_event_callback("pad", 1);
    type::show_update_event e;
    color_correction_interface::instance().show_update_callback(e);
    exposable_callback_event ev;
    color_correction_interface::instance().exposed_parameter_callback(nullptr, ev);
    EXPECT_FALSE(cue_interface::instance().cue_event_callback.is_set());
    EXPECT_FALSE(color_correction_interface::instance().exposed_parameter_callback.is_set());

    // The list goes once the effects drop it too.
    media::fx::fx_shared_state::instance().time_code_data.reset();
    EXPECT_EQ(list.lock(), nullptr);
}

TEST_F(show_model_test, an_old_show_going_leaves_a_newer_shows_callbacks_in_place)
{
    auto first = std::make_unique<show_interface>();
    show_interface second;
    first.reset();
    cue_interface::instance().cue_event_callback("cue", 1);
    EXPECT_EQ(second.show_events_, 1);
    EXPECT_EQ(second.show_data_.time_code_data_->observer_count(), 1u);
}

TEST_F(show_model_test, selection_state_records_the_current_position)
{
    show_interface show;
    sequence& s = *show.show_data_.sequence_interface_.sequences_[0];
    sub_sequence& ss = *s.sub_sequences_[0];
    layer* l = ss.insert_layer_copy(layer("free", &show.show_data_), -1, true, false);
    auto clip = ss.add_new_container(l->id, timing::time(), clip_kind::media);
    clip->selected_ = true;
    time_region r;
    r.name = "r";
    r.duration = timing::time(1e6);
    const std::int32_t region = ss.add_region_copy(r, true, true);

    const selection_state snap = selection_state::take(show.show_data_, false);
    EXPECT_EQ(snap.data, &show.show_data_);
    EXPECT_EQ(snap.sequence_id, s.ssd_id);
    EXPECT_EQ(snap.sub_sequence_id, ss.sequence_id);
    EXPECT_EQ(snap.clip_id, clip->id);
    EXPECT_EQ(snap.layer_id, l->id);
    EXPECT_EQ(snap.clip_ids, (std::vector<std::int32_t>{clip->id}));
    EXPECT_EQ(snap.region_id, region);
    EXPECT_FALSE(snap.own_time);
    EXPECT_EQ(snap.next_generate_container_id, next_generate_container_id().get());
}

TEST_F(show_model_test, selection_state_text_round_trips_and_defaults_missing_keys)
{
    show_interface show;
    show_data& data = show.show_data_;
    selection_state state;
    state.sequence_id = 4;
    state.sub_sequence_id = 5;
    state.clip_id = 6;
    state.region_id = 7;
    state.layer_id = 8;
    state.time = timing::time(1234567.0);
    state.clip_ids = {6, 9};
    state.own_time = true;
    state.next_generate_sub_sequence_id = 10;
    state.next_generate_layer_id = 11;
    state.next_generate_container_id = 12;
    std::ostringstream os;
    state.write_xml(os);
    const std::string text = os.str();
    EXPECT_EQ(text.rfind("<seq_id>\n4\n</seq_id>\n<sub_seq_id>\n5\n</sub_seq_id>\n", 0), 0u);
    // The time element stands on its own lines, an empty line before the closing tag.
    EXPECT_NE(text.find("<comp_time>\n<time>\n<usec> 1234567 </usec>\n</time>\n\n</comp_time>\n"),
              std::string::npos);
    EXPECT_NE(text.find("<sel_lcs>\n6\n</sel_lcs>\n<sel_lcs>\n9\n</sel_lcs>\n<is_comp_ed_enabled>\n1\n"),
              std::string::npos);
    // The whole record, byte for byte.
    EXPECT_EQ(text, "<seq_id>\n4\n</seq_id>\n<sub_seq_id>\n5\n</sub_seq_id>\n<lc_id>\n6\n</lc_id>\n"
                    "<region_id>\n7\n</region_id>\n<layer_id>\n8\n</layer_id>\n"
                    "<comp_time>\n<time>\n<usec> 1234567 </usec>\n</time>\n\n</comp_time>\n"
                    "<sel_lcs>\n6\n</sel_lcs>\n<sel_lcs>\n9\n</sel_lcs>\n"
                    "<is_comp_ed_enabled>\n1\n</is_comp_ed_enabled>\n"
                    "<next_generate_sub_sequence_id>\n10\n</next_generate_sub_sequence_id>\n"
                    "<next_generate_layer_id>\n11\n</next_generate_layer_id>\n"
                    "<next_generate_container_id>\n12\n</next_generate_container_id>\n");

    const selection_state back = selection_state::from_text(data, true, text);
    EXPECT_EQ(back.data, &data);
    std::ostringstream again;
    back.write_xml(again);
    EXPECT_EQ(again.str(), text);

    // Keys the text lacks take their defaults, not the show's present state;
    // a key given twice keeps the later value; no selection writes no "sel_lcs".
    data.sequence_interface_.sequences_[0]->all_containers().front()->selected_ = true;
    const selection_state partial =
        selection_state::from_text(data, false, "<lc_id>\n3\n</lc_id>\n<junk>\n<lc_id>\n13\n</lc_id>\n");
    EXPECT_EQ(partial.clip_id, 13);
    EXPECT_EQ(partial.sequence_id, -1);
    EXPECT_TRUE(partial.clip_ids.empty());
    EXPECT_EQ(partial.next_generate_container_id, -1);
    EXPECT_TRUE(partial.time.is_zero());
    std::ostringstream empty_list;
    partial.write_xml(empty_list);
    EXPECT_EQ(empty_list.str().find("sel_lcs"), std::string::npos);
    // A broken value ends the reading with what was read so far.
    EXPECT_EQ(selection_state::from_text(data, false, "<seq_id>\n2\n</seq_id>\n<layer_id>\nx\n").sequence_id, 2);

    // The current text is the record of the show now.
    const selection_state now = selection_state::from_text(data, false, selection_state::current_text(data));
    const selection_state taken = selection_state::take(data, false);
    EXPECT_EQ(now.sequence_id, taken.sequence_id);
    EXPECT_EQ(now.clip_ids, taken.clip_ids);
    EXPECT_EQ(now.next_generate_layer_id, taken.next_generate_layer_id);
}

TEST_F(show_model_test, the_show_registers_its_play_and_pause_for_the_time_code_chase)
{
    auto& toolkit = kglui::kglui_interface::instance();
    {
        show_interface show;
        show.event_base_id_ = 1000;
        ASSERT_TRUE(show_transport().play);
        ASSERT_TRUE(show_transport().pause);
        toolkit.execute_queued_events();
        std::vector<kglui::event> posted;
        const auto kept_handler = toolkit.event_handler;
        toolkit.event_handler = [&](const kglui::event& e) { posted.push_back(e); };
        show_transport().play();
        show_transport().pause();
        toolkit.execute_queued_events();
        toolkit.event_handler = kept_handler;
        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[0].type, 3);
        EXPECT_EQ(posted[0].id, 1000 + 1242);
        EXPECT_EQ(posted[0].event_name, "Play");
        EXPECT_EQ(posted[1].type, 3);
        EXPECT_EQ(posted[1].id, 1000 + 1243);
        EXPECT_EQ(posted[1].event_name, "Pause");
        {
            // A newer show takes the commands over and clears them when it goes.
            auto other = std::make_unique<show_interface>();
            EXPECT_EQ(show_transport().owner, other.get());
        }
        EXPECT_FALSE(show_transport().play);
    }
    EXPECT_FALSE(show_transport().play);
}

TEST_F(show_model_test, reset_leaves_the_default_sequence_and_refreshes_every_panel)
{
    show_interface show;
    sequence_interface& si = show.show_data_.sequence_interface_;
    si.add_sequence(false);
    si.add_composition(true);
    ASSERT_TRUE(show.show_data_.time_code_data_->add_parameters());
    show.update_flags = 0;

    show.reset();
    ASSERT_EQ(si.sequences_.size(), 1u);
    const sequence& s = *si.sequences_[0];
    EXPECT_EQ(si.current_sequence(), &s);
    EXPECT_EQ(s.ssd_name, "Sequence " + std::to_string(s.ssd_id));
    EXPECT_FALSE(s.is_compo);
    EXPECT_EQ(show.show_data_.time_code_data_->size(), 0u);
    EXPECT_EQ(show.update_flags, 0xFFFFFFFFu);
}

TEST_F(show_model_test, the_show_panel_counts_as_shown_only_with_all_its_parents)
{
    namespace kg = kglui;
    kg::kglui_interface::destroy_instance();
    {
        show_interface show;
        show.control_id_base_ = 2000;
        EXPECT_FALSE(show.is_show_panel_shown()); // no panel yet
        auto* outer = new kg::widget("outer", 7, true, false, false, {0, 0});
        kg::kglui_interface::instance().add_widget(outer);
        auto* panel = new kg::widget("show", 2000 + 51300001, true, false, false, {0, 0});
        outer->add_item(panel);
        EXPECT_TRUE(show.is_show_panel_shown());
        outer->set_visible(false);
        EXPECT_FALSE(show.is_show_panel_shown());
        outer->set_visible(true);
        panel->set_visible(false);
        EXPECT_FALSE(show.is_show_panel_shown());
        // A top-level panel counts as well.
        auto* top = new kg::widget("show", 3000 + 51300001, true, false, false, {0, 0});
        kg::kglui_interface::instance().add_widget(top);
        show.control_id_base_ = 3000;
        EXPECT_TRUE(show.is_show_panel_shown());
    }
    kg::kglui_interface::destroy_instance();
}

} // namespace
} // namespace kesa::show
