// A whole project with a generated show (sequences, screens, layers, clips of
// many kinds) and a scene (nested primitives of several types) goes through
// the project document into a fresh project data object: the objects come
// back equal and the second save is byte-identical. A damaged section is
// logged, the sections after it load, and the first save over such a load
// keeps the original file aside.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/data.h"
#include "app/project_file.h"
#include "app/sivrel_model.h"
#include "kesa/sg/object.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/show/layer.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"
#include "tests/show/clip_fixture.h"
#include "tests/support/test_support.h"

namespace {

using kesa::data;
namespace Sivrel = kesa::Sivrel;
namespace show = kesa::show;
namespace sg = kesa::sg;

std::string save_text(data& d)
{
    std::ostringstream os;
    Sivrel::save(d, os);
    return os.str();
}

show::layer* add_layer(show::sub_sequence& sub, show::show_data* owner, const std::string& name)
{
    auto* l = new show::layer(name, owner);
    l->id = show::next_generate_layer_id().take();
    sub.layers_.push_back(l);
    return l;
}

/// Two sequences, the first with a second screen; two layers per screen
/// and a clip of every kind but the master spread over them.
void generate_show(show::show_data& d)
{
    show::sequence_interface& si = d.sequence_interface_;
    si.sequences_[0]->ssd_name = "Opening";
    si.add_sequence(false)->ssd_name = "Finale  act";
    si.sequences_[0]->sub_sequences_.push_back(si.sequences_[0]->add_sub_sequence(5));
    for (show::sequence* s : si.sequences_) {
        s->duration.from_frame(1800);
        s->master_alpha = 0.75;
        for (show::sub_sequence* sub : s->sub_sequences_) {
            show::layer* a = add_layer(*sub, &d, "Background");
            show::layer* b = add_layer(*sub, &d, "Front layer");
            b->alpha = 0.5;
            for (std::int32_t kind = 0; kind < show::clip_kind::count; ++kind) {
                if (kind == show::clip_kind::master)
                    continue;
                auto clip = show::test::full_clip(kind);
                clip->id = show::next_generate_container_id().take();
                clip->state_.cccs->set_clip_id(clip->id);
                clip->ti.from_frame(40 * kind);
                (kind % 2 ? a : b)->containers_.push_back(clip);
            }
        }
    }
}

/// A screen with a child, a projector and a camera. The objects name their
/// calibration texture: an empty name is read back as "default".
void generate_scene(sg::scene_graph& scene)
{
    auto screen = std::make_shared<sg::object>("Main screen");
    screen->set_calibration_texture_name("Grid");
    ASSERT_TRUE(scene.assign_primitive_id(*screen));
    screen->set_translation_abs(sg::vec3{1.5, -2.0, 3.0}, false);
    scene.root().add_child(screen);
    auto child = std::make_shared<sg::object>("Side panel");
    child->set_calibration_texture_name("default");
    ASSERT_TRUE(scene.assign_primitive_id(*child));
    child->set_translation_abs(sg::vec3{0.0, 0.25, -1.0}, false);
    screen->add_child(child);
    for (const std::uint32_t type : {sg::projector_type, sg::camera_type}) {
        std::shared_ptr<sg::primitive> made = sg::scene_graph::create_primitive(type, "");
        ASSERT_NE(made, nullptr);
        ASSERT_TRUE(scene.assign_primitive_id(*made));
        made->set_translation_abs(sg::vec3{-4.0, 2.0, 8.0 + type}, false);
        scene.root().add_child(made);
    }
}

/// What the comparison looks at: every sequence, screen, layer and clip with
/// its ids and the fields the generator set; every primitive with its id,
/// type, name, parent and place.
std::vector<std::string> objects_of(data& d)
{
    std::vector<std::string> rows;
    for (const show::sequence* s : d.get_show().get_show_data().sequence_interface_.sequences_) {
        std::ostringstream row;
        row << "sequence " << s->ssd_id << " '" << s->ssd_name << "' " << s->duration.to_frame() << ' '
            << s->master_alpha;
        rows.push_back(row.str());
        for (const show::sub_sequence* sub : s->sub_sequences_) {
            rows.push_back("screen " + std::to_string(sub->sequence_id) + " " +
                           std::to_string(sub->sequence_screen_id));
            for (const show::layer* l : sub->layers_) {
                std::ostringstream lr;
                lr << "layer " << l->id << " '" << l->name << "' " << l->alpha;
                rows.push_back(lr.str());
                for (const auto& clip : l->containers_) {
                    std::ostringstream cr;
                    cr << "clip " << clip->id << " kind " << clip->state_.media_mode << " at "
                       << clip->ti.to_frame() << " for " << clip->du.to_frame();
                    rows.push_back(cr.str());
                }
            }
        }
    }
    sg::scene_graph& scene = d.get_scene();
    for (int i = 0; i < scene.primitive_count(); ++i) {
        sg::primitive* p = scene.get_primitive_at(i);
        std::ostringstream row;
        const sg::vec3 t = p->get_translation_abs();
        row << "primitive " << p->get_id() << " type " << p->type() << " '" << p->get_model_name() << "' parent "
            << (p->get_parent() ? p->get_parent()->get_id() : -2) << " at " << t[0] << ' ' << t[1] << ' ' << t[2];
        rows.push_back(row.str());
    }
    return rows;
}

class project_round_trip : public ::testing::Test {
protected:
    project_round_trip()
    {
        show::next_generate_sub_sequence_id().set(1);
        show::next_generate_layer_id().set(1);
        show::next_generate_container_id().set(1);
    }

    /// The generated project's first save and its objects. One project data
    /// object at a time: each registers its editors with the process-wide
    /// undo manager.
    void generate()
    {
        data d;
        d.set_local_sivrel_id("host-a");
        d.find_sivrel_data("host-a")->add_output().name = "Left";
        d.vsync_fps = 50.0;
        d.dmx_master = "host-a";
        // A loaded show always has a time code source: an empty list reads as one default source.
        ASSERT_NE(d.get_show().get_show_controller().time_code_interface_.add_time_code_parameters(), nullptr);
        generate_show(d.get_show().get_show_data());
        generate_scene(d.get_scene());
        first_ = save_text(d);
        objects_ = objects_of(d);
    }

    std::string first_;
    std::vector<std::string> objects_;
};

TEST_F(project_round_trip, objects_come_back_equal_and_the_second_save_is_byte_identical)
{
    generate();
    ASSERT_GT(objects_.size(), 40u);
    std::string second;
    {
        data d;
        d.set_local_sivrel_id("host-a");
        std::istringstream in(first_);
        kesa::test::log_capture log;
        EXPECT_TRUE(Sivrel::load(d, in));
        const auto reports = log.containing("KESA_ASSERT");
        EXPECT_TRUE(reports.empty()) << reports.front().message;
        EXPECT_EQ(objects_of(d), objects_);
        // Read by their owners, not carried as text.
        EXPECT_TRUE(d.carried_sections.count("scene_graph") == 0);
        EXPECT_TRUE(d.get_show().carried_elements_.count("show_sequence_interface") == 0);
        second = save_text(d);
    }
    // Compared as a whole: a textual diff of megabytes would take minutes.
    EXPECT_TRUE(second == first_);
    if (second != first_) {
        const auto diff = std::mismatch(first_.begin(), first_.end(), second.begin(), second.end());
        const auto at = static_cast<std::size_t>(diff.first - first_.begin());
        ADD_FAILURE() << "first difference at " << at << ":\n"
                      << first_.substr(at < 200 ? 0 : at - 200, 400) << "\n----\n"
                      << second.substr(at < 200 ? 0 : at - 200, 400);
    }
}

void replace(std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

TEST_F(project_round_trip, a_damaged_section_is_logged_the_rest_loads_and_the_original_is_kept)
{
    generate();
    struct row {
        const char* name;
        const char* from;
        const char* to;
    };
    // Each damage is placed before sections that must still load.
    const std::vector<row> rows = {
        {"the scene block cut short", "</sg>\n", ""},
        {"the show's own element cut short", "</show_interface>\n", ""},
        {"a foreign element closing the scene section", "</scene_graph>\n", "</other>\n"},
    };
    const std::string dir = kesa::test::make_temp_subdir("project_round_trip");
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string text = first_;
        replace(text, r.from, r.to);
        const std::string path = dir + "/damaged.svd";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
        }
        kesa::test::log_capture log;
        kesa::sivrel_model m;
        m.get_data().set_local_sivrel_id("host-a");
        EXPECT_FALSE(m.load_project(path, 0));
        EXPECT_FALSE(log.containing("> is damaged; the sections after it are read").empty());
        EXPECT_FALSE(log.containing("did not load completely").empty());
        // The sections after the damage were read.
        EXPECT_EQ(m.get_data().vsync_fps, 50.0);
        EXPECT_EQ(m.get_data().dmx_master, "host-a");
        // The first save over it keeps the file as it was.
        ASSERT_TRUE(m.save(path));
        int kept = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const std::string name = e.path().string();
            if (name.ends_with(".unread")) {
                kept += kesa::test::read_file(name) == text;
                std::filesystem::remove(name);
            }
        }
        EXPECT_EQ(kept, 1);
    }
}

} // namespace
