// How a run reads its command line: no argument, empty arguments, the case of
// the command word, missing and surplus numbers, numbers that round.
#include "tests/e2e/driver_case.h"

namespace orphy::e2e {
namespace {

// The two channels hold different readings, so the printed number tells which channel a run
// settled on: 128 for channel 0, 77 for channel 1. That is how the rows with rounded or oversized
// channel numbers are checked.
const std::vector<std::string> readings = {"--analog", "0=128", "--analog", "1=77"};

// The rows expect the channel on the line as one character, '0' plus the number: the default 11
// goes out as ';' (48 + 11 = 59) and -1 as '/' (47). The channel 4294967296 is 2 to the power 32,
// whose low 32 bits are 0, so channel 0 answers 128. EA, EAD and EB still send their command for a
// refused channel and then print -777, while a refused SA, SAD or SB leaves the line empty. A row
// without a state checks nothing about the box's final state.
const std::vector<DriverCase> command_lines = {
    // The port is opened and closed; nothing goes on the line.
    {.name = "no_argument_prints_usage", .args = {}, .box = readings, .out = usage_text(2), .line = ""},
    {.name = "lone_empty_argument_is_no_argument", .args = {""}, .box = readings, .out = usage_text(2), .line = ""},
    {.name = "unknown_word_prints_nothing", .args = {"FOO", "1"}, .box = readings, .out = "", .line = ""},
    {.name = "word_with_a_space_matches_no_row", .args = {" EA", "0"}, .box = readings, .out = "", .line = ""},
    {.name = "lower_case_word", .args = {"ea", "0"}, .box = readings, .out = "128\r\n", .line = "XEA 0\r"},
    {.name = "mixed_case_word", .args = {"Ea", "1"}, .box = readings, .out = "77\r\n", .line = "XEA 1\r"},
    {.name = "arguments_after_the_third_ignored", .args = {"EA", "1", "2", "3", "4"}, .box = readings,
     .out = "77\r\n", .line = "XEA 1\r"},
    {.name = "number_with_spaces", .args = {"EA", " 1 "}, .box = readings, .out = "77\r\n", .line = "XEA 1\r"},
    {.name = "number_with_exponent", .args = {"EA", "1E0"}, .box = readings, .out = "77\r\n", .line = "XEA 1\r"},
    {.name = "channel_rounds_half_to_even", .args = {"EA", "0{d}5"}, .box = readings, .out = "128\r\n",
     .line = "XEA 0\r"},
    {.name = "channel_keeps_low_32_bits", .args = {"EA", "4294967296"}, .box = readings, .out = "128\r\n",
     .line = "XEA 0\r"},
    // Without numbers the channel is 11 and the value 22.
    {.name = "EA_without_number", .args = {"EA"}, .box = readings, .out = "-777\r\n", .line = "XEA ;\r"},
    {.name = "EAD_without_number", .args = {"EAD"}, .box = readings, .out = "dans ead\r\n-777\r\n",
     .line = "XEA ;\r"},
    {.name = "RSA_without_number", .args = {"RSA"}, .box = readings, .out = "-777\r\n", .line = ""},
    {.name = "SA_with_channel_only_passes_22", .args = {"SA", "0"}, .box = readings, .out = "22\r\n",
     .line = "XSA 22\r", .state = {"level=22"}},
    // Refused channels and values.
    {.name = "EAD_channel8", .args = {"EAD", "8"}, .box = readings, .out = "dans ead\r\n-777\r\n",
     .line = "XEA 8\r"},
    {.name = "EA_channel9", .args = {"EA", "9"}, .box = readings, .out = "-777\r\n", .line = "XEA 9\r"},
    {.name = "EA_negative_channel", .args = {"EA", "-1"}, .box = readings, .out = "-777\r\n", .line = "XEA /\r"},
    {.name = "EB_channel6", .args = {"EB", "6"}, .box = readings, .out = "-777\r\n", .line = "XEBIT 6\r"},
    {.name = "SA_channel1_sends_nothing", .args = {"SA", "1", "100"}, .box = readings, .out = "-777\r\n",
     .line = ""},
    {.name = "SA_level256_sends_nothing", .args = {"SA", "0", "256"}, .box = readings, .out = "-777\r\n",
     .line = ""},
    {.name = "SA_wide_level_sends_nothing", .args = {"SA", "0", "123456"}, .box = readings, .out = "-777\r\n",
     .line = ""},
    {.name = "SAD_above_5V_sends_nothing", .args = {"SAD", "0", "5{d}0000001"}, .box = readings,
     .out = "-777\r\n", .line = ""},
    // 1,5 rounds to the bit value 2, which is refused; 0,5 rounds to 0.
    {.name = "SB_value_1_5_refused", .args = {"SB", "3", "1{d}5"}, .box = readings, .out = "-777\r\n",
     .line = ""},
    {.name = "SB_value_0_5_clears", .args = {"SB", "3", "0{d}5"}, .box = readings, .out = "0\r\n",
     .line = "XRBIT 3\r", .state = {"bits=000000"}},
};

// No row here sets `only`, so each one becomes four tests, named like
// lower_case_word_native_point. Row names must stay unique within the table, because GoogleTest
// refuses duplicate parameter names. The table is at namespace scope since the parameters point
// into it.
INSTANTIATE_TEST_SUITE_P(CommandLine, DriverCaseTest, ::testing::ValuesIn(on_every_platform(command_lines)),
                         case_name);

}  // namespace
}  // namespace orphy::e2e
