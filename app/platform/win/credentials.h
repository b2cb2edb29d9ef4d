#pragma once

// Generic credentials of the Windows Credential Manager, in plain Win32.
#ifdef _WIN32

#include <optional>
#include <string>

namespace ovrin::win {

// Stores the UTF-8 bytes under target, replacing an existing credential; empty
// bytes delete it. Failures are not reported.
void credWrite(const std::wstring &target, const std::string &utf8);
// The stored bytes, or none when there is no such credential or it cannot be read.
std::optional<std::string> credRead(const std::wstring &target);

} // namespace ovrin::win

#endif
