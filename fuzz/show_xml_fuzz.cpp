// Fuzz target for the show's element readers: the sequence list, a
// sequence, a layer and a received "<sequence_info>" (with the sub-sequences
// and clips inside them), a clip with its state and blocks, a clip state
// alone, a sub-sequence, the time code list, preview windows, render
// settings and mouse data, the time line's and the keyframe editor's state,
// a marker clip's state, the clip creator's request and the edit-list
// fields. Each reads the whole input from
// its own stream; whatever it read must write out again. Passwords read
// from the input go to a credential store in a temporary folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "kesa/gl/ui/kglui/event.h"
#include "kesa/mapping/mapping_manager.h"
#include "kesa/media/fx/fx_registry.h"
#include "kesa/media/fx/light_fx.h"
#include "kesa/gl/ui/kglui/show_widgets.h"
#include "kesa/show/clip_creator_text.h"
#include "kesa/show/edit_list.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_xml.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/show/time_line_xml.h"
#include "kesa/show/undo_mappings.h"

namespace {

template <class T>
void read_and_write(const std::string& text, T& target)
{
    std::istringstream is(text);
    is >> target;
    std::ostringstream os;
    os << target;
}

char registry_folder[] = "/tmp/kesa_show_fuzz_XXXXXX";

void remove_registry_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(registry_folder, ignored);
}

struct fixture {
    fixture()
    {
        if (::mkdtemp(registry_folder)) {
            ::setenv("KESA_REGISTRY_DIR", registry_folder, 1);
            std::atexit(remove_registry_folder);
        }
        time_code.set_show_data(&data);
        // An effect the registry can make, so stacks read rebuild effects
        // with parameters and their default keyframes.
        kesa::media::fx::fx_registry::instance().register_creator("fuzz_fx", [] {
            auto fx = std::make_unique<kesa::media::fx::light_fx>("fuzz_fx", 2);
            for (int i = 0; i < 3; ++i)
                fx->parameters_.push_back({"p" + std::to_string(i), 2, 0.5, 0.0, 1.0, 0.25});
            return fx;
        });
    }
    kesa::show::show_data data;
    kesa::show::time_code_interface time_code;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    static fixture f;
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    read_and_write(text, f.data.sequence_interface_);
    f.data.sequence_interface_.read_sequence_info(text);
    {
        kesa::show::sequence s("fuzz", 1, &f.data, nullptr, false);
        read_and_write(text, s);
        kesa::show::layer l(&f.data);
        read_and_write(text, l);
    }
    {
        kesa::show::layer_container clip;
        read_and_write(text, clip);
    }
    {
        // A clip of an older single effect: its stored text reaches the
        // effect's own reader.
        kesa::show::layer_container clip;
        clip.set_media_mode(kesa::show::clip_kind::fx_stack);
        clip.state_.fx_name = "fuzz_fx";
        read_and_write(text, clip);
    }
    {
        kesa::show::container_state state;
        read_and_write(text, state);
    }
    {
        kesa::show::sub_sequence sub("fuzz", 1, -1, nullptr);
        read_and_write(text, sub);
    }
    read_and_write(text, f.time_code);
    {
        kesa::show::preview_window_manager pwm;
        read_and_write(text, pwm);
        kesa::show::rendering_interface render;
        read_and_write(text, render);
        kesa::kglui::mouse_data mouse;
        read_and_write(text, mouse);
    }
    {
        // The time line with its widgets, so that sizes read reach them.
        kesa::show::time_line line;
        line.set_show_data(&f.data);
        line.update_callback_func_ = [](kesa::show::type::show_update_event&) {};
        line.time_control_tab = 0;
        line.regions_widget = kesa::show::time_line::regions_widget_flags{};
        kesa::kglui::layer_clip_item strip("fuzz", 1, false);
        line.time_line_widget_ = &strip;
        read_and_write(text, line);
        kesa::timing::set_default_frame_rate(0);
        kesa::show::keyframe_editor editor;
        editor.curves_.resize(2);
        kesa::kglui::keyframe_editor_widget curves("fuzz", 2);
        editor.curves_[1].widget = &curves;
        read_and_write(text, editor);
        editor.curves_[1].widget = nullptr;
        kesa::show::marker_state marker;
        read_and_write(text, marker);
        kesa::show::clip_creator_request request;
        std::istringstream is(text);
        kesa::show::read_create_clips_data(is, request);
    }
    {
        // The mapping manager's element, from a project and from an undo payload.
        kesa::mapping::mapping_manager& mappings = kesa::mapping::mapping_manager::instance();
        mappings.clear();
        std::istringstream is(text);
        mappings.read_xml(is);
        std::ostringstream os;
        mappings.write_xml(os);
        kesa::show::apply_mappings_section(text);
        mappings.clear();
    }
    {
        // The edit-list fields, line by line as the edit-list reader sees them.
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            const std::string fields = kesa::show::collapse_whitespace(line, ' ');
            kesa::show::edl_timecode(fields);
            kesa::show::edl_track_type(fields);
            kesa::show::edit_list::transition_code(fields);
        }
    }
    return 0;
}
