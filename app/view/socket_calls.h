// The socket calls the view's server makes itself, beyond the server
// library's own: socket_calls.cpp for the calls alike on both systems,
// and one of socket_calls_posix.cpp and socket_calls_win32.cpp.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace orphy::view {

enum class SocketReady { readable, writable };

// True when the socket is ready within `within`; false on time-out or error.
bool wait_for_socket(socket_t sock, SocketReady ready, std::chrono::milliseconds within);

// Bytes received, 0 at the connection's end, -1 on an error.
long long receive_some(socket_t sock, char* buffer, std::size_t size);
// Bytes sent, -1 on an error; a peer that went away raises no signal.
long long send_some(socket_t sock, const char* data, std::size_t size);
// As send_some, but only what the system takes without waiting.
long long send_without_waiting(socket_t sock, const char* data, std::size_t size);

// What the client has sent and nobody read is taken away without waiting:
// closing on unread bytes resets the connection, and the client might lose
// the answer it was just sent.
void drop_waiting_input(socket_t sock);
// Shuts both ways and closes.
void close_connection(socket_t sock);

// The listening socket: its address usable again at once after the program
// ends, yet never shared with a second program binding the same port.
void set_listening_options(socket_t sock);
// Listens again with a longer queue of connections waiting for accept.
void widen_listen_backlog(socket_t sock, int backlog);

// The numeric address and port of either end; false when unknown.
bool peer_address(socket_t sock, std::string& ip, int& port);
bool local_address(socket_t sock, std::string& ip, int& port);

// This machine's name as others may reach it; "localhost" when unknown.
std::string machine_name();

}  // namespace orphy::view
