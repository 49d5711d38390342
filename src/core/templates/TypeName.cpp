/*
 * Builds readable type names in fixed buffers. GDemangleTypeName hands the mangled text to a
 * GDemangler, whose readers call one another recursively and share one input position and one
 * output position: what a reader recognises it consumes, appending the readable form as it goes.
 * Nothing backtracks, so a reader that returns false ends the whole attempt, and the partial
 * output is replaced by the mangled text.
 */
#include "core/templates/TypeName.h"

#include <cstdarg>
#include <cstring>

#include "platform/Format.h"

GTypeText GFormatTypeText(const char* format, ...)
{
    GTypeText text;
    va_list args;
    va_start(args, format);
    const int n = GVFormat(text.Text, sizeof text.Text, format, args);
    va_end(args);
    // The buffer starts uninitialised, so a failed format must still leave a terminated, empty
    // string.
    if (n < 0)
        text.Text[0] = 0;
    return text;
}

namespace
{
// A small reader for the part of the Itanium mangling that typeid names of
// the game's types use: source names, nested names, std::, template
// arguments of types and integer literals, pointers and const. Anything
// else (substitutions, local names, function types) makes it give up, and
// the caller prints the mangled text instead. It writes into a fixed
// buffer because it may run on a fatal path.
class GDemangler
{
public:
    GDemangler(const char* in, char* out, int capacity) : In(in), Out(out), Capacity(capacity) {}

    bool Run()
    {
        if (!Type())
            return false;
        // Leftover input counts as failure even after a valid start: "ii" reads as "int", then the
        // second "i" rejects the whole name.
        return *In == 0;
    }

private:
    const char* In;
    char* Out;
    int Capacity;
    int Used = 0;

    void Put(const char* text, int n)
    {
        // One byte is held back for the terminator, which is rewritten after each piece. Text that
        // does not fit is dropped without failing the parse, so a cut name still counts as
        // success.
        for (int i = 0; i < n && Used < Capacity - 1; ++i)
            Out[Used++] = text[i];
        Out[Used] = 0;
    }
    void Put(const char* text) { Put(text, static_cast<int>(std::strlen(text))); }

    bool Number(long long& value)
    {
        if (*In < '0' || *In > '9')
            return false;
        value = 0;
        while (*In >= '0' && *In <= '9')
        {
            value = value * 10 + (*In++ - '0');
            // Checked after each digit, so a long run of digits gives up long before value could
            // overflow.
            if (value > 1000000)
                return false;
        }
        return true;
    }

    bool SourceName()
    {
        long long length;
        if (!Number(length))
            return false;
        // strnlen stops at the terminator, so a length larger than the remaining text, as in
        // "9abc", is refused before In can move past the end.
        if (static_cast<long long>(strnlen(In, static_cast<size_t>(length))) < length)
            return false;
        if (length > 10 && std::strncmp(In, "_GLOBAL__N", 10) == 0)
            Put("`anonymous namespace'");
        else
            Put(In, static_cast<int>(length));
        In += length;
        return true;
    }

    bool Builtin()
    {
        static const struct
        {
            const char* Code;
            const char* Text;
        } kBuiltins[] = {
            {"v", "void"},
            {"b", "bool"},
            {"c", "char"},
            {"a", "signed char"},
            {"h", "unsigned char"},
            {"s", "short"},
            {"t", "unsigned short"},
            {"i", "int"},
            {"j", "unsigned int"},
            {"l", "__int64"},
            {"m", "unsigned __int64"},
            {"x", "__int64"},
            {"y", "unsigned __int64"},
            {"f", "float"},
            {"d", "double"},
            {"e", "long double"},
            {"w", "wchar_t"},
            {"Ds", "wchar_t"},
            {"Di", "char32_t"},
        };
        for (const auto& builtin : kBuiltins)
        {
            const size_t n = std::strlen(builtin.Code);
            // Codes are matched as prefixes; no code in the table begins another, so the order of
            // the rows does not matter.
            if (std::strncmp(In, builtin.Code, n) == 0)
            {
                In += n;
                Put(builtin.Text);
                return true;
            }
        }
        return false;
    }

    bool TemplateArgs()
    {
        // Arguments are optional: without an 'I' this succeeds and consumes nothing, so Name can
        // call it after any source name. For "11GHandleHeapIP7GPModelLi3EE" the result is
        // "GHandleHeap<GPModel *,3>".
        if (*In != 'I')
            return true;
        ++In;
        Put("<");
        bool first = true;
        while (*In != 'E')
        {
            if (*In == 0)
                return false;
            if (!first)
                Put(",");
            first = false;
            if (*In == 'L')
            {
                // An integer literal: L <type> [n] <digits> E.
                ++In;
                // The literal's type letter is skipped, not printed: "Lin5E" gives "-5". A literal
                // of a named type, such as "L5Color2E", stops at the 'C' after its first digits
                // and is refused below.
                while (*In >= 'a' && *In <= 'z' && *In != 'n')
                    ++In;
                if (*In == 'n')
                {
                    Put("-");
                    ++In;
                }
                const char* digits = In;
                while (*In >= '0' && *In <= '9')
                    ++In;
                if (In == digits || *In != 'E')
                    return false;
                Put(digits, static_cast<int>(In - digits));
                ++In;
            }
            else if (!Type())
                return false;
        }
        ++In;
        Put(">");
        return true;
    }

    bool Name()
    {
        if (*In == 'N')
        {
            ++In;
            if (*In == 'K')
                ++In;
            bool first = true;
            // The end of the input needs no test here, because SourceName fails on the terminator.
            // "N4Game5ActorE" gives "Game::Actor".
            while (*In != 'E')
            {
                if (!first)
                    Put("::");
                first = false;
                if (std::strncmp(In, "St", 2) == 0)
                {
                    In += 2;
                    Put("std");
                    continue;
                }
                if (!SourceName() || !TemplateArgs())
                    return false;
            }
            ++In;
            return true;
        }
        if (std::strncmp(In, "St", 2) == 0)
        {
            In += 2;
            Put("std::");
        }
        return SourceName() && TemplateArgs();
    }

    bool Type()
    {
        if (*In == 'P')
        {
            ++In;
            if (!Type())
                return false;
            // The star follows the pointee, so it is written only after the inner type has been
            // read: "PKc" gives "const char *".
            Put(" *");
            return true;
        }
        if (*In == 'K')
        {
            ++In;
            Put("const ");
            return Type();
        }
        if ((*In >= '0' && *In <= '9') || *In == 'N' || std::strncmp(In, "St", 2) == 0)
            return Name();
        return Builtin();
    }
};
} // namespace

void GDemangleTypeName(const char* mangled, char* out, int capacity)
{
    if (capacity <= 0)
        return;
    out[0] = 0;
    if (mangled == nullptr)
        return;
    GDemangler demangler(mangled, out, capacity);
    // The failed attempt may have left partial text in out; this writes over it from the start.
    if (!demangler.Run())
        GFormat(out, capacity, "%s", mangled);
}
