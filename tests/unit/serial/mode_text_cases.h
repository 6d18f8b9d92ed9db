// Mode texts and what BuildCommDCBA makes of them, shared by the test of the
// native reader and, on Windows, by the check of that reader against the
// system call itself.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string_view>

namespace orphy::testing {

struct ModeTextCase {
  std::string_view text;
  bool readable;
  // Expected values; 0 (or '\0') where the text leaves the value alone.
  // Where Windows and Wine might differ, the table follows Wine's
  // BuildCommDCBA, the one these tests can run.
  std::uint32_t baud;
  char parity;     // n e o m s
  int data_bits;
  int stop_tenths; // 10, 15 or 20
};

inline std::ostream& operator<<(std::ostream& out, const ModeTextCase& c) {
  out << '"';
  for (char ch : c.text) {
    if (ch == '\0') out << "\\0";
    else if (ch == '\t') out << "\\t";
    else out << ch;
  }
  return out << '"';
}

using namespace std::string_view_literals;

inline constexpr std::array mode_text_cases{
    // The two texts the program uses, stored with their NUL.
    ModeTextCase{"baud=9600 parity=n data=8 stop=1\0"sv, true, 9600, 'n', 8, 10},
    ModeTextCase{"baud=1200 parity=e data=7 stop=1\0"sv, true, 1200, 'e', 7, 10},
    // The short form: chosen by a comma, with the old two-digit rates.
    ModeTextCase{"9600,n,8,1"sv, true, 9600, 'n', 8, 10},
    ModeTextCase{"96,n,8,1"sv, true, 9600, 'n', 8, 10},
    ModeTextCase{"12,e,7,2"sv, true, 1200, 'e', 7, 20},
    ModeTextCase{"19,N,8,1.5"sv, true, 19200, 'n', 8, 15},
    ModeTextCase{"15,n,8,1"sv, true, 15, 'n', 8, 10},
    ModeTextCase{"4800,o,6,2"sv, true, 4800, 'o', 6, 20},
    ModeTextCase{"9600 , n , 08 , 1 , X "sv, true, 9600, 'n', 8, 10},
    ModeTextCase{"9600,n,8,1,"sv, true, 9600, 'n', 8, 10},
    ModeTextCase{"com2:9600,n,8,1"sv, true, 9600, 'n', 8, 10},
    // Keywords: any case, any order, the last of a kind wins.
    ModeTextCase{"BAUD=2400 PARITY=O DATA=6 STOP=2"sv, true, 2400, 'o', 6, 20},
    ModeTextCase{"stop=2 data=5 parity=s baud=300"sv, true, 300, 's', 5, 20},
    ModeTextCase{"baud=300 parity=m data=5 stop=1.5"sv, true, 300, 'm', 5, 15},
    ModeTextCase{"baud=96 data=8 data=7"sv, true, 96, '\0', 7, 10},
    ModeTextCase{"baud=9600  parity=n"sv, true, 9600, 'n', 0, 10},
    ModeTextCase{"COM1: baud=9600 parity=n data=8 stop=1"sv, true, 9600, 'n', 8, 10},
    ModeTextCase{"COM10 baud=9600"sv, true, 9600, '\0', 0, 10},
    ModeTextCase{"baud=9600 xon=on dtr=off rts=on to=off odsr=off octs=on idsr=off"sv, true, 9600, '\0', 0, 10},
    ModeTextCase{"baud=4294967296"sv, true, 4294967295u, '\0', 0, 10},
    // Stop bits not named: one, or two at 110 baud.
    ModeTextCase{"baud=19200"sv, true, 19200, '\0', 0, 10},
    ModeTextCase{"parity=n baud=110"sv, true, 110, 'n', 0, 20},
    ModeTextCase{"baud=110 stop=1"sv, true, 110, '\0', 0, 10},
    ModeTextCase{"data=7"sv, true, 0, '\0', 7, 10},
    // Read up to the first NUL only; an empty text sets the stop bits alone.
    ModeTextCase{"baud=4800\0baud=1200 parity=e"sv, true, 4800, '\0', 0, 10},
    ModeTextCase{"\0baud=9600"sv, true, 0, '\0', 0, 10},
    ModeTextCase{""sv, true, 0, '\0', 0, 10},
    ModeTextCase{"COM1:"sv, true, 0, '\0', 0, 10},
    // Unreadable: nothing changes.
    ModeTextCase{" baud=9600"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"baud=9600 "sv, false, 0, '\0', 0, 0},
    ModeTextCase{"baud=9600\tparity=n"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"baud=fast"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"baud="sv, false, 0, '\0', 0, 0},
    ModeTextCase{"baud=+9600"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"baud=9600x"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"baud=9600,parity=n"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"baud=9600 parity=none"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"baud=9600 data=9"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"data=4"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"stop=3"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"stop=1.50"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"dtr=hs"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"to=xon=on"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"speed=9600"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"COM1"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"COM01:baud=9600"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"COM1baud=9600"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"   "sv, false, 0, '\0', 0, 0},
    ModeTextCase{" 9600,n,8,1"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"9600,n,8"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"9600,,8,1"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"9600,n,8,15"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"9600,n,8,1\t"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"9600,n,8,1 x"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"9600,n,8,1,z"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"9600,n,8,1,xx"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"9600,n,8,1,x ,"sv, false, 0, '\0', 0, 0},
    ModeTextCase{"9600 n 8 1"sv, false, 0, '\0', 0, 0},
};

}  // namespace orphy::testing
