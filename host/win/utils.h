#pragma once

#include <string>
#include <vector>

// Gives the process a console of its own and points the standard streams at it.
void AttachDebugConsole();

// The process's command-line arguments after the program name, as UTF-8.
std::vector<std::string> CommandLineArgumentsUtf8();

// One UTF-16 text as UTF-8; "" for none, or for text that is not valid UTF-16.
std::string WideToUtf8(const wchar_t *text);
