// The lab page's routes and what each request must show first: the Host
// and token rules of the view for every request; for every request that
// changes something, a POST with the program's secret and no foreign Origin.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "app/lab/lab_session.h"
#include "app/view/guarded_site.h"

namespace orphy::lab {

// Bodies are small JSON objects; a setup with every channel fits well within.
inline constexpr std::size_t lab_request_body_limit = 16 * 1024;

// The header a changing request carries the secret in. A cross-site page
// can neither read the secret nor send this header without the server's
// consent, which it never gives.
inline constexpr const char* secret_header = "X-Orphy-Secret";

struct LabContext {
  LabSession* session = nullptr;
  std::string secret;  // random per program start; the page gets it from api/state
  view::SiteGuard guard;
};

void install_lab_routes(httplib::Server& server, std::shared_ptr<const LabContext> context);

}  // namespace orphy::lab
