// Where the view listens: "ADDR:PORT" of --view-listen.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orphy::view {

struct ListenAddress {
  std::string host = "127.0.0.1";  // numeric: 127.0.0.1, 0.0.0.0, ::1, ::
  int port = 0;                    // 0: the system chooses
};

struct ParsedListen {
  std::optional<ListenAddress> address;
  std::string error;  // when address is empty
};

// "127.0.0.1:8080", "0.0.0.0:0", "[::1]:8080", "localhost:8080".
ParsedListen parse_listen_address(std::string_view text);

// 127.0.0.0/8 and ::1: only this machine can reach them.
bool is_loopback(const std::string& host);

// How a browser names the host in a URL ("[::1]" for IPv6).
std::string url_host(const std::string& host);

}  // namespace orphy::view
