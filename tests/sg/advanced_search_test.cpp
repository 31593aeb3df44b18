// The "3D Scene Advanced Search" window headless: built once and shown each
// time it opens, its text and toggle events narrowing the result list, and
// a text from another component searched through the window's own events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/sg/editor/advanced_search.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/scene_graph.h"

namespace kesa::sg {
namespace {

namespace kg = kesa::kglui;

class advanced_search : public ::testing::Test {
protected:
    static constexpr std::int32_t b = 1000;
    scene_graph sg;
    scene_search search;

    void SetUp() override
    {
        kg::kglui_interface::destroy_instance();
        ui().resize(800, 600);
        search.id_base_ = b;
        search.sg_ = &sg;
        ui().event_handler = [this](const kg::event& e) { handle_search_event(search, e); };
    }
    void TearDown() override { kg::kglui_interface::destroy_instance(); }
    static kg::kglui_interface& ui() { return kg::kglui_interface::instance(); }

    std::int32_t add(std::uint32_t type, const std::string& label)
    {
        auto prim = scene_graph::create_primitive(type, "mesh_" + label + ".obj");
        prim->set_label(label);
        EXPECT_TRUE(sg.assign_primitive_id(*prim));
        sg.root().add_child(prim);
        return prim->get_id();
    }
    std::vector<std::string> rows()
    {
        auto* list = dynamic_cast<kg::list*>(ui().get_item(b + search_results_offset, 13));
        std::vector<std::string> out;
        for (int i = 0; list && i < list->row_count(); ++i)
            out.push_back(list->item_at(i)->get_text());
        return out;
    }
};

TEST_F(advanced_search, opens_once_and_narrows_by_text_and_toggle)
{
    const std::int32_t stage = add(0, "Stage Left");
    const std::int32_t beamer = add(4, "Left Beamer");
    add(0, "Truss");

    kg::container* window = open_advanced_search(search);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->get_text(), "3D Scene Advanced Search");
    window->set_visible(false);
    EXPECT_EQ(open_advanced_search(search), window);
    EXPECT_TRUE(window->is_visible());
    EXPECT_EQ(ui().last_widget(), window);
    EXPECT_EQ(search.result_ids_.size(), sg.get_all_primitives().size());
    EXPECT_EQ(rows().size(), std::max<std::size_t>(search_min_rows, search.result_ids_.size()));

    kg::event typed(0, b + search_text_offset);
    typed.s_value = "LEFT";
    ui().dispatch_event(typed);
    EXPECT_EQ(search.result_ids_, (std::vector<std::int32_t>{stage, beamer}));
    const std::vector<std::string> shown = rows();
    ASSERT_EQ(shown.size(), search_min_rows);
    EXPECT_EQ(shown[0], "Stage Left");
    EXPECT_EQ(shown[1], "Left Beamer");
    EXPECT_EQ(shown[2], "");

    // Every word must match, in the label or the mesh name.
    typed.s_value = "left .obj stage";
    ui().dispatch_event(typed);
    EXPECT_EQ(search.result_ids_, std::vector<std::int32_t>{stage});

    typed.s_value = "left";
    ui().dispatch_event(typed);
    ui().dispatch_event(kg::event(0, b + search_objects_only_offset, true));
    EXPECT_EQ(search.result_ids_, std::vector<std::int32_t>{stage});
    EXPECT_TRUE(window->get_toggle_state(b + search_objects_only_offset));
}

TEST_F(advanced_search, a_source_text_searches_every_primitive_kind)
{
    const std::int32_t beamer = add(4, "Left Beamer");
    add(0, "Truss");
    search.objects_only_ = true;
    signal<std::string> source;
    connect_search_source(search, source);
    source.emit("beamer");
    ASSERT_NE(ui().get_widget(b + search_window_offset, 0), nullptr);
    EXPECT_FALSE(search.objects_only_);
    EXPECT_EQ(search.search_text_, "beamer");
    EXPECT_EQ(search.result_ids_, std::vector<std::int32_t>{beamer});
    EXPECT_FALSE(ui().get_widget(b + search_window_offset, 0)->get_toggle_state(b + search_objects_only_offset));

    // The subscription ends with its token.
    search.source_token_.reset();
    source.emit("truss");
    EXPECT_EQ(search.search_text_, "beamer");
}

} // namespace
} // namespace kesa::sg
