// Publishes the version 2 store's section trees: a frame-data message every
// second and a hierarchy message every 5 s, to local subscribers through
// signals and, when other servers listen, as JSON over the profiler mesh;
// received datagrams reach the same signals. The one-second tick also ends
// the store's statistics periods.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

#include "kesa/noncopyable.h"
#include "kesa/signal.h"
#include "kesa/socket/mesh_network.h"
#include "kesa/timing/timer.h"

namespace kesa::monitoring {

struct profiler_trees;
struct server_message;
enum server_message_type : std::int32_t;

class profiler_network_manager : private noncopyable {
public:
    using message_ptr = std::shared_ptr<server_message>;

    static constexpr std::uint16_t default_port = 47624;
    static constexpr const char* default_group = "236.10.10.19";
    static constexpr std::uint64_t buffer_size = 65536;

    /// Inactive: timers stopped, mesh stopped; `trees` is shared with the store.
    explicit profiler_network_manager(std::shared_ptr<profiler_trees> trees);
    /// Stops both timers before anything else goes.
    ~profiler_network_manager();

    /// Turns publishing on (timers restarted, their first ticks at once,
    /// then the mesh started) or off (timers, then mesh stopped). Never with
    /// the manager's, the store's or the view's locks held.
    void set_active(bool active);
    bool is_active() const;

    /// The one-second tick: the frame-data message, then the end of the
    /// store's statistics period (pruning every tenth tick).
    void publish_frame_data();
    /// The five-second tick: the hierarchy message.
    void publish_hierarchy();
    /// One datagram of the mesh, on its receiver thread.
    void on_datagram(const char* data, std::uint64_t size);

    /// Messages built from the trees: every node of every tree, names or
    /// statistics, with this server's name and clock.
    message_ptr make_frame_message();
    message_ptr make_hierarchy_message();

    socket::mesh_network& get_mesh() { return mesh_; }
    const socket::mesh_network& get_mesh() const { return mesh_; }

    /// Emitted by every frame tick; true asks for a pruning reset.
    signal<bool> reset_signal_;
    /// Hierarchy messages, local and received, with the manager's lock held.
    signal<const message_ptr&> hierarchy_signal_;
    /// Frame-data messages, local and received, with the manager's lock held.
    signal<const message_ptr&> frame_signal_;

private:
    using json_writer = bool (*)(const profiler_trees&, const std::string&, std::ostream&);

    message_ptr new_message(server_message_type type) const;
    /// Writes the trees' JSON under the store lock and sends it as one datagram.
    void send_json(json_writer write);

    bool active_ = false;
    std::int32_t tick_count_ = 10;
    mutable std::recursive_mutex mutex_;
    // Keeps activations from overlapping; the ticks never take it.
    std::mutex activation_mutex_;
    timer header_timer_;
    timer reset_timer_;
    std::shared_ptr<profiler_trees> trees_;
    socket::mesh_network mesh_;
    signal_token_ptr data_connection_;
};

} // namespace kesa::monitoring
