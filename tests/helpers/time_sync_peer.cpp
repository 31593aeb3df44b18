// One server's show clock as a process of its own, for the show-time sync
// tests:
//   time_sync_peer ADDRESS START_MS
// runs a networked show clock on the adapter with ADDRESS, starting at show
// time START_MS, pumped as the application's timer pumps it (a server that
// sends). Commands on standard input, one per line:
//   frs CLIP POSITION   stores a free-run position to hand over
//   quit                ends the process (so does the end of the input)
// When free-run positions arrive:
//   @@ positions CLIP:POS...
// Every 50 ms a line on standard output:
//   @@ state MASTER_ID IS_MASTER SHOW_MINUS_LOCAL_MS FRS_COUNT [CLIP:POS]...
// where SHOW_MINUS_LOCAL_MS is the show time minus the local clock, read
// together: equal values on two servers mean clocks in step.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "kesa/config_singleton.h"
#include "kesa/show/time_engine.h"
#include "kesa/show/time_sync_pump.h"
#include "kesa/socket/network_adapter_manager.h"
#include "tests/helpers/stdin_commands.h"


int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: time_sync_peer ADDRESS START_MS\n";
        return 2;
    }
    const std::string address = argv[1];
    kesa::config_singleton::set_toggle(kesa::menu_cs_multicast_udp_data, true);
    std::int32_t network_id = 0;
    for (const auto& a : kesa::socket::network_adapter_manager::instance().get_adapters())
        if (a.ip == address)
            network_id = a.network_id;
    if (network_id == 0) {
        std::cerr << "no adapter with address " << address << "\n";
        return 2;
    }

    kesa::show::time_engine engine(30000, true);
    engine.set_network_id(network_id);
    engine.set_time(kesa::timing::time(std::atof(argv[2]) * 1000.0));
    kesa::show::time_sync_pump pump;
    kesa::show::time_sync_pump::server_state state;
    state.sends = true;

    std::string buffer;
    std::map<std::int32_t, std::int64_t> last_positions;
    auto last_report = std::chrono::steady_clock::now();
    // A bound on the whole run: the test ends it long before.
    const auto deadline = last_report + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string command;
        if (kesa::test::read_command(buffer, command, 0)) {
            if (command == "quit")
                break;
            std::istringstream in(command);
            std::string word;
            std::int32_t clip = 0;
            std::int64_t position = 0;
            if (in >> word >> clip >> position && word == "frs")
                engine.set_free_run_position(clip, position);
        }
        pump.tick(engine, state);
        // Positions that arrived: a slave that sends hands them on with its
        // next line, so they are reported as soon as they are seen.
        const auto positions = engine.free_run_positions();
        if (!positions.empty() && positions != last_positions) {
            std::ostringstream out;
            out << "@@ positions";
            for (const auto& [c, p] : positions)
                out << ' ' << c << ':' << p;
            std::cout << out.str() << std::endl;
        }
        last_positions = positions;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_report >= std::chrono::milliseconds(50)) {
            last_report = now;
            std::ostringstream out;
            {
                std::lock_guard<std::recursive_mutex> lock(engine.mutex());
                const std::int64_t local = engine.local_time_ms();
                const double show_ms = engine.current_time(local).usec / 1000.0;
                out << "@@ state " << engine.master_id() << ' ' << (engine.is_master() ? 1 : 0) << ' '
                    << static_cast<std::int64_t>(show_ms - static_cast<double>(local));
                const auto positions = engine.free_run_positions();
                out << ' ' << positions.size();
                for (const auto& [c, p] : positions)
                    out << ' ' << c << ':' << p;
            }
            std::cout << out.str() << std::endl;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}
