#include "kesa/gl/ui/kglui/skin.h"

#include <GL/glew.h>

#include <filesystem>
#include <memory>

#include "kesa/gl/texture.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/picture/png_file.h"
#include "kesa/timing/clock.h"

namespace kesa::kglui {

namespace {

constexpr skin_entry table[] = {
    {"button_free.png", 1, 1}, {"button_hover.png", 1, 2}, {"button_selected.png", 1, 3}, {"combo_free.png", 3, 1},
    {"widget_scroll.png", 6, 1}, {"widget_scroll_selected.png", 6, 3}, {"widget_bar_rectangle_free.png", 7, 1},
    {"widget_bar_rectangle_selected.png", 7, 3}, {"widget_bar_round_free.png", 8, 1},
    {"widget_bar_round_selected.png", 8, 3}, {"widget_minimize_free.png", 10, 1},
    {"widget_minimize_selected.png", 10, 3}, {"widget_maximize_free.png", 11, 1},
    {"widget_maximize_selected.png", 11, 3}, {"widget_close_free.png", 12, 1}, {"widget_close_selected.png", 12, 3},
    {"widget_pin_free.png", 13, 1}, {"widget_pin_selected.png", 13, 3}, {"button_clip_free.png", 15, 1},
    {"button_clip_selected.png", 15, 3}, {"error.png", 16, 1}, {"error.png", 17, 1}, {"warning.png", 18, 1},
    {"warning.png", 18, 3}, {"cancelbig_free.png", 21, 1}, {"cancelbig_selected.png", 21, 3},
    {"cancelsmall_free.png", 22, 1}, {"cancelsmall_selected.png", 22, 3}, {"delete_emboss.png", 23, 1},
    {"delete_emboss_selected.png", 23, 3}, {"play_free.png", 25, 1}, {"play_selected.png", 25, 3},
    {"play_big_transparent.png", 26, 1}, {"pause_free.png", 28, 1}, {"pause_selected.png", 28, 3},
    {"pause_big_transparent.png", 29, 1}, {"previous_free.png", 30, 1}, {"previous_selected.png", 30, 3},
    {"next_free.png", 31, 1}, {"next_selected.png", 31, 3}, {"refresh_free.png", 32, 1},
    {"refresh_selected.png", 32, 3}, {"go_free.png", 33, 1}, {"go_selected.png", 33, 3}, {"up_free.png", 34, 1},
    {"up_selected.png", 34, 3}, {"down_free.png", 35, 1}, {"down_selected.png", 35, 3}, {"left_free.png", 36, 1},
    {"left_selected.png", 36, 3}, {"right_free.png", 37, 1}, {"right_selected.png", 37, 3}, {"lock_free.png", 39, 1},
    {"lock_selected.png", 39, 3}, {"eye_selected.png", 40, 1}, {"eye_free.png", 40, 3}, {"resize_free.png", 41, 1},
    {"resize_hover.png", 41, 2}, {"button_keyframe.png", 50, 1}, {"button_keyframe_selected.png", 50, 3},
    {"skin_play_once.png", 51, 1}, {"skin_play_once_selected.png", 51, 3}, {"skin_play_loop.png", 52, 1},
    {"skin_play_loop_selected.png", 52, 3}, {"skin_play_pingpong.png", 53, 1},
    {"skin_play_pingpong_selected.png", 53, 3}, {"transparent.png", 57, 1}, {"transparent.png", 57, 3},
    {"new_free.png", 60, 1}, {"new_selected.png", 60, 3}, {"export_free.png", 62, 1}, {"export_selected.png", 62, 3},
    {"import_free.png", 63, 1}, {"import_selected.png", 63, 3}, {"delete_free.png", 64, 1},
    {"delete_selected.png", 64, 3}, {"single_file.png", 65, 1}, {"single_file_selected.png", 65, 3},
    {"multiple_file.png", 66, 1}, {"multiple_file_selected.png", 66, 3}, {"synch_free.png", 67, 1},
    {"synch_selected.png", 67, 3}, {"valid.png", 69, 1}, {"not_valid.png", 70, 1}, {"right_arrow.png", 71, 1},
    {"left_arrow.png", 72, 1}, {"up_arrow.png", 73, 1}, {"down_arrow.png", 74, 1}, {"scroll_left_free.png", 75, 1},
    {"scroll_left_selected.png", 75, 3}, {"scroll_right_free.png", 76, 1}, {"scroll_right_selected.png", 76, 3},
    {"new_tab_free.png", 77, 1}, {"new_tab_selected.png", 77, 3}, {"link.png", 79, 1}, {"unlink.png", 79, 3},
    {"skin_translate.png", 80, 1}, {"skin_scale.png", 81, 1}, {"skin_rotate.png", 82, 1}, {"skin_camera.png", 83, 1},
    {"browse_off.png", 85, 1}, {"browse_on.png", 85, 3}, {"record_big_off.png", 86, 1}, {"record_big_on.png", 86, 2},
    {"stop_record_or_render_on.png", 86, 3}, {"stop_record_or_render_off.png", 87, 1},
    {"stop_record_or_render_on.png", 87, 3}, {"save_free.png", 88, 1}, {"save_selected.png", 88, 3},
    {"convert_free.png", 91, 1}, {"convert_selected.png", 91, 3}, {"stopcancel.png", 92, 1},
    {"stopcancel_16.png", 93, 1}, {"triangle_closed.png", 98, 1}, {"triangle_closed.png", 98, 3},
    {"triangle_opened.png", 99, 1}, {"triangle_opened.png", 99, 3}, {"skin_measurement.png", 100, 1},
    {"close_pin.png", 101, 1}, {"close_pin_selected.png", 101, 3}, {"free_pin.png", 102, 1},
    {"free_pin_selected.png", 102, 3}, {"minus_free.png", 103, 1}, {"minus_selected.png", 103, 3},
    {"grid_color.png", 105, 1}, {"warning_14.png", 107, 1}, {"warning_14.png", 107, 3},
    {"warning_soundonly.png", 108, 1}, {"warning_soundonly.png", 108, 3}, {"home_hover.png", 109, 1},
    {"home_off.png", 109, 3}, {"back_hover.png", 110, 1}, {"back_off.png", 110, 3}, {"menu_bars.png", 111, 1},
    {"menu_bars.png", 111, 3}, {"skin_pop_up.png", 112, 1}, {"skin_pop_up_selected.png", 112, 3},
    {"skin_check.png", 113, 1}, {"skin_check_selected.png", 113, 3}, {"up_square_free.png", 114, 1},
    {"up_square_selected.png", 114, 3}, {"down_square_free.png", 115, 1}, {"down_square_selected.png", 115, 3},
    {"mediaicon.png", 116, 1}, {"mediaicon.png", 116, 3}, {"audio_icon_16.png", 117, 1},
    {"audio_icon_16.png", 117, 3}, {"audio_mute_icon_16.png", 118, 1}, {"audio_mute_icon_16.png", 118, 3},
    {"file.png", 119, 1}, {"folder.png", 120, 1}, {"folder_selected.png", 120, 3}, {"snapshot_off.png", 121, 1},
    {"snapshot_on.png", 121, 3}, {"widget_invalid_bar_rectangle_free.png", 122, 1},
    {"widget_invalid_bar_rectangle_selected.png", 122, 3}, {"auto_free.png", 124, 1}, {"auto_selected.png", 124, 3},
    {"offline_free.png", 125, 1}, {"offline_selected.png", 125, 3}, {"configure_free.png", 126, 1},
    {"configure_selected.png", 126, 3}, {"blending_free.png", 127, 1}, {"blending_selected.png", 127, 3},
    {"slac_free.png", 128, 1}, {"slac_selected.png", 128, 3}, {"skin_calibration.png", 129, 1},
    {"skin_calibration_selected.png", 129, 3}, {"skin_lock_square.png", 130, 1},
    {"skin_lock_square_selected.png", 130, 3}, {"power_free.png", 131, 1}, {"power_selected.png", 131, 3},
    {"auto_run_boot.png", 132, 1}, {"auto_run.png", 133, 1}, {"download.png", 134, 1}, {"new_folder.png", 135, 1},
    {"new_folder_selected.png", 135, 3}, {"star.png", 136, 1}, {"star_selected.png", 136, 3},
    {"thumbnail_view_free.png", 138, 1}, {"thumbnail_view_selected.png", 138, 3}, {"skin_task.png", 139, 1},
    {"skin_task_selected.png", 139, 3}, {"matrix_selected_tavin.png", 140, 1}, {"matrix_hover_tavin.png", 140, 3},
    {"break_ring_free.png", 141, 1}, {"break_ring_selected.png", 141, 3}, {"create_ring_free.png", 142, 1},
    {"create_ring_selected.png", 142, 3}, {"new_node.png", 143, 1}, {"new_node_selected.png", 143, 3},
    {"unfold_on.png", 144, 1}, {"unfold_off.png", 145, 1}, {"previous_frame_free.png", 146, 1},
    {"previous_frame_selected.png", 146, 3}, {"next_frame_free.png", 147, 1}, {"next_frame_selected.png", 147, 3},
    {"previous_strobe_free.png", 148, 1}, {"previous_strobe_selected.png", 148, 3}, {"next_strobe_free.png", 149, 1},
    {"next_strobe_selected.png", 149, 3}, {"loopmode.png", 150, 1}, {"playonce.png", 151, 1},
    {"pingpong.png", 152, 1}, {"alpha.png", 153, 1}, {"blending.png", 154, 1}, {"colorcorrection.png", 155, 1},
    {"crop.png", 156, 1}, {"geometry.png", 157, 1}, {"rotation.png", 158, 1}, {"volumeoff.png", 159, 1},
    {"volumeon.png", 160, 1}, {"nosound.png", 161, 1}, {"freerun.png", 162, 1}, {"preferred_clip.png", 163, 1},
    {"single_image_icon.png", 164, 1}, {"video_icon.png", 165, 1}, {"snowflake.png", 166, 1},
    {"stopwatch.png", 167, 1}, {"preferred_filemanager.png", 168, 1}, {"frameblending_icon.png", 169, 1},
    {"dmx_icon.png", 170, 1}, {"lock_widget_tab.png", 171, 1}, {"previous_region_free.png", 172, 1},
    {"previous_region_selected.png", 172, 3}, {"next_region_free.png", 173, 1}, {"next_region_selected.png", 173, 3},
    {"align_left_free.png", 174, 1}, {"align_left_selected.png", 174, 3},
    {"align_center_horizontal_free.png", 175, 1}, {"align_center_horizontal_selected.png", 175, 3},
    {"align_right_free.png", 176, 1}, {"align_right_selected.png", 176, 3}, {"align_top_free.png", 177, 1},
    {"align_top_selected.png", 177, 3}, {"align_center_vertical_free.png", 178, 1},
    {"align_center_vertical_selected.png", 178, 3}, {"align_bottom_free.png", 179, 1},
    {"align_bottom_selected.png", 179, 3}, {"go_to_top_free.png", 180, 1}, {"go_to_top_selected.png", 180, 3},
    {"cancel_search_free.png", 183, 1}, {"cancel_search_mouse_over.png", 183, 2}, {"search_free.png", 184, 1},
    {"search_mouse_over.png", 184, 2}, {"search_selected.png", 184, 3}, {"skin_link_ratio.png", 186, 1},
    {"skin_link_ratio_mouse_over.png", 186, 2}, {"skin_link_ratio_selected.png", 186, 3},
    {"skin_advanced_search.png", 187, 1}, {"skin_advanced_search_selected.png", 187, 3},
    {"skin_flip_free.png", 188, 1}, {"skin_flip_selected.png", 188, 3}, {"skin_flop_free.png", 189, 1},
    {"skin_flop_selected.png", 189, 3}, {"skin_fit_screen_free.png", 190, 1},
    {"skin_fit_screen_selected.png", 190, 3}, {"skin_fit_width_free.png", 191, 1},
    {"skin_fit_width_selected.png", 191, 3}, {"skin_fit_height_free.png", 192, 1},
    {"skin_fit_height_selected.png", 192, 3}, {"skin_display_ident.png", 193, 1},
    {"skin_display_ident_selected.png", 193, 3}, {"skin_display_info.png", 194, 1},
    {"skin_display_info_selected.png", 194, 3}, {"skin_freeze.png", 195, 1}, {"skin_freeze_selected.png", 195, 3},
    {"skin_preview.png", 196, 1}, {"skin_preview_selected.png", 196, 3}, {"skin_settings.png", 197, 1},
    {"skin_settings_selected.png", 197, 3}, {"skin_minus_8.png", 198, 1}, {"skin_plus_8.png", 199, 1},
    {"skin_display_cross.png", 200, 1}, {"skin_display_cross_selected.png", 200, 3},
    {"skin_display_grid.png", 201, 1}, {"skin_display_grid_selected.png", 201, 3},
    {"skin_display_lines.png", 202, 1}, {"skin_display_lines_selected.png", 202, 3},
    {"skin_silent_calibration.png", 203, 1}, {"skin_silent_calibration_selected.png", 203, 3},
    {"skin_push_agglu.png", 204, 1}, {"skin_push_agglu_selected.png", 204, 3}, {"skin_audio_wave.png", 205, 1},
    {"skin_audio_wave_selected.png", 205, 3}, {"skin_keyframe.png", 206, 1}, {"skin_keyframe_selected.png", 206, 3},
    {"skin_graph_assets.png", 208, 1}, {"skin_graph_assets_selected.png", 208, 3},
    {"skin_graph_enablepreview_off.png", 209, 1}, {"skin_graph_enablepreview_on.png", 209, 3},
    {"connection_order.png", 211, 1}, {"usb_order.png", 212, 1}, {"radio_order.png", 213, 1},
    {"skin_graph_profiling.png", 214, 1}, {"skin_graph_profiling_selected.png", 214, 3},
    {"skin_sort_alphabetical.png", 215, 1}, {"skin_sort_chronological.png", 216, 1},
    {"skin_xray_wireframe_off.png", 217, 1}, {"skin_xray_wireframe_on.png", 217, 3},
    {"play_rounded_free.png", 218, 1}, {"play_rounded_selected.png", 218, 3}, {"moveclip_region_off.png", 219, 1},
    {"moveclip_region_on.png", 219, 3}, {"show_region.png", 220, 1}, {"hide_region.png", 220, 3},
    {"unlock_region.png", 221, 1}, {"lock_region.png", 221, 3}, {"region_timer_off.png", 222, 1},
    {"region_timer_on.png", 222, 3}, {"region_loop_off.png", 223, 1}, {"region_loop_on.png", 223, 3},
    {"loop_sign.png", 224, 1}, {"last_loop_triangle_right.png", 225, 1}, {"last_loop_triangle_left.png", 226, 1},
    {"loop_triangle_right.png", 227, 1}, {"loop_triangle_left.png", 228, 1}, {"help_icon.png", 229, 1},
    {"skin_grid_off.png", 230, 1}, {"skin_grid_on.png", 230, 3}, {"snap_off.png", 231, 1}, {"snap_on.png", 231, 3},
    {"tools_off.png", 232, 1}, {"tools_on.png", 232, 3}, {"duplicate.png", 233, 1}, {"cut_horizontal.png", 234, 1},
    {"cut_vertical.png", 235, 1}, {"delete.png", 236, 1}, {"flip.png", 237, 1}, {"flop.png", 238, 1},
    {"unlocked.png", 239, 1}, {"locked.png", 239, 3}, {"distance_off.png", 240, 1}, {"distance_on.png", 240, 3},
    {"col_major_off.png", 241, 1}, {"col_major_on.png", 241, 3}, {"col_major_snake_off.png", 242, 1},
    {"col_major_snake_on.png", 242, 3}, {"col_major_flip_off.png", 243, 1}, {"col_major_flip_on.png", 243, 3},
    {"col_major_flip_snake_off.png", 244, 1}, {"col_major_flip_snake_on.png", 244, 3},
    {"col_major_flop_off.png", 245, 1}, {"col_major_flop_on.png", 245, 3}, {"col_major_flop_snake_off.png", 246, 1},
    {"col_major_flop_snake_on.png", 246, 3}, {"col_major_flip_flop_off.png", 247, 1},
    {"col_major_flip_flop_on.png", 247, 3}, {"col_major_flip_flop_snake_off.png", 248, 1},
    {"col_major_flip_flop_snake_on.png", 248, 3}, {"row_major_off.png", 249, 1}, {"row_major_on.png", 249, 3},
    {"row_major_snake_off.png", 250, 1}, {"row_major_snake_on.png", 250, 3}, {"row_major_flip_off.png", 251, 1},
    {"row_major_flip_on.png", 251, 3}, {"row_major_flip_snake_off.png", 252, 1},
    {"row_major_flip_snake_on.png", 252, 3}, {"row_major_flop_off.png", 253, 1}, {"row_major_flop_on.png", 253, 3},
    {"row_major_flop_snake_off.png", 254, 1}, {"row_major_flop_snake_on.png", 254, 3},
    {"row_major_flip_flop_off.png", 255, 1}, {"row_major_flip_flop_on.png", 255, 3},
    {"row_major_flip_flop_snake_off.png", 256, 1}, {"row_major_flip_flop_snake_on.png", 256, 3},
    {"skin_edit.png", 257, 1}, {"render_big_off.png", 258, 1}, {"render_big_on.png", 258, 3},
    {"graph_input.png", 259, 1}, {"graph_output.png", 260, 1}, {"dataflow_off.png", 261, 1},
    {"dataflow_on.png", 261, 3}, {"clip_creator_off.png", 262, 1}, {"clip_creator_on.png", 262, 3},
};

/// What a load named for each key, kept for the whole process so that each
/// missing picture is reported once even across reloads.
struct named_picture {
    bool report_pending = true;
    std::string file;
};

std::map<int, named_picture>& available_skins()
{
    static std::map<int, named_picture> names;
    return names;
}

/// Types drawn without any picture.
bool has_no_picture(int type)
{
    return type == 4 || type == 5 || type == 46 || type == 54 || type == 68 || type == 137;
}

int key_of(int type, int state) { return type * 4 + state; }

std::string last_component(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr std::int64_t unknown_type_interval_ms = 10000;

} // namespace

std::span<const skin_entry> skin_table() { return table; }

skin::~skin() { clear(); }

std::string skin::join(const std::string& folder, const std::string& file)
{
    if (folder.empty())
        return file;
    const auto end = folder.find_last_not_of("/\\");
    // A folder made only of separators is the root.
    return (end == std::string::npos ? std::string() : folder.substr(0, end + 1)) + "/" + file;
}

void skin::clear()
{
    for (auto& [key, indices] : textures)
        for (auto& [index, texture] : indices)
            delete texture;
    textures.clear();
}

void skin::load(const std::string& from)
{
    clear();
    folder = from;
    for (const skin_entry& row : table) {
        // The grid colour is sampled pixel by pixel: it never has a density divisor.
        const int row_variant = std::string_view(row.file) == "grid_color.png" ? 1 : variant;
        load_texture(join(from, row.file), row.type, row.state, row_variant);
    }
}

void skin::load_texture(const std::string& path, int type, int state, int texture_variant)
{
    const int key = key_of(type, state);
    available_skins().try_emplace(key, named_picture{true, last_component(path)});

    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return;

    auto texture = std::make_unique<gl::texture_ui>(true);
    texture->set_divisor(texture_variant);
    picture_rgba8 picture;
    if (!load_png(path, picture, false) || picture.empty())
        return;
    texture->put_data(picture.width(), picture.height(), picture.data(), GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE,
                      false);
    if (!texture->is_valid())
        return;
    texture->generate_mipmaps();
    texture->set_parameter(GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    texture->set_parameter(GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    set_texture(texture.release(), type, state, 0);
}

void skin::set_texture(gl::texture* texture, int type, int state, int index)
{
    if (!texture || !texture->is_valid())
        return;
    auto& indices = textures[key_of(type, state)];
    auto found = indices.find(index);
    if (found != indices.end()) {
        report_assertion(false, "0", "kesa/gl/ui/kglui/skin", __LINE__, "skin::set_texture : texture already exists");
        // The replaced texture would otherwise be owned by nobody.
        if (found->second != texture)
            delete found->second;
        found->second = texture;
        return;
    }
    indices[index] = texture;
}

bool skin::get_texture(int type, int state, int index, gl::texture*& out)
{
    if (has_no_picture(type)) {
        out = nullptr;
        return true;
    }
    auto answer = [&](const std::map<int, gl::texture*>& indices) {
        auto found = indices.find(index);
        out = found == indices.end() ? nullptr : found->second;
        return found != indices.end();
    };
    const int key = key_of(type, state);
    if (auto found = textures.find(key); found != textures.end())
        return answer(found->second);
    if (state == 2 || state == 3)
        if (auto free = textures.find(key_of(type, 1)); free != textures.end())
            return answer(free->second);

    auto named = available_skins().find(key);
    if (named != available_skins().end()) {
        if (named->second.report_pending && !named->second.file.empty()) {
            named->second.report_pending = false;
            log_warning() << "Could not find texture for skin : " << type << " (" << named->second.file << ")";
        }
        return false;
    }
    static std::int64_t last_report_ms = 0;
    static bool reported = false;
    const std::int64_t now = timing::get_monotonic_ms();
    if (!reported || now - last_report_ms >= unknown_type_interval_ms) {
        reported = true;
        last_report_ms = now;
        log_warning() << "Skin type " << type << " could not be found in the list of available skins!"
                      << "\n(Note: This issue may have been triggered several times.)";
    }
    return false;
}

} // namespace kesa::kglui
