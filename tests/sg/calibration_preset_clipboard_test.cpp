// The calibration preset on the clipboard: copied from the focus projector's
// key, pasted back whole (mode 1, the target keeps its id) or as extra
// calibration points (mode 2); damaged text and other key classes change
// nothing.
#include <gtest/gtest.h>

#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "kesa/clipboard.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/projector_key_codec.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/xml_stream.h"

namespace {

using namespace kesa::sg;

// A stand-in for the key XML: the name, the id and the current view's
// target and calibration points.
struct test_codec : projector_key_codec {
    void write(std::ostream& os, const projector_animation_key& key) override
    {
        auto& k = const_cast<projector_animation_key&>(key);
        const view_control* view = k.get_current_view_control();
        os << "<pak>\n<name>\n" << key.name_ << "\n</name>\n<id>\n" << key.id_ << "\n</id>\n";
        os << "<prim_ref>\n" << view->prim_ref_id_ << "\n</prim_ref>\n";
        const auto& c = view->calib_interface_;
        for (std::size_t i = 0; i < c.points_3d_.size(); ++i)
            os << "<pt>\n" << c.points_3d_[i][0] << ' ' << c.points_3d_[i][1] << ' ' << c.points_3d_[i][2] << ' '
               << c.pixels_[i][0] << ' ' << c.pixels_[i][1] << ' ' << c.active_[i] << "\n</pt>\n";
        os << "</pak>\n";
    }
    bool read(std::istream& is, projector_animation_key& key) override
    {
        kesa::xml_stream tree(is, true);
        std::string name;
        std::int32_t id = 0;
        if (tree.tag() != "pak" || !tree.get_value("name", name) || !tree.get_value("id", id))
            return false;
        key.name_ = tree.find_child("name")->value();
        key.id_ = id;
        view_control* view = key.get_current_view_control();
        tree.get_value("prim_ref", view->prim_ref_id_);
        for (const auto& pt : tree.find_children("pt")) {
            std::istringstream in(pt->value());
            vec3 p;
            vec2 px;
            bool on = false;
            in >> p[0] >> p[1] >> p[2] >> px[0] >> px[1] >> on;
            view->calib_interface_.points_3d_.push_back(p);
            view->calib_interface_.pixels_.push_back(px);
            view->calib_interface_.active_.push_back(on);
        }
        return true;
    }
};

class calibration_clipboard : public ::testing::Test {
protected:
    scene_graph sg;
    sg_animation_key_interface& keys = sg.animation_keys();
    test_codec codec;
    projector* source = add(4);
    projector* target = add(4);

    void SetUp() override
    {
        projector_key_codec::set(&codec);
        kesa::clipboard::instance().set_system_clipboard(nullptr);
        view_control& v = *get_current_projector_key(*source)->get_current_view_control();
        v.prim_ref_id_ = 7;
        v.calib_interface_.set_points({{1, 2, 3}, {4, 5, 6}}, {{0.1, 0.2}, {0.3, 0.4}}, {true, false}, false, false);
        get_current_projector_key(*source)->name_ = "Source key";
        target->state_keys_.add_key("Target key"); // id 2
        view_control& t = *get_current_projector_key(*target)->get_current_view_control();
        t.calib_interface_.set_points({{9, 9, 9}}, {{0.9, 0.9}}, {true}, false, false);
    }
    void TearDown() override { projector_key_codec::set(nullptr); }

    primitive* add_primitive(std::uint32_t type)
    {
        auto p = scene_graph::create_primitive(type, "m");
        EXPECT_TRUE(sg.assign_primitive_id(*p));
        sg.root().add_child(p);
        return p.get();
    }
    projector* add(std::uint32_t type) { return static_cast<projector*>(add_primitive(type)); }
    // Copies from the source and returns the clipboard's text.
    std::string copy_source()
    {
        sg.editor().current_primitive_id_ = source->get_id();
        keys.copy_calibration_preset();
        auto& board = kesa::clipboard::instance();
        EXPECT_EQ(board.get_type(), "calibration preset");
        return board.get_data() ? board.get_data()->to_string() : std::string();
    }
    const calibration_3d_interface& target_calibration()
    {
        return get_current_projector_key(*target)->get_current_view_control()->calib_interface_;
    }
};

TEST_F(calibration_clipboard, copy_builds_the_tag_tree)
{
    const auto tree = kesa::xml_stream::parse_text(copy_source());
    ASSERT_EQ(tree->tag(), "root");
    const auto stream = tree->find_child("pak_stream");
    ASSERT_TRUE(stream);
    std::int32_t value = -1;
    EXPECT_TRUE(stream->get_value("p_id", value));
    EXPECT_EQ(value, source->get_id());
    EXPECT_TRUE(stream->get_value("pak_id", value));
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(stream->get_value("pak_type", value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(stream->find_child("data"));
    EXPECT_EQ(stream->find_child("data")->children().front()->tag(), "pak");
}

TEST_F(calibration_clipboard, paste_replaces_keeping_the_id_or_merges_points)
{
    const std::string text = copy_source();
    sg.editor().current_primitive_id_ = target->get_id();

    keys.paste_calibration_preset(text, 0); // "Cancel": nothing read
    EXPECT_EQ(target_calibration().points_3d_.size(), 1u);

    keys.paste_calibration_preset(text, 2);
    const projector_animation_key& merged = *get_current_projector_key(*target);
    EXPECT_EQ(merged.name_, "Target key");
    EXPECT_EQ(target_calibration().points_3d_.size(), 3u);
    EXPECT_EQ(target_calibration().points_3d_[1], (vec3{1, 2, 3}));
    EXPECT_EQ(target_calibration().pixels_[2], (vec2{0.3, 0.4}));
    EXPECT_EQ(target_calibration().active_, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(get_current_projector_key(*target)->get_current_view_control()->prim_ref_id_, 7);

    keys.paste_calibration_preset(text, 1);
    const projector_animation_key& replaced = *get_current_projector_key(*target);
    EXPECT_EQ(replaced.id_, 2);
    EXPECT_EQ(replaced.name_, "Source key");
    EXPECT_EQ(target_calibration().points_3d_.size(), 2u);
    EXPECT_EQ(target->state_keys_.current_id_, 2);
}

TEST_F(calibration_clipboard, damaged_or_foreign_text_changes_nothing)
{
    const std::string text = copy_source();
    sg.editor().current_primitive_id_ = target->get_id();
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<a>\n";
    const std::string cases[] = {
        "",
        "not xml at all",
        deep,
        [&] { // another key class
            std::string t = text;
            t.replace(t.find("<pak_type>\n1"), 12, "<pak_type>\n2");
            return t;
        }(),
        [&] { // a type that is no number
            std::string t = text;
            t.replace(t.find("<pak_type>\n1"), 12, "<pak_type>\nx");
            return t;
        }(),
        [&] { // an element the key reader refuses
            std::string t = text;
            t.replace(t.find("<pak>"), 5, "<bad>");
            t.replace(t.find("</pak>"), 6, "</bad>");
            return t;
        }(),
        "<root>\n<pak_stream>\n<pak_type>\n1\n</pak_type>\n</pak_stream>\n</root>\n", // no data
    };
    for (const std::string& c : cases)
        for (int mode : {1, 2}) {
            keys.paste_calibration_preset(c, mode);
            EXPECT_EQ(get_current_projector_key(*target)->name_, "Target key") << c.substr(0, 40);
            EXPECT_EQ(target_calibration().points_3d_.size(), 1u) << c.substr(0, 40);
        }
}

TEST_F(calibration_clipboard, the_target_is_the_focus_projector)
{
    const std::string text = copy_source();
    primitive* object = add_primitive(0);
    sg.editor().current_primitive_id_ = object->get_id(); // not a projector: nothing
    keys.paste_calibration_preset(text, 1);
    EXPECT_EQ(get_current_projector_key(*target)->name_, "Target key");

    // In calibration-display mode only the selected display counts.
    sg.editor().mode_ = 1;
    sg.editor().current_primitive_id_ = source->get_id();
    sg.editor().selected_calibration_display_id_ = target->get_id();
    keys.paste_calibration_preset(text, 1);
    EXPECT_EQ(get_current_projector_key(*target)->name_, "Source key");
}

} // namespace
