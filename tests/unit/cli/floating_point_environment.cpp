// Every test runs with the floating-point unit as the program sets it up.
#include <gtest/gtest.h>

#include "cli/floating_point_start.h"

namespace {

class FloatingPointStart : public ::testing::Environment {
 public:
  void SetUp() override { orphy::prepare_floating_point(); }
};

[[maybe_unused]] ::testing::Environment* const floating_point_start =
    ::testing::AddGlobalTestEnvironment(new FloatingPointStart);

}  // namespace
