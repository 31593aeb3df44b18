// The rendering module's own work: the output file, the start and stop of an
// export, its status line, and the job's writer set-up.
#include <array>
#include <filesystem>

#include "kesa/config_singleton.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/log_stream.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/render_job.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_data.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/system/save_file_dialog.h"
#include "kesa/timing/clock.h"
#include "kesa/video/mp4_media_file_encoder.h"
#include "kesa/video/uncompressed_vci_encoder.h"

namespace kesa::show {

namespace {

constexpr std::int32_t use_new_file_dialog_toggle = 27;
constexpr std::int32_t export_dialog_answer_offset = 1854;
constexpr std::uint32_t own_bit = 1u << 0;
constexpr std::uint32_t time_line_bit = 1u << 1;
constexpr std::uint32_t clip_editor_bit = 1u << 2;

const std::array<const char*, 5> status_texts{"Ready ", "Recording ", "Saving ", "Cancelled ", "An error occurred "};

struct format_names {
    const char* extension;
    const char* filter_name;
    const char* pattern;
    const char* default_name;
};

const format_names* names_of(std::int32_t output_format)
{
    static const format_names vci{".vci", "Vci File (*.vci)", "*.vci", "default_render.vci"};
    static const format_names mp4{".mp4", "Mp4 File (*.mp4)", "*.mp4", "default_render.mp4"};
    if (output_format == rendering_interface::vci)
        return &vci;
    return output_format == rendering_interface::mp4 ? &mp4 : nullptr;
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

void rendering_interface::set_output_file(const std::string& path, std::int32_t output_format)
{
    const format_names* names = names_of(output_format);
    if (!names)
        return;
    if (path.empty()) {
        if (output_format == vci || !ends_with(settings_.file_name, names->extension))
            settings_.file_name = names->default_name;
        return;
    }
    const std::size_t at = path.rfind(names->extension);
    settings_.file_name = path.substr(0, at) + names->extension;
}

void rendering_interface::choose_output_file(const kglui::event& e)
{
    const std::int32_t output_format = settings_.output_video_format;
    const format_names* names = names_of(output_format);
    if (!names)
        return;
    if (config_singleton::get_toggle(use_new_file_dialog_toggle)) {
        open_export_dialog(output_format);
    } else if (kglui::kglui_interface::has_instance() && kglui::kglui_interface::instance().is_fullscreen()) {
        // The system dialog would open behind a full-screen window.
        kglui::kglui_interface::instance().leave_fullscreen();
        kglui::kglui_interface::instance().queue_event(e);
    } else {
        system::files_dialog_request request;
        request.filters = {{names->filter_name, names->pattern}};
        request.initial_folder = ".";
        set_output_file(system::save_file_dialog(request), output_format);
    }
    send_update(1, own_bit);
}

void rendering_interface::open_export_dialog(std::int32_t output_format)
{
    const format_names* names = names_of(output_format);
    if (!names || !kglui::kglui_interface::has_instance())
        return;
    kglui::event answer;
    answer.id = base_event_id_ + export_dialog_answer_offset;
    std::error_code ec;
    const std::string folder = std::filesystem::current_path(ec).string();
    kglui::open_folders_dialog(answer, {{names->filter_name, {names->pattern}}}, ec ? std::string(".") : folder,
                               kglui::file_dialog::save_file, "Export", "Export file", false);
}

void rendering_interface::on_export_dialog_answer(const kglui::event& e)
{
    if (e.id != base_event_id_ + export_dialog_answer_offset || !e.b_value || e.s_value.empty() || e.remote_event ||
        e.external_trigger)
        return;
    set_output_file(e.s_value, settings_.output_video_format);
}

void rendering_interface::set_status(std::int32_t index, const std::string& text)
{
    if (index < 0 || index >= static_cast<std::int32_t>(status_texts.size()))
        return;
    status_text_ = std::string(status_texts[static_cast<std::size_t>(index)]) + text;
    status_index_ = index;
    status_time_ms_ = timing::get_time_ms();
}

void rendering_interface::send_update(std::int64_t kind, std::uint32_t module_bits)
{
    if (!update_callback_func_)
        return;
    type::show_update_event e;
    e.value = kind;
    e.module_types = module_bits;
    update_callback_func_(e);
}

void rendering_interface::move_play_head(const timing::time& t)
{
    if (show_data_)
        show_data_->show_clock_.set_time(t);
    if (time_line_)
        time_line_->time_current = t;
    send_update(2, own_bit);
}

void rendering_interface::stop_show_clock()
{
    if (show_data_)
        show_data_->show_clock_.set_speed(0.0);
    if (time_line_)
        time_line_->play_speed = 0.0;
    send_update(3, own_bit);
}

void rendering_interface::start_render()
{
    set_status(recording);
    selection_enabled_ = false;
    const render_settings& s = settings_;
    if (sequence_interface_)
        sequence_interface_->set_current_sequence(s.sequence_id);
    send_update(1, time_line_bit | clip_editor_bit);

    const sequence* chosen = sequence_interface_ ? sequence_interface_->find_sequence(s.sequence_id) : nullptr;
    if (job_ && chosen && (chosen->find_sub_sequence(s.sub_sequence_id) || s.rendering_mode == 1)) {
        move_play_head(s.time_in);
        stop_show_clock();
        status_group_shown_ = true;
        render_job& job = *job_;
        job.sequences = sequence_interface_;
        job.width = s.output_resolution[0];
        job.height = s.output_resolution[1];
        job.range_start = s.time_in;
        job.range_end = s.time_out;
        job.samples = s.msaa;
        job.writer_kind = s.output_video_format;
        job.output_mode = s.rendering_mode;
        job.sequence_id = s.sequence_id;
        job.screen_id = s.sub_sequence_id;
        job.frame_rate = s.frame_rate;
        job.file_name = s.file_name;
        job.mp4_quality = encoder_settings_.mp4_quality;
        if (job.start()) {
            settings_.output_resolution = {job.width, job.height};
            is_rendering_ = true;
            return;
        }
    }
    stop_render();
    set_status(error);
}

void rendering_interface::stop_render()
{
    selection_enabled_ = true;
    status_group_shown_ = false;
    is_rendering_ = false;
    if (job_)
        job_->finish();
    stop_show_clock();
}

bool render_job::start()
{
    const sequence* s = sequences ? sequences->find_sequence(sequence_id) : nullptr;
    if (!s) {
        log_error("show") << "render export : sequence " << sequence_id << " does not exist";
        finish();
        return false;
    }
    alpha = false;
    if (output_mode == 0) {
        const sub_sequence* screen = s->find_sub_sequence(screen_id);
        if (!screen) {
            log_error("show") << "render export : the sequence has no screen " << screen_id;
            finish();
            return false;
        }
        if (screen->texture_ && screen->texture_->is_valid()) {
            alpha = screen->texture_->has_alpha();
            log_info() << "Render with alpha : " << (alpha ? 1 : 0);
        }
    }
    const std::int64_t frames = range_end.to_frame() - range_start.to_frame() + 1;
    if (frames < 1) {
        // A writer told to expect a negative count would reserve nonsense.
        log_error("show") << "render export : the out time lies before the in time";
        finish();
        return false;
    }
    if (writer_kind == 1) {
        if (!vci_writer)
            vci_writer = std::make_unique<video::uncompressed_vci_encoder>();
        if (!vci_writer->open(file_name, 2)) {
            finish();
            return false;
        }
        vci_writer->set_frame_rate(frame_rate / 1000.0);
        vci_writer->set_expected_frame_count(static_cast<std::int32_t>(frames));
    } else if (writer_kind == 2) {
        if (!mp4_writer)
            mp4_writer = std::make_unique<video::mp4_media_file_encoder>();
        video::mp4_media_file_encoder& mp4 = *mp4_writer;
        video::mp4_encoding_parameters& params = mp4.get_parameters();
        mp4.set_output_path(file_name);
        params.quality = mp4_quality;
        params.input_subtype = video::mp4_input_subtype::yv12;
        mp4.set_frame_rate(params, frame_rate / 1000.0);
        const std::int32_t w = static_cast<std::int32_t>(width);
        const std::int32_t h = static_cast<std::int32_t>(height);
        const auto fitted = mp4.fit_output_size(params, w, h);
        if (fitted != std::make_pair(w, h)) {
            width = fitted.first;
            height = fitted.second;
        }
        mp4.set_input_size(params, fitted.first, fitted.second);
        if (!mp4.configure(params) || !mp4.start()) {
            finish();
            return false;
        }
    } else {
        log_error("show") << "render export : unknown output format " << writer_kind;
        finish();
        return false;
    }
    frame_count = 0;
    progress = 0.0;
    running = true;
    return true;
}

} // namespace kesa::show
