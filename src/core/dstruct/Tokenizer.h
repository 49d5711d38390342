#pragma once
// GTokenizer: turns a reflection text into tokens, one at a time, with a
// small C-like preprocessor on the way: line and block comments and the
// directives #include (ignored), #define, #ifdef, #ifndef, #else and #endif.
// Macros are names that conditions test; nothing is ever substituted.
//
//     GTokenizer tokenizer("settings.ini");
//     tokenizer.Next();
//     if (tokenizer.Token == GTokenizer::LeftBrace) ...
//
// Errors read "%s(%d): error: %s" (file name, line, message). They stop the
// program, or, for text from another machine (SetThrowErrors(true)), are
// thrown as a GError carrying that text. Numbers are read in the C locale.

#include <string>
#include <unordered_map>

#include "core/templates/Array.h"
#include "core/templates/BaseString.h"
#include "platform/Types.h"

class GStream;

// One open conditional block.
struct GTokenizerIf
{
    bool ElseSeen;
    bool Condition;
};

// One defined name (macros carry no replacement text).
struct GTokenizerMacro
{
    GBaseString<char> Name;
    GBaseString<char> Value;
    GBaseString<char> FileName;
    int32 Line = 0;
};
G_RELOCATABLE(GTokenizerMacro)

class GTokenizer
{
public:
    // Token kinds.
    enum : uint32
    {
        End = 0,
        Identifier = 1,
        String = 2,
        Semicolon = 3,
        Colon = 4,
        Comma = 5,
        Dot = 6,
        Assign = 7,
        Equal = 8,
        Less = 9,
        LessEqual = 10,
        Greater = 11,
        GreaterEqual = 12,
        Not = 13,
        NotEqual = 14,
        Integer = 15,
        Float = 16,
        Plus = 17,
        Minus = 18,
        Star = 19,
        Slash = 20,
        Percent = 21,
        Ampersand = 22,
        Tilde = 23,
        LeftParen = 24,
        RightParen = 25,
        LeftBrace = 26,
        RightBrace = 27,
        LeftBracket = 28,
        RightBracket = 29,
        Bar = 30,
    };

    // Loads the whole file through the file system; a missing file stops
    // the program there.
    explicit GTokenizer(const char* fileName);
    // A copy of size bytes; no file name.
    GTokenizer(const void* bytes, uint32 size);
    // Exactly size bytes from the stream's position (the stream's read
    // errors are thrown); no file name.
    GTokenizer(GStream* stream, uint32 size);
    ~GTokenizer();
    GTokenizer(const GTokenizer&) = delete;
    GTokenizer& operator=(const GTokenizer&) = delete;

    // Reads the next token into Token and its value.
    void Next();

    [[noreturn]] void Error(const char* message);
    [[noreturn]] void ErrorFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
    [[noreturn]] void UnexpectedToken();

    // Index of the first macro named exactly name, or -1.
    int FindMacro(const char* name) const;

    // Text from another machine: errors are thrown, never fatal.
    void SetThrowErrors(bool value) { ThrowErrors = value; }
    bool GetThrowErrors() const { return ThrowErrors; }

    // The current identifier or string (kept by other tokens). Strings may
    // hold zero bytes: use the length.
    const char* GetText() const { return Text.c_str(); }
    uint32 GetTextLength() const { return uint32(Text.size()); }
    bool TextIs(const char* text) const;

    // Bytes not read yet.
    uint32 GetBytesLeft() const { return Size - Position; }

    uint32 Token = End;
    int64 IntValue = 0;
    double FloatValue = 0.0;
    GBaseString<char> FileName;
    int32 Line = 1;

private:
    // A directive line's own tokenizer: shares the file name, line and error
    // mode, never starts directives of its own.
    GTokenizer(const uint8* bytes, uint32 size, const GTokenizer& parent);

    void Directive();
    void ReadString();
    void ReadNumber();
    void UpdateActive();

    uint8* Buffer = nullptr;
    uint32 Size = 0;
    uint32 Position = 0;
    bool Active = true;
    bool ThrowErrors = false;
    bool DirectiveLine = false;
    // Open blocks whose condition is false; Active is this being zero.
    int32 FalseConditions = 0;
    GArray<GTokenizerMacro> Macros;
    GArray<GTokenizerIf> Conditions;
    // Macro names to their index, so a long list of defines stays linear.
    std::unordered_map<std::string, int> MacroIndex;
    std::string Text;
};
