// The remote calibration endpoint's cue filter: only the calibration control
// event passes, and registering twice keeps one validator.
#include <gtest/gtest.h>

#include "app/remote_connexion.h"

namespace {

TEST(remote_connexion, the_cue_filter_passes_the_calibration_event_only)
{
    kesa::remote_connexion endpoint;
    EXPECT_FALSE(endpoint.accepts_cue_event(kesa::remote_connexion::calibration_control_event));
    endpoint.register_cue_filter();
    endpoint.register_cue_filter();
    EXPECT_EQ(endpoint.cue_filters().size(), 1u);
    const std::pair<std::int32_t, bool> cases[] = {{71000, true}, {70999, false}, {71001, false}, {0, false}, {-71000, false}};
    for (const auto& [event, accepted] : cases)
        EXPECT_EQ(endpoint.accepts_cue_event(event), accepted) << event;
}

} // namespace
