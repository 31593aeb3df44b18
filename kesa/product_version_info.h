// The version of a build of a product: name, numbers, build kind, date and
// label; the application's own version; installer names and version tags.
#pragma once

#include <cstdint>
#include <string>

#include "kesa/jsonable.h"
#include "kesa/timing/date_time.h"

namespace kesa {

/// major.minor.build; an odd minor marks a release, an even one a beta.
class version_number : public jsonable {
public:
    version_number() = default;
    version_number(std::int32_t major_number, std::int32_t minor_number, std::int32_t build_number)
        : major(major_number), minor(minor_number), build(build_number)
    {
    }

    /// Reads "major", "minor" and "build"; a missing or mistyped member reads as 0.
    void from_json(const nlohmann::json& j) override;
    void to_json(nlohmann::json& j) const override;

    bool operator==(const version_number& o) const
    {
        return major == o.major && minor == o.minor && build == o.build;
    }

    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t build = 0;
};

/// A build of a product.
class product_version_info : public jsonable {
public:
    /// Flag bit 0: lab build (else show build).
    static constexpr std::uint32_t flag_lab = 1;
    /// Flag bit 1: modified build (the build text ended in "M").
    static constexpr std::uint32_t flag_modified = 2;

    /// Empty name, flags 0, version 0.0.0, the unset date, no build info.
    product_version_info();
    /// The name is stored lower-cased.
    product_version_info(const std::string& name, const version_number& version, std::uint32_t flags,
                         const timing::date_time& build_date, const std::string& build_info = {});

    const std::string& get_product_name() const { return product_name_; }
    std::uint32_t get_flags() const { return flags_; }
    const version_number& get_version() const { return version_; }
    const timing::date_time& get_build_date() const { return build_date_; }
    const std::string& get_build_info() const { return build_info_; }
    bool is_lab() const { return (flags_ & flag_lab) != 0; }
    bool is_modified() const { return (flags_ & flag_modified) != 0; }

    /// tavin_installer_v_11_5_13437_show.exe; "_beta" after the name for an even minor.
    std::string get_installer_name() const;
    /// The installer name without extension and without "_installer": tavin_v_11_5_13437_show.
    std::string get_version_tag() const;

    /// The version of a build as the program entry describes it: a build text
    /// of digits and one "M" marks a modified build, build kind 128 a lab build.
    static product_version_info from_build(const std::string& name, std::int32_t major, std::int32_t minor,
                                           const std::string& build_text, std::int32_t build_kind,
                                           const timing::date_time& build_date);

    /// Reads an installer name or version tag back; on failure `info` is left as it was.
    static bool parse_name(product_version_info& info, const std::string& name);

    /// Same product and kind (lab or show); for releases (odd minor) also the same major.
    bool is_same_line(const product_version_info& other) const;
    /// Strict order: name, major, minor, build, build date, modified, lab, build info.
    bool less(const product_version_info& other) const;
    /// In the same line and newer than `other`.
    bool is_newer_in_line(const product_version_info& other) const;

    void from_json(const nlohmann::json& j) override;
    void to_json(nlohmann::json& j) const override;

private:
    std::string product_name_;
    std::uint32_t flags_ = 0;
    version_number version_;
    timing::date_time build_date_;
    std::string build_info_;
};

/// Sets the application version (see `product_version_info::from_build`);
/// only the first call in the process counts.
void set_application_version(const std::string& name, std::int32_t major, std::int32_t minor,
                             const std::string& build_text, std::int32_t build_kind,
                             const timing::date_time& build_date);
/// The application version (default-constructed until it is set).
const product_version_info& get_application_version();
/// The application's product name; reports an assertion while it is not set.
std::string get_application_name();

} // namespace kesa
