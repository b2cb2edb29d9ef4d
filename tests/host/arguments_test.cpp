/*
 * Tests the conversion of argv into UTF-8 strings for the app. The program name in argv[0] is
 * dropped, and the rest keep their order and their empty entries. An argument that fails UTF-8
 * validation is replaced by an empty string in its place instead of being removed. The validator
 * itself is checked against boundary code points and against malformed forms.
 */
#include "arguments.h"

#include <gtest/gtest.h>

using ovrin::host::commandLineArgumentsUtf8;
using ovrin::host::isValidUtf8;

TEST(Arguments, DropTheProgramNameAndKeepTheRestInOrder)
{
    const char *argv[] = {"/opt/Ovrin", "a", "b c", "", "d", nullptr};
    EXPECT_EQ(commandLineArgumentsUtf8(5, argv), (std::vector<std::string>{"a", "b c", "", "d"}));
    const char *alone[] = {"Ovrin", nullptr};
    EXPECT_TRUE(commandLineArgumentsUtf8(1, alone).empty());
    // A zero count with a null argv must give an empty list without reading argv.
    EXPECT_TRUE(commandLineArgumentsUtf8(0, nullptr).empty());
}

TEST(Arguments, InvalidUtf8BecomesEmptyInItsPlace)
{
    // The second argument ends in a lead byte with no continuation, so it becomes an empty entry.
    // The valid multibyte argument after it passes through unchanged.
    const char *argv[] = {"Ovrin", "x", "caf\xc3", "Grüße 日本 🎉", "y", nullptr};
    EXPECT_EQ(commandLineArgumentsUtf8(5, argv), (std::vector<std::string>{"x", "", "Grüße 日本 🎉", "y"}));
}

TEST(Arguments, Utf8Validity)
{
    const struct
    {
        const char *text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xc2\x80", true},              // U+0080, the smallest two-byte form
        {"\xef\xbf\xbf", true},          // U+FFFF
        {"\xf4\x8f\xbf\xbf", true},      // U+10FFFF
        {"\x80", false},                 // stray continuation byte
        {"\xc0\xaf", false},             // overlong '/'
        {"\xe0\x80\xaf", false},         // overlong, three bytes
        {"\xf0\x80\x80\xaf", false},     // overlong, four bytes
        {"\xed\xa0\x80", false},         // an encoded surrogate (U+D800)
        {"\xf4\x90\x80\x80", false},     // past U+10FFFF
        {"\xe6\x97", false},             // cut short
        {"\xe6\x97" "a", false},         // interrupted
        {"\xff", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isValidUtf8(c.text), c.valid) << testing::PrintToString(std::string(c.text));
}
