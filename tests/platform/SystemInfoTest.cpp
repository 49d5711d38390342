/*
 * Checks the text conversion, memory size and date formatting that the platform layer takes from
 * the system or does itself. The cases are independent, except that the date test sets the
 * process's locale variable while it runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/System.h"

namespace
{
TEST(SystemInfo, Utf8ToUtf16)
{
    struct Case
    {
        std::string Utf8;
        std::u16string Utf16;
    };
    // Malformed input gives one U+FFFD for each rejected byte, not one for each sequence: the two
    // bytes E4 B8 give two, and F4 90 80 80 gives four.
    const Case cases[] = {
        {"", u""},
        {"Ann", u"Ann"},
        {"Zo\xC3\xA9", u"Zo\u00e9"},
        {"\xE4\xB8\xAD", u"\u4e2d"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},       // a surrogate pair
        {"a\x80z", u"a\uFFFDz"},                   // a lone continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD"},             // an overlong '/'
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},   // an encoded surrogate
        {"\xE4\xB8", u"\uFFFD\uFFFD"},             // cut short at the end
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // past U+10FFFF
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Platform::Utf8ToUtf16(c.Utf8) == c.Utf16) << c.Utf8;
}

TEST(SystemInfo, PhysicalMemory)
{
    EXPECT_GT(Platform::PhysicalMemoryBytes(), uint64(16) << 20);
}

TEST(SystemInfo, DatesAndTimesInTheUsersLocale)
{
    setenv("LC_ALL", "C", 1);
    EXPECT_TRUE(Platform::FormatLocalDate(2026, 12, 14) == u"12/14/26");
    EXPECT_TRUE(Platform::FormatLocalTime(7, 3) == u"07:03");
    unsetenv("LC_ALL");
}
} // namespace
