// The plain rows of the command table, each with the line it prints, the
// bytes it puts on the line and what the box then holds.
#include "tests/e2e/driver_case.h"

namespace orphy::e2e {
namespace {

// Channels 0 and 4 hold the same reading on purpose: the same 128 must come out as different
// volts, which shows that the scale depends on the channel. Channel 7 holds 255, the top reading,
// so its row prints the full scale itself.
const std::vector<std::string> reading_128 = {"--analog", "0=128", "--analog", "4=128", "--analog", "7=255"};

// EAD gives reading x full scale / 255: channel 0 has 128 x 5 / 255 = 2.5098, channel 4 has 128 x
// 0.1 / 255 = 0.0502 and channel 7 has 255 x 2 / 255 = 2. Output is compared as text, so the last
// printed digit counts too.
const std::vector<DriverCase> analog_input_rows = {
    {.name = "EA", .args = {"EA", "0"}, .box = reading_128, .out = "128\r\n", .line = "XEA 0\r"},
    // No reply has been read in this run, so the name is empty.
    {.name = "NEA", .args = {"NEA", "0"}, .box = reading_128, .out = "\r\n", .line = ""},
    {.name = "EAD", .args = {"EAD", "0"}, .box = reading_128,
     .out = "2{d}50980392156862742\r\n", .line = "XEA 0\r"},
    // 0.1 scaled in extended precision: not the ...2554 of a plain double.
    {.name = "EAD_channel4", .args = {"EAD", "4"}, .box = reading_128,
     .out = "0{d}0501960784313725469\r\n", .line = "XEA 4\r"},
    {.name = "EAD_channel7", .args = {"EAD", "7"}, .box = reading_128, .out = "2\r\n", .line = "XEA 7\r"},
    {.name = "NEAD", .args = {"NEAD", "3"}, .out = "Voie 3 (V)\r\n", .line = ""},
};

// SAD turns volts into a level with volts x 255 / 5, rounded half to even: 2.5 gives 127.5 and so
// 128, 1.5 gives 76.5 and so 76, 1.1 gives 56.1 and so 56. It prints the volts, not the level.
const std::vector<DriverCase> analog_output_rows = {
    {.name = "SA", .args = {"SA", "0", "128"}, .out = "128\r\n", .line = "XSA 128\r", .state = {"level=128"}},
    {.name = "SA_level0", .args = {"SA", "0", "0"}, .out = "0\r\n", .line = "XSA 0\r", .state = {"level=0"}},
    {.name = "SA_level255", .args = {"SA", "0", "255"}, .out = "255\r\n", .line = "XSA 255\r",
     .state = {"level=255"}},
    {.name = "NSA", .args = {"NSA", "0"}, .out = "sortie analogique\r\n", .line = ""},
    {.name = "RSA", .args = {"RSA", "0"}, .out = "0\r\n", .line = ""},
    // The volts form sends its command twice.
    {.name = "SAD", .args = {"SAD", "0", "2{d}5"}, .out = "2{d}5\r\n", .line = "XSA 128\rXSA 128\r",
     .state = {"level=128"}},
    {.name = "SAD_1_1", .args = {"SAD", "0", "1{d}1"}, .out = "1{d}10000000000000009\r\n",
     .line = "XSA 56\rXSA 56\r", .state = {"level=56"}},
    {.name = "SAD_half_to_even", .args = {"SAD", "0", "1{d}5"}, .out = "1{d}5\r\n",
     .line = "XSA 76\rXSA 76\r", .state = {"level=76"}},
    {.name = "NSAD", .args = {"NSAD", "0"}, .out = "sortie 0-->5V\r\n", .line = ""},
    {.name = "RSAD", .args = {"RSAD", "0"}, .out = "0\r\n", .line = ""},
};

// SB chooses its command by the value: 1 sends XSBIT, 0 sends XRBIT. Channel 3 is the fourth
// character of the bits state, counted from the left. The NEB text is split after \xE9 because the
// following 'e' is a hexadecimal digit and would be taken into the escape.
const std::vector<DriverCase> binary_rows = {
    {.name = "EB", .args = {"EB", "2"}, .box = {"--binary", "2=1"}, .out = "1\r\n", .line = "XEBIT 2\r"},
    {.name = "EB_zero", .args = {"EB", "2"}, .box = {"--binary", "2=0"}, .out = "0\r\n", .line = "XEBIT 2\r"},
    {.name = "NEB", .args = {"NEB", "2"}, .out = "Entr\xE9" "e binaire 2\r\n", .line = ""},
    {.name = "SB_set", .args = {"SB", "3", "1"}, .out = "1\r\n", .line = "XSBIT 3\r", .state = {"bits=000100"}},
    {.name = "SB_clear", .args = {"SB", "3", "0"}, .out = "0\r\n", .line = "XRBIT 3\r", .state = {"bits=000000"}},
    {.name = "NSB", .args = {"NSB", "5"}, .out = "sortie binaire 5\r\n", .line = ""},
    {.name = "RSB", .args = {"RSB", "3"}, .out = "0\r\n", .line = ""},
};

// Com2 in these texts goes with port 2, the build that DriverCaseTest runs.
const std::vector<DriverCase> identity_rows = {
    {.name = "TITRE", .args = {"TITRE"}, .out = "Orphy GTS, Com2:\r\n", .line = ""},
    {.name = "DETAIL", .args = {"DETAIL"},
     .out = "DLL pour Orphy GTS en Com2:, par Ostrevan, le 15 janvier 2008\r\n", .line = ""},
};

// Six rows without `only` make 24 tests.
INSTANTIATE_TEST_SUITE_P(AnalogInputRows, DriverCaseTest, ::testing::ValuesIn(on_every_platform(analog_input_rows)),
                         case_name);
INSTANTIATE_TEST_SUITE_P(AnalogOutputRows, DriverCaseTest,
                         ::testing::ValuesIn(on_every_platform(analog_output_rows)), case_name);
INSTANTIATE_TEST_SUITE_P(BinaryRows, DriverCaseTest, ::testing::ValuesIn(on_every_platform(binary_rows)), case_name);
// Neither row contains "{d}", so their comma runs under Wine are skipped in the ia32 VM.
INSTANTIATE_TEST_SUITE_P(IdentityRows, DriverCaseTest, ::testing::ValuesIn(on_every_platform(identity_rows)),
                         case_name);

}  // namespace
}  // namespace orphy::e2e
