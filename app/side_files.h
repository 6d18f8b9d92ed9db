// Files beside the recording: the copy kept for a plot, the plot written
// beside its place and renamed over it, and where temporary files go. One
// of side_files_posix.cpp and side_files_win32.cpp is linked.
#pragma once

#include <string>

namespace orphy::app::side_files {

// Makes a new file named `stem` and six characters of its own, opened for
// writing; -1 with an errno `reason` when it cannot. `made` is its name.
int make_unique_file(const std::string& stem, std::string& made, int& reason);

// A made file is as readable as any other file the user makes.
void give_usual_permissions(int fd);

// True when `path` exists and is no regular file (a device, a pipe):
// written in place, never renamed over.
bool is_special(const std::string& path);

// Opens an existing special file for writing; -1 with `reason`.
int open_in_place(const std::string& path, int& reason);

// Through a link, the file it leads to; else `path` itself.
std::string link_target(const std::string& path);

// Puts `from` in the place of `to`, replacing it; false with `reason`.
bool replace(const std::string& from, const std::string& to, int& reason);

void remove_file(const std::string& path);

// Where temporary files go: TMPDIR on POSIX, the user's temporary folder on Windows.
std::string temporary_folder();

// True when standard error is a terminal (a console) someone watches.
bool error_is_terminal();

// True when standard input and standard error are both terminals.
bool someone_at_a_terminal();

}  // namespace orphy::app::side_files
