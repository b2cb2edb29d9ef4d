#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ovrin::host {

// The arguments after the program name, unchanged; one that is not valid UTF-8
// becomes "" in its place.
std::vector<std::string> commandLineArgumentsUtf8(int argc, const char *const *argv);

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view text);

} // namespace ovrin::host
