// Runs that end on an error report: the report byte for byte (the code
// location masked), exit code 1, and nothing sent when the error comes first.
#include "tests/e2e/driver_case.h"

namespace orphy::e2e {
namespace {

const std::vector<std::string> readings = {"--analog", "0=128"};

// A reply beyond the range of a double.
std::vector<std::string> huge_reply() { return {"--analog", "0=1" + std::string(400, '0')}; }

const std::vector<DriverCase> error_reports = {
    {.name = "point_in_comma_locale", .args = {"EAD", "2.5"}, .box = readings, .line = "",
     .report_kind = "EConvertError", .report_message = convert_error("2.5"), .only = Separator::comma},
    {.name = "comma_in_point_locale", .args = {"EAD", "2,5"}, .box = readings, .line = "",
     .report_kind = "EConvertError", .report_message = convert_error("2,5"), .only = Separator::point},
    {.name = "word_as_number", .args = {"EAD", "abc"}, .box = readings, .line = "",
     .report_kind = "EConvertError", .report_message = convert_error("abc")},
    // The second argument is read before any row is looked at.
    {.name = "TITRE_with_bad_number", .args = {"TITRE", "x1"}, .box = readings, .line = "",
     .report_kind = "EConvertError", .report_message = convert_error("x1")},
    {.name = "unknown_word_with_bad_number", .args = {"FOO", "-"}, .box = readings, .line = "",
     .report_kind = "EConvertError", .report_message = convert_error("-")},
    // The third argument is read as strictly as the second.
    {.name = "bad_volts_sends_nothing", .args = {"SAD", "0", "abc"}, .box = readings, .line = "",
     .report_kind = "EConvertError", .report_message = convert_error("abc")},
    {.name = "bad_bit_sends_nothing", .args = {"SB", "3", "1x"}, .box = readings, .line = "",
     .report_kind = "EConvertError", .report_message = convert_error("1x")},
    {.name = "channel_beyond_64_bits", .args = {"EA", "1E19"}, .box = readings, .line = "",
     .report_kind = "EInvalidOp", .report_message = invalid_op_error()},
    {.name = "level_beyond_64_bits", .args = {"SA", "0", "-1E19"}, .box = readings, .line = "",
     .report_kind = "EInvalidOp", .report_message = invalid_op_error()},
    {.name = "channel_beyond_double", .args = {"EA", "1E400"}, .box = readings, .line = "",
     .report_kind = "EOverflow", .report_message = overflow_error()},
    {.name = "volts_beyond_double", .args = {"SAD", "0", "1E400"}, .box = readings, .line = "",
     .report_kind = "EOverflow", .report_message = overflow_error()},
    {.name = "single_value_beyond_single", .args = {"STDSAS", "0", "1E39"}, .box = readings, .line = "",
     .report_kind = "EOverflow", .report_message = overflow_error()},
    // The value is made before the channel, so the overflow is what shows.
    {.name = "single_value_first", .args = {"STDSAS", "1E19", "1E39"}, .box = readings, .line = "",
     .report_kind = "EOverflow", .report_message = overflow_error()},
    {.name = "reply_beyond_double", .args = {"EAD", "0"}, .box = huge_reply(), .line = "XEA 0\r",
     .report_kind = "EOverflow", .report_message = overflow_error()},
};

INSTANTIATE_TEST_SUITE_P(ErrorReports, DriverCaseTest, ::testing::ValuesIn(on_every_platform(error_reports)),
                         case_name);

}  // namespace
}  // namespace orphy::e2e
