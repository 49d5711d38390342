#include "platform/Format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// The narrow GFormat carries the printf format attribute, which would flag
// the run-time-specific directives (%I64X); these helpers take any format.
int Fmt(char* out, int capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = GVFormat(out, capacity, format, args);
    va_end(args);
    return n;
}

std::string Narrow(const char* format, ...)
{
    char buffer[8192];
    va_list args;
    va_start(args, format);
    const int n = GVFormat(buffer, sizeof buffer, format, args);
    va_end(args);
    EXPECT_GE(n, 0) << "format \"" << format << "\" failed";
    EXPECT_EQ(n, static_cast<int>(std::strlen(buffer))) << "format \"" << format << "\"";
    return buffer;
}

std::u16string Wide(const GWChar* format, ...)
{
    GWChar buffer[4096];
    va_list args;
    va_start(args, format);
    const int n = GVFormat(buffer, 4096, format, args);
    va_end(args);
    EXPECT_GE(n, 0);
    EXPECT_EQ(n, GWStrLen(buffer));
    return buffer;
}

// Compares one directive against glibc for text and returned length.
#define EXPECT_AS_LIBC(format, ...)                                                                          \
    do                                                                                                       \
    {                                                                                                        \
        char expected[8192];                                                                                 \
        const int expectedLength = std::snprintf(expected, sizeof expected, format, __VA_ARGS__);            \
        ASSERT_LT(expectedLength, static_cast<int>(sizeof expected));                                        \
        EXPECT_EQ(Narrow(format, __VA_ARGS__), std::string(expected)) << "format \"" << format << "\"";       \
        char small[4];                                                                                       \
        EXPECT_EQ(Fmt(small, sizeof small, format, __VA_ARGS__), expectedLength) << "format \"" << format << "\""; \
    } while (0)
} // namespace

TEST(Format, IntegersMatchLibc)
{
    EXPECT_AS_LIBC("%d", 0);
    EXPECT_AS_LIBC("%d|%i", -42, 42);
    EXPECT_AS_LIBC("[%5d][%-5d][%05d]", 42, 42, -42);
    EXPECT_AS_LIBC("[%+d][% d][%+d][% d]", 7, 7, -7, -7);
    EXPECT_AS_LIBC("[%.3d][%8.3d][%-8.3d]", 7, -7, 7);
    EXPECT_EQ(Narrow("[%08.3d][%08.3x]", -7, 255u), "[    -007][     0ff]"); // a precision disables '0'

    EXPECT_AS_LIBC("[%.0d][%5.0d][%.0x]", 0, 0, 0u);
    EXPECT_AS_LIBC("%d %d", INT_MIN, INT_MAX);
    EXPECT_AS_LIBC("%u %u", 0u, UINT_MAX);
    EXPECT_AS_LIBC("[%o][%#o][%#o][%#.3o]", 8u, 8u, 0u, 8u);
    EXPECT_AS_LIBC("[%x][%X][%#x][%#X][%#x]", 0xbeefu, 0xbeefu, 255u, 255u, 0u);
    EXPECT_AS_LIBC("[%#010x][%-#10X]", 255u, 255u);
    EXPECT_AS_LIBC("%hd %hu %hhd %hhu", 70000, 70000, 300, 300);
    EXPECT_AS_LIBC("%ld %lu %lx", LONG_MIN, ULONG_MAX, 0x123456789abcdefUL);
    EXPECT_AS_LIBC("%lld %llu %llX", LLONG_MIN, ULLONG_MAX, 0xFEDCBA9876543210ULL);
    EXPECT_AS_LIBC("%zu %zd %td %jd", size_t(12345678901ULL), ssize_t(-5), ptrdiff_t(-6), intmax_t(-7));
    EXPECT_AS_LIBC("[%*d][%*d][%-*d]", 6, 1, -6, 2, 4, 3);
    EXPECT_AS_LIBC("[%.*d][%.*d]", 4, 5, -1, 6);
    EXPECT_AS_LIBC("%%|%c", 'x');
    EXPECT_EQ(Narrow("%5%|%-3%|"), "%|%|");
}

TEST(Format, TextAndCharactersMatchLibc)
{
    EXPECT_AS_LIBC("[%s]", "hello");
    EXPECT_AS_LIBC("[%s]", "");
    EXPECT_AS_LIBC("[%10s][%-10s]", "abc", "abc");
    EXPECT_AS_LIBC("[%.2s][%10.2s][%-10.0s]", "abcdef", "abcdef", "abcdef");
    EXPECT_AS_LIBC("[%*s][%-*s]", 7, "ab", 7, "cd");
    EXPECT_AS_LIBC("[%c][%5c][%-5c]", 'a', 'b', 'c');
    EXPECT_AS_LIBC("[%c]", 0xE9); // high byte kept as is
    EXPECT_AS_LIBC("before %s after", "\xC3\xA9\xFF");
}

TEST(Format, FloatsMatchLibc)
{
    EXPECT_AS_LIBC("%f %f %f", 0.0, 3.14159265, -2.5);
    EXPECT_AS_LIBC("[%.2f][%.0f][%#.0f][%10.3f][%-10.3f][%010.3f][%+f][% f]", 3.14159, 2.5, 2.0, 3.14159,
                   -3.14159, -3.14159, 1.0, 1.0);
    EXPECT_AS_LIBC("%f %F", 1e300, -1e-300);
    EXPECT_AS_LIBC("[%e][%E][%.0e][%#.0e][%12.3e][%-12.3E][%012.3e]", 12345.678, 0.000123, 5.0, 5.0, 1e-10,
                   1e100, -7.5);
    EXPECT_AS_LIBC("[%g][%g][%g][%g][%G][%g][%#g][%.3g][%10.4g]", 0.0001, 0.00001, 100000.0, 1000000.0, 1e20,
                   123.456, 1.0, 1234567.0, 3.14159265);
    EXPECT_AS_LIBC("[%a][%A][%.3a][%010a][%-12a]", 1.0, -0.5, 3.14159, 1.0, 2.0);
    EXPECT_AS_LIBC("[%f][%F][%e][%g][%5f][%-6f][%05f][%+f]", HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL,
                   HUGE_VAL, HUGE_VAL, -HUGE_VAL, HUGE_VAL);
    EXPECT_AS_LIBC("[%f][%8f][%08f][%E]", NAN, NAN, NAN, NAN);
    EXPECT_AS_LIBC("[%f][%g][%e]", -0.0, -0.0, -0.0);
    EXPECT_AS_LIBC("[%.*f][%.*e]", 3, 1.5, -2, 1.5);
    EXPECT_AS_LIBC("%.30f %.20e", 0.1, 0.1);
    EXPECT_AS_LIBC("%f %e %g", DBL_MAX, DBL_MIN, 4.9e-324);
    EXPECT_AS_LIBC("%.1074f", 4.9e-324); // the longest exact expansion
    EXPECT_AS_LIBC("%Lf %Le", 2.5L, -1.25L);
    EXPECT_AS_LIBC("%5.1f%%", 99.44);
}

TEST(Format, HugePrecisionsMatchLibc)
{
    // Digits beyond the limit handed to the C library are ours: they must
    // land before the exponent and only where the conversion keeps zeros.
    EXPECT_AS_LIBC("%.1500f", 0.1);
    EXPECT_AS_LIBC("%.1500e", -123.456);
    EXPECT_AS_LIBC("%.1500E", HUGE_VAL);
    EXPECT_AS_LIBC("%.1500g|%#.1500g", 0.1, 0.1);
    EXPECT_AS_LIBC("%#.1500g", 1e300);
    EXPECT_AS_LIBC("%.1500a", 1.0);
    EXPECT_AS_LIBC("%2000.1200f|", 1.5);
}

TEST(Format, RunTimeSizesAndPointers)
{
    struct Case
    {
        const char* Format;
        uint64 Value;
        const char* Expected;
    };
    const Case cases[] = {
        {"%I64X", 0xFEDCBA9876543210ULL, "FEDCBA9876543210"},
        {"%I64x", 0xABCULL, "abc"},
        {"%016I64X", 0x1234ULL, "0000000000001234"},
        {"%I64u", 18446744073709551615ULL, "18446744073709551615"},
        {"%I64d", static_cast<uint64>(-5), "-5"},
        {"%I64d", 0x8000000000000000ULL, "-9223372036854775808"},
        {"%lld", static_cast<uint64>(-1234567890123LL), "-1234567890123"},
        {"%Iu", 1ULL << 40, "1099511627776"},
        {"%IX", 0xFFFFFFFFFFULL, "FFFFFFFFFF"},
        {"%-8I64X|", 0xAULL, "A       |"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(c.Format, c.Value), c.Expected) << c.Format;

    // I32 takes a 32-bit argument.
    EXPECT_EQ(Narrow("%I32d %I32u %I32X", -3, 0xFFFFFFFFu, 0xABCDu), "-3 4294967295 ABCD");

    // %p: 16 upper-case digits, as the original 64-bit run time prints it.
    EXPECT_EQ(Narrow("%p", reinterpret_cast<void*>(0xABCDEF12ULL)), "00000000ABCDEF12");
    EXPECT_EQ(Narrow("%p", static_cast<void*>(nullptr)), "0000000000000000");
    EXPECT_EQ(Narrow("[%20p]", reinterpret_cast<void*>(0x1ULL)), "[    0000000000000001]");
    EXPECT_EQ(Narrow("[%-18p]", reinterpret_cast<void*>(0x1ULL)), "[0000000000000001  ]");
    EXPECT_EQ(Wide(u"%p", reinterpret_cast<void*>(0xFFFFFFFFFFFFFFFFULL)), u"FFFFFFFFFFFFFFFF");
}

TEST(Format, NarrowFormatTakesWideTextThroughUpperCaseAndL)
{
    const GWChar wide[] = {u'h', u'\u00E9', u'\u4E2D', u'!', 0};
    // Units below 256 keep their value as a byte; others become '?'.
    EXPECT_EQ(Narrow("%S|%ls|%ws|%hs", wide, wide, wide, "n"), "h\xE9?!|h\xE9?!|h\xE9?!|n");
    EXPECT_EQ(Narrow("%C%lc%wc%hc%c", u'\u00E9', u'\u4E2D', u'A', 'b', 'c'), "\xE9?Abc");
    EXPECT_EQ(Narrow("[%6S][%-6S][%.2S]", wide, wide, wide), "[  h\xE9?!][h\xE9?!  ][h\xE9]");
    EXPECT_EQ(Narrow("%s|%S", static_cast<const char*>(nullptr), static_cast<const GWChar*>(nullptr)),
              "(null)|(null)");
}

TEST(Format, WideFormatSwapsTextMeanings)
{
    const char narrow[] = "caf\xE9";
    const GWChar wide[] = {u'\u4E2D', u'x', 0};
    // In a wide format %s is wide text and %S narrow; h and l force a width.
    EXPECT_EQ(Wide(u"%s|%S|%hs|%ls|%ws", wide, narrow, narrow, wide, wide),
              u"\u4E2Dx|caf\u00E9|caf\u00E9|\u4E2Dx|\u4E2Dx");
    EXPECT_EQ(Wide(u"%c%C%hc%lc%wc", u'\u4E2D', 'a', '\xE9', u'\u00FF', u'z'), u"\u4E2Da\u00E9\u00FFz");
    EXPECT_EQ(Wide(u"[%5s][%-5S][%.1s]", wide, "ab", wide), u"[   \u4E2Dx][ab   ][\u4E2D]");
    EXPECT_EQ(Wide(u"%s|%S", static_cast<const GWChar*>(nullptr), static_cast<const char*>(nullptr)),
              u"(null)|(null)");
    // Code units outside the BMP's single units (surrogates) pass unchanged.
    const GWChar pair[] = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(Wide(u"<%s>", pair), std::u16string(u"<") + pair + u">");
}

TEST(Format, WideNumbersMatchNarrow)
{
    EXPECT_EQ(Wide(u"[%5d][%-5x][%05.1f][%I64X][%e]", -42, 255u, 3.14159, 0xABCDEF0123ULL, 1234.5),
              u"[  -42][ff   ][003.1][ABCDEF0123][1.234500e+03]");
    EXPECT_EQ(Wide(u"%g %G %a", 0.5, 1e-20, 1.0), u"0.5 1E-20 0x1p+0");
    EXPECT_EQ(Wide(u"%%%d%%", 1), u"%1%");
}

TEST(Format, TruncationAndReturnValue)
{
    struct Case
    {
        int Capacity;
        const char* Stored;
    };
    const Case cases[] = {{1, ""}, {2, "h"}, {5, "hell"}, {11, "hello worl"}, {12, "hello world"}, {40, "hello world"}};
    for (const Case& c : cases)
    {
        char narrow[48];
        std::memset(narrow, '#', sizeof narrow);
        EXPECT_EQ(Fmt(narrow, c.Capacity, "%s %s", "hello", "world"), 11) << c.Capacity;
        EXPECT_STREQ(narrow, c.Stored);
        EXPECT_EQ(narrow[c.Capacity], '#') << "wrote past the capacity " << c.Capacity;

        GWChar wide[48];
        for (GWChar& unit : wide)
            unit = u'#';
        EXPECT_EQ(GFormat(wide, c.Capacity, u"%s %S", u"hello", "world"), 11);
        EXPECT_EQ(std::u16string(wide), std::u16string(c.Stored, c.Stored + std::strlen(c.Stored)));
        EXPECT_EQ(wide[c.Capacity], u'#');
    }

    // Capacity 0: nothing is written, the buffer may be null.
    char untouched = '#';
    EXPECT_EQ(Fmt(&untouched, 0, "%d", 12345), 5);
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(Fmt(nullptr, 0, "%s", "abc"), 3);
    EXPECT_EQ(GFormat(static_cast<GWChar*>(nullptr), 0, u"%d", 77), 2);

    // Wide fields are counted without being stored.
    char small[8];
    EXPECT_EQ(Fmt(small, sizeof small, "%2000000000d", 1), 2000000000);
    EXPECT_STREQ(small, "       ");
    EXPECT_EQ(Fmt(small, sizeof small, "%.1000000f|", 1.0), 1000003);
    EXPECT_STREQ(small, "1.00000");
}

TEST(Format, FormatErrorsReturnMinusOneAndTerminate)
{
    int written = 0;
    const char* const errors[] = {
        "abc%n", "%k", "abc%", "%5", "%I64", "%2147483648d", "%.2147483648d", "%y%d",
    };
    for (const char* format : errors)
    {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(Fmt(buffer, sizeof buffer, format, &written), -1) << format;
        EXPECT_NE(std::memchr(buffer, 0, sizeof buffer), nullptr) << format;
    }
    EXPECT_EQ(written, 0); // %n never stores

    GWChar wide[8];
    EXPECT_EQ(GFormat(wide, 8, u"ab%n", &written), -1);
    EXPECT_EQ(std::u16string(wide), u"ab");

    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(Fmt(buffer, sizeof buffer, nullptr), -1);
    EXPECT_STREQ(buffer, "");

    // A result longer than an int can count is an error, not a wrap-around.
    EXPECT_EQ(Fmt(buffer, sizeof buffer, "%2147483647d%d", 1, 2), -1);
}

TEST(Format, WideStringLength)
{
    EXPECT_EQ(GWStrLen(u""), 0);
    EXPECT_EQ(GWStrLen(u"abc"), 3);
    const GWChar text[] = {0xFFFF, 0x8000, 0, u'x'};
    EXPECT_EQ(GWStrLen(text), 2);
    EXPECT_EQ(GWStrLen(nullptr), 0);
}

namespace
{
// Makes a locale whose decimal point is ',' current for LC_NUMERIC, building
// one with localedef into a private folder when none is installed.
class GCommaLocale
{
public:
    GCommaLocale()
    {
        const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
        for (const char* name : names)
            if (Select(name))
                return;
        char folder[] = "/tmp/tess_locale_XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return;
        Folder = folder;
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + Folder + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 && std::system(command.c_str()) != 0)
            return;
        setenv("LOCPATH", Folder.c_str(), 1);
        Select("de_DE.UTF-8");
    }

    ~GCommaLocale()
    {
        std::setlocale(LC_ALL, "C");
        if (!Folder.empty())
        {
            unsetenv("LOCPATH");
            std::system(("rm -rf '" + Folder + "'").c_str());
        }
    }

    bool Active() const { return IsActive; }

private:
    bool Select(const char* name)
    {
        if (std::setlocale(LC_ALL, name) == nullptr)
            return false;
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        IsActive = std::strcmp(probe, "1,5") == 0;
        if (!IsActive)
            std::setlocale(LC_ALL, "C");
        return IsActive;
    }

    std::string Folder;
    bool IsActive = false;
};
} // namespace

TEST(Format, FloatsIgnoreTheProcessLocale)
{
    GCommaLocale locale;
    if (!locale.Active())
        GTEST_SKIP() << "no locale with a ',' decimal point is available";
    EXPECT_EQ(Narrow("%.2f|%e|%g|%G|%a|%#.0f|%010.3f", 3.14159, 1234.5, 0.5, 1e-20, 1.5, 2.0, -1.25),
              "3.14|1.234500e+03|0.5|1E-20|0x1.8p+0|2.|-00001.250");
    EXPECT_EQ(Narrow("%.1503f", 1.5).substr(0, 4), "1.50");
    EXPECT_EQ(Wide(u"%.3f %g", 2.5, 1e10), u"2.500 1e+10");
    // Grouping never appears: integers have no thousands separator.
    EXPECT_EQ(Narrow("%d %f", 1234567, 1234567.0), "1234567 1234567.000000");
}

TEST(Format, RoundTripKeepsSixDecimalsWhereTheyAreExactAndOtherwiseEveryDigit)
{
    struct Case
    {
        float Value;
        const char* Text;
    };
    const Case floats[] = {
        {0.2f, "0.200000"},         {1.0f, "1.000000"},        {-0.0f, "-0.000000"},
        {0.00002f, "0.000020"},     {4e-7f, "4e-07"},           {0.0000234f, "2.34e-05"},
        {0.1234567f, "0.1234567"},  {1e-30f, "1e-30"},          {-1.5e-6f, "-1.5e-06"},
        {FLT_MIN, "1.1754944e-38"}, {FLT_TRUE_MIN, "1e-45"},
        {FLT_MAX, "340282346638528859811704183484516925440.000000"},
    };
    for (const Case& c : floats)
    {
        char text[64];
        EXPECT_EQ(GFormatRoundTrip(text, sizeof text, c.Value), int(std::strlen(c.Text)));
        EXPECT_STREQ(text, c.Text);
        const float back = float(std::strtod(text, nullptr));
        EXPECT_EQ(std::memcmp(&back, &c.Value, sizeof back), 0) << c.Text;
    }
    // A double is written with a double's digits; a short buffer is cut
    // and terminated, the length telling the whole.
    char text[8];
    EXPECT_EQ(GFormatRoundTrip(text, sizeof text, 0.1 + 0.2), 19);
    EXPECT_STREQ(text, "0.30000");
    char whole[32];
    GFormatRoundTrip(whole, sizeof whole, 0.1 + 0.2);
    EXPECT_STREQ(whole, "0.30000000000000004");
    GFormatRoundTrip(whole, sizeof whole, 2.5);
    EXPECT_STREQ(whole, "2.500000");
    GFormatRoundTrip(whole, sizeof whole, double(NAN));
    EXPECT_STREQ(whole, "nan");
}

// Where six decimals read back, they are the C library's "%f" text, to the
// last rounded digit: floats of every magnitude from 1e-10 to 1e9, of both
// signs, and decimal halfway points.
TEST(Format, RoundTripSixDecimalsAreThoseOfTheLibrarysFixedText)
{
    std::vector<double> values = {0.0000005, 1.0000005, 2.0000025, 0.1234565, 1234.5678905, 0.0000015};
    for (uint32 bits = 0x2F800000u; bits < 0x4E800000u; bits += 0x00012345u)
    {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        values.push_back(-value);
    }
    int compared = 0;
    for (const double value : values)
    {
        char library[2048];
        std::snprintf(library, sizeof library, "%f", value);
        char text[2048];
        if (float(value) == value)
        {
            if (float(std::strtod(library, nullptr)) != float(value))
                continue;
            GFormatRoundTrip(text, sizeof text, float(value));
        }
        else
        {
            if (std::strtod(library, nullptr) != value)
                continue;
            GFormatRoundTrip(text, sizeof text, value);
        }
        EXPECT_STREQ(text, library) << value;
        ++compared;
    }
    EXPECT_GT(compared, 3000);
}
