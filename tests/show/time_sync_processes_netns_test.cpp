// Three servers' show clocks as three processes (tests/helpers/
// time_sync_peer.cpp) on 127.0.0.1, .2 and .3 in the test's private network
// namespace, each pumped on its own real clock.
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "kesa/system/path.h"
#include "tests/show/sync_fixture.h"

namespace sy = kesa::test::sync;

namespace {

/// One "@@ state" report of a peer.
struct peer_state {
    int master_id = -2;
    bool is_master = false;
    std::int64_t offset_ms = 0;
    std::string positions;
};

class peer {
public:
    peer(const std::string& address, int start_ms)
        : process_({kesa::system::join_path(kesa::system::get_module_folder(), "time_sync_peer", ""), address,
                    std::to_string(start_ms)},
                   true)
    {
    }
    bool started() const { return process_.started(); }
    void command(const std::string& line) { process_.write_line(line); }

    /// Reads reports until one satisfies `wanted`; false after `timeout_ms`.
    bool wait_until(const std::function<bool(const peer_state&)>& wanted, int timeout_ms = 20000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        std::string line;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (!process_.wait_for("@@ state ", line, static_cast<int>(std::max<std::int64_t>(left.count(), 1))))
                return false;
            std::istringstream in(line.substr(9));
            int is_master = 0;
            std::size_t count = 0;
            in >> last_.master_id >> is_master >> last_.offset_ms >> count;
            last_.is_master = is_master != 0;
            last_.positions.clear();
            std::getline(in, last_.positions);
            if (wanted(last_))
                return true;
        }
        return false;
    }
    const peer_state& last() const { return last_; }
    bool wait_for_line(const std::string& prefix, std::string& line, int timeout_ms = 20000)
    {
        return process_.wait_for(prefix, line, timeout_ms);
    }

private:
    sy::child_lines process_;
    peer_state last_;
};

} // namespace

TEST(time_sync_processes, three_servers_elect_converge_hand_over_and_take_over)
{
    ASSERT_TRUE(sy::add_loopback_address("127.0.0.2/32"));
    ASSERT_TRUE(sy::add_loopback_address("127.0.0.3/32"));
    auto p3 = std::make_unique<peer>("127.0.0.3", 50000);
    auto p2 = std::make_unique<peer>("127.0.0.2", 3000);
    auto p1 = std::make_unique<peer>("127.0.0.1", 10000);
    ASSERT_TRUE(p1->started() && p2->started() && p3->started());

    ASSERT_TRUE(p1->wait_until([](const peer_state& s) { return s.is_master && s.master_id == 1; }));
    const std::int64_t master_offset = p1->last().offset_ms;
    // Each slave follows 1 and sits within the jump threshold (16.67 ms at
    // 30 fps) of the master's clock.
    for (peer* p : {p2.get(), p3.get()})
        EXPECT_TRUE(p->wait_until([&](const peer_state& s) {
            return s.master_id == 1 && !s.is_master && std::llabs(s.offset_ms - master_offset) <= 17;
        })) << p->last().master_id << " " << p->last().offset_ms << " vs " << master_offset;

    // Free-run positions are handed over once: the slaves receive them, the
    // master's own store empties with the line that carried them.
    p1->command("frs 4 1234");
    std::string line;
    for (peer* p : {p2.get(), p3.get()})
        EXPECT_TRUE(p->wait_for_line("@@ positions 4:1234", line));
    EXPECT_TRUE(p1->wait_until([](const peer_state& s) { return s.positions.empty(); }));

    // The master goes; after 5000 ms of silence the lowest of the rest takes over.
    p1->command("quit");
    p1.reset();
    EXPECT_TRUE(p2->wait_until([](const peer_state& s) { return s.is_master && s.master_id == 2; }, 30000));
    EXPECT_TRUE(p3->wait_until([](const peer_state& s) { return !s.is_master && s.master_id == 2; }, 30000));
}
