// Shared set-up of the show model tests: the process-wide id counters start
// at 1 for every test, as in a fresh process.
#pragma once

#include <gtest/gtest.h>

#include "kesa/show/id_counter.h"

namespace kesa::show::test {

class show_model_test : public ::testing::Test {
protected:
    // In the constructor: a derived fixture's members (a show) are built after it.
    show_model_test() { reset_counters(); }

    static void reset_counters()
    {
        next_generate_sub_sequence_id().set(1);
        next_generate_layer_id().set(1);
        next_generate_container_id().set(1);
    }
};

} // namespace kesa::show::test
