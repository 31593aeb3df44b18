// The entry of the project upgrade pipeline: finds the version a project
// document was written by and runs the upgrade steps that apply to it over
// the project, I/O and workspace texts.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace kesa::migration {

/// "<name> <major>.<minor>.<build>" as the "<version>" element holds it.
struct project_version {
    std::string name;
    std::int32_t major = 0;
    std::int32_t minor = 0;
    std::int32_t build = 0;
    bool found = false;
};

/// The version of the document in `is`: after the first "<" and "data",
/// the next element named "version". The stream is put back at its start.
project_version read_project_version(std::istream& is);

/// One upgrade step: rewrites the three texts of a document of `version`.
using upgrade_step = std::function<void(const project_version& version, std::string& project, std::string& io,
                                        std::string& workspace)>;

/// The upgrade steps in order (none in this build).
std::vector<upgrade_step>& upgrade_steps();

/// Reads the version and, when any step exists, runs every step over
/// in-memory copies of the streams, which then replace them. Null streams
/// are passed over. Returns the version found.
project_version migration_pipeline(std::istream* project, std::istream* io, std::istream* workspace);

} // namespace kesa::migration
