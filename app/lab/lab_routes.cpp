/*
 * Answers the lab page's HTTP requests and decides which of them may reach the session. The
 * pre-routing handler sees each request first: a GET or HEAD is answered there in full, while a
 * POST is only admitted or refused. An admitted POST goes on to the library, which reads its body
 * and calls run_post, where the path is worked out again and the action run. Handlers hold what
 * they serve by shared pointer, so a newer recording does not pull an older one from under a
 * download.
 */
#include "app/lab/lab_routes.h"

#include <charconv>

#include "app/lab/lab_api.h"
#include "app/lab/lab_assets.h"
#include "app/lab/lab_downloads.h"
#include "app/recording_download.h"
#include "app/view/access_token.h"
#include "app/view/request_guard.h"
#include "app/view/view_json.h"
#include "app/view/view_routes.h"

namespace orphy::lab {
namespace {

using view::HandlerResponse;

// Returns Handled so that a pre-routing handler can end the request with `return answer(...)`;
// run_post has no further routing to stop and ignores the value.
HandlerResponse answer(httplib::Response& res, const Outcome& outcome) {
  res.status = outcome.status;
  res.set_content(outcome.body, "application/json");
  return HandlerResponse::Handled;
}

HandlerResponse refuse(httplib::Response& res, int status, const std::string& why) {
  return answer(res, refusal(status, why));
}

// The live chart is the view's page, showing the recording started last.
struct LiveContext : view::RouteContext {
  std::shared_ptr<LabRecording> recording;  // kept while a download of it runs
  view::DownloadFormat csv = app::download_format(ORPHY_FILE_CSV);
};

HandlerResponse serve_live(const LabContext& context, std::string_view below, const httplib::Request& req,
                           httplib::Response& res) {
  // Stands in before the first recording, so the chart has a store to read. It is static because
  // the context holds only a plain pointer to it, and the context may outlive this call.
  static const view::RowStore nothing_yet;
  auto live = std::make_shared<LiveContext>();
  live->recording = context.session->latest();
  // The recording owns its store, and the context owns a share of the recording, so this plain
  // pointer stays valid as long as the context does.
  live->store = live->recording ? live->recording->store().get() : &nothing_yet;
  live->session = live->recording ? live->recording->session() : "none";
  // The callback can hold a plain pointer because it lives in the same context as the shared
  // pointer to the recording.
  if (live->recording)
    live->csv = app::download_format(ORPHY_FILE_CSV, "recording",
                                     [recording = live->recording.get()](std::uint64_t tick) { return recording->note(tick); });
  // Points into the context itself, so `csv` must be filled in place and the context not copied;
  // null means there is nothing to download yet.
  live->download = live->recording ? &live->csv : nullptr;
  return view::serve_view_path(live, below, req, res);
}

// The whole text must be one decimal int: "12" gives 12, while "", "12x", "+1" and a number too
// large for int give nullopt. from_chars stops quietly at the first non-digit, which is why `end`
// is compared too.
std::optional<int> number_in(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// recordings/ID/NAME
HandlerResponse serve_download(const LabContext& context, std::string_view below, httplib::Response& res) {
  // For recordings/3/NAME, `below` is "3/NAME": id 3, then the file's name.
  const auto slash = below.find('/');
  const auto id = slash == std::string_view::npos ? std::nullopt : number_in(below.substr(0, slash));
  const auto recording = id ? context.session->recording(*id) : nullptr;
  // Without a slash there is no id and so no recording, and the substr is not reached. A malformed
  // id, an unknown id and an unknown name get the same 404.
  if (!recording || !serve_recording_file(recording, below.substr(slash + 1), res))
    return refuse(res, 404, "no such recording file");
  return HandlerResponse::Handled;
}

// The page learns the secret here, after guarded_path has accepted the request, and sends it back
// in the header of its POSTs. state_json() is already JSON and goes in unquoted.
HandlerResponse serve_state(const LabContext& context, httplib::Response& res) {
  std::string body = "{\"secret\":" + view::json_string(context.secret) + ",\"lab\":" +
                     context.session->state_json() + "}";
  res.set_content(body, "application/json");
  return HandlerResponse::Handled;
}

// Worked out from the channel names alone, such as channels=A0,A1, with no box involved; a missing
// parameter reads as an empty list and gets a 400.
HandlerResponse serve_shortest(const httplib::Request& req, httplib::Response& res) {
  const Shortest shortest = shortest_interval(req.get_param_value("channels"));
  if (!shortest.seconds) return refuse(res, 400, shortest.error);
  std::string body = "{\"seconds\":";
  view::append_json_number(body, *shortest.seconds);
  res.set_content(body + "}", "application/json");
  return HandlerResponse::Handled;
}

// The substr lengths are those of the prefixes: 5 for "live/", 11 for "recordings/". A path that
// matches none of these is looked up among the page's assets.
HandlerResponse serve_get(const LabContext& context, std::string_view below, const httplib::Request& req,
                          httplib::Response& res) {
  if (below.starts_with("live/")) return serve_live(context, below.substr(5), req, res);
  if (below == "api/state") return serve_state(context, res);
  if (below == "api/ports") return answer(res, context.session->ports());
  if (below == "api/shortest") return serve_shortest(req, res);
  if (below.starts_with("recordings/")) return serve_download(context, below.substr(11), res);
  return view::serve_asset(view::lab_page_assets(), below, res);
}

// A browser names the page that sent a request; a page of this server
// names this server, as the Host header does.
bool same_origin(const httplib::Request& req) {
  // Clients that are not browsers may send no Origin; they still need the secret in admit_post.
  // When present, scheme, host and port must match as text, so "null" or another port is refused.
  if (!req.has_header("Origin")) return true;
  return req.get_header_value("Origin") == "http://" + req.get_header_value("Host");
}

// A POST is admitted here, before its body is read; the action then runs
// in the library's routing, which reads the body within its bound.
HandlerResponse admit_post(const LabContext& context, std::string_view below, const httplib::Request& req,
                           httplib::Response& res) {
  if (!same_origin(req)) return refuse(res, 403, "requests from another site are refused");
  if (!view::same_token(req.get_header_value(secret_header), context.secret))
    return refuse(res, 403, "this request lacks the page's secret: reload the page");
  if (!below.starts_with("api/")) return refuse(res, 404, "not found");
  // Unhandled lets the library carry on: it reads the body and calls run_post.
  return HandlerResponse::Unhandled;
}

// The handler receives only the request, so the path is derived a second time. A refusal by the
// guard would land in the throwaway `refused`, leaving `res` for the 404. The substr drops "api/",
// so run_action gets the bare action name.
void run_post(const LabContext& context, const httplib::Request& req, httplib::Response& res) {
  httplib::Response refused;
  const auto below = view::guarded_path(context.guard, req, refused);
  if (!below || !below->starts_with("api/")) {  // admitted already: never the case
    refuse(res, 404, "not found");
    return;
  }
  answer(res, run_action(*context.session, below->substr(4), req.body));
}

HandlerResponse route(const LabContext& context, const httplib::Request& req, httplib::Response& res) {
  const bool reading = req.method == "GET" || req.method == "HEAD";
  if (!reading && req.method != "POST") return refuse(res, 405, "only GET and POST");
  const auto below = view::guarded_path(context.guard, req, res);
  // guarded_path has been given `res` for its own refusal, so nothing is added here.
  if (!below) return HandlerResponse::Handled;
  return reading ? serve_get(context, *below, req, res) : admit_post(context, *below, req, res);
}

}  // namespace

// Both handlers share ownership of the context, but its `session` is a plain pointer: the
// LabSession must outlive the server.
void install_lab_routes(httplib::Server& server, std::shared_ptr<const LabContext> context) {
  // Every request is answered or admitted here, before the library's own
  // routing: only an admitted POST reaches it, for its body.
  server.set_pre_routing_handler(
      [context](const httplib::Request& req, httplib::Response& res) { return route(*context, req, res); });
  server.Post(".*", [context](const httplib::Request& req, httplib::Response& res) { run_post(*context, req, res); });
  // no-store matters for api/state above all, as its answer carries the secret.
  server.set_default_headers({
      {"X-Content-Type-Options", "nosniff"},
      {"Cache-Control", "no-store"},
      {"Referrer-Policy", "no-referrer"},
      // The live chart is this server's own page in a frame; no other site may frame either.
      {"X-Frame-Options", "SAMEORIGIN"},
      {"Content-Security-Policy",
       "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src 'self'; "
       "frame-src 'self'; frame-ancestors 'self'; base-uri 'none'; form-action 'none'"},
  });
}

}  // namespace orphy::lab
