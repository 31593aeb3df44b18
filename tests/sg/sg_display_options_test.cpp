// The scene editor's display options and projection-study elements.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "kesa/log_record.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_display_options.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::sg;
using kesa::test::log_capture;

std::string saved(const sg_display_options& o)
{
    std::ostringstream os;
    write_cdo(os, o);
    return os.str();
}

TEST(sg_display_options, round_trip_and_fields_the_element_lacks)
{
    sg_display_options o;
    EXPECT_EQ(o.solid_color, o.gradient_src_color);
    o.xray_mode = true;
    o.p3d_size = 12.5;
    o.bg_color = {0.1, 0.2, 0.3};
    o.gradient_fuzzyness = 0.5f;
    o.gradient_src_pos = {0.1, 0.2};
    o.gradient_dst_color = {0.25, std::nan(""), 1.0};
    o.output_type = 3;
    o.gradient_type = 1;
    o.display_ident_dot = false;
    const std::string text = saved(o);
    EXPECT_EQ(text.rfind("<cdo>\n<xray_mode>\n1\n</xray_mode>\n<display_grid>\n0\n</display_grid>\n", 0), 0u);
    EXPECT_NE(text.find("<sel_cross_color>\n1 1 1\n</sel_cross_color>\n<display_ident_text>\n1\n"
                        "</display_ident_text>\n"),
              std::string::npos);
    EXPECT_NE(text.find("<gradient_dst_color>\n0.25 0 1\n</gradient_dst_color>\n"), std::string::npos);
    const std::string end = "<gradient_type>\n1\n</gradient_type>\n</cdo>\n";
    EXPECT_EQ(text.substr(text.size() - end.size()), end);

    log_capture log;
    sg_display_options read;
    std::istringstream is(text + "<next>");
    read_cdo(is, read);
    EXPECT_EQ(read.gradient_src_pos, (kesa::math::vector<2, double>{0.1, 0.2}));
    EXPECT_EQ(read.gradient_fuzzyness, 0.5f);
    EXPECT_EQ(read.gradient_dst_color, (kesa::math::vector<3, double>{0.25, 0, 1}));
    EXPECT_FALSE(read.display_ident_dot);
    EXPECT_EQ(read.output_type, 3);
    EXPECT_TRUE(read.xray_mode);
    EXPECT_EQ(read.p3d_size, 12.5);
    EXPECT_TRUE(log.records().empty());
    std::string next;
    is >> next;
    EXPECT_EQ(next, "<next>");
    o.gradient_dst_color = read.gradient_dst_color;
    EXPECT_EQ(saved(read), saved(o));

    // An older element without the keyed tags keeps their defaults.
    sg_display_options older;
    std::istringstream no_keys("<cdo>\n<xray_mode>\n1\n</xray_mode>\n</cdo>\n");
    read_cdo(no_keys, older);
    EXPECT_TRUE(older.xray_mode);
    EXPECT_EQ(saved(older).substr(saved(older).find("<display_ident_text>")),
              saved(sg_display_options{}).substr(saved(sg_display_options{}).find("<display_ident_text>")));

    // A wrong closing tag after a keyed value is reported and reading goes on.
    std::istringstream wrong("<cdo>\n<output_type>\n2\n</test_pattern>\n<test_pattern>\n4\n</test_pattern>\n</cdo>\n");
    sg_display_options w;
    read_cdo(wrong, w);
    EXPECT_EQ(w.output_type, 2);
    EXPECT_EQ(w.test_pattern, 4);
    const auto reports = log.containing("get_close_tag( tag) == closing_tag");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find("kesa/xml_utils"), std::string::npos);
}

TEST(sg_display_options, projection_study_keeps_any_mode)
{
    projection_study_settings s;
    s.mode = 3;
    s.lmin = 20;
    s.lmax = 2000;
    std::ostringstream os;
    write_pss(os, s);
    EXPECT_EQ(os.str(), "<pss>\n<pss>\n<mode> 3 </mode>\n<lmin> 20 </lmin>\n<lmax> 2000 </lmax>\n</pss>\n\n</pss>\n");
    // The editor's state reader hands over the inner element.
    std::string outer;
    std::istringstream is(os.str());
    is >> outer;
    projection_study_settings read;
    read_pss(is, read);
    EXPECT_EQ(read.mode, 3);
    EXPECT_EQ(read.lmin, 20);
    EXPECT_EQ(read.lmax, 2000);
}

TEST(sg_display_options, the_editor_states_travel_in_the_scene_document)
{
    scene_graph sg;
    sg.get_automation().mode_ = kesa::sg::automation::tln_mode; // no socket for this test
    sg.editor().display_options_.gradient_src_pos = {0.1, 0.2};
    sg.editor().display_options_.lock_control = true;
    sg.editor().projection_study_.mode = 2;
    sg.editor().projection_study_.lmax = 900;
    sg.get_led_processor_ui().is_snap_enabled = true;
    sg.get_led_processor_ui().dmx_output_view = 0;
    std::ostringstream os;
    sg.save(os);

    scene_graph fresh;
    fresh.get_automation().mode_ = kesa::sg::automation::tln_mode;
    log_capture log;
    std::istringstream is(os.str());
    fresh.load(is);
    EXPECT_EQ(fresh.editor().display_options_.gradient_src_pos, (kesa::math::vector<2, double>{0.1, 0.2}));
    EXPECT_TRUE(fresh.editor().display_options_.lock_control);
    EXPECT_EQ(fresh.editor().projection_study_.mode, 2);
    EXPECT_EQ(fresh.editor().projection_study_.lmax, 900);
    EXPECT_TRUE(fresh.get_led_processor_ui().is_snap_enabled);
    EXPECT_EQ(fresh.get_led_processor_ui().dmx_output_view, 0);
    EXPECT_TRUE(log.containing("token ==").empty());
    std::ostringstream again;
    fresh.save(again);
    EXPECT_EQ(again.str(), os.str());
}

} // namespace
