// The system side of a recording's file: a C runtime descriptor (on Windows
// the runtime's descriptor over a file handle), its size and offset, single
// writes and cutting back. Failures are errno values, so that the messages
// read the same on every system. One of output_file_posix.cpp and
// output_file_win32.cpp is linked.
#pragma once

#include <cstddef>
#include <string>

namespace orphy::app::output_file {

// Opens `path` for writing, made when missing, emptied when `empty_it`.
// -1 with `reason` set when it cannot.
int open_for_rows(const std::string& path, bool empty_it, int& reason);

// The size of the regular file behind `fd`; -1 when it is none (a pipe, a
// terminal, a device) or cannot be read.
long long regular_size(int fd);

// True when every write lands at the end, wherever the offset is.
bool appends(int fd);

// The offset, -1 when unknown; moving it returns false when it cannot.
long long position(int fd);
bool move_to(int fd, long long offset);

// Makes the file `size` bytes long.
bool cut_to(int fd, long long size);

// One system write; the bytes written, or -1 with `reason`.
long long write_once(int fd, const char* data, std::size_t size, int& reason);

// Closes `fd`; false with `reason` when the system reports a late failure.
bool close_file(int fd, int& reason);

// True when `path` is a regular file that holds at least one byte; `size`
// is then its size.
bool holds_data(const std::string& path, long long& size);

// The system's words for an errno value.
std::string reason_text(int reason);

}  // namespace orphy::app::output_file
