// The token of a view beyond loopback, checked on the first bytes of the
// request line, before any header is read: a client without it holds a
// worker for no longer than it takes to send "GET /" and 33 characters.
#pragma once

#include <string_view>

namespace orphy::view {

enum class GateVerdict { undecided, admit, refuse };

// `start`: the request's bytes received so far. Admits "METHOD /TOKEN/...";
// refuses as soon as the start can no longer be that. The token itself is
// only compared once it has arrived whole, so the answer tells nothing of
// which character was wrong.
GateVerdict token_gate(std::string_view start, std::string_view token);

}  // namespace orphy::view
