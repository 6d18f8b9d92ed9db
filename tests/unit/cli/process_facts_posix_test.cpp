/*
 * Checks that the decimal separator follows the locale named in LC_ML and that reading it leaves
 * the process in the C locale; the variable is set before each reading and removed when the test
 * object goes away.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "cli/process_facts.h"

namespace orphy {
namespace {

class DecimalSeparator : public ::testing::Test {
 protected:
  ~DecimalSeparator() override { unsetenv("LC_ALL"); }
  char separator_under(const char* locale) {
    setenv("LC_ALL", locale, 1);
    return read_decimal_separator();
  }
};

TEST_F(DecimalSeparator, FollowsTheUserLocaleAndPutsTheCLocaleBack) {
  // Needs the fr_FR.UTF-8 locale installed on the machine; without it the point comes back, as in
  // the next test.
  EXPECT_EQ(separator_under("fr_FR.UTF-8"), ',');
  EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), "C");
  EXPECT_EQ(separator_under("C"), '.');
}

TEST_F(DecimalSeparator, IsAPointWhenTheLocaleCannotBeHad) {
  EXPECT_EQ(separator_under("xx_NOWHERE.UTF-8"), '.');
  EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), "C");
}

}  // namespace
}  // namespace orphy
