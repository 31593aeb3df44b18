#include "kesa/gl/render_target_bundle.h"

#include <mutex>
#include <random>

#include "kesa/gl/cg/fragment_program.h"
#include "kesa/timing/clock.h"

namespace kesa::gl {

float random_between(float min, float max)
{
    if (min >= max)
        return min;
    static std::mt19937 generator{std::random_device{}()};
    static std::mutex mutex; // draws from several threads would race on the state
    float u = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        u = std::generate_canonical<float, 24>(generator);
    }
    // generate_canonical may round up to 1 itself.
    return min + (u < 1.0f ? u : 0.0f) * (max - min);
}

render_target_bundle::render_target_bundle() : parameters_(std::make_unique<parameters>())
{
    parameters_->random_1 = random_between(0.0f, 1.0f);
    parameters_->random_2 = random_between(0.0f, 1.0f);
    parameters_->creation_time_ms = timing::get_time_ms();
    const float grey = random_between(0.33f, 1.0f);
    parameters_->color = {grey, grey, grey, 1.0f};
}

render_target_bundle::~render_target_bundle() = default;

} // namespace kesa::gl
