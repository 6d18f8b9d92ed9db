// What every request to one of this program's sites must show before it is
// answered: GET only, the site's own Host on loopback, the token beyond it.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/view/host_check.h"
#include "app/view/view_assets.h"

namespace orphy::view {

struct SiteGuard {
  std::string token;              // empty: no token asked
  std::optional<HostRule> hosts;  // Host headers accepted; none: any
};

using HandlerResponse = httplib::Server::HandlerResponse;

HandlerResponse refuse(httplib::Response& res, int status, const char* text);

// The path below the site's root ("" for the root itself), or nothing when
// the request was refused (res then holds the answer).
std::optional<std::string_view> admitted_path(const SiteGuard& guard, const httplib::Request& req,
                                              httplib::Response& res);

// As admitted_path, for a site that also takes requests other than GET:
// the Host and the token only.
std::optional<std::string_view> guarded_path(const SiteGuard& guard, const httplib::Request& req,
                                             httplib::Response& res);

// No sniffing, no caching, no framing, scripts and data from the site only.
void set_safe_headers(httplib::Server& server);

// One of the page's built-in files; "" is index.html; anything else is 404.
HandlerResponse serve_asset(std::span<const Asset> assets, std::string_view name, httplib::Response& res);

// A whole number from the query; `fallback` when absent, nothing when malformed.
std::optional<std::uint64_t> query_number(const httplib::Request& req, const char* name, std::uint64_t fallback);

}  // namespace orphy::view
