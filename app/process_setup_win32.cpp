#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>

#include "app/process_setup.h"
#include "app/windows_text.h"

namespace orphy::app {
namespace {

UINT console_page_before = 0;

void restore_console_page() {
  if (console_page_before != 0) SetConsoleOutputCP(console_page_before);
}

}  // namespace

ProcessArguments::ProcessArguments(int argc, char** argv) {
  int count = 0;
  if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 0; i < count; ++i) texts_.push_back(utf8_of(wide[i]));
    LocalFree(wide);
  } else {
    texts_.assign(argv, argv + argc);
  }
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
}

// Rows and messages are UTF-8; the console shows them as such, and gets its
// own code page back when the program ends. Lines end in LF as the rows do
// (consoles and today's editors take it): a file of output holds the same
// bytes as on Linux.
void prepare_process() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  console_page_before = GetConsoleOutputCP();
  if (console_page_before != 0 && console_page_before != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
    std::atexit(restore_console_page);
}

}  // namespace orphy::app
