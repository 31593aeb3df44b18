#include "kesa/network_log_manager.h"

#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/xml_utils.h"

namespace kesa {

network_log_manager::network_log_manager() : network_(default_port)
{
    receive_token_ =
        network_.data_received.connect([this](const char* data, std::uint64_t size) { receive(data, size); });
    change_token_ = network_.changed.connect([this] { on_change.emit(); });
}

network_log_manager::~network_log_manager()
{
    // The receiver must not reach a half-destroyed manager.
    network_.stop();
    change_token_.reset();
    receive_token_.reset();
}

std::string network_log_manager::to_text(const log_record& record)
{
    std::ostringstream os;
    xml_utils::xml_writer writer(os);
    writer.write("id", record.id)
        .write("time", record.time)
        .write("module", record.module)
        .write("level", record.level)
        .write("message", record.message)
        .write("server_name", record.server_name);
    return os.str();
}

bool network_log_manager::parse(const std::string& text, log_record& record)
{
    record = log_record();
    std::istringstream is(text);
    xml_utils::xml_reader reader(is);
    unsigned seen = 0;
    auto text_field = [&](unsigned bit, std::string& target) {
        return [&, bit] {
            xml_utils::read_text(is, target);
            seen |= bit;
        };
    };
    reader.on("id", [&] {
        if (is >> record.id)
            seen |= 1u;
    });
    reader.on("time", [&] {
        if (is >> record.time)
            seen |= 2u;
    });
    reader.on("module", text_field(4u, record.module));
    reader.on("level", [&] {
        if (xml_utils::read_number(is, record.level))
            seen |= 8u;
    });
    reader.on("message", text_field(16u, record.message));
    reader.on("server_name", text_field(32u, record.server_name));
    return reader.parse() && seen == 63u;
}

void network_log_manager::send(const log_record& record)
{
    if (!has_receivers())
        return;
    log_record copy = record;
    copy.server_name = network_.get_own_name();
    const std::string text = to_text(copy);
    network_.send(text.data(), text.size());
}

void network_log_manager::receive(const char* data, std::uint64_t size)
{
    log_record record;
    if (!parse(std::string(data, static_cast<std::size_t>(size)), record)) {
        KESA_LOG_THROTTLED(5000, log_level_warning, "network.log",
                           "network log : a datagram of " << size << " bytes that is not a log record was dropped.");
        return;
    }
    // A record always reaches the log manager with a sender's name, which
    // keeps it from being sent on: an empty name would mark it as local.
    const std::string sender = record.server_name.empty() ? std::string(unnamed_sender) : record.server_name;
    log_manager::instance().add_message(record.message, record.level, record.module, timing::date_time(), sender);
}

void network_log_manager::start()
{
    // Runs on the log writer, which must go on writing without the network.
    try {
        network_.start();
    } catch (const std::exception& e) {
        log_error("network.log") << "network log : the mesh could not be started : " << e.what();
    }
}

void network_log_manager::stop()
{
    network_.stop();
}

void network_log_manager::write_xml(std::ostream& os) const
{
    os << "<network_log_manager>\n" << xml_utils::get_open_tag("network") << '\n';
    network_.write_xml(os);
    os << '\n' << xml_utils::get_close_tag("network") << '\n' << "</network_log_manager>\n";
}

void network_log_manager::read_xml(std::istream& is)
{
    xml_utils::xml_reader reader(is);
    reader.read_element("network_log_manager", [&] { reader.on("network", [&] { network_.read_xml(is); }); });
}

} // namespace kesa
