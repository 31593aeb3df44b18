#include "kesa/sg/automation_data.h"

#include <atomic>

namespace kesa::sg {

namespace {
// Records are made on the main thread and by import threads.
std::atomic<std::int32_t> next_id{0};
} // namespace

automation_data::automation_data() : id_(next_id.fetch_add(1)) {}

std::int32_t automation_data::next_ad_id() { return next_id.load(); }

void automation_data::set_next_ad_id(std::int32_t id) { next_id.store(id); }

} // namespace kesa::sg
