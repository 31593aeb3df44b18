#include "kesa/sg/led_processor.h"

namespace kesa::sg {

led_processor::led_processor(const std::string& model_name) : primitive(model_name)
{
    state_keys_.set_key_type(2);
}

// Drawing belongs to the scene renderer; the element to the scene
// persistence.
void led_processor::render(const render_params*) {}

} // namespace kesa::sg
