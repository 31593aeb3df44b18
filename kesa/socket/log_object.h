// The logging base of the socket classes: every object logs on its own
// channel and can be silenced by its owner.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace kesa::socket {

/// Base of every socket class that logs.
class log_object {
public:
    virtual ~log_object() = default;

    /// The log module of every message of the object.
    virtual std::string get_log_channel() const = 0;

    /// Hands the message to the log manager on the object's channel, unless
    /// the object is silenced.
    void log(const std::string& text, std::int32_t level) const;

    void set_log_enabled(bool enabled);
    bool is_log_enabled() const;

protected:
    mutable std::recursive_mutex log_mutex_;
    bool log_enabled_ = true;
};

/// A host name or dotted address resolved to its IPv4 address.
class host_info : public log_object {
public:
    std::string get_log_channel() const override;

    /// Dotted text is taken as it is; a name is looked up. An unknown name
    /// gives `ip_address` "-1" and `last_octet` -1.
    void resolve(const std::string& host);

    std::string ip_address;
    /// `ip_address` with its last number replaced by 255.
    std::string broadcast_address;
    std::int32_t last_octet = -1;
};

} // namespace kesa::socket
