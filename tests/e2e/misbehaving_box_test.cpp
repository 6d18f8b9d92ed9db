// A box that answers late, badly or not at all: each run still ends, with
// the in-band value the exchange gives for it.
#include "tests/e2e/driver_case.h"

namespace orphy::e2e {
namespace {

const std::vector<DriverCase> misbehaving_boxes = {
    // Nothing within 1 s: -700 scaled for channel 0 (-3500/255).
    {.name = "silent_EAD", .args = {"EAD", "0"}, .box = {"--misbehave", "silent"},
     .out = "-13{d}7254901960784306\r\n", .line = "XEA 0\r"},
    {.name = "silent_EB", .args = {"EB", "2"}, .box = {"--misbehave", "silent"}, .out = "-700\r\n",
     .line = "XEBIT 2\r"},
    {.name = "silent_EA", .args = {"EA", "0"}, .box = {"--misbehave", "silent"}, .out = "0\r\n",
     .line = "XEA 0\r"},
    // Two characters and no CR: -702 scaled.
    {.name = "no_cr_EAD", .args = {"EAD", "0"}, .box = {"--analog", "0=12", "--misbehave", "no-cr"},
     .out = "-13{d}764705882352942\r\n", .line = "XEA 0\r"},
    {.name = "no_cr_EB", .args = {"EB", "2"}, .box = {"--binary", "2=1", "--misbehave", "no-cr"},
     .out = "-701\r\n", .line = "XEBIT 2\r"},
    // The reply is collected piece by piece up to its CR.
    {.name = "pieces_EAD", .args = {"EAD", "0"},
     .box = {"--analog", "0=128", "--misbehave", "pieces", "--piece-delay", "100"},
     .out = "2{d}50980392156862742\r\n", .line = "XEA 0\r"},
    {.name = "pieces_EB", .args = {"EB", "2"},
     .box = {"--binary", "2=1", "--misbehave", "pieces", "--piece-delay", "100"}, .out = "1\r\n",
     .line = "XEBIT 2\r"},
    // EA reads once, 0.2 s after sending: only the first piece is there.
    {.name = "slow_pieces_EA", .args = {"EA", "0"},
     .box = {"--analog", "0=123", "--misbehave", "pieces", "--piece-delay", "600"}, .out = "1\r\n",
     .line = "XEA 0\r"},
    // An echo of the command is no number for EA.
    {.name = "echo_EA", .args = {"EA", "0"}, .box = {"--analog", "0=128", "--misbehave", "echo"},
     .out = "0\r\n", .line = "XEA 0\r"},
    // A NUL inside the reply: EA stops there, EAD drops it with the other
    // characters that are no part of a number.
    {.name = "nul_in_reply_EA", .args = {"EA", "0"}, .box = {"--reply", "1\\x002\\r"}, .out = "1\r\n",
     .line = "XEA 0\r"},
    {.name = "nul_in_reply_EAD", .args = {"EAD", "0"}, .box = {"--reply", "1\\x002\\r"},
     .out = "0{d}23529411764705882\r\n", .line = "XEA 0\r"},
    {.name = "reply_with_spaces_and_sign", .args = {"EAD", "0"}, .box = {"--reply", "  +1.5\\r"},
     .out = "0{d}0294117647058823525\r\n", .line = "XEA 0\r"},
    {.name = "reply_not_a_number", .args = {"EAD", "0"}, .box = {"--reply", "abc\\r"},
     .out = "-15{d}117647058823529\r\n", .line = "XEA 0\r"},
    {.name = "reply_not_a_number_EB", .args = {"EB", "2"}, .box = {"--reply", "x\\r"}, .out = "-771\r\n",
     .line = "XEBIT 2\r"},
    {.name = "reply_half_to_even_EB", .args = {"EB", "2"}, .box = {"--reply", "0.5\\r"}, .out = "0\r\n",
     .line = "XEBIT 2\r"},
};

INSTANTIATE_TEST_SUITE_P(MisbehavingBox, DriverCaseTest, ::testing::ValuesIn(on_every_platform(misbehaving_boxes)),
                         case_name);

}  // namespace
}  // namespace orphy::e2e
