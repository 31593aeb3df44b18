// Services created on first use under a creation lock of their own: a
// service is made once however many threads ask, its creation does not wait
// behind another service's or the shared singleton lock, and after its
// destruction the next use makes a new one.
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/audio/audio_analysis_interface.h"
#include "kesa/io/keyboard/keyboard_mappable_module.h"
#include "kesa/io/matrix_switcher/matrix_switcher_device_manager.h"
#include "kesa/io/network_message_interface.h"
#include "kesa/io/network_switch_interface.h"
#include "kesa/io/osc_interface.h"
#include "kesa/io/projector/projector_device_manager.h"
#include "kesa/singleton.h"

namespace {

using namespace std::chrono_literals;

TEST(service_singleton_test, seven_services_each_with_its_own_creation_lock)
{
    const std::set<std::recursive_mutex*> locks = {
        &kesa::audio::audio_analysis_interface::creation_lock(),
        &kesa::io::keyboard::keyboard_mappable_module::creation_lock(),
        &kesa::io::matrix_switcher::matrix_switcher_device_manager::creation_lock(),
        &kesa::io::network_message_interface::creation_lock(),
        &kesa::io::network_switch_interface::creation_lock(),
        &kesa::io::osc_interface::creation_lock(),
        &kesa::io::projector::projector_device_manager::creation_lock()};
    EXPECT_EQ(locks.size(), 7u);
    EXPECT_EQ(locks.count(&kesa::detail::singleton_creation_mutex()), 0u);

    // Another thread holds the shared lock and another service's lock: the
    // OSC module is still made at once.
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> shared(kesa::detail::singleton_creation_mutex());
        std::lock_guard<std::recursive_mutex> other(kesa::io::projector::projector_device_manager::creation_lock());
        held.set_value();
        release.get_future().wait_for(10s);
    });
    held.get_future().wait();
    auto made = std::async(std::launch::async, [] { return &kesa::io::osc_interface::instance(); });
    const bool in_time = made.wait_for(5s) == std::future_status::ready;
    release.set_value();
    holder.join();
    ASSERT_TRUE(in_time);
    EXPECT_EQ(made.get(), &kesa::io::osc_interface::instance());
    kesa::io::osc_interface::destroy_instance();
}

TEST(service_singleton_test, made_once_for_many_threads_and_again_after_destruction)
{
    using service = kesa::io::network_switch_interface;
    service::destroy_instance();
    EXPECT_FALSE(service::has_instance());
    std::vector<std::thread> threads;
    std::vector<service*> seen(8, nullptr);
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &service::instance(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::set<service*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_TRUE(service::has_instance());
    service::destroy_instance();
    EXPECT_FALSE(service::has_instance());
    // Destroying what does not exist is harmless; a later use makes a new one.
    service::destroy_instance();
    service::instance();
    EXPECT_TRUE(service::has_instance());
    service::destroy_instance();
}

} // namespace
