// Hands this server's log records to the other servers of the cluster and
// logs theirs locally. Until the cluster mesh exists there is no server to
// send to: records are handed over and dropped, nothing is received.
#pragma once

#include <atomic>
#include <string>

#include "kesa/log_record.h"
#include "kesa/noncopyable.h"
#include "kesa/signal.h"

namespace kesa {

/// Owned by the log manager, which hands it every record produced on this server.
class network_log_manager : public noncopyable {
public:
    network_log_manager() = default;
    ~network_log_manager() = default;

    /// Sends a local record to the servers that receive this server's
    /// records; does nothing while there is none. Never blocks on the network.
    void send(const log_record& record);
    /// Starts and stops the transport (called from the log writer thread).
    void start();
    void stop();
    bool is_started() const { return started_.load(); }
    /// Whether any server would receive a record sent now.
    bool has_receivers() const { return false; }

    /// Emitted from the transport's threads when the set of servers changes.
    signal<> on_change;

private:
    std::atomic<bool> started_{false};
};

} // namespace kesa
