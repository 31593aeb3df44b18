#include "kesa/socket/host_keeper_command.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>

#include "kesa/install_paths.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/socket/network_communication.h"
#include "kesa/string_utils.h"
#include "kesa/system/path.h"
#include "kesa/system/process_launch.h"
#include "kesa/system/registry.h"
#include "kesa/timing/clock.h"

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

/// How often one sender's datagrams may report one fault.
constexpr std::int64_t report_period_ms = 5000;

/// Reports a broken command as an assertion, at most once per period for
/// each sender and fault: a peer that keeps sending bad datagrams must not
/// flood the log.
bool check(bool condition, const char* expression, const std::string& sender, unsigned line)
{
    if (condition)
        return true;
    static std::mutex mutex;
    static std::map<std::string, std::int64_t> last_reports;
    const std::int64_t now = timing::get_monotonic_ms();
    bool repeated = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const std::string key = sender + '\n' + expression;
        const auto it = last_reports.find(key);
        if (it != last_reports.end() && now - it->second < report_period_ms)
            return false;
        repeated = it != last_reports.end();
        // Senders are local programs, few; a flood of new ones only resets the memory.
        if (last_reports.size() >= 256)
            last_reports.clear();
        last_reports[key] = now;
    }
    return report_assertion(false, expression, __FILE__, line, repeated ? throttle_note : nullptr);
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

bool host_keeper_command::read(const std::string& text, std::uint32_t& type, std::string& value, std::string& bin,
                               const std::string& sender)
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
                check(token == "</type>", "get_close_tag( \"type\" ) == token", sender, __LINE__);
            } else if (token == "<value>") {
                value = string_utils::read_until_close_tag(is, "</value>");
                last = "</value>";
            } else if (token == "<bin>") {
                read_bin(is, bin);
                token.clear();
                is >> token;
                last = token;
                check(token == "</bin>", "get_close_tag( \"bin\" ) == token", sender, __LINE__);
            }
        }
    }
    check(last == marker, "token == std::string( \"C7318562-0230-40D6-A61C-B1985D36F382\" )", sender, __LINE__);
    return has_type;
}

bool host_keeper_command::read(const std::string& text, std::uint32_t& type, std::string& value,
                               const std::string& sender)
{
    std::string ignored;
    return read(text, type, value, ignored, sender);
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
        const std::string sender = link.get_host_keeper_sender();
        if (!read(text, type, value, sender))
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
        default: {
            // A peer that keeps sending unknown types must not flood the log.
            static throttle_site site;
            static std::atomic<bool> reported {false};
            if (throttle_pass(site, report_period_ms, timing::get_monotonic_ms()))
                log_error() << "Received invalid Host Keeper command : " << type
                            << (reported.exchange(true) ? std::string("\n") + throttle_note : std::string());
        }
        }
    }
}

} // namespace kesa::socket
