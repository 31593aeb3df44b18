// The profiler network manager on the wire, inside the test's private
// network namespace: the ticks and their pruning requests, sharing only
// with subscribed servers, and two profiling hosts (127.0.0.1 and
// 127.0.0.2, multicast on lo) seeing each other's sections.
#include <netinet/in.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "kesa/monitoring/profiler_network_manager.h"
#include "kesa/monitoring/profiler_repository_v2.h"
#include "kesa/monitoring/section_id.h"
#include "kesa/monitoring/server_message.h"
#include "kesa/monitoring/thread_usage.h"
#include "kesa/monitoring/view/profiler_view.h"
#include "tests/monitoring/profiler_v2_support.h"
#include "tests/socket/loopback_peer.h"

namespace mon = kesa::monitoring;
namespace mv = kesa::monitoring::view;
namespace net = kesa::test::net;

namespace {

/// The texts with every fractional number written again in the shortest
/// form that reads back as the same double. Python writes the shortest
/// form, the server's JSON library sometimes a longer one of the same value
/// (the measured timings decide which): both sides are compared this way.
std::vector<std::string> same_numbers(const std::vector<std::string>& texts)
{
    std::vector<std::string> out;
    for (const std::string& text : texts) {
        std::string norm;
        bool in_string = false;
        for (std::size_t i = 0; i < text.size();) {
            const char c = text[i];
            if (in_string || c == '"') {
                if (c == '"' && (i == 0 || text[i - 1] != '\\'))
                    in_string = !in_string;
                norm += c;
                ++i;
                continue;
            }
            if (c != '-' && (c < '0' || c > '9')) {
                norm += c;
                ++i;
                continue;
            }
            const std::size_t end = text.find_first_not_of("+-0123456789.eE", i);
            const std::string token = text.substr(i, end - i);
            i = end == std::string::npos ? text.size() : end;
            double value = 0;
            if (token.find_first_of(".eE") == std::string::npos ||
                std::from_chars(token.data(), token.data() + token.size(), value).ec != std::errc()) {
                norm += token;
                continue;
            }
            char buffer[64];
            norm.append(buffer, std::to_chars(buffer, buffer + sizeof(buffer), value).ptr);
        }
        out.push_back(norm);
    }
    return out;
}

/// A socket that hears everything sent to the profiler's group and port.
net::fd_guard group_listener()
{
    net::fd_guard s(::socket(AF_INET, SOCK_DGRAM, 0));
    int on = 1;
    ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in any = net::make_address("0.0.0.0", mon::profiler_network_manager::default_port);
    ::bind(s.get(), reinterpret_cast<sockaddr*>(&any), sizeof(any));
    ip_mreq group {};
    group.imr_multiaddr.s_addr = net::make_address(mon::profiler_network_manager::default_group, 0).sin_addr.s_addr;
    group.imr_interface.s_addr = htonl(INADDR_ANY);
    ::setsockopt(s.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof(group));
    return s;
}

/// The pruning requests of the frame ticks, in order.
class reset_log {
public:
    explicit reset_log(mon::profiler_network_manager& manager)
        : token_(manager.reset_signal_.connect([this](bool prune) {
              std::lock_guard<std::mutex> lock(mutex_);
              values_.push_back(prune);
          }))
    {
    }
    std::vector<bool> values() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_;
    }
    std::size_t size() const { return values().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<bool> values_;
    kesa::signal_token_ptr token_;
};

TEST(profiler_network, ticks_prune_every_tenth_time_and_nothing_leaves_without_subscribers)
{
    net::fd_guard wire = group_listener();
    mon::profiler_repository_v2 store;
    store.set_mesh_servers("host-a", {{"host-a", "127.0.0.1", false}});
    mon::profiler_network_manager& manager = *store.get_network_manager();
    reset_log resets(manager);
    std::atomic<int> frames{0};
    auto frame_token = manager.frame_signal_.connect([&](const auto&) { ++frames; });

    store.set_enabled(true);
    ASSERT_TRUE(net::eventually([&] { return resets.size() >= 1; })) << "the first tick runs at once";
    while (resets.size() < 11)
        manager.publish_frame_data();
    std::vector<bool> values = resets.values();
    EXPECT_TRUE(values[0]);
    for (std::size_t i = 1; i < 10; ++i)
        EXPECT_FALSE(values[i]) << i;
    EXPECT_TRUE(values[10]);
    EXPECT_GE(frames.load(), 11) << "local subscribers hear every tick";
    EXPECT_TRUE(net::read_datagram(wire.get(), 200).empty()) << "no server listens: nothing is sent";

    store.set_enabled(false);
    EXPECT_FALSE(manager.is_active());
    const std::size_t before = resets.size();
    manager.publish_frame_data();
    EXPECT_EQ(resets.size(), before) << "an inactive manager does not even count";
}

TEST(profiler_network, reactivation_keeps_counting_towards_the_next_pruning)
{
    mon::profiler_repository_v2 store;
    store.set_mesh_servers("host-a", {{"host-a", "127.0.0.1", false}});
    mon::profiler_network_manager& manager = *store.get_network_manager();
    reset_log resets(manager);
    // Five ticks, off, on again: the sixth tick after that asks for pruning.
    store.set_enabled(true);
    ASSERT_TRUE(net::eventually([&] { return resets.size() >= 1; }));
    while (resets.size() < 5)
        manager.publish_frame_data();
    store.set_enabled(false);
    store.set_enabled(true);
    ASSERT_TRUE(net::eventually([&] { return resets.size() >= 6; }));
    while (resets.size() < 11)
        manager.publish_frame_data();
    const std::vector<bool> values = resets.values();
    EXPECT_EQ(values, (std::vector<bool>{true, false, false, false, false, false, false, false, false, false, true}));
    store.set_enabled(false);
}

/// One profiling host: its store, a thread of its own that opens sections
/// on request, and a list that shows what its view received.
class host {
public:
    explicit host(const std::string& name)
    {
        auto& mesh = store.get_network_manager()->get_mesh();
        store.set_mesh_servers(name, {{"host-a", "127.0.0.1", false}, {"host-b", "127.0.0.2", false}});
        mesh.set_subscription("host-a", "host-b", true);
        mesh.set_subscription("host-b", "host-a", true);
        store.get_view().set_hierarchy_list(list);
        worker_ = std::thread([this] { work(); });
    }
    ~host()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        worker_.join();
    }

    /// Opens each section (with one child) three times on the host's thread.
    void run_sections(const std::vector<std::string>& names)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        names_ = names;
        ++requested_;
        cv_.notify_all();
        cv_.wait(lock, [this] { return done_ == requested_; });
    }
    std::string thread() const { return std::to_string(thread_id_.load()); }

    bool sees(const std::string& other, std::size_t items)
    {
        auto& data = store.get_view().get_data();
        std::lock_guard<std::recursive_mutex> lock(data.data_mutex_);
        const auto found = data.hierarchy_items_.find(other);
        return found != data.hierarchy_items_.end() && found->second.size() >= items;
    }
    bool has_frame_of(const std::string& other)
    {
        auto& data = store.get_view().get_data();
        std::lock_guard<std::recursive_mutex> lock(data.data_mutex_);
        return data.latest_frames_.count(other) != 0;
    }
    mon::profiler_network_manager& manager() { return *store.get_network_manager(); }

    mon::profiler_repository_v2 store;
    std::shared_ptr<kesa::test::fake_list> list = std::make_shared<kesa::test::fake_list>();

private:
    void work()
    {
        thread_id_ = mon::current_thread_id();
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || done_ != requested_; });
            if (stop_)
                return;
            for (int i = 0; i < 3; ++i)
                for (const std::string& name : names_) {
                    store.begin_section(name, false);
                    store.begin_section(name + " detail", false);
                    store.end_section(name + " detail");
                    store.end_section(name);
                }
            done_ = requested_;
            cv_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> names_;
    int requested_ = 0;
    int done_ = 0;
    bool stop_ = false;
    std::atomic<std::uint32_t> thread_id_{0};
    std::thread worker_;
};

TEST(profiler_network, two_hosts_see_each_others_sections)
{
    net::fd_guard wire = group_listener();
    host a("host-a");
    host b("host-b");
    a.store.set_enabled(true);
    b.store.set_enabled(true);
    ASSERT_TRUE(net::eventually([&] {
        return a.manager().get_mesh().has_destinations() && b.manager().get_mesh().has_destinations();
    }));
    a.store.set_enabled(false);
    EXPECT_TRUE(a.store.is_enabled()) << "a host that sends its data keeps profiling";

    // Every tenth statistics period (a timer tick or one published by hand)
    // drops the trees of the threads, measured or not; a hierarchy published
    // after that lacks them until a thread measures again and the next
    // five-second republish. So each round measures and publishes at once,
    // and a round that met such a period is repeated.
    const auto measure_and_publish = [](host& h, const std::vector<std::string>& names) {
        h.run_sections(names);
        h.manager().publish_hierarchy();
    };
    // Host, thread root and two or three sections with one child each.
    ASSERT_TRUE(net::eventually(
        [&] {
            measure_and_publish(a, {"render", "upload"});
            measure_and_publish(b, {"render", "decode", "mix"});
            return net::eventually([&] { return a.sees("host-b", 8) && b.sees("host-a", 6); }, 1000);
        },
        8000));

    const std::uint32_t remote_render = mon::section_id("host-a\\" + a.thread() + "\\render");
    const std::uint32_t local_render = mon::section_id("host-b\\" + b.thread() + "\\render");
    EXPECT_NE(remote_render, local_render);

    // A remote frame shows at b's next refresh that its own frame causes.
    // (A timer tick in between may reset or drop a period; the round is
    // repeated.)
    const auto calls = [](kesa::test::fake_list& list, std::uint32_t id) {
        const mv::hierarchy_row* row = list.find(id);
        return row ? row->cells.at(1) : std::string("no row");
    };
    ASSERT_TRUE(net::eventually(
        [&] {
            measure_and_publish(a, {"render"});
            a.manager().publish_frame_data();
            if (!net::eventually([&] { return b.has_frame_of("host-a"); }, 1000))
                return false;
            measure_and_publish(b, {"render"});
            b.manager().publish_frame_data();
            b.store.refresh_view();
            return calls(*b.list, remote_render) == "    3" && calls(*b.list, local_render) == "    3";
        },
        8000))
        << calls(*b.list, remote_render) << " / " << calls(*b.list, local_render);

    // b's list: its own host marked local, a's sections under a's thread
    // with ids hashed from a's plain name.
    const std::string outline = b.list->outline();
    EXPECT_NE(outline.find("host-a\n  " + a.thread() + "\n    render\n      render detail\n"), std::string::npos)
        << outline;
    EXPECT_NE(outline.find("(LOCAL) host-b\n  " + b.thread() + "\n"), std::string::npos) << outline;
    EXPECT_EQ(outline.find("(LOCAL) host-a"), std::string::npos);

    // What went over the wire is compact, sorted JSON as Python writes it,
    // numbers compared by value.
    std::vector<std::string> datagrams;
    for (std::string d = net::read_datagram(wire.get(), 500); !d.empty(); d = net::read_datagram(wire.get(), 50))
        datagrams.push_back(d);
    ASSERT_GE(datagrams.size(), 4u);
    EXPECT_EQ(same_numbers(kesa::test::python_canonical(datagrams)), same_numbers(datagrams));

    for (host* h : {&a, &b}) {
        h->manager().get_mesh().set_subscription("host-a", "host-b", false);
        h->manager().get_mesh().set_subscription("host-b", "host-a", false);
    }
    ASSERT_TRUE(net::eventually([&] { return !a.manager().get_mesh().has_destinations(); }));
    a.store.set_enabled(false);
    EXPECT_FALSE(a.store.is_enabled());
}

} // namespace
