#pragma once
// The element-type text that container assertions put into their function
// text, as in "GArray<struct GFoundFile>::Remove", "GStack<__int64>::Pop" or
// "GHandleHeap<class GPModel *,3>::GHandleHeap".
//
// GTypeName<T>::Get() gives:
//   - built-in types in the spelling the game's texts use (int, unsigned int,
//     __int64, unsigned __int64, float, char, wchar_t for GWChar, ...);
//   - pointers as "<type> *", const types as "const <type>";
//   - registered types their registered text:
//         G_TYPE_NAME(GFoundFile, "struct GFoundFile")
//     (at global scope; "struct" or "class" cannot be told apart by the
//     compiler, so the registration carries it);
//   - single-parameter class templates registered once for all arguments:
//         G_TEMPLATE_TYPE_NAME(GBaseString, "class GBaseString")
//     gives "class GBaseString<char>";
//   - enumerations as "enum <name>";
//   - any other type its demangled name without "struct"/"class".
//
// Texts are built on first use into static buffers (a fatal path may be the
// first user), so nothing here allocates; the texts live until exit, as
// GLogger::SetLocation requires.

#include <type_traits>
#include <typeinfo>

#include "platform/Types.h"

struct GTypeText
{
    char Text[256];
};

// printf-style text into a fixed buffer (cut when too long); no allocation.
GTypeText GFormatTypeText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes the readable form of an Itanium-mangled type name (as typeid gives
// it) into out; falls back to the mangled text for forms it does not know.
void GDemangleTypeName(const char* mangled, char* out, int capacity);

template <typename T> struct GTypeName
{
    static const char* Get()
    {
        static const GTypeText text = Build();
        return text.Text;
    }

private:
    static GTypeText Build()
    {
        GTypeText name;
        GDemangleTypeName(typeid(T).name(), name.Text, sizeof name.Text);
        if constexpr (std::is_enum_v<T>)
            return GFormatTypeText("enum %s", name.Text);
        return name;
    }
};

template <typename T> struct GTypeName<T*>
{
    static const char* Get()
    {
        static const GTypeText text = GFormatTypeText("%s *", GTypeName<T>::Get());
        return text.Text;
    }
};

template <typename T> struct GTypeName<const T>
{
    static const char* Get()
    {
        static const GTypeText text = std::is_pointer_v<T> ? GFormatTypeText("%s const", GTypeName<T>::Get())
                                                           : GFormatTypeText("const %s", GTypeName<T>::Get());
        return text.Text;
    }
};

#define G_TYPE_NAME(Type, Text)                                                                              \
    template <> struct GTypeName<Type>                                                                       \
    {                                                                                                        \
        static const char* Get() { return Text; }                                                            \
    };

#define G_TEMPLATE_TYPE_NAME(Template, Prefix)                                                               \
    template <typename GTypeNameArgument> struct GTypeName<Template<GTypeNameArgument>>                      \
    {                                                                                                        \
        static const char* Get()                                                                             \
        {                                                                                                    \
            static const GTypeText text =                                                                    \
                GFormatTypeText("%s<%s>", Prefix, GTypeName<GTypeNameArgument>::Get());                      \
            return text.Text;                                                                                \
        }                                                                                                    \
    };

G_TYPE_NAME(void, "void")
G_TYPE_NAME(bool, "bool")
G_TYPE_NAME(char, "char")
G_TYPE_NAME(signed char, "signed char")
G_TYPE_NAME(unsigned char, "unsigned char")
G_TYPE_NAME(short, "short")
G_TYPE_NAME(unsigned short, "unsigned short")
G_TYPE_NAME(int, "int")
G_TYPE_NAME(unsigned int, "unsigned int")
// int64/uint64 are long on this platform; the game's texts name them __int64.
G_TYPE_NAME(long, "__int64")
G_TYPE_NAME(unsigned long, "unsigned __int64")
G_TYPE_NAME(long long, "__int64")
G_TYPE_NAME(unsigned long long, "unsigned __int64")
G_TYPE_NAME(float, "float")
G_TYPE_NAME(double, "double")
G_TYPE_NAME(long double, "long double")
// GWChar stands for the game's 16-bit wchar_t.
G_TYPE_NAME(char16_t, "wchar_t")
G_TYPE_NAME(wchar_t, "wchar_t")
