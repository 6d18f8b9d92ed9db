/*
 * Checks the view's HTTP interface from the outside: which paths, methods and host names it
 * answers, the JSON of its rows and channels, its size bounds and the download. Each test starts
 * its own ViewFixture, appends rows with known values and compares the response with text worked
 * out from their ticks. Most requests go through the fixture's HTTP client; the oversized ones go
 * through raw_exchange(). The download test passes in a writer of its own, so that it depends on
 * no real file format.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "app/view/view_routes.h"
#include "tests/view/view_fixture.h"

namespace orphy::view {
namespace {

using testing::ViewFixture;
using testing::raw_exchange;
using testing::status_of;

struct PathCase {
  const char* path;
  int status;
  const char* content_type;  // checked when not null
};

TEST(ViewRoutes, ServesItsOwnNamesAndNothingElse) {
  ViewFixture fixture;
  fixture.append(0, 3);
  const PathCase cases[] = {
      {"/", 200, "text/html; charset=utf-8"},
      {"/index.html", 200, "text/html; charset=utf-8"},
      {"/view.js", 200, "text/javascript; charset=utf-8"},
      {"/thin.js", 200, "text/javascript; charset=utf-8"},
      {"/view.css", 200, "text/css; charset=utf-8"},
      {"/uPlot.iife.min.js", 200, "text/javascript; charset=utf-8"},
      {"/uPlot.min.css", 200, "text/css; charset=utf-8"},
      {"/favicon.svg", 200, "image/svg+xml"},
      {"/meta", 200, "application/json"},
      {"/rows?from=0", 200, "application/json"},
      {"/rows", 200, "application/json"},
      {"/nothing-here", 404, nullptr},
      {"/favicon.ico", 404, nullptr},
      {"/../../etc/passwd", 404, nullptr},
      {"/%2e%2e/%2e%2e/etc/passwd", 404, nullptr},
      {"//etc/passwd", 404, nullptr},
      {"/view.js/", 404, nullptr},
      {"/web/page/view.js", 404, nullptr},
      {"/rows?from=-1", 400, nullptr},
      {"/rows?from=abc", 400, nullptr},
      {"/rows?from=0&max=0", 400, nullptr},
      {"/rows?from=99999999999999999999999", 400, nullptr},
  };
  auto client = fixture.client();
  for (const PathCase& c : cases) {
    const auto res = client.Get(c.path);
    // The result is false when no response came at all. The test must stop here then, because the
    // next lines dereference it.
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    if (c.content_type) {
      EXPECT_EQ(res->get_header_value("Content-Type"), c.content_type) << c.path;
    }
  }
}

TEST(ViewRoutes, OnlyGetIsAnswered) {
  ViewFixture fixture;
  auto client = fixture.client();
  auto post = client.Post("/rows", std::string(100, 'x'), "text/plain");
  ASSERT_TRUE(post);
  // The path exists for GET, so the refusal has to name the method (405) and not the path (404).
  EXPECT_EQ(post->status, 405);
  auto del = client.Delete("/meta");
  ASSERT_TRUE(del);
  EXPECT_EQ(del->status, 405);
}

TEST(ViewRoutes, RowsComeFromWhereThePageIsWithGapsAsNull) {
  ViewFixture fixture;
  // Ticks 0 to 3 are stored and tick 2 has no readings. Asking from 1 gives ticks 1, 2 and 3 at
  // 0.5, 1 and 1.5 s, and "next" is 4, one past the last row sent. Tick 2 keeps its row with null
  // in both channels, so its time is not lost.
  fixture.append(0, 4, {2});
  const auto res = fixture.client().Get("/rows?from=1");
  ASSERT_TRUE(res);
  const std::string& body = res->body;
  EXPECT_NE(body.find("\"from\":1,\"next\":4,"), std::string::npos) << body;
  EXPECT_NE(body.find("\"rows\":[[0.5,0.01,1],[1,null,null],[1.5,0.03,1]]"), std::string::npos) << body;
  // The last row is tick 3: 1.7e9 + 3 * 0.5.
  EXPECT_NE(body.find("\"lastWall\":1700000001.5"), std::string::npos) << body;
  EXPECT_NE(body.find("\"progress\":{\"rows\":4,\"skipped\":0,\"answering\":true,\"running\":true,\"ended\":false"),
            std::string::npos)
      << body;
}

TEST(ViewRoutes, MetaNamesTheChannelsWithTheirUnits) {
  ViewFixture fixture;
  const auto res = fixture.client().Get("/meta");
  ASSERT_TRUE(res);
  EXPECT_NE(res->body.find("\"channels\":[{\"name\":\"A0\",\"unit\":\"V\"},{\"name\":\"B1\",\"unit\":\"\"}]"),
            std::string::npos)
      << res->body;
  EXPECT_NE(res->body.find("\"interval\":0.5"), std::string::npos);
  EXPECT_NE(res->body.find("\"download\":null"), std::string::npos);
}

TEST(ViewRoutes, OneResponseCarriesAtMostItsShareOfRows) {
  ViewFixture fixture;
  // Two full responses and 10 rows over, so a client that follows "next" needs exactly three
  // requests.
  const unsigned long total = max_rows_per_response * 2 + 10;
  fixture.append(0, total);
  auto client = fixture.client();
  std::uint64_t from = 0;
  int responses = 0;
  while (from < total) {
    // The large max must not lift the server's own bound, which the check on next - from holds it
    // to.
    const auto res = client.Get("/rows?from=" + std::to_string(from) + "&max=1000000");
    ASSERT_TRUE(res);
    const auto at = res->body.find("\"next\":");
    ASSERT_NE(at, std::string::npos);
    // The key with its quotes and colon is 7 characters long; stoull stops at the first character
    // after the digits.
    const std::uint64_t next = std::stoull(res->body.substr(at + 7));
    EXPECT_LE(next - from, max_rows_per_response);
    // Without progress the loop would ask for the same rows for ever, so this check ends the test
    // instead of only noting a failure.
    ASSERT_GT(next, from);
    from = next;
    ++responses;
  }
  EXPECT_EQ(responses, 3);
}

TEST(ViewRoutes, AnswersOnlyToItsOwnHostNames) {
  ViewFixture fixture;
  const std::string port = std::to_string(fixture.view.port());
  const struct {
    std::string host;
    int status;
  } cases[] = {
      {"127.0.0.1:" + port, 200},
      {"localhost:" + port, 200},
      {"LocalHost:" + port, 200},
      {"[::1]:" + port, 200},
      {"attacker.example:" + port, 403},  // a rebound name of another site
      {"127.0.0.1:1", 403},
      {"127.0.0.1", 403},  // no port: 80, not this view's
      {"127.0.0.1:", 403},
      {"", 403},
  };
  for (const auto& c : cases) {
    auto client = fixture.client();
    const auto res = client.Get("/meta", {{"Host", c.host}});
    ASSERT_TRUE(res) << c.host;
    EXPECT_EQ(res->status, c.status) << c.host;
  }
}

TEST(ViewRoutes, GrantsNoOtherSiteAccess) {
  ViewFixture fixture;
  const auto res = fixture.client().Get("/rows", {{"Origin", "http://attacker.example"}});
  ASSERT_TRUE(res);
  for (const auto& [name, value] : res->headers) EXPECT_FALSE(name.starts_with("Access-Control-")) << name;
  EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_NE(res->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);
}

// Sent byte for byte: a client library might refuse to send these, and a
// connection that fails must fail the test, not pass it.
TEST(ViewRoutes, RefusesOversizedRequests) {
  ViewFixture fixture;
  // A valid host and port, so that a refusal below comes from the size of the request and not from
  // the host check, which would give 403.
  const std::string host = "Host: 127.0.0.1:" + std::to_string(fixture.view.port()) + "\r\n";
  const struct {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"a path over 8 KiB", "GET /rows?from=" + std::string(9000, '0') + " HTTP/1.1\r\n" + host + "\r\n", 414},
      {"a header over 8 KiB", "GET /meta HTTP/1.1\r\n" + host + "X-Filler: " + std::string(9000, 'x') + "\r\n\r\n", 400},
      {"the same request within the bounds", "GET /meta HTTP/1.1\r\n" + host + "X-Filler: " + std::string(100, 'x') + "\r\n\r\n", 200},
  };
  for (const auto& c : cases) {
    const std::string answer = raw_exchange(fixture.view.port(), c.request);
    // An empty answer gives status 0, which no case expects, so a lost connection shows up as a
    // failure.
    EXPECT_EQ(status_of(answer), c.status) << c.what << ": " << answer.substr(0, 60);
  }
}

// A writer of this test's own: the tick, A0 or nothing, the skipped ticks.
class TickWriter final : public DownloadWriter {
public:
  void header(std::string& out) override { out += "tick,A0,skipped\n"; }
  // A failed reading leaves its field empty but keeps the commas: tick 9 becomes "9,,0".
  // std::to_string writes six decimals, so tick 7 after two skipped ticks becomes "7,0.070000,2".
  void row(std::string& out, const app::Row& row) override {
    out += std::to_string(row.tick) + "," + (row.statuses[0] == ORPHY_OK ? std::to_string(row.values[0]) : "") +
           "," + std::to_string(row.skipped_before) + "\n";
  }
};

TEST(ViewRoutes, DownloadWritesTheRecordingSoFarWithTheGivenWriter) {
  DownloadFormat format{"recording.csv", "text/csv; charset=utf-8",
                        [](const RecordingFacts&) { return std::make_unique<TickWriter>(); }};
  ViewFixture fixture({}, format);
  // Two full pieces and 3 rows more, so the body is put together from several pieces and a row
  // lost or doubled where they meet would change the line count below.
  const unsigned long total = download_rows_per_piece * 2 + 3;
  fixture.append(0, 5);
  fixture.append(7, total, {9});  // ticks 5 and 6 skipped
  const auto res = fixture.client().Get("/recording.csv");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Disposition"), "attachment; filename=\"recording.csv\"");
  EXPECT_TRUE(res->body.starts_with("tick,A0,skipped\n0,0.000000,0\n1,0.010000,0\n")) << res->body.substr(0, 80);
  EXPECT_NE(res->body.find("\n4,0.040000,0\n7,0.070000,2\n8,0.080000,0\n9,,0\n"), std::string::npos);
  // Ticks 0 to 2002 without 5 and 6 are 2001 rows, and the header adds one line. Tick 9 counts,
  // since a missing reading still has its row.
  EXPECT_EQ(std::count(res->body.begin(), res->body.end(), '\n'), static_cast<long>(total - 2 + 1));
  static_assert(download_rows_per_piece * 2 + 3 == 2003, "the last row below is tick 2002");
  EXPECT_TRUE(res->body.ends_with("\n2002,20.020000,0\n")) << res->body.substr(res->body.size() - 40);

  const auto meta = fixture.client().Get("/meta");
  ASSERT_TRUE(meta);
  EXPECT_NE(meta->body.find("\"download\":\"recording.csv\""), std::string::npos);
}

}  // namespace
}  // namespace orphy::view
