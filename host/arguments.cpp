/*
 * Checks UTF-8 strictly and collects a program's arguments after argv[0], with an empty string in
 * place of any argument that is null or fails the check. isValidUtf8 walks the text one sequence
 * at a time and decodes each code point from its lead and continuation bytes, so that overlong
 * forms, surrogates and values past U+10FFFF can be rejected.
 */
#include "arguments.h"

namespace ovrin::host {

bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        char32_t codePoint;
        // Leads 0xC0 and 0xC1 fall to the else branch: they could only start overlong two-byte
        // forms, so length 2 needs no later overlong test.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        // Rejects a sequence cut off at the end, such as a lone 0xE2 as the last byte.
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // E0 80 80 decodes to 0 with length 3, below 0x800, so it is overlong; F4 90 80 80 decodes
        // to 0x110000 and fails the last test.
        const bool overlong = (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
        const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
        if (overlong || surrogate || codePoint > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

std::vector<std::string> commandLineArgumentsUtf8(int argc, const char *const *argv)
{
    std::vector<std::string> arguments;
    // A null argv gives an empty list.
    for (int i = 1; i < argc && argv; ++i) {
        const char *argument = argv[i] ? argv[i] : "";
        arguments.emplace_back(isValidUtf8(argument) ? argument : "");
    }
    return arguments;
}

} // namespace ovrin::host
