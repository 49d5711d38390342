#include "platform/Format.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

// One engine for both widths: the format is read unit by unit, every
// directive is parsed by hand and its text is produced here, so the
// meanings of %s/%S, I64 and friends are the same on every platform. Only
// the digits of floating-point numbers come from the C library (one double
// per call into a stack buffer); its decimal point is replaced by '.' so the
// process locale never shows through.
//
// No heap, no static state: safe to call from a signal handler as long as
// no floating-point directive is used there.

namespace
{
enum : unsigned
{
    FlagLeft = 1,
    FlagPlus = 2,
    FlagSpace = 4,
    FlagAlternate = 8,
    FlagZero = 16,
};

enum class GSize
{
    Default,
    Char,     // hh
    Short,    // h
    Long,     // l (the platform's long), w for text
    LongLong, // ll, q, I64
    LongDouble, // L: long double for floats, 64-bit for integers
    Word,     // I, j, z, t: pointer-sized
    Int32,    // I32
};

// Largest precision handed to snprintf. A double's exact decimal expansion
// ends well before this, so any further requested digits are zeros that we
// add ourselves; this keeps the stack buffer bounded.
constexpr int MaxFloatPrecision = 1100;
constexpr int FloatBufferSize = 1600;

struct GSpec
{
    unsigned Flags = 0;
    int64 Width = 0;
    int64 Precision = -1; // -1: not given
    GSize Size = GSize::Default;
    bool WideSize = false; // 'l' or 'w' seen: text is wide
    bool NarrowSize = false; // 'h' seen: text is narrow
};

template <typename CharT> class GFormatter
{
public:
    GFormatter(CharT* out, int capacity) : Out(out), Capacity(capacity > 0 && out ? capacity : 0) {}

    int Run(const CharT* format, va_list args)
    {
        va_list ap;
        va_copy(ap, args);
        const bool ok = format != nullptr && Parse(format, ap);
        va_end(ap);
        Terminate();
        if (!ok || Count > INT_MAX)
            return -1;
        return static_cast<int>(Count);
    }

private:
    CharT* Out;
    int64 Capacity;
    int64 Count = 0;

    static constexpr bool IsWide = sizeof(CharT) == 2;

    // A source unit: a byte 0..255 or a UTF-16 unit; narrow output keeps
    // only the values it can hold.
    static CharT ToOutput(uint32 unit)
    {
        if constexpr (IsWide)
            return static_cast<CharT>(unit);
        else
            return unit < 256 ? static_cast<CharT>(static_cast<unsigned char>(unit)) : '?';
    }

    void Put(uint32 unit)
    {
        if (Count < Capacity - 1)
            Out[Count] = ToOutput(unit);
        ++Count;
    }

    void PutRepeat(uint32 unit, int64 n)
    {
        if (n <= 0)
            return;
        const CharT value = ToOutput(unit);
        for (int64 i = Count; i < Capacity - 1 && i < Count + n; ++i)
            Out[i] = value;
        Count += n;
    }

    template <typename SourceT> void PutText(const SourceT* text, int64 length)
    {
        for (int64 i = 0; i < length; ++i)
        {
            if (Count >= Capacity - 1)
            {
                Count += length - i;
                return;
            }
            Put(static_cast<uint32>(static_cast<std::make_unsigned_t<SourceT>>(text[i])));
        }
    }

    void Terminate()
    {
        if (Capacity > 0)
            Out[Count < Capacity - 1 ? Count : Capacity - 1] = 0;
    }

    // Sign or radix prefix, leading zeros, body, with the field width.
    template <typename SourceT>
    void Field(const GSpec& spec, const char* prefix, int prefixLength, int64 zeros, const SourceT* body,
               int64 bodyLength)
    {
        const int64 pad = spec.Width - (prefixLength + zeros + bodyLength);
        if (!(spec.Flags & FlagLeft))
            PutRepeat(' ', pad);
        PutText(prefix, prefixLength);
        PutRepeat('0', zeros);
        PutText(body, bodyLength);
        if (spec.Flags & FlagLeft)
            PutRepeat(' ', pad);
    }

    // Reads a decimal number or '*'; false when it does not fit an int.
    static bool Number(const CharT*& p, int64& value)
    {
        value = 0;
        while (*p >= '0' && *p <= '9')
        {
            value = value * 10 + (*p - '0');
            if (value > INT_MAX)
                return false;
            ++p;
        }
        return true;
    }

    bool Parse(const CharT* p, va_list& ap)
    {
        while (*p)
        {
            if (*p != '%')
            {
                Put(static_cast<uint32>(static_cast<std::make_unsigned_t<CharT>>(*p)));
                ++p;
                continue;
            }
            ++p;
            GSpec spec;
            for (;; ++p)
            {
                if (*p == '-')
                    spec.Flags |= FlagLeft;
                else if (*p == '+')
                    spec.Flags |= FlagPlus;
                else if (*p == ' ')
                    spec.Flags |= FlagSpace;
                else if (*p == '#')
                    spec.Flags |= FlagAlternate;
                else if (*p == '0')
                    spec.Flags |= FlagZero;
                else
                    break;
            }
            if (*p == '*')
            {
                const int width = va_arg(ap, int);
                if (width < 0)
                {
                    spec.Flags |= FlagLeft;
                    spec.Width = -static_cast<int64>(width);
                }
                else
                    spec.Width = width;
                ++p;
            }
            else if (!Number(p, spec.Width))
                return false;
            if (*p == '.')
            {
                ++p;
                if (*p == '*')
                {
                    const int precision = va_arg(ap, int);
                    spec.Precision = precision < 0 ? -1 : precision;
                    ++p;
                }
                else if (!Number(p, spec.Precision))
                    return false;
            }
            if (!ParseSize(p, spec))
                return false;
            if (!Convert(*p, spec, ap))
                return false;
            ++p;
        }
        return true;
    }

    static bool ParseSize(const CharT*& p, GSpec& spec)
    {
        switch (*p)
        {
        case 'h':
            ++p;
            spec.NarrowSize = true;
            spec.Size = GSize::Short;
            if (*p == 'h')
            {
                ++p;
                spec.Size = GSize::Char;
            }
            return true;
        case 'l':
            ++p;
            spec.WideSize = true;
            spec.Size = GSize::Long;
            if (*p == 'l')
            {
                ++p;
                spec.Size = GSize::LongLong;
            }
            return true;
        case 'w':
            ++p;
            spec.WideSize = true;
            return true;
        case 'L':
            ++p;
            spec.Size = GSize::LongDouble;
            return true;
        case 'q':
            ++p;
            spec.Size = GSize::LongLong;
            return true;
        case 'j':
        case 'z':
        case 't':
            ++p;
            spec.Size = GSize::Word;
            return true;
        case 'I':
            ++p;
            if (p[0] == '6' && p[1] == '4')
            {
                p += 2;
                spec.Size = GSize::LongLong;
            }
            else if (p[0] == '3' && p[1] == '2')
            {
                p += 2;
                spec.Size = GSize::Int32;
            }
            else
                spec.Size = GSize::Word;
            return true;
        default:
            return true;
        }
    }

    bool Convert(CharT conversion, const GSpec& spec, va_list& ap)
    {
        switch (conversion)
        {
        case '%':
            Put('%');
            return true;
        case 'd':
        case 'i':
            Signed(spec, ap);
            return true;
        case 'u':
            Unsigned(spec, FetchUnsigned(spec.Size, ap), 10, false);
            return true;
        case 'o':
            Unsigned(spec, FetchUnsigned(spec.Size, ap), 8, false);
            return true;
        case 'x':
            Unsigned(spec, FetchUnsigned(spec.Size, ap), 16, false);
            return true;
        case 'X':
            Unsigned(spec, FetchUnsigned(spec.Size, ap), 16, true);
            return true;
        case 'p':
            Pointer(spec, ap);
            return true;
        case 'c':
            Character(spec, WideText(spec, false), ap);
            return true;
        case 'C':
            Character(spec, WideText(spec, true), ap);
            return true;
        case 's':
            String(spec, WideText(spec, false), ap);
            return true;
        case 'S':
            String(spec, WideText(spec, true), ap);
            return true;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            return Float(static_cast<char>(conversion), spec, ap);
        default:
            // %n (writes through an argument) and anything unknown.
            return false;
        }
    }

    // Whether a %s/%c argument is wide: an explicit size wins, otherwise
    // the lower-case form takes the format's own width and the upper-case
    // form the other one.
    static bool WideText(const GSpec& spec, bool upperCase)
    {
        if (spec.WideSize)
            return true;
        if (spec.NarrowSize)
            return false;
        return upperCase ? !IsWide : IsWide;
    }

    static uint64 FetchUnsigned(GSize size, va_list& ap)
    {
        switch (size)
        {
        case GSize::Char:
            return static_cast<unsigned char>(va_arg(ap, unsigned int));
        case GSize::Short:
            return static_cast<unsigned short>(va_arg(ap, unsigned int));
        case GSize::Long:
        case GSize::Word:
            return va_arg(ap, unsigned long);
        case GSize::LongLong:
        case GSize::LongDouble:
            return va_arg(ap, unsigned long long);
        case GSize::Int32:
        case GSize::Default:
        default:
            return va_arg(ap, unsigned int);
        }
    }

    static int64 FetchSigned(GSize size, va_list& ap)
    {
        switch (size)
        {
        case GSize::Char:
            return static_cast<signed char>(va_arg(ap, int));
        case GSize::Short:
            return static_cast<short>(va_arg(ap, int));
        case GSize::Long:
        case GSize::Word:
            return va_arg(ap, long);
        case GSize::LongLong:
        case GSize::LongDouble:
            return va_arg(ap, long long);
        case GSize::Int32:
        case GSize::Default:
        default:
            return va_arg(ap, int);
        }
    }

    void Signed(const GSpec& spec, va_list& ap)
    {
        const int64 value = FetchSigned(spec.Size, ap);
        char sign[1] = {};
        int signLength = 0;
        if (value < 0)
            sign[signLength++] = '-';
        else if (spec.Flags & FlagPlus)
            sign[signLength++] = '+';
        else if (spec.Flags & FlagSpace)
            sign[signLength++] = ' ';
        // Negate in unsigned arithmetic so INT64_MIN is exact.
        const uint64 magnitude = value < 0 ? 0 - static_cast<uint64>(value) : static_cast<uint64>(value);
        Integer(spec, sign, signLength, magnitude, 10, false);
    }

    void Unsigned(const GSpec& spec, uint64 value, int base, bool upperCase)
    {
        char prefix[2] = {};
        int prefixLength = 0;
        if (base == 16 && (spec.Flags & FlagAlternate) && value != 0)
        {
            prefix[0] = '0';
            prefix[1] = upperCase ? 'X' : 'x';
            prefixLength = 2;
        }
        Integer(spec, prefix, prefixLength, value, base, upperCase);
    }

    void Integer(const GSpec& spec, const char* prefix, int prefixLength, uint64 value, int base,
                 bool upperCase)
    {
        const char* digitSet = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
        char digits[24];
        int length = 0;
        char* end = digits + sizeof digits;
        for (uint64 v = value; v != 0; v /= static_cast<uint64>(base))
            *(end - ++length) = digitSet[v % static_cast<uint64>(base)];
        int64 precision = spec.Precision < 0 ? 1 : spec.Precision;
        // The alternate octal form guarantees a leading zero.
        if (base == 8 && (spec.Flags & FlagAlternate) && precision <= length)
            precision = length + 1;
        int64 zeros = precision > length ? precision - length : 0;
        // The 0 flag pads with zeros only when no precision was given.
        if ((spec.Flags & FlagZero) && !(spec.Flags & FlagLeft) && spec.Precision < 0)
        {
            const int64 total = prefixLength + zeros + length;
            if (spec.Width > total)
                zeros += spec.Width - total;
        }
        Field(spec, prefix, prefixLength, zeros, end - length, length);
    }

    // The original 64-bit run time's form: 16 upper-case hex digits.
    void Pointer(const GSpec& spec, va_list& ap)
    {
        const uint64 value = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
        GSpec pointerSpec = spec;
        pointerSpec.Precision = 16;
        Unsigned(pointerSpec, value, 16, true);
    }

    void Character(const GSpec& spec, bool wide, va_list& ap)
    {
        const unsigned int arg = va_arg(ap, unsigned int);
        const uint32 unit = wide ? static_cast<uint16>(arg) : static_cast<unsigned char>(arg);
        const uint32 text[1] = {unit};
        FieldWithZeroFlag(spec, text, 1);
    }

    void String(const GSpec& spec, bool wide, va_list& ap)
    {
        static const char nullText[] = "(null)";
        const int64 limit = spec.Precision < 0 ? INT64_MAX : spec.Precision;
        if (wide)
        {
            const GWChar* text = va_arg(ap, const GWChar*);
            if (text == nullptr)
                return FieldWithZeroFlag(spec, nullText, Length(nullText, limit));
            FieldWithZeroFlag(spec, text, Length(text, limit));
        }
        else
        {
            const char* text = va_arg(ap, const char*);
            if (text == nullptr)
                text = nullText;
            FieldWithZeroFlag(spec, text, Length(text, limit));
        }
    }

    // Never reads past `limit` units, so a precision may bound an
    // unterminated buffer.
    template <typename SourceT> static int64 Length(const SourceT* text, int64 limit)
    {
        int64 n = 0;
        while (n < limit && text[n] != 0)
            ++n;
        return n;
    }

    // Text fields: the original run time pads with zeros under the 0 flag.
    template <typename SourceT> void FieldWithZeroFlag(const GSpec& spec, const SourceT* body, int64 length)
    {
        int64 zeros = 0;
        if ((spec.Flags & FlagZero) && !(spec.Flags & FlagLeft) && spec.Width > length)
            zeros = spec.Width - length;
        Field(spec, "", 0, zeros, body, length);
    }

    bool Float(char conversion, const GSpec& spec, va_list& ap)
    {
        double value;
        if (spec.Size == GSize::LongDouble)
            value = static_cast<double>(va_arg(ap, long double));
        else
            value = va_arg(ap, double);

        // snprintf gets the flags that shape the digits; width, '-' and '0'
        // are applied below so the buffer stays bounded.
        char format[32];
        int f = 0;
        format[f++] = '%';
        if (spec.Flags & FlagPlus)
            format[f++] = '+';
        if (spec.Flags & FlagSpace)
            format[f++] = ' ';
        if (spec.Flags & FlagAlternate)
            format[f++] = '#';
        int64 extraZeros = 0;
        if (spec.Precision >= 0)
        {
            int64 precision = spec.Precision;
            if (precision > MaxFloatPrecision)
            {
                // %g drops trailing zeros unless '#' keeps them.
                const bool keepsZeros =
                    !(conversion == 'g' || conversion == 'G') || (spec.Flags & FlagAlternate);
                extraZeros = keepsZeros ? precision - MaxFloatPrecision : 0;
                precision = MaxFloatPrecision;
            }
            format[f++] = '.';
            char digits[8];
            int n = 0;
            do
            {
                digits[n++] = static_cast<char>('0' + precision % 10);
                precision /= 10;
            } while (precision != 0);
            while (n > 0)
                format[f++] = digits[--n];
        }
        format[f++] = conversion;
        format[f] = 0;

        char buffer[FloatBufferSize];
        const int written = std::snprintf(buffer, sizeof buffer, format, value);
        if (written < 0 || written >= static_cast<int>(sizeof buffer))
            return false;
        const int length = NormalizeDecimalPoint(buffer, written);

        bool finite = false;
        for (int i = 0; i < length; ++i)
            finite |= buffer[i] >= '0' && buffer[i] <= '9';
        if (!finite)
            extraZeros = 0;

        // Prefix: the sign, and for %a the "0x" that zeros must follow.
        int prefixLength = 0;
        if (buffer[0] == '-' || buffer[0] == '+' || buffer[0] == ' ')
            prefixLength = 1;
        if ((conversion == 'a' || conversion == 'A') && finite && buffer[prefixLength] == '0' &&
            (buffer[prefixLength + 1] == 'x' || buffer[prefixLength + 1] == 'X'))
            prefixLength += 2;

        // Requested digits beyond the limit go before the exponent.
        int mantissaEnd = length;
        for (int i = prefixLength; i < length; ++i)
            if (buffer[i] == 'e' || buffer[i] == 'E' || buffer[i] == 'p' || buffer[i] == 'P')
            {
                mantissaEnd = i;
                break;
            }

        const int64 total = length + extraZeros;
        const int64 pad = spec.Width > total ? spec.Width - total : 0;
        const bool zeroPad = (spec.Flags & FlagZero) && !(spec.Flags & FlagLeft) && finite;
        if (!(spec.Flags & FlagLeft) && !zeroPad)
            PutRepeat(' ', pad);
        PutText(buffer, prefixLength);
        if (zeroPad)
            PutRepeat('0', pad);
        PutText(buffer + prefixLength, mantissaEnd - prefixLength);
        PutRepeat('0', extraZeros);
        PutText(buffer + mantissaEnd, length - mantissaEnd);
        if (spec.Flags & FlagLeft)
            PutRepeat(' ', pad);
        return true;
    }

    // Whatever the locale uses as decimal point (possibly several bytes) is
    // the only text in the number that is not a digit, letter or sign.
    static int NormalizeDecimalPoint(char* text, int length)
    {
        int out = 0;
        for (int i = 0; i < length;)
        {
            const char c = text[i];
            const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                               c == '+' || c == '-' || c == ' ';
            if (plain)
            {
                text[out++] = c;
                ++i;
                continue;
            }
            text[out++] = '.';
            while (i < length)
            {
                const char d = text[i];
                if ((d >= '0' && d <= '9') || (d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z') || d == '+' ||
                    d == '-' || d == ' ')
                    break;
                ++i;
            }
        }
        text[out] = 0;
        return out;
    }
};
} // namespace

int GVFormat(char* out, int capacity, const char* format, va_list args)
{
    return GFormatter<char>(out, capacity).Run(format, args);
}

int GVFormat(GWChar* out, int capacity, const GWChar* format, va_list args)
{
    return GFormatter<GWChar>(out, capacity).Run(format, args);
}

int GFormat(char* out, int capacity, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = GVFormat(out, capacity, format, args);
    va_end(args);
    return result;
}

int GFormat(GWChar* out, int capacity, const GWChar* format, ...)
{
    va_list args;
    va_start(args, format);
    const int result = GVFormat(out, capacity, format, args);
    va_end(args);
    return result;
}

namespace
{
// "%f" of shown, or the shortest text of shortest when the "%f" text does
// not read back (readsBack of the number it reads).
template <typename T, typename ReadsBack>
int FormatRoundTrip(char* out, int capacity, double shown, T shortest, ReadsBack readsBack)
{
    char text[FloatBufferSize];
    int length = 0;
    if (std::isfinite(shown))
    {
        // The "%f" text (six decimals, correctly rounded) without the
        // formatter's parse and the C library's call: saved records write
        // thousands of floats.
        const std::to_chars_result fixed =
            std::to_chars(text, text + sizeof text - 1, shown, std::chars_format::fixed, 6);
        length = int(fixed.ptr - text);
        text[length] = 0;
        double read = 0.0;
        const std::from_chars_result parsed = std::from_chars(text, text + length, read);
        if (parsed.ec != std::errc() || !readsBack(read))
        {
            const std::to_chars_result result = std::to_chars(text, text + sizeof text - 1, shortest);
            length = int(result.ptr - text);
            text[length] = 0;
        }
    }
    else
        length = GFormat(text, sizeof text, "%f", shown);
    if (capacity > 0 && out != nullptr)
    {
        const int kept = length < capacity ? length : capacity - 1;
        std::memcpy(out, text, size_t(kept));
        out[kept] = 0;
    }
    return length;
}

template <typename T>
bool SameValue(T a, T b)
{
    return a == b && std::signbit(a) == std::signbit(b);
}
} // namespace

int GFormatRoundTrip(char* out, int capacity, float value)
{
    return FormatRoundTrip(out, capacity, double(value), value,
                           [value](double read) { return SameValue(float(read), value); });
}

int GFormatRoundTrip(char* out, int capacity, double value)
{
    return FormatRoundTrip(out, capacity, value, value, [value](double read) { return SameValue(read, value); });
}

int GWStrLen(const GWChar* text)
{
    if (text == nullptr)
        return 0;
    int n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}
