#include "kesa/mapping/mapping_xml.h"

#include <cstdlib>
#include <istream>
#include <ostream>
#include <sstream>
#include <string_view>

#include "kesa/auto_parameter.h"
#include "kesa/kesa_utils.h"
#include "kesa/xml_stream.h"
#include "kesa/xml_token_stream.h"

namespace kesa {

namespace {

constexpr const char* source = "kesa/mapping/mapping_defs";

using xml_utils::token_reader;

constexpr std::string_view blanks = " \n\r\t\f\v";

std::string_view trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

/// An empty line, the opening tag, the value, the closing tag.
template <class T>
void field(std::ostream& os, std::string_view tag, const T& value)
{
    os << "\n<" << tag << ">\n" << value << "\n</" << tag << ">\n";
}

/// The value and ranges both sides of a mapping keep, in their written order.
template <class Side>
void write_value_and_ranges(std::ostream& os, const Side& side)
{
    field(os, "value", side.value);
    field(os, "min_value", side.min_value);
    field(os, "max_value", side.max_value);
    field(os, "rescale_min", side.rescale_min);
    field(os, "rescale_max", side.rescale_max);
}

/// Reads the current element when it is one of the value and ranges.
template <class Side>
bool read_value_or_range(token_reader& r, Side& side)
{
    const std::string& t = r.token();
    if (t == "<value>")
        r.value(side.value, "</value>", __LINE__);
    else if (t == "<min_value>")
        r.value(side.min_value, "</min_value>", __LINE__);
    else if (t == "<max_value>")
        r.value(side.max_value, "</max_value>", __LINE__);
    else if (t == "<rescale_min>")
        r.value(side.rescale_min, "</rescale_min>", __LINE__);
    else if (t == "<rescale_max>")
        r.value(side.rescale_max, "</rescale_max>", __LINE__);
    else
        return false;
    return true;
}

/// A whole-line text that ends at its closing tag; the closing tag itself
/// as the line gives an empty text.
void line_text(token_reader& r, std::string& target, std::string_view close)
{
    r.text(target, close, "", __LINE__);
}

std::shared_ptr<auto_parameter> make_parameter(std::string_view type)
{
    if (type == "auto_parameter_bool")
        return std::make_shared<auto_parameter_bool>();
    if (type == "auto_parameter_float")
        return std::make_shared<auto_parameter_float>();
    if (type == "auto_parameter_float2")
        return std::make_shared<auto_parameter_float2>();
    if (type == "auto_parameter_float3")
        return std::make_shared<auto_parameter_float3>();
    if (type == "auto_parameter_selection")
        return std::make_shared<auto_parameter_selection>();
    return nullptr;
}

// The parameter's typed element: its base part (id, type, name) and the
// values of its components on one line.
void write_parameter(std::ostream& os, const auto_parameter& p)
{
    os << '<' << p.type_name() << ">\n<base>\n<auto_parameter>\n<id>\n"
       << p.id << "\n</id>\n<type>\n"
       << p.type_name() << "\n</type>\n<s_value>\n"
       << p.name << "\n</s_value>\n</auto_parameter>\n\n</base>\n<value>\n";
    for (std::size_t i = 0; i < p.components.size(); ++i)
        os << (i ? " " : "") << p.components[i].value;
    os << "\n</value>\n</" << p.type_name() << ">\n";
}

void read_parameter_list(std::istream& is, mapping::external_event_data& e)
{
    const xml_stream::ptr list = xml_stream::make_shared(is, true);
    if (!list)
        return;
    for (const xml_stream::ptr& item : list->find_children("auto_parameter")) {
        std::string type;
        if (!item->get_value("type", type) || item->children().empty())
            continue;
        std::shared_ptr<auto_parameter> p = make_parameter(type);
        if (!p)
            continue;
        const xml_stream::ptr element = item->children().front();
        element->get_value("id", p->id);
        std::string name;
        if (element->find_value("s_value", name))
            p->name = std::string(trimmed(name));
        std::string values;
        if (const xml_stream::ptr v = element->find_child("value"))
            values = std::string(v->value());
        std::istringstream numbers(values);
        for (auto& c : p->components)
            if (!(numbers >> c.value))
                break;
        e.parameters[p->id] = std::move(p);
    }
}

/// The legacy one-line identification: "UNI=1 CHAN=12" and the like.
void read_legacy_tag_line(token_reader& r, mapping::external_event_data& e)
{
    std::string text;
    line_text(r, text, "</tag>");
    for (const char* key : {"UNI", "CMD", "CHAN", "KEY", "FREQ"}) {
        const std::string marker = std::string(key) + "=";
        const auto at = text.find(marker);
        if (at == std::string::npos)
            continue;
        const auto from = at + marker.size();
        const auto end = text.find(' ', from);
        e.tags[key] = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    }
}

void read_tag_pairs(token_reader& r, mapping::external_event_data& e)
{
    while (r.next("</tags>")) {
        if (r.token() != "<tag_data>")
            continue;
        std::string key, value;
        while (r.next("</tag_data>")) {
            if (r.token() == "<t>")
                line_text(r, key, "</t>");
            else if (r.token() == "<v>")
                line_text(r, value, "</v>");
        }
        r.check("</tag_data>", __LINE__);
        e.tags[key] = value;
    }
    r.check("</tags>", __LINE__);
}

/// The fields of a mapping that both its forms carry.
bool read_mapping_field(token_reader& r, mapping_data& m, bool converts_older_type_name)
{
    std::istream& is = r.stream();
    const std::string& t = r.token();
    if (t == "<id>")
        r.value(m.id, "</id>", __LINE__);
    else if (t == "<external_device_type>") {
        line_text(r, m.external_device_type, "</external_device_type>");
        if (converts_older_type_name && m.external_device_type == "Art-Net")
            m.external_device_type = "DMX";
    } else if (t == "<local_event>") {
        is >> m.local_event;
        r.expect("</local_event>", __LINE__);
    } else if (t == "<external_event>") {
        is >> m.external_event;
        r.expect("</external_event>", __LINE__);
    } else
        return false;
    return true;
}

void add_read_mapping(mapping_preset& p, mapping_data m)
{
    if (m.id < 0)
        m.id = p.take_mapping_id();
    p.mappings[m.external_device_type].push_back(std::move(m));
}

} // namespace

void read_text_element(std::istream& is, std::string& out, const std::string& closing_tag)
{
    out.clear();
    std::string line;
    while (!is.fail() && !is.bad()) {
        if (!std::getline(is, line))
            break;
        if (line.empty())
            continue;
        if (line == closing_tag)
            break;
        out.append(trimmed(line)).push_back(' ');
    }
    const auto last = out.find_last_not_of(blanks);
    out.erase(last == std::string::npos ? 0 : last + 1);
    report_assertion(line == closing_tag, "token == closing_tag", source, __LINE__);
}

std::ostream& operator<<(std::ostream& os, const local_event_data& e)
{
    os << "<local_event_data>\n";
    field(os, "name", e.name);
    field(os, "id", e.id);
    field(os, "string_id", e.string_id);
    field(os, "item_type", e.item_type);
    field(os, "event_type", e.event_type);
    write_value_and_ranges(os, e);
    field(os, "list_caller_id", e.list_caller_id);
    os << "\n<l_values> ";
    for (std::int32_t v : e.l_values)
        os << v << ' ';
    return os << "</l_values>\n</local_event_data>\n";
}

std::istream& operator>>(std::istream& is, local_event_data& e)
{
    token_reader r(is, source);
    if (!r.open("<local_event_data>"))
        return is;
    while (r.next("</local_event_data>")) {
        const std::string& t = r.token();
        if (t == "<name>")
            read_text_element(is, e.name, "</name>");
        else if (t == "<id>")
            r.value(e.id, "</id>", __LINE__);
        else if (t == "<string_id>")
            read_text_element(is, e.string_id, "</string_id>");
        else if (t == "<item_type>")
            r.value(e.item_type, "</item_type>", __LINE__);
        else if (t == "<event_type>")
            r.value(e.event_type, "</event_type>", __LINE__);
        else if (read_value_or_range(r, e))
            continue;
        else if (t == "<list_caller_id>")
            r.value(e.list_caller_id, "</list_caller_id>", __LINE__);
        else if (t == "<l_values>") {
            e.l_values.clear();
            while (r.good() && r.read_token() != "</l_values>" && r.good())
                e.l_values.push_back(static_cast<std::int32_t>(std::strtol(r.token().c_str(), nullptr, 10)));
        }
    }
    r.check("</local_event_data>", __LINE__);
    return is;
}

namespace mapping {

std::ostream& operator<<(std::ostream& os, const external_event_data& e)
{
    os << "<external_event_data>\n\n<parameters>\n\n<parameter_list>\n";
    for (const auto& [id, p] : e.parameters) {
        if (!p)
            continue;
        os << "\n<auto_parameter>\n";
        write_parameter(os, *p);
        os << "\n</auto_parameter>\n";
    }
    os << "\n</parameter_list>\n\n</parameters>\n";
    write_value_and_ranges(os, e);
    field(os, "mapping_mode", e.mapping_mode);
    return os << "</external_event_data>\n";
}

std::istream& operator>>(std::istream& is, external_event_data& e)
{
    token_reader r(is, source);
    if (!r.open("<external_event_data>"))
        return is;
    e.parameters.clear();
    while (r.next("</external_event_data>")) {
        const std::string& t = r.token();
        if (t == "<parameters>")
            read_parameter_list(is, e);
        else if (t == "<tags>")
            read_tag_pairs(r, e);
        else if (t == "<tag>")
            read_legacy_tag_line(r, e);
        else if (read_value_or_range(r, e))
            continue;
        else if (t == "<mapping_mode>")
            r.value(e.mapping_mode, "</mapping_mode>", __LINE__);
    }
    r.check("</external_event_data>", __LINE__);
    return is;
}

} // namespace mapping

std::ostream& operator<<(std::ostream& os, const mapping_data& m)
{
    os << "\n<mapping_data>\n";
    field(os, "id", m.id);
    field(os, "external_device_type", m.external_device_type);
    os << "\n<local_event>\n" << m.local_event << "\n</local_event>\n";
    os << "\n<external_event>\n" << m.external_event << "\n</external_event>\n";
    field(os, "dynamic", m.dynamic ? 1 : 0);
    return os << "\n</mapping_data>\n";
}

std::istream& operator>>(std::istream& is, mapping_data& m)
{
    token_reader r(is, source);
    if (!r.open("<mapping_data>"))
        return is;
    while (r.next("</mapping_data>")) {
        if (read_mapping_field(r, m, true))
            continue;
        if (r.token() == "<dynamic>") {
            r.value(m.dynamic, "</dynamic>", __LINE__);
            // A dynamic mapping waits for its clip before it drives anything.
            if (m.dynamic)
                m.active = false;
        }
    }
    r.check("</mapping_data>", __LINE__);
    return is;
}

std::ostream& operator<<(std::ostream& os, const mapping_preset& p)
{
    os << "<mapping_preset>\n";
    field(os, "name", p.name);
    field(os, "id", p.id);
    field(os, "next_generate_mapping_data_id", p.next_generate_mapping_data_id);
    for (const auto& [type, list] : p.mappings)
        for (const mapping_data& m : list)
            os << "\n<mapping_data_iter>\n" << m << "\n</mapping_data_iter>\n";
    return os << "</mapping_preset>\n";
}

std::istream& operator>>(std::istream& is, mapping_preset& p)
{
    token_reader r(is, source);
    if (!r.open("<mapping_preset>"))
        return is;
    p.mappings.clear();
    while (r.next("</mapping_preset>")) {
        const std::string& t = r.token();
        if (t == "<name>")
            line_text(r, p.name, "</name>");
        else if (t == "<id>")
            r.value(p.id, "</id>", __LINE__);
        else if (t == "<next_generate_mapping_data_id>")
            r.value(p.next_generate_mapping_data_id, "</next_generate_mapping_data_id>", __LINE__);
        else if (t == "<mapping_data_iter>") {
            mapping_data m;
            is >> m;
            r.expect("</mapping_data_iter>", __LINE__);
            add_read_mapping(p, std::move(m));
        } else if (t == "<mapping_data>") {
            // The older form: the mapping's fields stand in the preset itself,
            // and its device type is kept as written.
            mapping_data m;
            while (r.next("</mapping_data>"))
                read_mapping_field(r, m, false);
            r.check("</mapping_data>", __LINE__);
            add_read_mapping(p, std::move(m));
        }
    }
    r.check("</mapping_preset>", __LINE__);
    return is;
}

} // namespace kesa
