#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/view/access_token.h"
#include "app/view/listen_address.h"
#include "tests/view/view_fixture.h"

namespace orphy::view {
namespace {

using testing::ViewFixture;

// Texts glued end to end (GCC 12 warns falsely on "literal" + std::string).
std::string glue(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) out.append(part);
  return out;
}

TEST(ViewAccess, LoopbackAsksNoToken) {
  ViewFixture fixture;
  EXPECT_TRUE(fixture.view.token().empty());
  EXPECT_EQ(fixture.view.url(), glue({"http://127.0.0.1:", std::to_string(fixture.view.port()), "/"}));
}

// Listening on every address: the requests of this test still go to 127.0.0.1.
TEST(ViewAccess, BeyondLoopbackEveryRequestNeedsTheToken) {
  // Port 0 lets the system choose a free port, so the expected URL is built from view.port() after
  // the start.
  ViewFixture fixture(ListenAddress{"0.0.0.0", 0});
  const std::string token = fixture.view.token();
  ASSERT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << token;
  EXPECT_TRUE(fixture.view.url().ends_with(glue({":", std::to_string(fixture.view.port()), "/", token, "/"})))
      << fixture.view.url();

  std::string wrong = token;
  // Whatever the last digit was, it changes, and the result is still 32 hex digits: only comparing
  // the token to its end can tell the two apart.
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  // The token counts only as a whole path segment with a slash behind it, so a longer one, a bare
  // one and one in the query all get 403. An unknown page gives 404 only behind the right token.
  const struct {
    std::string path;
    int status;
  } cases[] = {
      {"/", 403},
      {"/meta", 403},
      {"/rows?from=0", 403},
      {"/uPlot.iife.min.js", 403},
      {glue({"/", wrong, "/meta"}), 403},
      {glue({"/", token.substr(0, 31), "/meta"}), 403},
      {glue({"/", token, "x/meta"}), 403},
      {glue({"/", token}), 403},
      {glue({"/meta?token=", token}), 403},
      {glue({"/", token, "/"}), 200},
      {glue({"/", token, "/meta"}), 200},
      {glue({"/", token, "/rows?from=0"}), 200},
      {glue({"/", token, "/nothing-here"}), 404},
  };
  auto client = fixture.client();
  for (const auto& c : cases) {
    const auto res = client.Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
  }
}

TEST(ViewAccess, EveryViewHasItsOwnToken) {
  ViewFixture a(ListenAddress{"0.0.0.0", 0});
  ViewFixture b(ListenAddress{"0.0.0.0", 0});
  EXPECT_NE(a.view.token(), b.view.token());
}

TEST(ViewAccess, TokensCompareWhole) {
  const std::string token = make_access_token();
  EXPECT_TRUE(same_token(token, token));
  EXPECT_FALSE(same_token("", token));
  EXPECT_FALSE(same_token(token.substr(0, 31), token));
  EXPECT_FALSE(same_token(token + "0", token));
  std::string first_differs = token, last_differs = token;
  // Flipping the lowest bit always gives a different character, so 0 becomes 1. The length stays
  // equal, which leaves the difference to the comparison of characters.
  first_differs.front() ^= 1;
  last_differs.back() ^= 1;
  EXPECT_FALSE(same_token(first_differs, token));
  EXPECT_FALSE(same_token(last_differs, token));
}

TEST(ViewAccess, ListenAddresses) {
  const struct {
    const char* text;
    const char* host;  // nullptr: refused
    int port;
    bool loopback;
  } cases[] = {
      {"127.0.0.1:8080", "127.0.0.1", 8080, true},
      {"127.1.2.3:0", "127.1.2.3", 0, true},
      {"localhost:9000", "127.0.0.1", 9000, true},
      {"[::1]:8080", "::1", 8080, true},
      {"0.0.0.0:8080", "0.0.0.0", 8080, false},
      {"[::]:65535", "::", 65535, false},
      {"192.168.1.20:80", "192.168.1.20", 80, false},
      {"8080", nullptr, 0, false},
      {"127.0.0.1", nullptr, 0, false},
      {"127.0.0.1:", nullptr, 0, false},
      {"127.0.0.1:65536", nullptr, 0, false},
      {"127.0.0.1:-1", nullptr, 0, false},
      {"127.0.0.1:80x", nullptr, 0, false},
      {"::1:8080", nullptr, 0, false},
      {"example.org:80", nullptr, 0, false},
      {"[127.0.0.1]:80", nullptr, 0, false},
  };
  for (const auto& c : cases) {
    const ParsedListen parsed = parse_listen_address(c.text);
    // A refusal must both leave the address unset and say why; the checks further down would read
    // an address that is not there.
    if (!c.host) {
      EXPECT_FALSE(parsed.address) << c.text;
      EXPECT_FALSE(parsed.error.empty()) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed.address) << c.text << ": " << parsed.error;
    EXPECT_EQ(parsed.address->host, c.host) << c.text;
    EXPECT_EQ(parsed.address->port, c.port) << c.text;
    EXPECT_EQ(is_loopback(parsed.address->host), c.loopback) << c.text;
  }
}

// Browsers leave the port out of Host when it is 80.
TEST(ViewAccess, AViewOnPort80AnswersAHostWithoutAPort) {
  // Held by pointer so that the view outlives the try block. Its constructor throws when the port
  // cannot be taken, as for a user without the right to low ports, and the test is then skipped.
  std::unique_ptr<ViewFixture> fixture;
  try {
    fixture = std::make_unique<ViewFixture>(ListenAddress{"127.0.0.1", 80});
  } catch (const std::runtime_error& e) {
    GTEST_SKIP() << "port 80 is not ours to take here: " << e.what();
  }
  for (const char* host : {"127.0.0.1", "localhost", "LOCALHOST", "127.0.0.1:80"}) {
    auto client = fixture->client();
    const auto res = client.Get("/meta", {{"Host", host}});
    ASSERT_TRUE(res) << host;
    EXPECT_EQ(res->status, 200) << host;
  }
}

TEST(ViewAccess, APortInUseIsRefusedWithAMessage) {
  ViewFixture first;
  // Built without the fixture because start() returns its error as text, which is what this test
  // reads. The first view stays alive to the end of the test and so keeps the port taken.
  LiveView second(ListenAddress{"127.0.0.1", first.view.port()});
  const std::string error = second.start();
  EXPECT_NE(error.find(glue({"cannot listen on 127.0.0.1:", std::to_string(first.view.port())})), std::string::npos)
      << error;
}

}  // namespace
}  // namespace orphy::view
