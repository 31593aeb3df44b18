// The standard library headers most of the library's sources include,
// compiled once per build instead of once per source. Force-included into
// every C++ source of the library and the application (see the CMake files);
// sources still include what they use, so each stays complete on its own.
// Only headers that change with the compiler belong here: a project header
// would rebuild every source whenever it is edited.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>
