// The network log: every record this server logs goes, as a small
// tag-per-line text, over a UDP mesh to the servers chosen to receive it,
// and every such text from another server is logged here under its
// sender's name. Received records are never sent on.
#pragma once

#include <iosfwd>
#include <string>

#include "kesa/log_record.h"
#include "kesa/noncopyable.h"
#include "kesa/signal.h"
#include "kesa/socket/mesh_network.h"

namespace kesa {

/// Owned by the log manager, which hands it every record produced on this server.
class network_log_manager : public noncopyable {
public:
    /// The UDP port of the network log's mesh.
    static constexpr std::uint16_t default_port = 55507;
    /// The name a received record is logged under when it names no sender.
    static constexpr const char* unnamed_sender = "unknown";

    /// Builds the mesh (stopped) and listens to what it receives.
    network_log_manager();
    ~network_log_manager();

    /// Sends a local record, named after this server, to the servers that
    /// receive this server's records; does nothing while there is none.
    /// Never blocks on the network.
    void send(const log_record& record);
    /// Starts and stops the mesh (called from the log writer thread).
    void start();
    void stop();
    bool is_started() const { return network_.is_started(); }
    /// Whether any server would receive a record sent now.
    bool has_receivers() const { return network_.has_destinations(); }

    /// The mesh: the servers known, who receives whose records, this
    /// server's name. The cluster link supplies the servers through it.
    socket::mesh_network& get_network() { return network_; }
    const socket::mesh_network& get_network() const { return network_; }

    /// The "network_log_manager" settings element around the mesh's own.
    void write_xml(std::ostream& os) const;
    /// Reads that element when it comes next; otherwise leaves the stream
    /// where it was.
    void read_xml(std::istream& is);

    /// The wire text of a record: six three-line fields.
    static std::string to_text(const log_record& record);
    /// Reads a wire text; false unless it holds all six fields.
    static bool parse(const std::string& text, log_record& record);

    /// Emitted from the mesh's callers when the set of servers changes.
    signal<> on_change;

private:
    void receive(const char* data, std::uint64_t size);

    socket::mesh_network network_;
    signal_token_ptr receive_token_;
    signal_token_ptr change_token_;
};

} // namespace kesa
