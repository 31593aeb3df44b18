// Helpers shared by the test programs: a private temporary folder per test
// process and a view of what was logged during a test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kesa/log_record.h"

namespace kesa::test {

/// The temporary folder of this test process (also the working directory,
/// the logs folder and KESA_REGISTRY_DIR); removed when the process ends.
const std::string& temp_dir();

/// A fresh empty sub-folder of temp_dir().
std::string make_temp_subdir(const std::string& name);

/// Path of a file under tests/data.
std::string data_path(const std::string& relative);

/// The bytes of a file; empty when it cannot be read.
std::string read_file(const std::string& path);

/// The log records accepted since construction (or the last clear).
class log_capture {
public:
    log_capture();
    std::vector<log_record> records() const;
    /// Records whose message contains `needle`.
    std::vector<log_record> containing(const std::string& needle) const;
    void clear();

private:
    std::int64_t first_id_;
};

} // namespace kesa::test
