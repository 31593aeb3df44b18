#include "kesa/gl/ui/kglui/kglui_msaa.h"

#include <atomic>

namespace kesa::kglui {

namespace {
std::atomic<bool> msaa{false};
}

void set_msaa(bool on) { msaa.store(on); }
bool get_msaa() { return msaa.load(); }

} // namespace kesa::kglui
