// Entry of every test program: gives the process its own temporary folder as
// working directory, logs folder and registry folder, so that tests never
// touch the user's home or the repository and never depend on each other.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "kesa/log_manager.h"
#include "kesa/network_log_manager.h"

namespace kesa::test::detail {
void set_temp_dir(const std::string& dir);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/kesa_test_XXXXXX";
    if (!mkdtemp(templ.data())) {
        perror("mkdtemp");
        return 2;
    }
    const std::string dir = templ;
    kesa::test::detail::set_temp_dir(dir);
    setenv("KESA_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    if (chdir(dir.c_str()) != 0) {
        perror("chdir");
        return 2;
    }
    kesa::log_manager::set_log_folder(dir);

    // The log writer starts the network log's mesh, whose sockets and
    // threads would otherwise come and go at any moment of a test. Tests of
    // the network log start it themselves.
    auto& network_log = kesa::log_manager::instance().get_network_log();
    for (int i = 0; i < 2500 && !network_log.is_started(); ++i)
        usleep(2000);
    network_log.stop();

    const int rc = RUN_ALL_TESTS();

    // The log writer must be done with the temporary folder before it goes.
    if (kesa::log_manager::has_instance())
        kesa::log_manager::instance().stop();

    if (!std::getenv("KESA_KEEP_TEST_DIR")) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    return rc;
}
