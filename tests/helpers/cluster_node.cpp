// One server of a test cluster as a process of its own:
//   cluster_node FOLDER NAME ADDRESS [PEER_NAME PEER_ADDRESS]...
// runs in FOLDER (which holds config/network_config.dat) with a cluster link
// on ADDRESS, knows the peers' addresses, and lets every server receive
// every other's log records. Commands on standard input, one per line:
//   log TEXT     logs TEXT (INFO, channel "show")
//   typed TEXT   sends TEXT to the cluster as a typed message of type 9
//   typed_file PATH  sends the file's whole content (several lines) the same way
//   quit         ends the process
// Events on standard output, each line starting with "@@ ":
//   ready                 every peer is connected both ways and receives records
//   record SERVER TEXT    a log record that came from SERVER
//   typed HOST TEXT       a typed message of type 9 from HOST
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kesa/config_singleton.h"
#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/network_log_manager.h"
#include "kesa/socket/network_communication.h"
#include "tests/helpers/stdin_commands.h"

namespace {

std::mutex g_out_mutex;

void emit(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_out_mutex);
    std::cout << "@@ " << line << std::endl;
}

std::string read_whole_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc % 2 != 0) {
        std::cerr << "usage: cluster_node FOLDER NAME ADDRESS [PEER_NAME PEER_ADDRESS]...\n";
        return 2;
    }
    if (::chdir(argv[1]) != 0)
        return 2;
    kesa::set_allow_console_output(false);
    kesa::log_manager::set_log_folder(argv[1]);
    auto& log = kesa::log_manager::instance();
    auto& mesh = log.get_network_log().get_network();

    const std::string own = argv[2];
    std::vector<std::string> peers;
    auto link = std::make_unique<kesa::socket::network_communication>(55504,
                                                                      kesa::socket::network_identity{own, argv[3]});
    for (int i = 4; i + 1 < argc; i += 2) {
        peers.emplace_back(argv[i]);
        link->register_host(argv[i], argv[i + 1], argv[i]);
    }
    link->add_message_handler(9, [](const std::string& payload, const std::string& host, const std::string&) {
        emit("typed " + host + " " + payload);
    });
    // Everyone receives everyone's records.
    for (const std::string& from : mesh.get_server_names())
        for (const std::string& to : mesh.get_server_names())
            if (from != to)
                mesh.set_subscription(from, to, true);
    link->set_enabled(true);

    std::int64_t next_id = 0;
    bool ready = false;
    std::string input;
    for (;;) {
        for (const kesa::log_record& r : log.get_messages("", 0xFFFFFFFFu, next_id)) {
            next_id = r.id + 1;
            if (r.server_name != own)
                emit("record " + r.server_name + " " + r.message);
        }
        link->get_tcp_messages();
        if (!ready && link->get_hosts().size() == peers.size() && link->get_incoming_hosts().size() == peers.size() &&
            log.get_network_log().has_receivers()) {
            ready = true;
            emit("ready");
        }
        std::string command;
        if (!kesa::test::read_command(input, command, 20))
            continue;
        if (command == "quit")
            break;
        if (command.rfind("log ", 0) == 0)
            kesa::log_info("show") << command.substr(4);
        else if (command.rfind("typed ", 0) == 0)
            link->send_typed_message(9, command.substr(6));
        else if (command.rfind("typed_file ", 0) == 0)
            link->send_typed_message(9, read_whole_file(command.substr(11)));
    }
    link.reset();
    log.stop();
    return 0;
}
