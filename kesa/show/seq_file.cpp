// Sequence files: one sequence's "<ssd>" element alone in a ".seq" file,
// exported whole or not at all and imported under new ids; and the time
// line's edit-list file loader.
#include <cctype>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "kesa/log_stream.h"
#include "kesa/show/edit_list.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_xml.h"
#include "kesa/system/durable_file.h"

namespace kesa::show {

namespace {

constexpr const char* module = "sequence_interface";

void report_export_failure(const std::string& path, const std::string& reason)
{
    log_warning(module) << "Export sequence error: \nunable to write to file : " << path
                        << (reason.empty() ? "" : " (" + reason + ")");
}

bool starts_with_ignoring_case(const std::string& line, const char* prefix)
{
    for (std::size_t i = 0; prefix[i]; ++i)
        if (i >= line.size() || std::tolower(static_cast<unsigned char>(line[i])) != prefix[i])
            return false;
    return true;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

bool sequence::export_seq(const sequence* s, const std::string& path)
{
    if (!s || path.size() < 3)
        return false;
    const std::string target = path.find(".seq") == std::string::npos ? path + ".seq" : path;
    std::ostringstream text;
    text << *s;
    // The old file is replaced only by a complete, synced new one.
    const std::string temporary = target + ".tmp" + std::to_string(::getpid());
    std::string error;
    if (!system::write_file_synced(temporary, text.str(), error) ||
        !system::replace_file_synced(temporary, target, error)) {
        ::unlink(temporary.c_str());
        report_export_failure(target, error);
        return false;
    }
    return true;
}

void sequence::import_seq(sequence_interface& list, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        if (path.size() < 4)
            return;
        std::ifstream file(path, std::ios::binary);
        if (!file.is_open()) {
            log_warning(module) << "Import sequence error: \nunable to find file : " << path;
            continue;
        }
        sequence* s = list.add_sequence(true);
        if (!s)
            continue;
        const std::int32_t id = s->ssd_id;
        file >> *s;
        s->ssd_id = id;
        s->renumber_ids();
        list.current_sequence_id = id;
    }
}

void read_edit_list_header(std::istream& is, std::string& title, std::int32_t& drop_frame)
{
    std::string line;
    for (;;) {
        const auto start = is.tellg();
        if (!std::getline(is, line))
            return;
        if (starts_with_ignoring_case(line, "title:")) {
            title = trimmed(line.substr(6));
        } else if (starts_with_ignoring_case(line, "fcm:")) {
            std::string mode = line.substr(4);
            for (char& c : mode)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            drop_frame = mode.find("non") != std::string::npos ? 0 : 1;
        } else if (!trimmed(line).empty()) {
            is.clear();
            is.seekg(start);
            return;
        }
    }
}

edit_list_reader& installed_edit_list_reader()
{
    static edit_list_reader reader = [](std::istream& is, std::vector<edit_event>&, std::string& title,
                                        std::int32_t& drop_frame) { read_edit_list_header(is, title, drop_frame); };
    return reader;
}

edit_list time_line::load_edit_list_file(const std::string& path)
{
    edit_list result;
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open())
        return result;
    if (const edit_list_reader& reader = installed_edit_list_reader())
        reader(file, result.events, result.title, result.drop_frame);
    return result;
}

} // namespace kesa::show
