/*
 * Screens requests before they are answered and builds the simple replies. admitted_path checks
 * the method and hands over to guarded_path, which checks the Host and then the token; the first
 * check that fails fills res through refuse and yields nothing, so the caller must not answer
 * again. The path returned is a view into req.path and must not outlive the request.
 */
#include "app/view/request_guard.h"

#include <charconv>

#include "app/view/access_token.h"

namespace orphy::view {
namespace {

// With an empty token only the leading slash goes, so "/data/x" gives "data/x". With token "k7",
// "/k7/" gives an empty path, which is the root itself and not a refusal.
std::optional<std::string_view> path_below_root(std::string_view path, const std::string& token) {
  if (!path.starts_with('/')) return std::nullopt;
  path.remove_prefix(1);
  if (token.empty()) return path;
  const auto slash = path.find('/');
  // Without a slash, substr takes the whole rest as the first segment; the test below still
  // refuses it, because the root ends in a slash.
  const std::string_view first = path.substr(0, slash);
  if (!same_token(first, token) || slash == std::string_view::npos) return std::nullopt;
  return path.substr(slash + 1);
}

}  // namespace

// Returning Handled lets a pre-routing handler pass this result straight on, so that the server
// runs no route for the refused request.
HandlerResponse refuse(httplib::Response& res, int status, const char* text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
  return HandlerResponse::Handled;
}

std::optional<std::string_view> admitted_path(const SiteGuard& guard, const httplib::Request& req,
                                              httplib::Response& res) {
  if (req.method != "GET" && req.method != "HEAD") {
    refuse(res, 405, "only GET\n");
    return std::nullopt;
  }
  return guarded_path(guard, req, res);
}

std::optional<std::string_view> guarded_path(const SiteGuard& guard, const httplib::Request& req,
                                             httplib::Response& res) {
  // Without a host rule the header is not looked at. A wrong Host is refused before the token is
  // compared, so that answer tells nothing about the token.
  if (guard.hosts && !host_allowed(*guard.hosts, req.get_header_value("Host"))) {
    refuse(res, 403, "this view answers only to its own address\n");
    return std::nullopt;
  }
  const auto below = path_below_root(req.path, guard.token);
  if (!below) refuse(res, 403, "this view asks for the token of its printed address\n");
  return below;
}

// Scripts have no directive of their own and fall under default-src, so an inline script does not
// run; only styles may be inline.
void set_safe_headers(httplib::Server& server) {
  server.set_default_headers({
      {"X-Content-Type-Options", "nosniff"},
      {"Cache-Control", "no-store"},
      {"Referrer-Policy", "no-referrer"},
      {"X-Frame-Options", "DENY"},
      {"Content-Security-Policy",
       "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; connect-src 'self'; "
       "frame-ancestors 'none'; base-uri 'none'; form-action 'none'"},
  });
}

// Names are compared whole against the built-in list and no file is opened, so a name such as
// "../x" simply finds nothing.
HandlerResponse serve_asset(std::span<const Asset> assets, std::string_view name, httplib::Response& res) {
  if (name.empty()) name = "index.html";
  for (const Asset& asset : assets) {
    if (asset.name != name) continue;
    res.set_content(asset.bytes.data(), asset.bytes.size(), std::string(asset.content_type).c_str());
    return HandlerResponse::Handled;
  }
  return refuse(res, 404, "not found\n");
}

std::optional<std::uint64_t> query_number(const httplib::Request& req, const char* name, std::uint64_t fallback) {
  if (!req.has_param(name)) return fallback;
  const std::string text = req.get_param_value(name);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: "12" gives 12, while "12x" stops early, "-1" has no digit
  // first, and a number beyond 64 bits reports an error.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace orphy::view
