#include "kesa/product_version_info.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include <nlohmann/json.hpp>

#include "kesa/kesa_utils.h"
#include "kesa/string_utils.h"
#include "kesa/system/path.h"

namespace kesa {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

/// End of the run of digits starting at `pos` (== pos when there is none).
std::size_t skip_digits(const std::string& text, std::size_t pos)
{
    while (pos < text.size() && is_digit(text[pos]))
        ++pos;
    return pos;
}

/// Digits followed by exactly one "M", as the whole text.
bool is_modified_build_text(const std::string& text)
{
    return text.size() >= 2 && text.back() == 'M' && skip_digits(text, 0) == text.size() - 1;
}

/// Length of "digits_digits_digits" (each run taken whole) at `pos`, 0 when there is none.
std::size_t version_text_length(const std::string& text, std::size_t pos)
{
    std::size_t at = pos;
    for (int part = 0; part < 3; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '_')
                return 0;
            ++at;
        }
        const std::size_t end = skip_digits(text, at);
        if (end == at)
            return 0;
        at = end;
    }
    return at - pos;
}

/// Whether "_v_" directly followed by a version text occurs anywhere in `name`.
bool has_version_marker(const std::string& name)
{
    if (name.find_first_of("\r\n") != std::string::npos)
        return false;
    for (auto at = name.find("_v_"); at != std::string::npos; at = name.find("_v_", at + 1))
        if (version_text_length(name, at + 3) > 0)
            return true;
    return false;
}

/// The label between the leading "_" of the suffix and the last "_lab" or
/// "_show" after it (no line break in between); false when there is none.
bool find_build_info(const std::string& suffix, std::string& info)
{
    if (suffix.empty() || suffix[0] != '_')
        return false;
    const std::size_t line_end = std::min(suffix.find_first_of("\r\n", 1), suffix.size());
    for (std::size_t p = line_end; p-- > 1;) {
        if (suffix.compare(p, 4, "_lab") == 0 || suffix.compare(p, 5, "_show") == 0) {
            info = suffix.substr(1, p - 1);
            return true;
        }
    }
    return false;
}

/// The leading decimal integer of `text`; 0 when there is none or it does not fit.
std::int32_t leading_integer(const std::string& text)
{
    std::int32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

product_version_info& application_version()
{
    // Never destroyed: read by late log calls during exit.
    static auto* info = new product_version_info();
    return *info;
}

std::atomic<bool> g_application_version_set{false};

} // namespace

void version_number::from_json(const nlohmann::json& j)
{
    major = json::get_int32(j, "major");
    minor = json::get_int32(j, "minor");
    build = json::get_int32(j, "build");
}

void version_number::to_json(nlohmann::json& j) const
{
    j["major"] = major;
    j["minor"] = minor;
    j["build"] = build;
}

product_version_info::product_version_info() : build_date_(timing::date_time::unset_date()) {}

product_version_info::product_version_info(const std::string& name, const version_number& version,
                                           std::uint32_t flags, const timing::date_time& build_date,
                                           const std::string& build_info)
    : product_name_(string_utils::to_lower(name)), flags_(flags), version_(version), build_date_(build_date),
      build_info_(build_info)
{
}

std::string product_version_info::get_installer_name() const
{
    std::string name = product_name_;
    if (version_.minor % 2 == 0)
        name += "_beta";
    name += "_installer_v";
    name += "_" + std::to_string(version_.major);
    name += "_" + std::to_string(version_.minor);
    name += "_" + std::to_string(version_.build);
    if (is_modified())
        name += "M";
    if (!build_info_.empty())
        name += "_" + build_info_;
    name += is_lab() ? "_lab" : "_show";
    name += ".exe";
    return name;
}

std::string product_version_info::get_version_tag() const
{
    std::string tag = system::get_file_name(get_installer_name(), false);
    const auto installer = tag.find("_installer");
    if (installer != std::string::npos)
        tag.erase(installer, std::string("_installer").size());
    return tag;
}

product_version_info product_version_info::from_build(const std::string& name, std::int32_t major,
                                                      std::int32_t minor, const std::string& build_text,
                                                      std::int32_t build_kind, const timing::date_time& build_date)
{
    const bool modified = is_modified_build_text(build_text);
    const std::int32_t build =
        leading_integer(modified ? build_text.substr(0, build_text.size() - 1) : build_text);
    const std::uint32_t flags = (build_kind == 128 ? flag_lab : 0) | (modified ? flag_modified : 0);
    return product_version_info(name, version_number(major, minor, build), flags, build_date);
}

bool product_version_info::parse_name(product_version_info& info, const std::string& name)
{
    if (!has_version_marker(name))
        return false;

    // The first "digits_digits_digits" with an optional "M": the version text.
    std::size_t start = 0, length = 0;
    for (std::size_t at = 0; at < name.size(); at = skip_digits(name, at) + 1) {
        while (at < name.size() && !is_digit(name[at]))
            ++at;
        length = version_text_length(name, at);
        if (length > 0) {
            start = at;
            break;
        }
    }
    if (length == 0)
        return false;
    if (start + length < name.size() && name[start + length] == 'M')
        ++length;
    const std::string prefix = name.substr(0, start);
    const std::string version_text = name.substr(start, length);
    const std::string suffix = name.substr(start + length);

    const bool lab = suffix.find("_lab") != std::string::npos;
    std::string build_info;
    find_build_info(suffix, build_info);

    std::string product;
    for (const char* marker : {"_beta_installer_", "_installer_", "_beta_v_", "_v_"}) {
        const auto at = prefix.find(marker);
        if (at != std::string::npos) {
            product = prefix.substr(0, at);
            break;
        }
    }

    const auto first = version_text.find('_');
    const auto second = version_text.find('_', first + 1);
    std::string build_part = version_text.substr(second + 1);
    const bool modified = is_modified_build_text(build_part);
    if (modified)
        build_part.pop_back();
    version_number version;
    for (auto [text, field] : {std::pair{version_text.substr(0, first), &version.major},
                               std::pair{version_text.substr(first + 1, second - first - 1), &version.minor},
                               std::pair{build_part, &version.build}}) {
        const auto result = std::from_chars(text.data(), text.data() + text.size(), *field);
        if (result.ec != std::errc() || result.ptr != text.data() + text.size())
            return false; // a number too large for the version fields
    }

    info = product_version_info(product, version, (modified ? flag_modified : 0) | (lab ? flag_lab : 0),
                                timing::date_time::unset_date(), build_info);
    return true;
}

bool product_version_info::is_same_line(const product_version_info& other) const
{
    if (product_name_ != other.product_name_ || is_lab() != other.is_lab())
        return false;
    if (version_.minor % 2 != 0 || other.version_.minor % 2 != 0)
        return version_.major == other.version_.major;
    return true;
}

bool product_version_info::less(const product_version_info& other) const
{
    if (product_name_ != other.product_name_)
        return product_name_ < other.product_name_;
    if (version_.major != other.version_.major)
        return version_.major < other.version_.major;
    if (version_.minor != other.version_.minor)
        return version_.minor < other.version_.minor;
    if (version_.build != other.version_.build)
        return version_.build < other.version_.build;
    if (build_date_ < other.build_date_)
        return true;
    if (other.build_date_ < build_date_)
        return false;
    if (is_modified() != other.is_modified())
        return !is_modified();
    if (is_lab() != other.is_lab())
        return !is_lab();
    return build_info_ < other.build_info_;
}

bool product_version_info::is_newer_in_line(const product_version_info& other) const
{
    return is_same_line(other) && other.less(*this);
}

void product_version_info::from_json(const nlohmann::json& j)
{
    // Text is UTF-8 on this platform: no code-page conversion is needed.
    product_name_ = json::get_string(j, "product_name");
    flags_ = static_cast<std::uint32_t>(json::get_int64(j, "flags"));
    version_ = version_number();
    if (!json::read_object(j, "version", version_))
        version_ = version_number();
    if (j.is_object() && j.contains("build_date"))
        build_date_ = timing::date_time::read_json_key(j, "build_date");
    if (j.is_object() && j.contains("build_info"))
        build_info_ = json::get_string(j, "build_info");
}

void product_version_info::to_json(nlohmann::json& j) const
{
    j["product_name"] = product_name_;
    j["flags"] = flags_;
    version_.to_json(j["version"]);
    if (build_date_ != timing::date_time::unset_date())
        build_date_.to_json(j["build_date"]);
    if (!build_info_.empty())
        j["build_info"] = build_info_;
}

void set_application_version(const std::string& name, std::int32_t major, std::int32_t minor,
                             const std::string& build_text, std::int32_t build_kind,
                             const timing::date_time& build_date)
{
    if (g_application_version_set.exchange(true))
        return;
    application_version() =
        product_version_info::from_build(name, major, minor, build_text, build_kind, build_date);
}

const product_version_info& get_application_version()
{
    return application_version();
}

std::string get_application_name()
{
    const std::string& name = application_version().get_product_name();
    report_assertion(!name.empty(), "! name.empty( )", "kesa/product_version_info", 497,
                     "get_application_name( ) was called before the application version was set!");
    return name;
}

} // namespace kesa
