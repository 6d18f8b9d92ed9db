/*
 * Checks what token_gate decides from the part of a request that has arrived so far. It waits
 * while the text can still become a method, a space, a slash, the token and another slash; it
 * admits once that is complete and refuses once it no longer can be.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/view/access_token.h"
#include "app/view/token_gate.h"

namespace orphy::view {
namespace {

TEST(TokenGate, DecidesOnTheRequestLinesFirstBytes) {
  const std::string token = make_access_token();
  std::string wrong = token;
  // Swapping in a or b always changes this character while the token keeps its length and its hex
  // digits.
  wrong[5] = wrong[5] == 'a' ? 'b' : 'a';
  const GateVerdict wait = GateVerdict::undecided, admit = GateVerdict::admit, refuse = GateVerdict::refuse;
  const struct {
    const char* what;
    std::string start;
    // An endless method is refused although neither a space nor a line end has come, so waiting
    // has a bound.
    GateVerdict verdict;
  } cases[] = {
      {"nothing yet", "", wait},
      {"a method", "GET", wait},
      {"the target begun", "GET /", wait},
      {"half the token", "GET /" + token.substr(0, 16), wait},
      {"the token without its slash yet", "GET /" + token, wait},
      {"the token and its slash", "GET /" + token + "/", admit},
      {"a whole request line", "GET /" + token + "/meta HTTP/1.1\r\n", admit},
      {"HEAD too", "HEAD /" + token + "/", admit},
      {"one character wrong", "GET /" + wrong + "/", refuse},
      {"the token not followed by a slash", "GET /" + token + " HTTP/1.1\r\n", refuse},
      {"a path without the token", "GET /meta HTTP/1.1\r\n", refuse},
      {"a short token and the line's end", "GET /" + token.substr(0, 31) + "\r\n", refuse},
      {"the token as a query", "GET /meta?token=" + token + " HTTP/1.1\r\n", refuse},
      {"an absolute target", "GET http://h/" + token + "/ HTTP/1.1\r\n", refuse},
      {"no method", " /" + token + "/", refuse},
      {"an endless method", std::string(40, 'G'), refuse},
      {"a line end first", "\r\n", refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(token_gate(c.start, token), c.verdict) << c.what;
}

TEST(TokenGate, AViewWithoutATokenAdmitsEverything) {
  // With an empty token even an empty start is admitted, where a view with a token would still
  // wait.
  for (const char* start : {"", "GET /meta HTTP/1.1\r\n", "\r\n"}) EXPECT_EQ(token_gate(start, ""), GateVerdict::admit);
}

}  // namespace
}  // namespace orphy::view
