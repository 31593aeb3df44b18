// Choosing the editor's .trd file: the desktop's save and open dialogs
// (recorded here, none is shown) fill the export and import events; option
// 27 leaves the answer to the toolkit's dialog; another server's event opens
// nothing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/config_singleton.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/sg/trd_file_dialogs.h"
#include "kesa/system/desktop.h"
#include "kesa/system/save_file_dialog.h"

namespace kesa::sg {
namespace {

class trd_file_dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        new_file_dialog_ = config_singleton::get_toggle(27);
        config_singleton::set_toggle(27, false);
        system::set_save_file_dialog_handler([this](const system::files_dialog_request& r) {
            requests_.push_back(r);
            return save_answer_;
        });
        system::set_files_dialog_handler([this](const system::files_dialog_request& r, std::string& folder,
                                                std::vector<std::string>& names) {
            requests_.push_back(r);
            folder = "/shows";
            names = open_answer_;
            return !names.empty();
        });
    }
    void TearDown() override
    {
        system::set_save_file_dialog_handler(nullptr);
        system::set_files_dialog_handler(nullptr);
        config_singleton::set_toggle(27, new_file_dialog_);
        kglui::kglui_interface::destroy_instance();
    }

    bool new_file_dialog_ = false;
    std::string save_answer_;
    std::vector<std::string> open_answer_;
    std::vector<system::files_dialog_request> requests_;
};

TEST_F(trd_file_dialogs, desktop_dialogs_fill_the_event_or_leave_it_unset)
{
    kglui::event e(0, 77);
    e.b_value = true;
    e.s_value = "stale";

    save_answer_ = "/shows/rig";
    auto got = open_primitive_file_dialog(e, true);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->id, 77);
    EXPECT_TRUE(got->b_value);
    EXPECT_EQ(got->s_value, "/shows/rig"); // ".trd" is the export's own addition
    ASSERT_EQ(requests_.size(), 1u);
    ASSERT_EQ(requests_[0].filters.size(), 1u);
    EXPECT_EQ(requests_[0].filters[0].first, "TRD File (*.trd)");
    EXPECT_TRUE(requests_[0].save);

    open_answer_ = {"rig.trd"};
    got = open_primitive_file_dialog(e, false);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(got->b_value);
    EXPECT_EQ(got->s_value, "/shows/rig.trd");
    ASSERT_EQ(requests_.size(), 2u);
    EXPECT_FALSE(requests_[1].save);

    // Cancelled: no stale path reaches the handlers.
    save_answer_.clear();
    open_answer_.clear();
    for (const bool for_export : {true, false}) {
        got = open_primitive_file_dialog(e, for_export);
        ASSERT_TRUE(got.has_value());
        EXPECT_FALSE(got->b_value);
        EXPECT_TRUE(got->s_value.empty());
    }

    // Another server's event shows no dialog.
    const std::size_t shown = requests_.size();
    e.network_event = true;
    save_answer_ = "/shows/rig";
    got = open_primitive_file_dialog(e, true);
    ASSERT_TRUE(got.has_value());
    EXPECT_FALSE(got->b_value);
    EXPECT_EQ(requests_.size(), shown);
}

TEST_F(trd_file_dialogs, option_27_answers_through_the_toolkit_dialog)
{
    config_singleton::set_toggle(27, true);
    kglui::kglui_interface::instance().resize(800, 600);
    kglui::event e(0, 78);
    EXPECT_FALSE(open_primitive_file_dialog(e, false).has_value());
    EXPECT_TRUE(requests_.empty());
}

} // namespace
} // namespace kesa::sg
