#include "app/sivrel_data.h"

#include <cstdio>

namespace kesa {

sivrel_output& sivrel_data::add_output()
{
    char number[16];
    std::snprintf(number, sizeof(number), "%02d", static_cast<int>(outputs.size() + 1) % 100);
    sivrel_output o;
    o.name = name_ + number;
    o.label = o.name;
    o.id = next_generate_projector_id++;
    outputs.push_back(o);
    return outputs.back();
}

} // namespace kesa
