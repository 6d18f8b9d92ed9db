/*
 * Holds the command table to a second, hand-written copy of its rows, so that a changed word,
 * order, input kind or result kind shows up as a failure. One test walks both tables side by side
 * by index; the other looks up each documented word through find_command_row and then tries near
 * misses. What a row does when run is not checked here, only that it has a function.
 */
#include "cli/command_table.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace orphy {
namespace {

struct ExpectedRow {
  const char* word;
  RowInputs inputs;
  ResultKind result;
};

// Short names for the enumerators keep the table below at two rows to a line.
constexpr auto none = RowInputs::none;
constexpr auto channel = RowInputs::channel;
constexpr auto with_integer = RowInputs::channel_and_integer;
constexpr auto with_real = RowInputs::channel_and_real;
constexpr auto with_single = RowInputs::channel_and_single;
constexpr auto integer = ResultKind::integer;
constexpr auto text = ResultKind::text;
constexpr auto real = ResultKind::real;
constexpr auto single = ResultKind::single;

// The rows as the driver documents them, in their order.
constexpr ExpectedRow documented_rows[] = {
    {"EA", channel, integer},          {"NEA", channel, text},
    {"EAD", channel, real},            {"NEAD", channel, text},
    {"SA", with_integer, integer},     {"NSA", channel, text},
    {"RSA", channel, integer},         {"SAD", with_real, real},
    {"NSAD", channel, text},           {"RSAD", channel, real},
    {"EB", channel, integer},          {"NEB", channel, text},
    {"SB", with_integer, integer},     {"NSB", channel, text},
    {"RSB", channel, integer},         {"TITRE", none, text},
    {"DETAIL", none, text},            {"STDEA", channel, integer},
    {"STDNEA", channel, text},         {"STDEAD", channel, real},
    {"STDEADS", channel, single},      {"STDNEAD", channel, text},
    {"STDSA", with_integer, integer},  {"STDNSA", channel, text},
    {"STDRSA", channel, integer},      {"STDSAD", with_real, real},
    {"STDSAS", with_single, single},   {"STDNSAD", channel, text},
    {"STDRSAD", channel, real},        {"STDRSAS", channel, single},
    {"STDEB", channel, integer},       {"STDNEB", channel, text},
    {"STDSB", with_integer, integer},  {"STDNSB", channel, text},
    {"STDRSB", channel, integer},      {"STDTITRE", none, text},
    {"STDDETAIL", none, text},
};

TEST(CommandTable, ListsEveryRowInOrderWithItsInputsAndResult) {
  // Adding or removing a row on one side alone stops the build here; equal sizes also keep the
  // loop inside both arrays.
  static_assert(std::size(documented_rows) == command_table_size);
  for (std::size_t i = 0; i < command_table_size; ++i) {
    SCOPED_TRACE(documented_rows[i].word);
    EXPECT_EQ(command_table[i].word, documented_rows[i].word);
    EXPECT_EQ(command_table[i].inputs, documented_rows[i].inputs);
    EXPECT_EQ(command_table[i].result, documented_rows[i].result);
    EXPECT_NE(command_table[i].run, nullptr);
  }
}

TEST(CommandTable, FindsOnlyTheWordItself) {
  for (const ExpectedRow& row : documented_rows) {
    const CommandRow* found = find_command_row(row.word);
    ASSERT_NE(found, nullptr) << row.word;
    EXPECT_EQ(found->word, row.word);
  }
  // Lookup is exact: lower case, blanks, prefixes and longer words all find nothing, so a caller
  // has to upper-case a typed word first.
  for (const char* other : {"", "ea", "EA ", " EA", "E", "EAX", "STD", "STDRSAS2"}) {
    EXPECT_EQ(find_command_row(other), nullptr) << '"' << other << '"';
  }
  // The length of 3 keeps the NUL in the string, which shows that the lookup compares the whole
  // word and does not stop at the NUL.
  EXPECT_EQ(find_command_row(std::string("EA\0", 3)), nullptr);
}

}  // namespace
}  // namespace orphy
