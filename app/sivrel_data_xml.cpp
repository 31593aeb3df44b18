// The XML of a server's settings record, its outputs and its UI options.
#include <algorithm>
#include <istream>
#include <ostream>

#include "app/sivrel_data.h"
#include "kesa/xml_tokens.h"
#include "kesa/xml_value_element.h"

namespace kesa {

namespace {

using xml_utils::write_inline_element;
using xml_utils::write_value_element;

constexpr const char* source_file = "sivrel_data";

template <class T>
void value(std::istream& is, T& target, const std::string& tag)
{
    xml_tokens::read_scalar(is, target, "</" + tag + ">", source_file);
}
} // namespace

void sivrel_output::write_xml(std::ostream& os) const
{
    os << "<sivrel_output>\n";
    write_value_element(os, "name", name);
    write_value_element(os, "id", id);
    write_value_element(os, "c_width", c_width);
    write_value_element(os, "c_height", c_height);
    write_value_element(os, "o_x", o_x);
    write_value_element(os, "o_y", o_y);
    write_value_element(os, "dia", dia);
    write_value_element(os, "dic", dic);
    write_value_element(os, "linked_output", linked_output);
    os << "</sivrel_output>\n";
}

void sivrel_output::read_xml(std::istream& is)
{
    std::string token;
    if (!xml_tokens::open_element(is, "<sivrel_output>", "<projector_data>", token))
        return;
    const std::string close_token = token == "<sivrel_output>" ? "</sivrel_output>" : "</projector_data>";
    while (is >> token && token != close_token) {
        if (token == "<name>") {
            // Each line up to "</name>" replaces the name; the tag's own line's rest comes first.
            std::string line;
            std::getline(is, line);
            bool closed = line == "</name>";
            if (!closed && !line.empty())
                name = line;
            while (!closed && std::getline(is, line)) {
                if (line == "</name>")
                    closed = true;
                else
                    name = line;
            }
            if (name == "no_name")
                name.clear();
            xml_tokens::check_token(closed ? "</name>" : "", "</name>", source_file);
        } else if (token == "<id>") {
            value(is, id, "id");
        } else if (token == "<c_width>") {
            value(is, c_width, "c_width");
        } else if (token == "<c_height>") {
            value(is, c_height, "c_height");
        } else if (token == "<o_x>") {
            value(is, o_x, "o_x");
        } else if (token == "<o_y>") {
            value(is, o_y, "o_y");
        } else if (token == "<linked_output>") {
            value(is, linked_output, "linked_output");
        } else if (token == "<dia>") {
            value(is, dia, "dia");
        } else if (token == "<dic>") {
            value(is, dic, "dic");
        }
    }
    xml_tokens::check_token(token, close_token, source_file);
}

void ui_options::write_xml(std::ostream& os) const
{
    os << "<ui_options>\n";
    write_inline_element(os, "projector_x_offset", projector_x_offset);
    write_inline_element(os, "projector_resolution_x", projector_resolution_x);
    write_inline_element(os, "projector_resolution_y", projector_resolution_y);
    write_inline_element(os, "custom_projector_resolution", custom_projector_resolution);
    write_inline_element(os, "controller_resolution_x", controller_resolution_x);
    write_inline_element(os, "controller_resolution_y", controller_resolution_y);
    write_inline_element(os, "custom_controller_resolution", custom_controller_resolution);
    write_inline_element(os, "auto_move_windows", auto_move_windows);
    write_inline_element(os, "force_foreground_application", force_foreground_application);
    write_inline_element(os, "disable_sleep_mode", disable_sleep_mode);
    write_inline_element(os, "output_sdi", output_sdi);
    write_inline_element(os, "draw_canvas_view", draw_canvas_view);
    os << "</ui_options>\n";
}

void ui_options::read_xml(std::istream& is)
{
    std::string token;
    if (!xml_tokens::open_element(is, "<ui_options>", "", token))
        return;
    struct int_field {
        const char* tag;
        std::int32_t* target;
    };
    struct bool_field {
        const char* tag;
        bool* target;
    };
    const int_field ints[] = {{"projector_x_offset", &projector_x_offset},
                              {"projector_resolution_x", &projector_resolution_x},
                              {"projector_resolution_y", &projector_resolution_y},
                              {"controller_resolution_x", &controller_resolution_x},
                              {"controller_resolution_y", &controller_resolution_y}};
    const bool_field bools[] = {{"custom_projector_resolution", &custom_projector_resolution},
                                {"custom_controller_resolution", &custom_controller_resolution},
                                {"auto_move_windows", &auto_move_windows},
                                {"force_foreground_application", &force_foreground_application},
                                {"disable_sleep_mode", &disable_sleep_mode},
                                {"output_sdi", &output_sdi},
                                {"draw_canvas_view", &draw_canvas_view}};
    while (is >> token && token != "</ui_options>") {
        bool done = false;
        for (const int_field& f : ints)
            if (!done && token == std::string("<") + f.tag + ">") {
                value(is, *f.target, f.tag);
                done = true;
            }
        for (const bool_field& f : bools)
            if (!done && token == std::string("<") + f.tag + ">") {
                value(is, *f.target, f.tag);
                done = true;
            }
        if (done)
            continue;
        if (token == "<sivrel_crash_restart>") {
            bool ignored = false;
            value(is, ignored, "sivrel_crash_restart");
        } else if (token == "<menu_top_toggle>") {
            std::int32_t ignored = 0;
            value(is, ignored, "menu_top_toggle");
        }
    }
    xml_tokens::check_token(token, "</ui_options>", source_file);
}

void sivrel_data::write_xml(std::ostream& os) const
{
    os << "<sivrel_data>\n<next_generate_projector_id> " << next_generate_projector_id
       << " </next_generate_projector_id>\n<outputs>\n";
    for (const sivrel_output& o : outputs) {
        os << "<output_iter>\n";
        o.write_xml(os);
        os << "\n</output_iter>\n";
    }
    os << "\n</outputs>\n<ui_options>\n";
    options.write_xml(os);
    os << "</ui_options>\n<ip_id>\n" << name_ << "\n</ip_id>\n";
    write_value_element(os, "canvas_width", canvas_width);
    write_value_element(os, "canvas_height", canvas_height);
    write_value_element(os, "sivrel_type", sivrel_type);
    write_value_element(os, "auto_window_creation", auto_window_creation);
    write_value_element(os, "letter_boxed_window", letter_boxed_window);
    write_value_element(os, "triple_buffering", triple_buffering);
    write_value_element(os, "msaa", msaa);
    write_value_element(os, "context_type", context_type);
    os << "</sivrel_data>\n";
}

void sivrel_data::read_xml(std::istream& is)
{
    std::string token;
    if (!xml_tokens::open_element(is, "<sivrel_data>", "", token))
        return;
    outputs.clear();
    std::int32_t next_id = next_generate_projector_id;
    while (is >> token && token != "</sivrel_data>") {
        if (token == "<next_generate_projector_id>") {
            value(is, next_id, "next_generate_projector_id");
        } else if (token == "<outputs>") {
            while (is >> token && token != "</outputs>") {
                if (token != "<output_iter>")
                    continue;
                const std::int32_t keep = next_generate_projector_id;
                sivrel_output& o = add_output();
                next_generate_projector_id = keep;
                o.read_xml(is);
                xml_tokens::check(is, "</output_iter>", source_file);
            }
            xml_tokens::check_token(token, "</outputs>", source_file);
        } else if (token == "<ui_options>") {
            options.read_xml(is);
            xml_tokens::check(is, "</ui_options>", source_file);
        } else if (token == "<ip_id>") {
            std::string line = xml_tokens::read_line_value(is);
            if (line == "</ip_id>") {
                name_.clear();
                continue;
            }
            name_ = line;
            xml_tokens::check(is, "</ip_id>", source_file);
        } else if (token == "<canvas_width>") {
            value(is, canvas_width, "canvas_width");
        } else if (token == "<canvas_height>") {
            value(is, canvas_height, "canvas_height");
        } else if (token == "<sivrel_type>") {
            value(is, sivrel_type, "sivrel_type");
        } else if (token == "<context_type>") {
            value(is, context_type, "context_type");
        } else if (token == "<msaa>") {
            value(is, msaa, "msaa");
        } else if (token == "<auto_window_creation>") {
            value(is, auto_window_creation, "auto_window_creation");
        } else if (token == "<letter_boxed_window>") {
            value(is, letter_boxed_window, "letter_boxed_window");
        } else if (token == "<triple_buffering>") {
            value(is, triple_buffering, "triple_buffering");
        } else if (token == "<controller>") {
            bool controller = false;
            value(is, controller, "controller");
            sivrel_type = controller ? 0 : 2;
        }
    }
    xml_tokens::check_token(token, "</sivrel_data>", source_file);
    next_generate_projector_id = next_id;
    // Ids unique and non-negative, the next id above all of them.
    std::int32_t highest = -1;
    std::vector<std::int32_t> seen;
    for (sivrel_output& o : outputs) {
        highest = std::max(highest, o.id);
        next_generate_projector_id = std::max(next_generate_projector_id, highest + 1);
        if (o.id < 0 || std::find(seen.begin(), seen.end(), o.id) != seen.end())
            o.id = next_generate_projector_id++;
        seen.push_back(o.id);
    }
}

} // namespace kesa
