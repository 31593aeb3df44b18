#include "kesa/show/sync_line.h"

#include <cmath>
#include <locale>
#include <sstream>

namespace kesa::show::sync_line {

std::string write(const fields& f)
{
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os.precision(16);
    os << "ID " << f.id << " ST " << f.send_time_ms << " TC " << f.time_code_usec << " SP " << f.speed << " GR "
       << f.anchor_counter << " GRT " << f.anchor_time_usec;
    if (!f.free_run.empty()) {
        os << " FRS " << f.free_run.size();
        for (const auto& [clip, position] : f.free_run)
            os << ' ' << clip << ' ' << position;
    }
    if (f.has_system_time) {
        os << " SYST ";
        for (std::int16_t v : f.system_time) {
            const auto u = static_cast<std::uint16_t>(v);
            os.put(static_cast<char>(u & 0xff));
            os.put(static_cast<char>(u >> 8));
        }
    }
    os << '\n';
    return os.str();
}

namespace {

std::string next_token(std::istream& is)
{
    std::string token;
    is >> token;
    return token;
}

/// The seven 16-bit little-endian fields after "SYST" and one separator,
/// when all 14 bytes lie inside the datagram.
bool read_system_time(std::istream& is, const std::string& datagram, std::array<std::int16_t, 7>& out)
{
    const std::streamoff at = is.tellg();
    if (at < 0)
        return false;
    const std::size_t start = static_cast<std::size_t>(at) + 1;
    if (start > datagram.size() || datagram.size() - start < 14)
        return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto lo = static_cast<unsigned char>(datagram[start + 2 * i]);
        const auto hi = static_cast<unsigned char>(datagram[start + 2 * i + 1]);
        out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    }
    return true;
}

} // namespace

read_status read(const std::string& datagram, fields& out)
{
    out = fields();
    if (datagram.compare(0, 2, "ID") != 0)
        return read_status::not_sync;
    std::istringstream is(datagram);
    is.imbue(std::locale::classic());
    // The names of the first three tokens are not checked: the line is
    // positional up to the time code.
    std::string token;
    is >> token >> out.id >> token >> out.send_time_ms >> token >> out.time_code_usec;
    if (!is)
        return read_status::unreadable;
    if (!std::isfinite(out.time_code_usec))
        return read_status::not_finite;

    double speed = 0.0;
    token = next_token(is);
    const bool read_speed = static_cast<bool>(is >> speed);
    if (token == "SP") {
        // The stream reads no "nan" or "inf", and fails on a value out of
        // range: a speed that is there but not a finite number drops the line.
        if (!read_speed || !std::isfinite(speed))
            return read_status::not_finite;
        out.has_speed = true;
        out.speed = speed;
    }
    if (next_token(is) == "GR")
        out.has_anchor_counter = static_cast<bool>(is >> out.anchor_counter);
    if (next_token(is) == "GRT") {
        double grt = 0.0;
        if (is >> grt && std::isfinite(grt)) {
            out.has_anchor_time = true;
            out.anchor_time_usec = grt;
        }
    }

    token = next_token(is);
    if (token == "FRS") {
        out.has_free_run = true;
        std::int64_t count = 0;
        is >> count;
        // Only the pairs the datagram holds: a count larger than that ends
        // where the bytes end.
        for (std::int64_t i = 0; i < count && is; ++i) {
            std::int32_t clip = 0;
            std::int64_t position = 0;
            if (is >> clip >> position)
                out.free_run.emplace_back(clip, position);
        }
        token = next_token(is);
    }
    if (token == "SYST")
        out.has_system_time = read_system_time(is, datagram, out.system_time);
    return read_status::ok;
}

} // namespace kesa::show::sync_line
