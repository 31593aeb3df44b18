// The project document's map of server settings: its size line and list.
#include <istream>
#include <ostream>

#include "app/data.h"
#include "kesa/kesa_utils.h"
#include "kesa/xml_tokens.h"

namespace kesa {

namespace {
constexpr const char* source_file = "data";
}

void data::write_sivrel_data_map(std::ostream& os) const
{
    os << "<sivrel_data_map_size> " << sivrel_data_map.size() << " </sivrel_data_map_size>\n";
    os << "<sivrel_data_map_list>\n";
    for (const auto& [key, entry] : sivrel_data_map) {
        os << "<sivrel_data_map_list_iter>\n<key>\n" << key << "\n</key>\n<sivrel_data>\n";
        entry.write_xml(os);
        os << "</sivrel_data>\n</sivrel_data_map_list_iter>\n";
    }
    os << "</sivrel_data_map_list>\n";
}

bool data::read_sivrel_data_map(const std::string& token, std::istream& is, std::int32_t expected_size)
{
    if (token != "<sivrel_data_map_list>")
        return false;
    std::string t;
    std::int32_t count = 0;
    while (is >> t && t != "</sivrel_data_map_list>") {
        if (t != "<sivrel_data_map_list_iter>")
            continue;
        if (!(is >> t) || t != "<key>")
            continue;
        const std::string key = xml_tokens::read_line_value(is);
        xml_tokens::check(is, "</key>", source_file);
        const auto before = is.tellg();
        std::string open;
        is >> open;
        xml_tokens::check_token(open, "<sivrel_data>", source_file);
        sivrel_data& entry = get_or_create_sivrel_data(key);
        entry.read_xml(is);
        if (key == local_sivrel_id)
            local_entry_read = true;
        xml_tokens::check(is, "</sivrel_data>", source_file);
        const auto after = is.tellg();
        if (before != std::istream::pos_type(-1) && after != std::istream::pos_type(-1)) {
            is.seekg(before);
            convert_legacy_outputs(is, entry);
            is.clear();
            is.seekg(after);
        }
        xml_tokens::check(is, "</sivrel_data_map_list_iter>", source_file);
        ++count;
    }
    xml_tokens::check_token(t, "</sivrel_data_map_list>", source_file);
    KESA_ASSERT(count == expected_size, "data_map_size == iter");
    return true;
}

} // namespace kesa
