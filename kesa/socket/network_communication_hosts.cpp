// The cluster's hosts file: the host names of the cluster and three ports,
// one tag or value per line, read token by token.
#include <fstream>
#include <iostream>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/socket/network_communication.h"
#include "kesa/socket/tcp_server.h"

namespace kesa::socket {

namespace {

using guard = std::lock_guard<std::recursive_mutex>;

/// Tokens separated by white space, with one token of look-ahead that a
/// section gives back when it meets the next section's tag early.
class token_reader {
public:
    explicit token_reader(std::istream& in) : in_(in) {}

    bool next(std::string& token)
    {
        if (has_pending_) {
            has_pending_ = false;
            token = std::move(pending_);
            return true;
        }
        return static_cast<bool>(in_ >> token);
    }
    void give_back(std::string token)
    {
        pending_ = std::move(token);
        has_pending_ = true;
    }

private:
    std::istream& in_;
    std::string pending_;
    bool has_pending_ = false;
};

/// Tags start with '<', which no host name holds.
bool is_tag(const std::string& token)
{
    return !token.empty() && token.front() == '<';
}

bool opens_section(const std::string& token)
{
    return is_tag(token) && token.size() > 1 && token[1] != '/';
}

/// A port is a decimal number from 1 to 65535.
bool parse_port(const std::string& token, std::int32_t& port)
{
    if (token.empty() || token.size() > 5 || token.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::int32_t value = std::stoi(token);
    if (value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

/// Reads the value and the end tag of a port section. A value that is no
/// port is reported and not applied; a token in the end tag's place that
/// opens another section is left for that section.
bool read_port_section(token_reader& tokens, const std::string& tag, std::int32_t& port)
{
    const std::string close = "</" + tag.substr(1);
    const std::string check = "token == \"" + close + "\"";
    std::string value;
    if (!tokens.next(value)) {
        report_assertion(false, check.c_str(), __FILE__, __LINE__);
        return false;
    }
    if (value == close || opens_section(value)) {
        log_error("network") << "network_communication::read_hosts() : " << tag << " holds no port in "
                             << network_communication::hosts_file_path;
        if (value != close)
            tokens.give_back(value);
        return false;
    }
    const bool valid = parse_port(value, port);
    if (!valid)
        log_error("network") << "network_communication::read_hosts() : invalid port '" << value << "' in " << tag
                             << " of " << network_communication::hosts_file_path << " : ignored";
    std::string token;
    const bool read = tokens.next(token);
    if (!report_assertion(read && token == close, check.c_str(), __FILE__, __LINE__) && read && opens_section(token))
        tokens.give_back(token);
    return valid;
}

} // namespace

void network_communication::read_hosts()
{
    std::ifstream in(hosts_file_path);
    if (!in) {
        {
            guard lock(state_mutex_);
            if (hosts_.empty())
                hosts_.push_back(own_host_name());
        }
        std::cerr << "error: \nunable to find file : " << hosts_file_path << std::endl;
        write_hosts(hosts_file_path);
        return;
    }
    apply_hosts_file(in);
}

void network_communication::apply_hosts_file(std::istream& in)
{
    token_reader tokens(in);
    std::string token;
    while (tokens.next(token)) {
        std::int32_t port = 0;
        if (token == "<hosts_list>") {
            bool closed = false;
            while (tokens.next(token)) {
                if (token == "</hosts_list>") {
                    closed = true;
                    break;
                }
                // A tag where a host name should be: the list lacks its end
                // tag, and the tag belongs to the next section.
                if (is_tag(token)) {
                    tokens.give_back(token);
                    break;
                }
                add_host(token);
            }
            report_assertion(closed, "token == \"</hosts_list>\"", __FILE__, __LINE__);
        } else if (token == "<udp_port>") {
            if (read_port_section(tokens, token, port)) {
                guard lock(state_mutex_);
                udp_port_ = port;
            }
        } else if (token == "<udp_show_control_port>") {
            if (read_port_section(tokens, token, port)) {
                {
                    guard lock(state_mutex_);
                    udp_show_control_port_ = port;
                }
                guard lock(server_mutex_);
                show_control_server_->set_port(port);
            }
        } else if (token == "<tcp_port>") {
            if (read_port_section(tokens, token, port))
                set_tcp_port(port, true);
        }
    }
}

void network_communication::write_hosts(const std::string& path) const
{
    std::ofstream out(path, std::ios::trunc);
    if (out)
        write_hosts(static_cast<std::ostream&>(out));
}

void network_communication::write_hosts(std::ostream& out) const
{
    std::vector<std::string> hosts;
    std::int32_t udp_port = 0;
    std::int32_t tcp_port = 0;
    std::int32_t show_control_port = 0;
    {
        guard lock(state_mutex_);
        hosts = hosts_;
        udp_port = udp_port_;
        tcp_port = tcp_port_;
        show_control_port = udp_show_control_port_;
    }
    out << "<hosts_list>\n";
    for (const std::string& host : hosts)
        out << host << '\n';
    out << "</hosts_list>\n\n";
    out << "<udp_port>\n" << udp_port << "\n</udp_port>\n\n";
    out << "<tcp_port>\n" << tcp_port << "\n</tcp_port>\n\n";
    out << "<udp_show_control_port>\n" << show_control_port << "\n</udp_show_control_port>\n\n";
}

} // namespace kesa::socket
