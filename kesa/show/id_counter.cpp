#include "kesa/show/id_counter.h"

#include <limits>

#include "kesa/log_stream.h"

namespace kesa::show {

std::int32_t id_counter::take()
{
    constexpr std::int32_t largest = std::numeric_limits<std::int32_t>::max();
    const std::int32_t v = value_;
    std::int32_t id = v;
    if (v < 0)
        id = v == std::numeric_limits<std::int32_t>::min() ? largest : -v;
    if (value_ < largest)
        ++value_;
    else
        log_error("show") << "id_counter::take : counter at its largest value, ids repeat";
    return id;
}

void id_counter::raise_to_at_least(std::int32_t value)
{
    if (value_ < value)
        value_ = value;
}

id_counter& next_generate_sub_sequence_id()
{
    static id_counter counter;
    return counter;
}

id_counter& next_generate_layer_id()
{
    static id_counter counter;
    return counter;
}

id_counter& next_generate_container_id()
{
    static id_counter counter;
    return counter;
}

} // namespace kesa::show
