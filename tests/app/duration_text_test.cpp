// Durations as `orphy record --for` and `--view-linger` take them.
#include <gtest/gtest.h>

#include "app/duration_text.h"

namespace orphy::app {
namespace {

// Feeds parse_duration a table of accepted texts and a list of refused ones. A bare number counts
// as seconds and compound texts add up, so 1h30m is 3600 + 1800 = 5400 s.
TEST(DurationText, ReadsSecondsAndUnits) {
  struct Case {
    const char* text;
    double seconds;
  };
  for (const Case& c : {Case{"0.5", 0.5}, Case{"500ms", 0.5}, Case{"90s", 90}, Case{"10m", 600}, Case{"2h", 7200},
                        Case{"1h30m", 5400}, Case{"1m0.5s", 60.5}, Case{"0", 0}}) {
    const auto seconds = parse_duration(c.text);
    ASSERT_TRUE(seconds.has_value()) << c.text;
    EXPECT_DOUBLE_EQ(*seconds, c.seconds) << c.text;
  }
  // Once a unit has been used, a trailing number needs one too: 1h30 is refused although 1h30m is
  // read.
  for (const char* refused : {"", "-1", "10 m", "1h30", "5x", "m", "1e3", "..", "nan", "inf", "1.2.3s"})
    EXPECT_FALSE(parse_duration(refused).has_value()) << "'" << refused << "'";
}

}  // namespace
}  // namespace orphy::app
