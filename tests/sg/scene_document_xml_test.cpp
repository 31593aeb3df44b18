#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "kesa/sg/null_primitive.h"
#include "kesa/sg/object.h"
#include "kesa/sg/primitive_data_xml.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/volumetric_model.h"
#include "tests/support/test_support.h"

namespace {

using kesa::sg::null_primitive;
using kesa::sg::object;
using kesa::sg::primitive;
using kesa::sg::scene_graph;
using kesa::sg::vec2;
using kesa::sg::vec3;
using kesa::sg::volumetric_model;

std::string save_text(scene_graph& sg)
{
    std::ostringstream os;
    sg.save(os);
    return os.str();
}

std::string save_text(primitive& p, bool children = true)
{
    std::ostringstream os;
    p.save(os, children);
    return os.str();
}

void load_text(scene_graph& sg, const std::string& text)
{
    std::istringstream is(text);
    sg.load(is);
}

void load_text(primitive& p, const std::string& text)
{
    std::istringstream is(text);
    p.load(is);
}

// The base element alone, read by the base reader.
void load_base(primitive& p, const std::string& text)
{
    std::istringstream is(text);
    p.primitive::load(is);
}

template <class Kind>
std::shared_ptr<Kind> add(scene_graph& sg, primitive& parent, const std::string& name)
{
    auto p = std::make_shared<Kind>(name);
    EXPECT_TRUE(sg.assign_primitive_id(*p));
    parent.add_child(p);
    return p;
}

// A scene holding every kind of the document with values off their
// defaults, nested three levels deep.
void build_scene(scene_graph& sg)
{
    auto group = add<null_primitive>(sg, sg.root(), "Group A");
    group->lt_id_ = 12;
    group->set_children_collapsed(true);
    auto screen = add<object>(sg, *group, "Screen");
    screen->label_ = "  main screen  ";
    screen->set_translation_abs(vec3{1.5, -2.25, 1e-7}, false);
    screen->set_rotation_abs(vec3{10.0, 20.0, 30.0}, false);
    screen->set_scale_abs(vec3{2.0, 1.0, 0.5}, false);
    screen->init_pose_(0, 3) = 4.0;
    screen->pose_matrix_(1, 1) = 0.25;
    screen->transformation_freeze_(2, 0) = 0.125;
    screen->set_opacity(0.75, false);
    screen->set_max_speed_t(7.0);
    screen->smd_ = "some text";
    screen->pix_res_ = vec2{1280.0, 720.0};
    screen->resolution_aspect_ratio_locked_ = true;
    screen->ps_items_.emplace_back(5, vec3{0.1, 0.2, 0.3});
    screen->ps_items_.emplace_back(-1, vec3{1.0, 2.0, 3.0});
    kesa::sg::vertex_info vi;
    vi.pos = vec3{1.0, 2.0, 3.0};
    vi.wl.push_back({0, 0.25, 5});
    vi.wl.push_back({1, 0.5, -1});
    screen->vertex_info_list_ = {vi, vi};
    screen->vertex_edited_ = true;
    screen->sel_vertex_index_ = 1;
    screen->csbbm_.vertices()[2] = {0.9, 0.8};
    screen->csbbo_ = vec2{0.5, -0.5};
    screen->automation_data_.emplace_back();
    screen->blend_mode_ = 3;
    screen->comp_blend_mode_ = 4;
    screen->calibration_texture_name_ = "grid 2";
    screen->led_panels_count_ = {4, 3};
    screen->hierarchy_mode_ = 1;
    auto vol = add<volumetric_model>(sg, *screen, "Volume");
    vol->specular_decay_ = 0.5;
    auto plain = add<object>(sg, sg.root(), "Plane");
    plain->calibration_texture_name_ = "default";
    sg.world_size = vec3{30.0, 10.0, 12.5};
}

TEST(scene_document_xml, round_trip_gives_the_same_text)
{
    scene_graph first;
    build_scene(first);
    const std::string text = save_text(first);

    scene_graph second;
    load_text(second, text);
    EXPECT_EQ(save_text(second), text);
    EXPECT_EQ(second.primitive_count(), 4);
    EXPECT_EQ(second.next_primitive_id, first.next_primitive_id);
    EXPECT_EQ(second.world_size, (vec3{30.0, 10.0, 12.5}));
    auto* group = dynamic_cast<null_primitive*>(second.get_primitive(1));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->lt_id_, 12);
    EXPECT_TRUE(group->get_children_collapsed());
    auto* screen = dynamic_cast<object*>(second.get_primitive(2));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->get_parent(), group);
    EXPECT_EQ(screen->label_, "  main screen  ");
    EXPECT_EQ(screen->ps_items_.size(), 2u);
    EXPECT_EQ(screen->ps_items_[0].id, 5);
    EXPECT_EQ(screen->vertex_info_list_.size(), 2u);
    EXPECT_EQ(screen->automation_data_.size(), 2u);
    EXPECT_EQ(screen->blend_mode_, 3);
    EXPECT_EQ(screen->led_panels_count_[1], 3);
    EXPECT_NE(dynamic_cast<volumetric_model*>(second.get_primitive(3)), nullptr);
    EXPECT_EQ(second.get_primitive(3)->get_parent(), screen);
}

TEST(scene_document_xml, document_layout)
{
    scene_graph sg;
    const std::string text = save_text(sg);
    EXPECT_EQ(text.rfind("<sg>\n<root_primitive>\n<null_primitive>\n<base>\n<primitive>\n", 0), 0u);
    for (const char* piece :
         {"\n</root_primitive>\n<world_size>\n20 20 20\n</world_size>\n\n<automation>\n",
          "\n</automation>\n\n<sg_ui>\n<sg_ui_data>\n<selected_calibration_display_id>\n",
          "<sg_cdo>\n<cdo>\n<xray_mode>\n0\n</xray_mode>\n",
          "</cdo>\n\n</sg_cdo>\n<pss>\n<pss>\n<mode> 1 </mode>\n",
          "</pss>\n\n</pss>\n</sg_ui_data>\n\n</sg_ui>\n\n<sg_animation_key_interface>\n",
          "\n<next_primitive_id>\n1\n</next_primitive_id>\n\n<led_processor_ui>\n<led_processor_ui>\n"
          "<is_snap_enabled>\n0\n</is_snap_enabled>\n",
          "<keep_dmx_edit>\n1\n</keep_dmx_edit>\n</led_processor_ui>\n\n</led_processor_ui>\n</sg>\n",
          "<csbbm>\n4 0 0 0 1 1 1 1 0 \n\n</csbbm>\n", "<id_version>\n1\n</id_version>\n",
          "<children>\n</children>\n<children_collapsed>\n0\n</children_collapsed>\n"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    for (const char* absent : {"<sg_size>", "<sg_list>", "<sg_ui_view_control>", "<vertex_info_list>"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

TEST(scene_document_xml, non_finite_scalars_are_written_as_zero_and_read_back)
{
    scene_graph sg;
    auto o = add<object>(sg, sg.root(), "Plane");
    o->blending_threshold_ = std::nan("");
    o->v_radius_ = INFINITY;
    o->translation_abs_ = vec3{std::nan(""), 1.0, 2.0};
    o->calibration_texture_name_ = "c";
    add<object>(sg, sg.root(), "After")->calibration_texture_name_ = "d";
    const std::string text = save_text(sg);
    EXPECT_NE(text.find("<blending_threshold>\n0\n</blending_threshold>"), std::string::npos);
    EXPECT_NE(text.find("<v_radius>\n0\n</v_radius>"), std::string::npos);
    scene_graph back;
    load_text(back, text);
    EXPECT_EQ(back.primitive_count(), 2);
    EXPECT_EQ(save_text(back), text);
}

TEST(scene_document_xml, crlf_document_reads_as_lf)
{
    scene_graph first;
    build_scene(first);
    const std::string text = save_text(first);
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    scene_graph second;
    load_text(second, crlf);
    EXPECT_EQ(save_text(second), text);
}

TEST(scene_document_xml, empty_document_and_other_first_token)
{
    scene_graph sg;
    build_scene(sg);
    int changes = 0, structures = 0;
    auto t1 = sg.primitive_change_listeners.connect([&] { ++changes; });
    auto t2 = sg.structure_listeners.connect([&] { ++structures; });

    std::istringstream other("<scene_graph>\n<sg>\n</sg>\n");
    sg.load(other);
    EXPECT_EQ(other.tellg(), 0);
    EXPECT_EQ(sg.primitive_count(), 4);
    EXPECT_EQ(changes, 0);

    load_text(sg, "<sg>\n</sg>\n");
    EXPECT_EQ(sg.primitive_count(), 0);
    EXPECT_EQ(sg.next_primitive_id, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(structures, 1);
}

// The counter after loading: restored when given, never at or below an id
// in use.
TEST(scene_document_xml, next_primitive_id_after_loading)
{
    scene_graph source;
    auto a = add<object>(source, source.root(), "A");
    a->set_id(3);
    auto b = add<object>(source, source.root(), "B");
    b->set_id(7);
    std::string text = save_text(source);
    const std::string counter = "\n<next_primitive_id>\n3\n</next_primitive_id>\n";
    const auto at = text.find(counter);
    ASSERT_NE(at, std::string::npos);

    struct row {
        std::string replacement;
        int expected;
    };
    for (const row& r : {row{"", 8}, row{"\n<next_primitive_id>\n20\n</next_primitive_id>\n", 20},
                         row{"\n<next_primitive_id>\n2\n</next_primitive_id>\n", 8}}) {
        std::string doc = text;
        doc.replace(at, counter.size(), r.replacement);
        scene_graph sg;
        load_text(sg, doc);
        EXPECT_EQ(sg.next_primitive_id, r.expected) << r.replacement;
    }
}

// Each prefix of a document must load without a crash or hang and leave a
// scene that saves.
TEST(scene_document_xml, truncated_documents)
{
    kesa::test::log_capture log;
    scene_graph first;
    build_scene(first);
    const std::string text = save_text(first);
    scene_graph sg;
    for (std::size_t n = 0; n < text.size(); n += 97) {
        load_text(sg, text.substr(0, n));
        EXPECT_FALSE(save_text(sg).empty());
    }
}

TEST(scene_document_xml, bad_value_keeps_what_was_read)
{
    kesa::test::log_capture log;
    scene_graph source;
    add<object>(source, source.root(), "A");
    add<object>(source, source.root(), "B");
    std::string text = save_text(source);
    const auto at = text.find("<opacity>\n1\n", text.find("<label>\nB"));
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 12, "<opacity>\nnan\n");
    scene_graph sg;
    load_text(sg, text);
    EXPECT_EQ(sg.primitive_count(), 2);
    EXPECT_EQ(sg.get_primitive(2)->label_, "B");
    EXPECT_FALSE(log.containing("token == \"</opacity>\"").empty());
    EXPECT_FALSE(log.containing("could not be read").empty());
    EXPECT_EQ(sg.next_primitive_id, 3);
}

// Children nested beyond 256 levels are skipped with one ERROR, without
// exhausting the stack.
TEST(scene_document_xml, nesting_is_capped)
{
    kesa::test::log_capture log;
    const int levels = 400;
    std::string text = "<sg>\n<root_primitive>\n<null_primitive>\n<base>\n<primitive>\n<children>\n";
    for (int i = 0; i < levels; ++i)
        text += "<child_iter>\n<key> " + std::to_string(i + 1) +
                " </key>\n<type>\n7\n</type>\n<data>\n<null_primitive>\n<base>\n<primitive>\n<children>\n";
    for (int i = 0; i < levels; ++i)
        text += "</children>\n</primitive>\n</base>\n</null_primitive>\n</data>\n</child_iter>\n";
    text += "</children>\n</primitive>\n</base>\n</null_primitive>\n</root_primitive>\n</sg>\n";
    scene_graph sg;
    load_text(sg, text);
    EXPECT_EQ(sg.primitive_count(), 255);
    EXPECT_EQ(log.containing("nested deeper than 256").size(), 1u);
    EXPECT_EQ(sg.next_primitive_id, 256);
}

// The older flat list: primitives by key with a parent id; a parent listed
// after its child is not found, so the child stays under the root. Types
// other than 0, 1, 2, 4 and 6 create nothing but are counted.
TEST(scene_document_xml, older_flat_list)
{
    kesa::test::log_capture log;
    auto entry = [](int key, int type, int parent, const std::string& label) {
        return "<sg_list_iter>\n<key>\n" + std::to_string(key) + "\n</key>\n<type>\n" + std::to_string(type) +
               "\n</type>\n<data>\n<object_2>\n<obj_prim>\n<primitive>\n<parent_id>\n" + std::to_string(parent) +
               "\n</parent_id>\n<label>\n" + label +
               "\n</label>\n</primitive>\n</obj_prim>\n</object_2>\n</data>\n</sg_list_iter>\n";
    };
    const std::string text = "<sg>\n<sg_size>\n4\n</sg_size>\n<sg_list>\n" + entry(4, 0, -1, "top") +
                             entry(5, 0, 4, "child of top") + entry(6, 0, 9, "orphan") + entry(9, 0, -1, "late") +
                             entry(10, 3, -1, "dravel") + "</sg_list>\n</sg>\n";
    scene_graph sg;
    load_text(sg, text);
    ASSERT_EQ(sg.primitive_count(), 4);
    EXPECT_EQ(sg.get_primitive(5)->get_parent(), sg.get_primitive(4));
    EXPECT_EQ(sg.get_primitive(6)->get_parent(), &sg.root());
    EXPECT_EQ(sg.get_primitive(6)->label_, "orphan");
    EXPECT_EQ(sg.next_primitive_id, 10);
    EXPECT_EQ(log.containing("sg_size == iter").size(), 1u);
    // The entry of type 3 logs both failed closing checks of its data.
    EXPECT_EQ(log.containing("token == \"</data>\"").size(), 2u);
    EXPECT_EQ(sg.get_primitive(4)->label_, "top");
}

// ---------------------------------------------------------------- base element

std::string element(const std::string& body, const std::string& open = "<primitive>",
                    const std::string& close = "</primitive>")
{
    return open + "\n" + body + "\n" + close + "\n";
}

TEST(primitive_xml, default_primitive_round_trips)
{
    null_primitive a("Plane");
    const std::string text = save_text(a, false);
    null_primitive b("Other");
    load_text(b, text);
    EXPECT_EQ(save_text(b, false), text);
    EXPECT_EQ(text.find("<children>"), std::string::npos);
}

TEST(primitive_xml, reader_rules)
{
    kesa::test::log_capture log;
    struct row {
        std::string body;
        std::function<void(const object&)> check;
    };
    const row rows[] = {
        {"<rotation_abs>\n370 -30 720\n</rotation_abs>",
         [](const object& o) { EXPECT_EQ(o.rotation_abs_, (vec3{10.0, -30.0, 0.0})); }},
        {"<opacity>\n1.5\n</opacity>\n<max_speed_t>\n-1\n</max_speed_t>",
         [](const object& o) {
             EXPECT_EQ(o.get_opacity(), 1.0);
             EXPECT_EQ(o.max_speed_t_, 5.0);
         }},
        {"<model_name>\nPlan 3D\n</model_name>", [](const object& o) { EXPECT_EQ(o.model_name_, "Plane"); }},
        {"<label>\n  two  words \n</label>", [](const object& o) { EXPECT_EQ(o.label_, "  two  words "); }},
        {"<label>\n</label>\n<smd>\n\n\n</smd>",
         [](const object& o) {
             EXPECT_EQ(o.label_, "");
             EXPECT_EQ(o.smd_, "");
         }},
        {"<ps_item_v2> 4 1 2 3</ps_item_v2>\n<id_version>\n1\n</id_version>\n<ps_item_v2> 5 1 2 3</ps_item_v2>\n"
         "<ps_item>\n7 8 9\n</ps_item>",
         [](const object& o) {
             ASSERT_EQ(o.ps_items_.size(), 3u);
             EXPECT_EQ(o.ps_items_[0].id, -1);
             EXPECT_EQ(o.ps_items_[1].id, 5);
             EXPECT_EQ(o.ps_items_[2].id, -1);
             EXPECT_EQ(o.ps_items_[2].position, (vec3{7.0, 8.0, 9.0}));
         }},
        {"<children>\n<child_iter>\n<data>\n<object_2>\n</object_2>\n</data>\n<key> 9 </key>\n<type>\n7\n</type>\n"
         "</child_iter>\n</children>",
         [](const object& o) {
             ASSERT_EQ(o.child_count(), 1u);
             EXPECT_EQ(o.children()[0]->type(), 0);
             EXPECT_EQ(o.children()[0]->get_id(), 0);
         }},
        {"<csbbm>\n3 0 0 1 1 2 2\n</csbbm>\n<csbbo>\n1 2\n</csbbo>",
         [](const object& o) {
             EXPECT_EQ(o.csbbm_.vertex(2), (vec2{1.0, 1.0}));
             EXPECT_EQ(o.csbbo_, (vec2{1.0, 2.0}));
         }},
    };
    for (const row& r : rows) {
        object o("Start");
        load_base(o, element(r.body));
        r.check(o);
    }
    EXPECT_TRUE(log.containing("Invalid Light Tracker ID version").empty());
    EXPECT_EQ(log.containing("size == 4").size(), 1u);
}

TEST(primitive_xml, id_version_above_one_warns_once_and_keeps_ids)
{
    kesa::test::log_capture log;
    object o("Start");
    load_base(o, element("<id_version>\n2\n</id_version>\n<ps_item_v2> 4 1 2 3</ps_item_v2>\n"
                         "<ps_item_v2> 6 1 2 3</ps_item_v2>"));
    ASSERT_EQ(o.ps_items_.size(), 2u);
    EXPECT_EQ(o.ps_items_[1].id, 6);
    const auto warnings = log.containing("primitive::load() : Invalid Light Tracker ID version.");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].level, 1);
}

TEST(primitive_xml, element_forms_and_resets)
{
    kesa::test::log_capture log;
    object o("Start");
    o.ps_items_.emplace_back(1, vec3{});
    o.vertex_info_list_.resize(3);
    o.vertex_edited_ = true;
    load_base(o, element("<id>\n4\n</id>", "<object>", "</primitive>"));
    EXPECT_EQ(o.get_id(), 4);
    EXPECT_TRUE(o.ps_items_.empty());
    EXPECT_TRUE(o.automation_data_.empty());
    EXPECT_FALSE(o.vertex_edited_);
    EXPECT_EQ(o.vertex_info_list_.size(), 3u);
    EXPECT_TRUE(log.containing("token ==").empty());
    EXPECT_EQ(save_text(o).find("<vertex_info_list>"), std::string::npos);

    // The older single automation binding goes into the record at index 0.
    load_base(o, element("<automation_data>\n<automation_data>\n</automation_data>\n</automation_data>"));
    EXPECT_EQ(o.automation_data_.size(), 1u);
    EXPECT_TRUE(log.containing("token ==").empty());

    // A stream not on the element is left where it was.
    std::istringstream other("<null_primitive>\n");
    o.primitive::load(other);
    EXPECT_EQ(other.tellg(), 0);
    EXPECT_EQ(o.get_id(), 4);
}

TEST(primitive_xml, vertex_info_records)
{
    kesa::sg::vertex_info v;
    v.wl.resize(5);
    std::istringstream is("<vi>\n<pos>\n1 2 3</pos>\n<wl>\n<wl_iter>\n<wi>\n<psi>\n2</psi>\n<w>\n0.5</w>\n</wi>\n"
                          "</wl_iter>\n<wl_iter>\n<wi>\n<ti>\n4</ti>\n</wi>\n</wl_iter>\n</wl>\n</vi>\n");
    kesa::sg::read_vi(is, v);
    EXPECT_EQ(v.pos, (vec3{1.0, 2.0, 3.0}));
    ASSERT_EQ(v.wl.size(), 2u);
    EXPECT_EQ(v.wl[0].psi, 2);
    EXPECT_EQ(v.wl[0].ti, -1);
    EXPECT_EQ(v.wl[1].psi, -1);
    EXPECT_EQ(v.wl[1].ti, 4);

    std::istringstream no_list("<vi>\n<pos>\n0 0 0</pos>\n</vi>\n");
    kesa::sg::read_vi(no_list, v);
    EXPECT_EQ(v.wl.size(), 2u);
}

// ---------------------------------------------------------------- kinds

TEST(object_xml, reader_rules)
{
    kesa::test::log_capture log;
    struct row {
        std::string body;
        std::function<void(object&)> prepare;
        std::function<void(const object&)> check;
    };
    const auto none = [](object&) {};
    const row rows[] = {
        {"<blocker>\n1\n</blocker>", none, [](const object& o) { EXPECT_EQ(o.blend_mode_, 3); }},
        {"<blender>\n0\n</blender>", [](object& o) { o.blend_mode_ = 1; },
         [](const object& o) { EXPECT_EQ(o.blend_mode_, 1); }},
        {"<use_alpha>\n1\n</use_alpha>", [](object& o) { o.comp_blend_mode_ = 4; },
         [](const object& o) { EXPECT_EQ(o.comp_blend_mode_, 4); }},
        {"<use_alpha>\n0\n</use_alpha>", [](object& o) { o.comp_blend_mode_ = 4; },
         [](const object& o) { EXPECT_EQ(o.comp_blend_mode_, 0); }},
        {"<display_calibration_texture>\n1\n</display_calibration_texture>", none,
         [](const object& o) { EXPECT_EQ(o.display_mode_, 1); }},
        {"<calibration_texture_name>\n\n</calibration_texture_name>", none,
         [](const object& o) { EXPECT_EQ(o.calibration_texture_name_, "default"); }},
        {"<tracking_anchors>\n2 1 2 3 4 5 6\n</tracking_anchors>\n<convergence>\n3\n</convergence>", none,
         [](const object& o) { EXPECT_EQ(o.convergence_, 3.0); }},
        {"<led_panels_count>\n8 4\n</led_panels_count>", none,
         [](const object& o) { EXPECT_EQ(o.led_panels_count_, (std::array<std::int32_t, 2>{8, 4})); }},
    };
    for (const row& r : rows) {
        object o("Start");
        r.prepare(o);
        load_text(o, element(r.body, "<object_2>", "</object_2>"));
        r.check(o);
    }
    EXPECT_TRUE(log.containing("token ==").empty());
}

TEST(object_xml, huge_anchor_count_ends_with_the_stream)
{
    kesa::test::log_capture log;
    object o("Start");
    load_text(o, "<object_2>\n<tracking_anchors>\n2000000000 1 2 3\n</tracking_anchors>\n</object_2>\n");
    EXPECT_FALSE(log.containing("token == \"</tracking_anchors>\"").empty());
}

TEST(object_xml, older_object_element)
{
    object o("Start");
    o.ps_items_.emplace_back(1, vec3{});
    load_text(o, "<object>\n<model_name>\nPlan 3D\n</model_name>\n<label>\nOld\n</label>\n<id>\n6\n</id>\n"
                 "<blender>\n1\n</blender>\n<display_mode>\n2\n</display_mode>\n<swap_zy>\n1\n</swap_zy>\n"
                 "<automation_data>\n<automation_data>\n</automation_data>\n</automation_data>\n</object>\n");
    EXPECT_EQ(o.model_name_, "Plan 3D");
    EXPECT_EQ(o.label_, "Old");
    EXPECT_EQ(o.get_id(), 6);
    EXPECT_EQ(o.blend_mode_, 2);
    EXPECT_EQ(o.display_mode_, 2);
    EXPECT_FALSE(o.swap_zy_);
    EXPECT_EQ(o.ps_items_.size(), 1u);
}

TEST(object_xml, null_and_volumetric_elements)
{
    null_primitive n("Null");
    n.lt_id_ = 4;
    load_text(n, "<null_primitive>\n<base>\n<primitive>\n<id>\n3\n</id>\n</primitive>\n</base>\n</null_primitive>\n");
    EXPECT_EQ(n.lt_id_, 4);
    EXPECT_EQ(n.get_id(), 3);
    const std::string text = save_text(n);
    EXPECT_NE(text.find("</base>\n<lt_id>\n4\n</lt_id>\n\n</null_primitive>\n"), std::string::npos);

    volumetric_model v("Volume");
    v.set_label("Fog");
    const std::string vol = save_text(v);
    EXPECT_EQ(vol.rfind("<volumetric_model>\n<vol_object>\n<primitive>\n", 0), 0u);
    volumetric_model back("Other");
    load_text(back, vol);
    EXPECT_EQ(back.label_, "Fog");
}

} // namespace
