// Text between the command (UTF-8 throughout) and the wide-character calls
// of Windows, and the errno value that a Windows failure reads as.
#pragma once

#include <string>

namespace orphy::app {

std::wstring wide_of(const std::string& utf8);
std::string utf8_of(const std::wstring& wide);

// ENOSPC for a full disk, EACCES for a refusal, and so on; EIO for the rest.
int errno_of_windows_error(unsigned long error);

}  // namespace orphy::app
