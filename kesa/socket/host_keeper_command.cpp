#include "kesa/socket/host_keeper_command.h"

#include <algorithm>
#include <limits>
#include <sstream>

#include "kesa/install_paths.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/socket/network_communication.h"
#include "kesa/string_utils.h"
#include "kesa/system/path.h"
#include "kesa/system/process_launch.h"
#include "kesa/system/registry.h"

namespace kesa::socket {

namespace {

const char* const application_name = "Ostrel Host Keeper";

/// Reads the bin element's length line and bytes. The length comes from
/// the sender: no more than the text still holds is ever allocated.
void read_bin(std::istringstream& is, std::string& bin)
{
    std::uint64_t length = 0;
    is >> length;
    is.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    if (!is || length == 0)
        return;
    const auto at = static_cast<std::uint64_t>(is.tellg());
    const std::uint64_t left = static_cast<std::uint64_t>(is.str().size()) - std::min<std::uint64_t>(at, is.str().size());
    const std::uint64_t taken = std::min(length, left);
    bin.assign(static_cast<std::size_t>(taken), '\0');
    is.read(bin.data(), static_cast<std::streamsize>(taken));
    if (taken < length)
        is.setstate(std::ios_base::eofbit | std::ios_base::failbit);
}

} // namespace

std::string host_keeper_command::write(std::uint32_t type, const std::string& value, const std::string& bin)
{
    std::ostringstream os;
    os << "<command>\n<type>\n" << type << "\n</type>\n";
    if (!value.empty())
        os << "<value>\n" << value << "\n</value>\n";
    if (!bin.empty()) {
        os << "<bin>\n" << bin.size() << '\n';
        os.write(bin.data(), static_cast<std::streamsize>(bin.size()));
        os << "\n</bin>\n";
    }
    os << "</command>\n";
    return std::string(marker) + "\n" + os.str() + marker;
}

bool host_keeper_command::read(const std::string& text, std::uint32_t& type, std::string& value, std::string& bin)
{
    std::istringstream is(text);
    std::string token;
    if (!(is >> token) || token != marker)
        return false;
    bool has_type = false;
    std::string last = token;
    while (is >> token) {
        last = token;
        if (token != "<command>")
            continue;
        while (is >> token) {
            last = token;
            if (token == "</command>")
                break;
            if (token == "<type>") {
                std::uint32_t read_type = 0;
                if (is >> read_type) {
                    type = read_type;
                    has_type = true;
                }
                token.clear();
                is >> token;
                last = token;
                report_assertion(token == "</type>", "get_close_tag( \"type\" ) == token", __FILE__, __LINE__);
            } else if (token == "<value>") {
                value = string_utils::read_until_close_tag(is, "</value>");
                last = "</value>";
            } else if (token == "<bin>") {
                read_bin(is, bin);
                token.clear();
                is >> token;
                last = token;
                report_assertion(token == "</bin>", "get_close_tag( \"bin\" ) == token", __FILE__, __LINE__);
            }
        }
    }
    report_assertion(last == marker, "token == std::string( \"C7318562-0230-40D6-A61C-B1985D36F382\" )", __FILE__,
                     __LINE__);
    return has_type;
}

bool host_keeper_command::read(const std::string& text, std::uint32_t& type, std::string& value)
{
    std::string ignored;
    return read(text, type, value, ignored);
}

std::string host_keeper_command::get_application_name()
{
    return application_name;
}

std::string host_keeper_command::get_executable_path()
{
    std::string folder;
    if (!system::get_registry_value(get_registry_key(application_name), registry_install_dir, folder, system::hklm))
        return std::string();
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return system::join_path(folder, application_name, ".exe");
}

bool host_keeper_command::start()
{
    const std::string path = get_executable_path();
    if (path.empty())
        return false;
    system::process_launch launch;
    launch.args = {path};
    launch.minimized = true;
    return launch.run();
}

void host_keeper_command::answer_messages(network_communication& link, const std::function<void()>& on_quit)
{
    for (const std::string& text : link.get_host_keeper_messages()) {
        std::uint32_t type = 0xFFFFFFFFu;
        std::string value;
        if (!read(text, type, value))
            continue;
        switch (type) {
        case get_executable: {
            const std::string path = system::get_module_file_name();
            link.send_to_host_keeper(write(executable, path, system::get_file_name(path, true)));
            break;
        }
        case quit:
            if (on_quit)
                on_quit();
            break;
        default: log_error() << "Received invalid Host Keeper command : " << type;
        }
    }
}

} // namespace kesa::socket
