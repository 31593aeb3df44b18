// The rendering module without drawing: the output file choice, the start
// and stop sequences with their status line, and the MP4 size fitting as a
// render starts (the 3D-view mode needs no screen, so no frame is drawn).
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/config_singleton.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/render_job.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_interface.h"
#include "kesa/system/save_file_dialog.h"
#include "kesa/video/mp4_media_file_encoder.h"
#include "kesa/video/uncompressed_vci_encoder.h"
#include "show_fixture.h"
#include "tests/support/test_support.h"

namespace kesa::show {
namespace {

timing::time at_frame(std::int64_t frame)
{
    timing::time t;
    t.frame_rate = 25000;
    t.from_frame(frame);
    return t;
}

class render_export : public test::show_model_test {
protected:
    void SetUp() override
    {
        folder_ = kesa::test::make_temp_subdir("render_export");
        new_file_dialog_ = config_singleton::get_toggle(27);
        config_singleton::set_toggle(27, false); // the system's save dialog
        ri_.update_callback_func_ = [this](type::show_update_event& e) { events_.push_back(e); };
        render_settings& s = ri_.settings_;
        s.sequence_id = show_.show_data_.sequence_interface_.sequences_[0]->ssd_id;
        s.sub_sequence_id = 999; // no such screen
        s.rendering_mode = 1;
        s.output_video_format = rendering_interface::vci;
        s.time_in = at_frame(2);
        s.time_out = at_frame(6);
        s.frame_rate = 25000;
        s.file_name = folder_ + "/out.vci";
    }
    void TearDown() override
    {
        ri_.stop_render();
        system::set_save_file_dialog_handler(nullptr);
        config_singleton::set_toggle(27, new_file_dialog_);
        kglui::kglui_interface::destroy_instance();
        kglui::fullscreen().active.store(true); // the process's start value
    }

    /// Whether an event of `kind` with exactly `bits` was sent.
    bool sent(std::int64_t kind, std::uint32_t bits) const
    {
        for (const auto& e : events_)
            if (e.value == kind && e.module_types == bits)
                return true;
        return false;
    }

    show_interface show_;
    rendering_interface& ri_ = show_.show_controller_.rendering_interface_;
    std::string folder_;
    bool new_file_dialog_ = false;
    std::vector<type::show_update_event> events_;
};

TEST_F(render_export, output_file_takes_the_format_extension_and_defaults)
{
    const struct {
        const char* current;
        const char* chosen;
        std::int32_t format;
        const char* result;
    } rows[] = {
        {"x.vci", "/a/clip", 2, "/a/clip.mp4"},
        {"x.vci", "/a/clip.mp4", 2, "/a/clip.mp4"},
        {"x.vci", "/a/b.mp4.old.mp4", 2, "/a/b.mp4.old.mp4"},
        {"x.vci", "/a/clip.mp4x", 2, "/a/clip.mp4"}, // cut before the last ".mp4"
        {"x.mp4", "/a/clip.mp4", 1, "/a/clip.mp4.vci"},
        {"x.mp4", "/a/clip.vci", 1, "/a/clip.vci"},
        {"keep.mp4", "", 2, "keep.mp4"},              // cancelled: the MP4 file stays
        {"x.vci", "", 2, "default_render.mp4"},       // no MP4 file yet
        {"keep.vci", "", 1, "default_render.vci"},    // cancelled VCI: always the default
        {"keep.vci", "/a/clip", 0, "keep.vci"},       // other formats do nothing
    };
    for (const auto& r : rows) {
        ri_.settings_.file_name = r.current;
        ri_.set_output_file(r.chosen, r.format);
        EXPECT_EQ(ri_.settings_.file_name, r.result) << r.current << " + " << r.chosen << " (" << r.format << ")";
    }
}

TEST_F(render_export, choose_file_asks_the_save_dialog_and_refreshes_the_module)
{
    std::vector<system::files_dialog_request> asked;
    std::string answer;
    system::set_save_file_dialog_handler([&](const system::files_dialog_request& r) {
        asked.push_back(r);
        return answer;
    });
    kglui::event press(3, 1820);

    ri_.settings_.file_name = "keep.vci";
    ri_.choose_output_file(press); // cancelled
    EXPECT_EQ(ri_.settings_.file_name, "default_render.vci");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].filters,
              (std::vector<std::pair<std::string, std::string>>{{"Vci File (*.vci)", "*.vci"}}));
    EXPECT_EQ(asked[0].initial_folder, ".");
    EXPECT_TRUE(sent(1, 1u));

    ri_.settings_.output_video_format = rendering_interface::mp4;
    ri_.settings_.file_name = "keep.mp4";
    ri_.choose_output_file(press); // cancelled: the MP4 file stays
    EXPECT_EQ(ri_.settings_.file_name, "keep.mp4");
    EXPECT_EQ(asked.back().filters[0].first, "Mp4 File (*.mp4)");
    answer = "/shows/render";
    ri_.choose_output_file(press);
    EXPECT_EQ(ri_.settings_.file_name, "/shows/render.mp4");

    // No dialog installed counts as cancelled; a format of 0 does nothing at all.
    system::set_save_file_dialog_handler(nullptr);
    ri_.settings_.output_video_format = rendering_interface::vci;
    ri_.choose_output_file(press);
    EXPECT_EQ(ri_.settings_.file_name, "default_render.vci");
    ri_.settings_.output_video_format = 0;
    events_.clear();
    ri_.choose_output_file(press);
    EXPECT_TRUE(events_.empty());

    // The toolkit dialog's answer: only a confirmed, chosen, local one counts.
    ri_.settings_.output_video_format = rendering_interface::mp4;
    kglui::event chosen(0, ri_.base_event_id_ + 1854);
    chosen.b_value = true;
    chosen.s_value = "/shows/from_dialog";
    kglui::event cancelled = chosen;
    cancelled.b_value = false;
    kglui::event remote = chosen;
    remote.remote_event = true;
    ri_.on_export_dialog_answer(cancelled);
    ri_.on_export_dialog_answer(remote);
    EXPECT_EQ(ri_.settings_.file_name, "default_render.vci");
    ri_.on_export_dialog_answer(chosen);
    EXPECT_EQ(ri_.settings_.file_name, "/shows/from_dialog.mp4");
}

TEST_F(render_export, full_screen_waits_and_option_27_opens_the_toolkit_save_dialog)
{
    kglui::kglui_interface::destroy_instance();
    kglui::kglui_interface& ui = kglui::kglui_interface::instance();
    ui.resize(800, 600);
    std::vector<kglui::event> dispatched;
    ui.event_handler = [&](const kglui::event& e) { dispatched.push_back(e); };
    int asked = 0;
    system::set_save_file_dialog_handler([&](const system::files_dialog_request&) {
        ++asked;
        return std::string("/shows/saved");
    });
    ri_.base_event_id_ = 5000;
    const kglui::event press(3, 5000 + 1820);

    // In full screen the window leaves it first and the press comes back later.
    kglui::fullscreen().active.store(true);
    ri_.choose_output_file(press);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(ui.is_fullscreen());
    ui.execute_queued_events();
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].id, press.id);
    ri_.choose_output_file(dispatched[0]);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ri_.settings_.file_name, "/shows/saved.vci");

    // Option 27: the toolkit's dialog in save mode, answering with base + 1854.
    config_singleton::set_toggle(27, true);
    ri_.settings_.output_video_format = rendering_interface::mp4;
    ri_.choose_output_file(press);
    EXPECT_EQ(asked, 1);
    ASSERT_FALSE(ui.message_boxes().empty());
    auto* dialog = dynamic_cast<kglui::file_dialog*>(ui.message_boxes().back());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->get_mode(), kglui::file_dialog::save_file);
    EXPECT_EQ(dialog->get_button(0).caption, "Export file");
    kglui::event answer = dialog->get_button(0).e;
    EXPECT_EQ(answer.id, 5000 + 1854);
    answer.s_value = "/shows/exported";
    dialog->close();
    ri_.on_export_dialog_answer(answer);
    EXPECT_EQ(ri_.settings_.file_name, "/shows/exported.mp4");
}

TEST_F(render_export, start_and_stop_walk_the_status_line)
{
    show_.show_data_.show_clock_.set_speed(1.0);
    ri_.start_render();
    ASSERT_TRUE(ri_.is_rendering_);
    EXPECT_EQ(ri_.status_text(), "Recording ");
    EXPECT_EQ(ri_.status_index(), rendering_interface::recording);
    EXPECT_GT(ri_.status_time_ms(), 0u);
    EXPECT_FALSE(ri_.selection_enabled_);
    EXPECT_TRUE(ri_.status_group_shown_);
    // The play head waits at the in time and the clock stands still.
    EXPECT_EQ(show_.show_controller_.time_line_.time_current.to_frame(), 2);
    timing::time now;
    show_.show_data_.show_clock_.current_time(now);
    EXPECT_EQ(now.to_frame(), 2);
    EXPECT_EQ(show_.show_data_.show_clock_.speed(), 0.0);
    EXPECT_TRUE(sent(1, (1u << 1) | (1u << 2)));
    const render_job& job = *show_.render_job_;
    EXPECT_TRUE(job.running);
    EXPECT_EQ(job.output_mode, 1);
    EXPECT_EQ(job.frame_count, 0);
    ASSERT_TRUE(job.vci_writer);
    EXPECT_TRUE(job.vci_writer->is_valid());

    show_.show_data_.show_clock_.set_speed(1.0);
    ri_.stop_render();
    ri_.set_status(rendering_interface::cancelled, "by hand");
    EXPECT_FALSE(ri_.is_rendering_);
    EXPECT_FALSE(job.running);
    EXPECT_FALSE(job.vci_writer->is_valid());
    EXPECT_TRUE(ri_.selection_enabled_);
    EXPECT_FALSE(ri_.status_group_shown_);
    EXPECT_EQ(show_.show_data_.show_clock_.speed(), 0.0);
    EXPECT_EQ(ri_.status_text(), "Cancelled by hand");
    ri_.set_status(7); // not an entry: the line stays
    EXPECT_EQ(ri_.status_index(), rendering_interface::cancelled);
}

TEST_F(render_export, starts_that_cannot_run_end_in_an_error_with_nothing_written)
{
    const auto fails = [&](const char* what) {
        ri_.start_render();
        EXPECT_FALSE(ri_.is_rendering_) << what;
        EXPECT_EQ(ri_.status_text(), "An error occurred ") << what;
        EXPECT_TRUE(ri_.selection_enabled_) << what;
        EXPECT_FALSE(ri_.status_group_shown_) << what;
        EXPECT_FALSE(show_.render_job_->running) << what;
    };
    const render_settings good = ri_.settings_;

    ri_.settings_.sequence_id = 4242;
    fails("missing sequence");
    ri_.settings_ = good;
    ri_.settings_.rendering_mode = 0;
    fails("missing screen in mode 0");
    ri_.settings_ = good;
    ri_.settings_.file_name.clear();
    fails("empty VCI name");
    ri_.settings_ = good;
    ri_.settings_.output_video_format = 3;
    fails("unknown format");

    // An out time before the in time would hand the writer a negative count.
    kesa::test::log_capture log;
    ri_.settings_ = good;
    ri_.settings_.time_out = at_frame(1);
    fails("out before in");
    EXPECT_FALSE(log.containing("the out time lies before the in time").empty());
    ri_.settings_.output_video_format = rendering_interface::mp4;
    ri_.settings_.file_name = folder_ + "/backwards.mp4";
    fails("out before in, MP4");
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/out.vci"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/backwards.mp4"));

    // In = out is one frame, and a render of it starts.
    ri_.settings_ = good;
    ri_.settings_.time_out = good.time_in;
    ri_.start_render();
    EXPECT_TRUE(ri_.is_rendering_);
}

TEST_F(render_export, mp4_size_is_fitted_when_the_render_starts)
{
    const struct {
        double w, h, fw, fh;
    } rows[] = {{4096, 2160, 1920, 1008}, {1366, 768, 1360, 768}, {1080, 1920, 600, 1080}, {1920, 1080, 1920, 1080}};
    ri_.settings_.output_video_format = rendering_interface::mp4;
    ri_.settings_.time_out = ri_.settings_.time_in;
    ri_.encoder_settings_.mp4_quality = 40;
    for (const auto& r : rows) {
        ri_.settings_.file_name = folder_ + "/fit_" + std::to_string(static_cast<int>(r.w)) + ".mp4";
        ri_.settings_.output_resolution = {r.w, r.h};
        ri_.start_render();
        ASSERT_TRUE(ri_.is_rendering_) << r.w << " x " << r.h;
        EXPECT_EQ(ri_.settings_.output_resolution[0], r.fw) << r.w << " x " << r.h;
        EXPECT_EQ(ri_.settings_.output_resolution[1], r.fh) << r.w << " x " << r.h;
        render_job& job = *show_.render_job_;
        EXPECT_EQ(job.width, r.fw);
        EXPECT_EQ(job.height, r.fh);
        const auto& params = job.mp4_writer->get_parameters();
        EXPECT_EQ(params.get_input_size(), std::make_pair(static_cast<int>(r.fw), static_cast<int>(r.fh)));
        EXPECT_EQ(params.get_output_size(), params.get_input_size());
        EXPECT_EQ(params.get_frame_rate(), std::make_pair(25000, 1000));
        EXPECT_EQ(params.get_quality(), 40);
        ri_.stop_render();
    }
}

} // namespace
} // namespace kesa::show
