// Who may change something through the lab's server: only a page of this
// server that carries the program's secret, in a POST.
#include <gtest/gtest.h>

#include "tests/lab/lab_fixture.h"
#include "tests/view/view_fixture.h"

namespace orphy::lab::testing {
namespace {

using view::testing::raw_exchange;
using view::testing::status_of;

// Builds the request text by hand, so a test can give or withhold each header itself. Each line in
// extra_headers must end with CR LF, because the empty line that closes the headers follows at
// once; an empty string adds nothing. Content-Length is counted from body.
std::string raw_post(const LabFixture& lab, const std::string& path, const std::string& extra_headers,
                     const std::string& body) {
  return raw_exchange(lab.service.port(),
                      "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(lab.service.port()) +
                          "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n" + extra_headers + "\r\n" + body);
}

// Sends five sets of headers to three changing paths, 15 requests in all, and expects 403 for
// each. The same output and binary bodies are accepted further down, which shows that the headers
// caused those refusals and not the bodies.
TEST(LabAccess, AChangingRequestWithoutTheSecretOrFromAnotherSiteChangesNothing) {
  LabFixture lab;
  const std::string port = std::to_string(lab.service.port());
  const std::string secret = lab.context->secret;
  std::string wrong = secret;
  // Changes only the last character, so the length still matches and the contents must be compared
  // to tell the two apart. The choice between 'a' and 'b' makes the result differ whatever the
  // secret ends in.
  wrong.back() = wrong.back() == 'a' ? 'b' : 'a';
  struct Case {
    const char* what;
    std::string headers;
  };
  // The first three cases fail on the secret. The last two carry the right one, so their refusal
  // must come from Origin; the very last differs from the server's own origin in the port alone.
  const Case cases[] = {
      {"no secret", ""},
      {"a wrong secret", "X-Orphy-Secret: " + wrong + "\r\n"},
      {"the secret one character short", "X-Orphy-Secret: " + secret.substr(1) + "\r\n"},
      {"the secret from another site's page", "X-Orphy-Secret: " + secret + "\r\nOrigin: http://evil.example\r\n"},
      {"the secret from another port of this machine",
       "X-Orphy-Secret: " + secret + "\r\nOrigin: http://127.0.0.1:1\r\n"},
  };
  for (const Case& c : cases) {
    for (const auto& [path, body] : {std::pair{"/api/output", lab.with_port("\"volts\":5")},
                                     std::pair{"/api/binary", lab.with_port("\"output\":\"B3\",\"on\":true")},
                                     std::pair{"/api/start", lab.with_port("\"channels\":[{\"channel\":\"A0\"}],"
                                                                           "\"interval\":\"0.2\",\"duration\":\"1s\"")}}) {
      const std::string response = raw_post(lab, path, c.headers, body);
      EXPECT_EQ(status_of(response), 403) << c.what << " " << path << "\n" << response;
    }
  }
  // Must stand before the accepted requests below, which do reach the box and would fill its
  // transcript.
  EXPECT_EQ(lab.box.transcript(), "") << "nothing reached the box";
  EXPECT_EQ(lab.session.latest(), nullptr) << "no recording started";

  // The page's own request, with and without the Origin a browser adds.
  const std::string response = raw_post(
      lab, "/api/binary", "X-Orphy-Secret: " + secret + "\r\nOrigin: http://127.0.0.1:" + port + "\r\n",
      lab.with_port("\"output\":\"B3\",\"on\":true"));
  EXPECT_EQ(status_of(response), 200) << response;
  // This is the request without Origin: post() adds the secret but no such header.
  const auto set = lab.post("/api/output", lab.with_port("\"volts\":5"));
  ASSERT_TRUE(set);
  EXPECT_EQ(set->status, 200) << set->body;
  // The bits are written with B0 first, so B3 is the fourth character. 5 V is full scale and gives
  // level 255. Both are polled, since the box may take a setting after the reply has come back.
  EXPECT_TRUE(lab.box_state_holds("bits=000100")) << lab.box.state();
  EXPECT_TRUE(lab.box_state_holds("level=255")) << lab.box.state();
}

// A GET on a changing path is answered 404, as if nothing were there, while PUT and DELETE get
// 405. The PUT carries the right secret and a usable body, so its method alone is the reason.
TEST(LabAccess, ReadingRequestsChangeNothingAndOtherMethodsAreRefused) {
  LabFixture lab;
  auto client = lab.client();
  for (const char* path : {"/api/start", "/api/output", "/api/binary", "/api/find", "/api/stop"}) {
    const auto got = client.Get(path);
    ASSERT_TRUE(got) << path;
    EXPECT_EQ(got->status, 404) << path;
  }
  const auto put = client.Put("/api/output", {{secret_header, lab.context->secret}}, lab.with_port("\"volts\":5"),
                              "application/json");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 405);
  const auto del = client.Delete("/api/state");
  ASSERT_TRUE(del);
  EXPECT_EQ(del->status, 405);
  EXPECT_EQ(lab.box.transcript(), "");
}

// Uses raw requests because the Host header is what varies here. The reply to /api/state contains
// the secret, so the test searches the whole refused answer for it as well as checking the status.
TEST(LabAccess, TheSecretIsGivenOnlyToThisServersOwnName) {
  LabFixture lab;
  const std::string port = std::to_string(lab.service.port());
  const std::string own = raw_exchange(lab.service.port(), "GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n");
  EXPECT_EQ(status_of(own), 200);
  EXPECT_NE(own.find(lab.context->secret), std::string::npos);
  // A page of another site that renamed itself to 127.0.0.1 still sends its own name.
  const std::string rebound = raw_exchange(lab.service.port(), "GET /api/state HTTP/1.1\r\nHost: evil.example:" + port + "\r\n\r\n");
  EXPECT_EQ(status_of(rebound), 403);
  EXPECT_EQ(rebound.find(lab.context->secret), std::string::npos);
  // Even with the right secret a foreign Host is refused, so the two checks are independent.
  const std::string posted = raw_exchange(
      lab.service.port(), "POST /api/output HTTP/1.1\r\nHost: evil.example:" + port + "\r\nX-Orphy-Secret: " +
                              lab.context->secret + "\r\nContent-Length: 2\r\n\r\n{}");
  EXPECT_EQ(status_of(posted), 403);
}

// The padding alone is as long as the limit, so the JSON around it takes the body over. The
// setting at its front, 1 V, must not be carried out either.
TEST(LabAccess, ABodyBeyondTheBoundIsRefusedWhole) {
  LabFixture lab;
  const std::string big = lab.with_port("\"volts\":1,\"pad\":\"" + std::string(lab_request_body_limit, 'x') + "\"");
  const auto got = lab.post("/api/output", big);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 413);
  EXPECT_EQ(lab.box.transcript(), "");
  // Bodies that are no request of the page get the reason, not a crash.
  for (const std::string& body : {std::string(), std::string("not json"), std::string("[1,2]"),
                                  std::string("{\"port\":3,\"volts\":1}"), lab.with_port("\"volts\":\"5\""),
                                  lab.with_port("\"volts\":7"), lab.with_port("\"level\":256")}) {
    // Sent with the right secret, so the body is judged and the answer is 400, not 403. The last
    // two values lie just outside their ranges: 7 V where 5 is the most, and level 256 where 255
    // is.
    const auto bad = lab.post("/api/output", body);
    ASSERT_TRUE(bad) << body;
    EXPECT_EQ(bad->status, 400) << body;
    EXPECT_NE(bad->body.find("\"error\":"), std::string::npos) << bad->body;
  }
}

}  // namespace
}  // namespace orphy::lab::testing
