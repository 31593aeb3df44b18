#include "kesa/media/uniform_random_integer.h"

#include <mutex>
#include <random>

namespace kesa::media {

std::uint64_t uniform_random_integer(std::uint64_t a, std::uint64_t b)
{
    if (a >= b)
        return a;
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::uint64_t> draw(a, b);
    std::lock_guard<std::mutex> lock(mutex);
    return draw(generator);
}

} // namespace kesa::media
