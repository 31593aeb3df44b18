// The elements of the smaller primitive kinds: round trips into fresh
// primitives (a second write equal to the first), the older tracking-fixture
// element, the fixture mesh rebuilt from its points, the LED processor's
// `<vc_object>` and key reader, and the process-wide measurement units.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kesa/log_record.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/curve_primitive.h"
#include "kesa/sg/led_processor.h"
#include "kesa/sg/measurement_primitive.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/primitive_state_keys.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/scene_kinds.h"
#include "kesa/sg/sg_nested_xml.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::sg;
using kesa::test::log_capture;

std::string saved(primitive& p)
{
    std::ostringstream os;
    p.save(os, true);
    return os.str();
}

template <class Kind>
std::shared_ptr<Kind> fresh(std::int32_t type)
{
    auto p = std::dynamic_pointer_cast<Kind>(scene_graph::create_primitive(static_cast<std::uint32_t>(type), "m"));
    EXPECT_TRUE(p) << type;
    return p;
}

// Reads `text` into a fresh primitive of the same kind, checks that a second
// write equals the first and that the stream stands after the element.
template <class Kind>
std::shared_ptr<Kind> round_trip(Kind& source)
{
    const std::string first = saved(source);
    auto copy = fresh<Kind>(source.type());
    std::istringstream is(first + "<next>");
    copy->load(is);
    std::string after;
    is >> after;
    EXPECT_EQ(after, "<next>");
    EXPECT_EQ(saved(*copy), first);
    return copy;
}

TEST(primitive_kinds_xml, every_kind_survives_a_round_trip_with_its_own_fields)
{
    log_capture log;
    {
        auto p = fresh<dravel_primitive>(dravel_primitive_type);
        p->grid_opacity_ = 0.25;
        p->grid_resolution_ = 4000000000u;
        p->hide_rigid_points_ = true;
        p->show_trackers_ids_ = false;
        p->use_dynamic_rigid_points_ = true;
        p->lfi_ = 7;
        p->set_label("tracker");
        auto c = round_trip(*p);
        EXPECT_EQ(c->grid_opacity_, 0.25);
        EXPECT_EQ(c->grid_resolution_, 4000000000u);
        EXPECT_TRUE(c->hide_rigid_points_);
        EXPECT_FALSE(c->show_trackers_ids_);
        EXPECT_TRUE(c->use_dynamic_rigid_points_);
        EXPECT_EQ(c->lfi_, 7);
        EXPECT_EQ(c->get_label(), "tracker");
        const std::string text = saved(*p);
        EXPECT_NE(text.find("<hide_rigid_points>\n1\n</hide_rigid_points>\n"), std::string::npos);
        EXPECT_NE(text.find("<lfi>\n7\n</lfi>\n\n</dravel_primitive>\n"), std::string::npos);
    }
    {
        auto p = fresh<curve_primitive>(curve_primitive_type);
        EXPECT_EQ(round_trip(*p)->ct_, 0.0);
        p->ct_ = 0.25;
        p->da_ = 5;
        auto c = round_trip(*p);
        EXPECT_EQ(c->ct_, 0.25);
        EXPECT_EQ(c->da_, 5);
    }
    {
        auto p = fresh<depth_sensor_primitive>(depth_sensor_type);
        p->ps_id_ = 3;
        p->rps_ = 2.5;
        p->at_ = 2;
        p->tmi_ = 50;
        p->tldt_ = 0.5;
        p->tid_ = 0.125;
        p->ir_ = 4;
        p->ia_ = 0.5;
        p->second_mode_ = 2;
        // Reading takes the position from the view: start from there.
        p->sync_transform_from_view();
        auto c = round_trip(*p);
        EXPECT_EQ(c->ps_id_, 3);
        EXPECT_EQ(c->rps_, 2.5);
        EXPECT_EQ(c->at_, 2);
        EXPECT_EQ(c->tmi_, 50);
        EXPECT_EQ(c->tldt_, 0.5);
        EXPECT_EQ(c->tid_, 0.125);
        EXPECT_EQ(c->ir_, 4.0);
        EXPECT_EQ(c->ia_, 0.5);
        EXPECT_EQ(c->second_mode_, 0) << "the sampling method is not saved";
    }
    {
        auto p = fresh<depth_sensor_mesher>(depth_sensor_mesher_type);
        p->rps_ = 3;
        p->mintl_ = 100;
        p->maxtl_ = 0.5;
        p->minvn_ = 4;
        p->mre_ = true;
        p->urm_ = false;
        p->urb_ = 0.25;
        p->psb_ = 0.75;
        p->mrpi_ = 9;
        p->umci_ = 11;
        p->set_calibration_texture_name("calibration");
        auto c = round_trip(*p);
        EXPECT_EQ(c->rps_, 3.0);
        EXPECT_EQ(c->mintl_, 100.0);
        EXPECT_EQ(c->maxtl_, 0.5);
        EXPECT_EQ(c->minvn_, 4);
        EXPECT_TRUE(c->mre_);
        EXPECT_FALSE(c->urm_);
        EXPECT_EQ(c->urb_, 0.25);
        EXPECT_EQ(c->psb_, 0.75);
        EXPECT_EQ(c->mrpi_, 9);
        EXPECT_EQ(c->umci_, 11);
        EXPECT_NE(saved(*p).find("<mre>\n1\n</mre>\n<urm>\n0\n</urm>\n"), std::string::npos);
    }
    {
        auto p = fresh<led_processor>(led_processor_type);
        auto d = round_trip(*p);
        EXPECT_EQ(d->out_w_, 1920.0);
        EXPECT_EQ(d->out_h_, 1080.0);
        EXPECT_EQ(d->w_off_, 0.0);
        EXPECT_EQ(d->h_off_, 0.0);
        EXPECT_TRUE(d->calib_view_);
        EXPECT_EQ(d->brightness_, 0.0);
        EXPECT_EQ(d->contrast_, 1.0);
        EXPECT_FALSE(d->output_dmx_);
        p->out_w_ = 3840;
        p->h_off_ = -20;
        p->calib_view_ = false;
        p->brightness_ = 0.5;
        p->contrast_ = 2;
        p->output_dmx_ = true;
        const std::string text = saved(*p);
        EXPECT_NE(text.find("<out_w> 3840 </out_w>\n"), std::string::npos);
        EXPECT_NE(text.find("<led_processor>\n<vc_object>\n"), std::string::npos);
        auto c = round_trip(*p);
        EXPECT_EQ(c->out_w_, 3840.0);
        EXPECT_EQ(c->h_off_, -20.0);
        EXPECT_FALSE(c->calib_view_);
        EXPECT_EQ(c->brightness_, 0.5);
        EXPECT_EQ(c->contrast_, 2.0);
        EXPECT_TRUE(c->output_dmx_);
    }
    {
        auto p = fresh<automation_primitive>(automation_primitive_type);
        p->set_label("stage");
        EXPECT_EQ(round_trip(*p)->get_label(), "stage");
    }
    EXPECT_TRUE(log.containing("token ==").empty());
}

TEST(primitive_kinds_xml, an_element_with_only_its_base_keeps_the_kind_fields)
{
    auto p = fresh<dravel_primitive>(dravel_primitive_type);
    std::istringstream is("<dravel_primitive>\n<base>\n<primitive>\n<label>\nx\n</label>\n</primitive>\n</base>\n"
                          "<newer_child>\n5\n</newer_child>\n</dravel_primitive>\n");
    log_capture log;
    p->load(is);
    EXPECT_EQ(p->get_label(), "x");
    EXPECT_EQ(p->grid_opacity_, 0.0);
    EXPECT_EQ(p->grid_resolution_, 10u);
    EXPECT_FALSE(p->hide_rigid_points_);
    EXPECT_TRUE(p->show_trackers_ids_);
    EXPECT_FALSE(p->use_dynamic_rigid_points_);
    EXPECT_EQ(p->lfi_, -1);
    EXPECT_TRUE(log.records().empty()) << "an unknown child is skipped quietly";

    auto curve = fresh<curve_primitive>(curve_primitive_type);
    curve->ct_ = 0.5;
    curve->da_ = 2;
    std::istringstream only_base("<curve_primitive>\n<base>\n<primitive>\n</primitive>\n</base>\n</curve_primitive>\n");
    curve->load(only_base);
    EXPECT_EQ(curve->ct_, 0.5);
    EXPECT_EQ(curve->da_, 2);
    // This reader words its checks with a string construction.
    std::istringstream wrong_close("<curve_primitive>\n<da>\n3\n</ct>\n</curve_primitive>\n");
    curve->load(wrong_close);
    EXPECT_EQ(curve->da_, 3);
    EXPECT_EQ(log.containing("token == ::std::string( \"</da>\" )").size(), 1u);

    // The depth sensor takes its position from its view after every read.
    auto sensor = fresh<depth_sensor_primitive>(depth_sensor_type);
    sensor->tmi_ = 7;
    sensor->get_current_view_control()->frame_(0, 3) = 4.0;
    sensor->get_current_view_control()->frame_(1, 3) = -2.0;
    std::istringstream sensor_base("<depth_sensor_primitive>\n<base>\n</base>\n</depth_sensor_primitive>\n");
    sensor->load(sensor_base);
    EXPECT_EQ(sensor->tmi_, 7);
    EXPECT_NEAR(sensor->get_translation_abs()[0], 4.0, 1e-12);
    EXPECT_NEAR(sensor->get_translation_abs()[1], -2.0, 1e-12);

    // The base of an LED processor stands in `<vc_object>`; `<base>` is not read.
    auto led = fresh<led_processor>(led_processor_type);
    std::istringstream wrong("<led_processor>\n<base>\n<primitive>\n<label>\nno\n</label>\n</primitive>\n</base>\n"
                             "<out_w> 1024 </out_w>\n</led_processor>\n");
    led->load(wrong);
    EXPECT_NE(led->get_label(), "no");
    EXPECT_EQ(led->out_w_, 1024.0);
}

TEST(primitive_kinds_xml, the_older_tracker_element_sets_base_fields_and_leaves_the_stream_after_it)
{
    auto p = fresh<dravel_primitive>(dravel_primitive_type);
    p->grid_opacity_ = 0.5;
    std::istringstream is("  <trk_object>\n<label>\nOld Tracker\n</label>\n<translation_abs>\n1 2 3\n"
                          "</translation_abs>\n<grid_opacity>\n0.9\n</grid_opacity>\n</trk_object>\n<sibling>\n");
    p->load(is);
    EXPECT_EQ(p->get_label(), "Old Tracker");
    EXPECT_NEAR(p->get_translation_abs()[2], 3.0, 1e-12);
    EXPECT_EQ(p->grid_opacity_, 0.5) << "no fixture field comes from the older form";
    std::string next;
    is >> next;
    EXPECT_EQ(next, "<sibling>");

    // Without its closing tag the element sets nothing.
    auto q = fresh<dravel_primitive>(dravel_primitive_type);
    q->set_label("kept");
    std::istringstream cut("<trk_object>\n<label>\nlost\n</label>\n");
    log_capture log;
    q->load(cut);
    EXPECT_EQ(q->get_label(), "kept");
    EXPECT_FALSE(log.containing("</trk_object>").empty());
}

TEST(primitive_kinds_xml, the_fixture_mesh_is_rebuilt_from_the_tracker_points)
{
    auto mesh = std::make_shared<model_3d>();
    mesh->name_ = "tracker_mesh_56";
    for (int i = 0; i < 5; ++i)
        mesh->add_vertex({9.0, 9.0, 9.0});
    model_library::instance().add_model(mesh);

    auto p = fresh<dravel_primitive>(dravel_primitive_type);
    p->ps_items_ = {ps_item(1, {1, 0, 0}), ps_item(2, {0, 2, 0}), ps_item(3, {0, 0, 3})};
    std::istringstream is("<dravel_primitive>\n<base>\n<primitive>\n<model_name>\ntracker_mesh_56\n</model_name>\n"
                          "<ps_item_v2>\n</primitive>\n</base>\n</dravel_primitive>\n");
    // The base reader clears the points: give them back through the element.
    std::ostringstream with_points;
    {
        auto source = fresh<dravel_primitive>(dravel_primitive_type);
        source->set_model_name("tracker_mesh_56", true);
        source->ps_items_ = p->ps_items_;
        source->save(with_points, false);
    }
    std::istringstream full(with_points.str());
    p->load(full);
    ASSERT_EQ(p->get_model_name(), "tracker_mesh_56");
    ASSERT_EQ(mesh->vertex_count(), 3);
    EXPECT_EQ(mesh->positions()[0], (vec3{1, 0, 0}));
    EXPECT_EQ(mesh->positions()[2], (vec3{0, 0, 3}));

    // No mesh of that name: nothing to rebuild.
    auto other = fresh<dravel_primitive>(dravel_primitive_type);
    std::ostringstream plain;
    other->save(plain, false);
    std::istringstream plain_in(plain.str());
    other->load(plain_in);
    EXPECT_EQ(mesh->vertex_count(), 3);
    model_library::instance().remove_model("tracker_mesh_56");
}

TEST(primitive_kinds_xml, measurements_share_one_unit_system_and_write_non_finite_positions_as_zero)
{
    set_unit_system(0);
    auto first = fresh<measurement_primitive>(measurement_primitive_type);
    auto p = fresh<measurement_primitive>(measurement_primitive_type);
    p->positions_[0] = {4, {1, 2, 3}, 17};
    p->positions_[1] = {-1, {std::numeric_limits<double>::quiet_NaN(), 5, 6}, 4000000000u};
    p->positions_[2] = {8, {7, 8, 9}, 2};
    p->line_broken_ = true;
    p->render_ = true;
    set_unit_system(1);
    const std::string text = saved(*p);
    EXPECT_NE(text.find("<unit_system>\n1\n</unit_system>\n"), std::string::npos);
    EXPECT_NE(text.find("<final_position>\n0 5 6\n</final_position>\n"), std::string::npos);
    EXPECT_NE(text.find("<start_position_info>\n<start_position_linked_id>\n4\n</start_position_linked_id>\n"
                        "<start_position_vertex_index>\n17\n</start_position_vertex_index>\n\n"
                        "</start_position_info>\n"),
              std::string::npos);
    set_unit_system(0);
    EXPECT_EQ(measurement_primitive::distance_text({0, 0, 0}, {1, 0, 0}), "1 m");

    auto c = fresh<measurement_primitive>(measurement_primitive_type);
    std::istringstream is(text);
    c->load(is);
    EXPECT_EQ(get_unit_system(), 1) << "reading one element switches every measurement";
    EXPECT_EQ(measurement_primitive::distance_text({0, 0, 0}, {1, 0, 0}), "3.2808 ft");
    EXPECT_EQ(c->positions_[0].linked_id, 4);
    EXPECT_EQ(c->positions_[0].vertex_index, 17u);
    EXPECT_EQ(c->positions_[1].position, (vec3{0, 5, 6}));
    EXPECT_EQ(c->positions_[1].vertex_index, 4000000000u);
    EXPECT_EQ(c->positions_[2].position, (vec3{7, 8, 9}));
    EXPECT_TRUE(c->line_broken_);
    EXPECT_TRUE(c->render_);
    EXPECT_EQ(saved(*c), text);

    // An info block with only the linked id keeps the vertex index.
    std::istringstream partial("<measurement_primitive>\n<angle_position_info>\n<angle_position_linked_id>\n12\n"
                               "</angle_position_linked_id>\n</angle_position_info>\n</measurement_primitive>\n");
    c->load(partial);
    EXPECT_EQ(c->positions_[2].linked_id, 12);
    EXPECT_EQ(c->positions_[2].vertex_index, 2u);
    // A negative vertex index fails the stream; the linked id read before it stays.
    std::istringstream bad("<measurement_primitive>\n<start_position_info>\n<start_position_linked_id>\n3\n"
                           "</start_position_linked_id>\n<start_position_vertex_index>\n-1\n"
                           "</start_position_vertex_index>\n</start_position_info>\n</measurement_primitive>\n");
    log_capture log;
    c->load(bad);
    EXPECT_TRUE(bad.fail());
    EXPECT_EQ(c->positions_[0].linked_id, 3);
    EXPECT_EQ(c->positions_[0].vertex_index, 17u);
    EXPECT_FALSE(log.containing("</measurement_primitive>").empty());
    set_unit_system(0);
}

TEST(primitive_kinds_xml, an_led_key_holds_exactly_the_screens_of_its_element)
{
    // Written through the key list, read back into a key that holds five screens.
    auto p = fresh<led_processor>(led_processor_type);
    auto* current = dynamic_cast<led_processor_animation_key*>(p->state_keys().get_key(0));
    ASSERT_NE(current, nullptr);
    current->screens_.resize(2);
    current->screens_[0].prim = 10;
    current->screens_[1].prim = 11;
    const std::string text = saved(*p);
    auto c = fresh<led_processor>(led_processor_type);
    auto* target = dynamic_cast<led_processor_animation_key*>(c->state_keys().get_key(0));
    ASSERT_NE(target, nullptr);
    target->screens_.resize(5);
    std::istringstream is(text);
    c->load(is);
    auto* read = dynamic_cast<led_processor_animation_key*>(c->state_keys().get_key(0));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->screens_.size(), 2u);
    EXPECT_EQ(read->screens_[0].prim, 10);
    EXPECT_EQ(read->screens_[1].prim, 11);
}

TEST(primitive_kinds_xml, a_document_with_every_kind_reads_and_writes_back_the_same)
{
    // The fuzzing seed for these elements, read the way a project is.
    const std::string text =
        kesa::test::read_file(std::string(KESA_SOURCE_DIR) + "/fuzz/corpus/scene_graph/kinds_automation.txt");
    ASSERT_FALSE(text.empty());
    scene_graph sg;
    log_capture log;
    std::istringstream is(text);
    sg.load(is);
    EXPECT_TRUE(log.containing("KESA_ASSERT").empty());
    std::vector<std::int32_t> types;
    for (auto* p : sg.root().get_descendants())
        types.push_back(p->type());
    EXPECT_EQ(types, (std::vector<std::int32_t>{3, 3, 6, 9, 11, 12, 13, 14}));
    EXPECT_EQ(sg.get_automation().mode_, 15);
    EXPECT_TRUE(sg.get_automation().active_);
    EXPECT_EQ(sg.editor().projection_study_.lmax, 800);
    EXPECT_EQ(get_unit_system(), 1);
    // The mesher's object element in the seed has no calibration texture,
    // which its first write leaves empty and its reader turns into
    // "default": compare from the second write on.
    std::ostringstream first;
    sg.save(first);
    auto cycle = [](const std::string& in) {
        scene_graph next;
        std::istringstream is(in);
        next.load(is);
        std::ostringstream os;
        next.save(os);
        return os.str();
    };
    const std::string second = cycle(first.str());
    EXPECT_EQ(cycle(second), second);
    EXPECT_NE(second.find("<dravel_primitive>\n<base>\n<primitive>\n<model_name>\n"), std::string::npos);
    set_unit_system(0);
}

} // namespace
