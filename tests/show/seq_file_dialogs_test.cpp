// Choosing ".seq" files: option 27 opens the toolkit's dialogs with their
// answers, otherwise the desktop's save and open dialogs (recorded here, no
// dialog is shown) lead straight to the export and the import; a full-screen
// window defers them and events from other servers open nothing.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/config_singleton.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/show/seq_file_dialogs.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_data.h"
#include "kesa/system/desktop.h"
#include "kesa/system/save_file_dialog.h"
#include "show_fixture.h"
#include "tests/support/test_support.h"

namespace kesa::show::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t export_answer_id = 1853;
constexpr std::int32_t import_answer_id = 1852;

class seq_file_dialogs : public show_model_test {
protected:
    void SetUp() override
    {
        dir_ = kesa::test::make_temp_subdir("seq_file_dialogs");
        fs::create_directory(dir_ + "/config");
        working_directory_ = fs::current_path();
        fs::current_path(dir_);
        new_file_dialog_ = config_singleton::get_toggle(27);
        config_singleton::set_toggle(27, false);
        kglui::kglui_interface::destroy_instance();
        kglui::kglui_interface::instance().resize(800, 600);
        kglui::fullscreen().active.store(false);
        system::set_save_file_dialog_handler([this](const system::files_dialog_request& r) {
            save_requests_.push_back(r);
            return save_answer_;
        });
        system::set_files_dialog_handler([this](const system::files_dialog_request& r, std::string& folder,
                                                std::vector<std::string>& names) {
            open_requests_.push_back(r);
            folder = dir_;
            names = open_answer_;
            return !names.empty();
        });
        list().sequences_[0]->ssd_name = "Exported";
    }
    void TearDown() override
    {
        system::set_save_file_dialog_handler(nullptr);
        system::set_files_dialog_handler(nullptr);
        config_singleton::set_toggle(27, new_file_dialog_);
        kglui::kglui_interface::destroy_instance();
        kglui::fullscreen().active.store(true); // the process's start value
        kglui::fullscreen().resize_pending.store(false);
        fs::current_path(working_directory_);
    }

    sequence_interface& list() { return show_.sequence_interface_; }

    static kglui::event command(std::int32_t id, const char* position = "0")
    {
        kglui::event e(3, id);
        e.caller_string_id = position;
        return e;
    }

    kglui::file_dialog* open_dialog() const
    {
        const auto& boxes = kglui::kglui_interface::instance().message_boxes();
        return boxes.empty() ? nullptr : dynamic_cast<kglui::file_dialog*>(boxes.back());
    }

    show_data show_;
    std::string dir_;
    fs::path working_directory_;
    bool new_file_dialog_ = false;
    std::vector<system::files_dialog_request> save_requests_;
    std::vector<system::files_dialog_request> open_requests_;
    std::string save_answer_;
    std::vector<std::string> open_answer_;
};

TEST_F(seq_file_dialogs, desktop_dialogs_export_and_import_at_once)
{
    const std::vector<std::pair<std::string, std::string>> filters{{"files (*.seq)", "*.seq"},
                                                                   {"All Files", "*.*"}};
    const std::string folder = fs::current_path().string() + "/config";

    // Cancelled, then chosen: the name is completed with ".seq".
    export_sequence_command(list(), command(1836), export_answer_id);
    ASSERT_EQ(save_requests_.size(), 1u);
    EXPECT_EQ(save_requests_[0].filters, filters);
    EXPECT_EQ(save_requests_[0].initial_folder, folder);
    EXPECT_TRUE(fs::is_empty(dir_ + "/config"));
    save_answer_ = dir_ + "/config/main";
    export_sequence_command(list(), command(1836), export_answer_id);
    ASSERT_TRUE(fs::exists(dir_ + "/config/main.seq"));
    // A position past the list asks nothing.
    export_sequence_command(list(), command(1836, "7"), export_answer_id);
    EXPECT_EQ(save_requests_.size(), 2u);

    // Import: cancelled adds nothing; the chosen file becomes the current sequence.
    import_sequence_command(list(), command(1837), import_answer_id);
    ASSERT_EQ(open_requests_.size(), 1u);
    EXPECT_EQ(open_requests_[0].filters, filters);
    EXPECT_EQ(open_requests_[0].initial_folder, folder);
    EXPECT_EQ(list().sequences_.size(), 1u);
    open_answer_ = {"config/main.seq"};
    import_sequence_command(list(), command(1837), import_answer_id);
    ASSERT_EQ(list().sequences_.size(), 2u);
    EXPECT_EQ(list().sequences_[1]->ssd_name, "Exported");
    EXPECT_NE(list().sequences_[1]->ssd_id, list().sequences_[0]->ssd_id);
    EXPECT_EQ(list().current_sequence_id, list().sequences_[1]->ssd_id);
    EXPECT_TRUE(kglui::kglui_interface::instance().message_boxes().empty());
}

TEST_F(seq_file_dialogs, full_screen_defers_and_other_servers_copies_open_nothing)
{
    save_answer_ = dir_ + "/late";
    std::vector<kglui::event> dispatched;
    kglui::kglui_interface& ui = kglui::kglui_interface::instance();
    ui.event_handler = [&](const kglui::event& e) {
        dispatched.push_back(e);
        export_sequence_command(list(), e, export_answer_id);
    };

    // Full screen: the window leaves it and the press comes back once the
    // window has been resized, while it is out of full screen.
    kglui::fullscreen().active.store(true);
    export_sequence_command(list(), command(1836), export_answer_id);
    EXPECT_TRUE(save_requests_.empty());
    EXPECT_FALSE(ui.is_fullscreen());
    kglui::fullscreen().resize_pending.store(false);
    ui.execute_queued_events();
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(save_requests_.size(), 1u);
    EXPECT_TRUE(fs::exists(dir_ + "/late.seq"));
    kglui::fullscreen().active.store(false);

    // From another server: neither kind of dialog, whatever the option.
    for (const bool toolkit : {false, true}) {
        config_singleton::set_toggle(27, toolkit);
        kglui::event copy = command(1836);
        copy.network_event = true;
        export_sequence_command(list(), copy, export_answer_id);
        copy.id = 1837;
        import_sequence_command(list(), copy, import_answer_id);
    }
    EXPECT_EQ(save_requests_.size(), 1u);
    EXPECT_TRUE(open_requests_.empty());
    EXPECT_TRUE(ui.message_boxes().empty());
}

TEST_F(seq_file_dialogs, option_27_opens_the_toolkit_dialogs_and_acts_on_their_answers)
{
    config_singleton::set_toggle(27, true);
    const struct {
        bool is_export;
        int mode;
        const char* confirm;
        std::int32_t answer_id;
    } rows[] = {
        {true, kglui::file_dialog::save_file, "Export", export_answer_id},
        {false, kglui::file_dialog::open_files, "Import", import_answer_id},
    };
    for (const auto& r : rows) {
        if (r.is_export)
            export_sequence_command(list(), command(1836), r.answer_id);
        else
            import_sequence_command(list(), command(1837), r.answer_id);
        kglui::file_dialog* dialog = open_dialog();
        ASSERT_NE(dialog, nullptr) << r.confirm;
        EXPECT_EQ(dialog->get_mode(), r.mode);
        EXPECT_EQ(dialog->get_button(0).caption, r.confirm);
        EXPECT_EQ(dialog->get_button(1).caption, "Cancel");
        EXPECT_EQ(dialog->current_folder(), fs::current_path().string() + "/config");
        EXPECT_EQ(dialog->file_type_box()->get_current_text(), "sequence (*.seq)");
        EXPECT_EQ(dialog->get_button(0).e.id, r.answer_id);
        if (r.is_export) {
            EXPECT_EQ(dialog->get_button(0).e.caller_string_id, "0"); // the position travels with the answer
        }
        dialog->close();
    }
    EXPECT_TRUE(save_requests_.empty());
    EXPECT_TRUE(open_requests_.empty());

    // The answers: only confirmed ones of this server with a path act.
    kglui::event exported = command(export_answer_id);
    exported.event_type = 0;
    exported.b_value = true;
    exported.s_value = dir_ + "/a";
    kglui::event cancelled = exported;
    cancelled.b_value = false;
    kglui::event copy = exported;
    copy.network_event = true;
    EXPECT_FALSE(on_export_sequence_answer(list(), cancelled));
    EXPECT_FALSE(on_export_sequence_answer(list(), copy));
    EXPECT_FALSE(fs::exists(dir_ + "/a.seq"));
    EXPECT_TRUE(on_export_sequence_answer(list(), exported));
    exported.s_value = dir_ + "/b.seq";
    EXPECT_TRUE(on_export_sequence_answer(list(), exported));

    kglui::event imported = exported;
    imported.id = import_answer_id;
    imported.s_value = dir_ + "/a.seq|" + dir_ + "/b.seq";
    copy = imported;
    copy.network_event = true;
    EXPECT_FALSE(on_import_sequence_answer(list(), copy));
    EXPECT_EQ(list().sequences_.size(), 1u);
    EXPECT_TRUE(on_import_sequence_answer(list(), imported));
    ASSERT_EQ(list().sequences_.size(), 3u);
    EXPECT_EQ(list().sequences_[2]->ssd_name, "Exported");
    EXPECT_EQ(list().current_sequence_id, list().sequences_[2]->ssd_id);
}

} // namespace
} // namespace kesa::show::test
