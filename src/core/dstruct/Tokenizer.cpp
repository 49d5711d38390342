/*
 * Splits a byte buffer, taken from a file, a stream or memory, into tokens and handles a small set
 * of preprocessor directives on the way. Next skips blanks, comments and inactive text, then sets
 * Token and, depending on its kind, Text, IntValue or FloatValue; a caller must copy what it needs
 * before the next call. A '#' hands the rest of its line to a second tokenizer, and the result
 * updates the macros and the condition stack that decide which text is active. Errors either throw
 * or stop the program, so the code after an Error call relies on not being reached.
 */
#include "core/dstruct/Tokenizer.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "core/base/Error.h"
#include "core/base/Logger.h"
#include "core/base/Memory.h"
#include "core/io/FileSystem.h"
#include "core/io/Stream.h"
#include "platform/Format.h"

namespace
{
bool IsDigit(uint8 c)
{
    return c >= '0' && c <= '9';
}
bool IsLetter(uint8 c)
{
    // The underscore counts as a letter, so names may begin with it. Bytes from 128 up do not, so
    // one standing where a token should start ends in Next's unknown character error.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
int HexValue(uint8 c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
bool IsExponentMarker(uint8 c)
{
    // 'd' is accepted as well as 'e'; ReadNumber turns it into 'e' before the text is parsed.
    return c == 'e' || c == 'E' || c == 'd' || c == 'D';
}

// The value of a decimal floating-point text ("d" already turned into "e"),
// as the C library's strtod gives it in the C locale: the longest valid
// prefix, infinity on overflow and zero on underflow.
double ParseDouble(const char* begin, const char* end)
{
    double value = 0.0;
    // from_chars ignores the locale and needs no terminator. A dangling exponent is left unread,
    // so "1e" gives 1.
    const std::from_chars_result result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec == std::errc())
        return value;
    if (result.ec != std::errc::result_out_of_range)
        return 0.0;
    // Out of range: the decimal magnitude tells overflow from underflow.
    const char* c = begin;
    // Counts the places from the decimal point to the first nonzero digit, then adds the exponent,
    // so the value lies just below 10 to the power of magnitude. "1e400" gives 1 + 400 = 401, an
    // overflow; "0.001e-400" gives -2 - 400 = -402, an underflow.
    int64 magnitude = 0;
    bool seenDigit = false;
    while (c < end && IsDigit(uint8(*c)))
    {
        if (*c != '0' || seenDigit)
        {
            seenDigit = true;
            ++magnitude;
        }
        ++c;
    }
    if (c < end && *c == '.')
    {
        ++c;
        while (c < end && IsDigit(uint8(*c)))
        {
            // Once a nonzero digit has been seen, further decimals do not change the magnitude;
            // the loop after this one only passes over them to reach the exponent.
            if (seenDigit)
                break;
            if (*c != '0')
                seenDigit = true;
            else
                --magnitude;
            ++c;
        }
        while (c < end && IsDigit(uint8(*c)))
            ++c;
    }
    if (c < end && *c == 'e')
    {
        ++c;
        bool negative = false;
        if (c < end && (*c == '+' || *c == '-'))
            negative = *c++ == '-';
        int64 exponent = 0;
        while (c < end && IsDigit(uint8(*c)))
        {
            // Digits past this bound are read but not added, so the exponent stays below 10^10 and
            // cannot overflow however long it is.
            if (exponent < 1000000000)
                exponent = exponent * 10 + (*c - '0');
            ++c;
        }
        magnitude += negative ? -exponent : exponent;
    }
    // Only values outside double's range get here, far from 0 on either side, so the sign of the
    // magnitude is enough.
    return magnitude > 0 ? HUGE_VAL : 0.0;
}
} // namespace

GTokenizer::GTokenizer(const char* fileName) : FileName(fileName)
{
    uint8* data = nullptr;
    int size = 0;
    GetFileSystem().LoadFile(fileName, &data, &size, "GTokenizer::GTokenizer");
    Buffer = data;
    // Without data the size is 0, and the first Next answers End.
    Size = data != nullptr && size > 0 ? uint32(size) : 0;
}

// Works on its own copy, so the caller keeps ownership of bytes and may change or free them
// afterwards.
GTokenizer::GTokenizer(const void* bytes, uint32 size)
{
    if (size > 0)
    {
        Buffer = static_cast<uint8*>(GAlloc(size));
        if (Buffer == nullptr)
        {
            G_LOG_LOCATION("dstruct/Tokenizer", "GTokenizer::GTokenizer");
            GLogger::Panic("Out of memory (%u bytes)", size);
        }
        std::memcpy(Buffer, bytes, size);
        Size = size;
    }
}

GTokenizer::GTokenizer(GStream* stream, uint32 size)
{
    if (size > 0)
    {
        Buffer = static_cast<uint8*>(GAlloc(size));
        if (Buffer == nullptr)
            throw GError("Out of memory");
        try
        {
            stream->Read(Buffer, size);
        }
        catch (...)
        {
            // The destructor does not run for an object whose constructor throws, so the buffer
            // has to be freed here.
            GFree(Buffer);
            throw;
        }
        Size = size;
    }
}

GTokenizer::GTokenizer(const uint8* bytes, uint32 size, const GTokenizer& parent)
    : GTokenizer(static_cast<const void*>(bytes), size)
{
    // Name, line and error mode come from the parent, so an error in a directive is reported at
    // its place in the file. The macros are not copied; Directive looks names up in the parent.
    FileName = parent.FileName;
    Line = parent.Line;
    ThrowErrors = parent.ThrowErrors;
    // Stops Next from treating a second '#' on the line as a directive of its own; it becomes an
    // unknown character instead.
    DirectiveLine = true;
}

GTokenizer::~GTokenizer()
{
    GFree(Buffer);
}

bool GTokenizer::TextIs(const char* text) const
{
    // The lengths must match as well, so a mere prefix does not pass and Text may hold zero bytes.
    return std::strlen(text) == Text.size() && std::memcmp(Text.data(), text, Text.size()) == 0;
}

int GTokenizer::FindMacro(const char* name) const
{
    const auto found = MacroIndex.find(name);
    return found == MacroIndex.end() ? -1 : found->second;
}

void GTokenizer::Error(const char* message)
{
    if (ThrowErrors)
        throw GError::Formatted("%s(%d): error: %s", FileName.CStr(), Line, message);
    GLogger::Panic("%s(%d): error: %s", FileName.CStr(), Line, message);
}

void GTokenizer::ErrorFormatted(const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    GVFormat(message, sizeof message, format, args);
    va_end(args);
    Error(message);
}

void GTokenizer::UnexpectedToken()
{
    // Indexed by the token's value, so the order must follow the token enumeration. Null entries
    // have no fixed spelling: they are handled by the cases below or reported by number.
    static const char* const kPunctuation[] = {
        nullptr, nullptr, nullptr, ";", ":", ",", ".", "=", "==", "<", "<=", ">", ">=", "!", "!=", nullptr,
        nullptr, "+",     "-",     "*", "/", "%", "&", "~", "(",  ")", "{",  "}", "[",  "]", "|",
    };
    switch (Token)
    {
    case End:
        // Error does not return, which is why these cases end without a break.
        Error("Unexpected EOF");
    case Identifier:
        ErrorFormatted("Unexpected identifier '%s'", Text.c_str());
    case Integer:
        // Shows the low 32 bits as signed: 4294967295 appears as -1.
        ErrorFormatted("Unexpected integer constant '%d'", int32(uint32(uint64(IntValue))));
    case Float:
        ErrorFormatted("Unexpected float constant '%f'", FloatValue);
    default:
        if (Token < sizeof kPunctuation / sizeof kPunctuation[0] && kPunctuation[Token] != nullptr)
            ErrorFormatted("Unexpected '%s'", kPunctuation[Token]);
        ErrorFormatted("Unexpected token '%d'", int(Token));
    }
}

void GTokenizer::UpdateActive()
{
    // Counting the false conditions, rather than looking at the innermost one, keeps a true block
    // inactive when it lies inside a false one.
    Active = FalseConditions == 0;
}

void GTokenizer::Directive()
{
    // The directive line runs from after the '#' to the next line feed,
    // where reading resumes.
    const uint32 start = Position + 1;
    uint32 end = start;
    while (end < Size && Buffer[end] != '\n')
        ++end;
    // Position is left on the line feed itself, so that Next counts it and Line stays right.
    Position = end;

    // The separate tokenizer sees only this line, so no directive can read tokens from the next
    // one.
    GTokenizer line(Buffer + start, end - start, *this);
    line.Next();
    if (line.Token != Identifier)
        line.Error("Preprocessor directive expected");

    // Accepted and ignored, whatever follows on the line.
    if (line.TextIs("include"))
        return;
    if (line.TextIs("define"))
    {
        if (!Active)
            return;
        line.Next();
        if (line.Token != Identifier)
            line.Error("Preprocessor macro name expected");
        // A redefinition only warns, and warnings are not shown here: the
        // first definition stays.
        if (FindMacro(line.Text.c_str()) < 0)
        {
            GTokenizerMacro macro;
            // Only the name is kept. The rest of the line is not read, so macros serve conditions
            // and are not expanded.
            macro.Name = GBaseString<char>(line.Text.data(), uint32(line.Text.size()));
            macro.FileName = FileName;
            macro.Line = Line;
            MacroIndex.emplace(line.Text, Macros.Add(macro));
        }
        return;
    }
    if (line.TextIs("ifdef") || line.TextIs("ifndef"))
    {
        // Conditions are tracked in inactive text too, since otherwise the #else or #endif of a
        // nested block would be matched with the outer one. For #ifndef of an unknown name both
        // flags are false, so they agree and the condition holds.
        const bool wantDefined = line.TextIs("ifdef");
        line.Next();
        if (line.Token != Identifier)
            line.Error("Preprocessor macro name expected");
        const bool defined = FindMacro(line.Text.c_str()) >= 0;
        const GTokenizerIf block{false, defined == wantDefined};
        Conditions.Add(block);
        if (!block.Condition)
            ++FalseConditions;
    }
    else if (line.TextIs("else"))
    {
        if (Conditions.IsEmpty() || Conditions[Conditions.GetCount() - 1].ElseSeen)
            line.Error("Unexpected #else");
        GTokenizerIf& block = Conditions[Conditions.GetCount() - 1];
        block.ElseSeen = true;
        // Adjusts the count by the old condition, so it must come before the flip: a true block
        // turning false adds one, a false one turning true takes one away.
        FalseConditions += block.Condition ? 1 : -1;
        block.Condition = !block.Condition;
    }
    else if (line.TextIs("endif"))
    {
        if (Conditions.IsEmpty())
            line.Error("Unexpected #endif");
        // A block that ends while false takes its share out of the count; this has to happen
        // before the entry is removed.
        if (!Conditions[Conditions.GetCount() - 1].Condition)
            --FalseConditions;
        Conditions.Remove(Conditions.GetCount() - 1);
    }
    else
        line.ErrorFormatted("Unknown preprocessor directive: '%s'", line.Text.c_str());
    UpdateActive();
}

// Each round of the loop skips blanks and then at most one comment, directive or inactive line;
// the loop ends at the first character of a real token or at the end of the buffer.
void GTokenizer::Next()
{
    for (;;)
    {
        while (Position < Size)
        {
            const uint8 c = Buffer[Position];
            if (c == '\n')
                ++Line;
            else if (c != ' ' && c != '\t' && c != '\r')
                break;
            ++Position;
        }
        if (Position >= Size)
        {
            Token = End;
            return;
        }
        const uint8 c = Buffer[Position];
        if (c == '/' && Position + 1 < Size && Buffer[Position + 1] == '/')
        {
            // Stops before the line feed, so that the blank loop above counts it.
            while (Position < Size && Buffer[Position] != '\n')
                ++Position;
            continue;
        }
        if (c == '/' && Position + 1 < Size && Buffer[Position + 1] == '*')
        {
            Position += 2;
            for (;;)
            {
                if (Position + 1 >= Size)
                {
                    // The last byte is not visited by the loop, so a line feed there is counted
                    // here to give the error the right line.
                    if (Position < Size && Buffer[Position] == '\n')
                        ++Line;
                    Position = Size;
                    Error("Unexpected end of file in comment");
                }
                if (Buffer[Position] == '*' && Buffer[Position + 1] == '/')
                {
                    Position += 2;
                    break;
                }
                if (Buffer[Position] == '\n')
                    ++Line;
                ++Position;
            }
            continue;
        }
        // Comes before the test of Active, because an #else or #endif must be seen inside inactive
        // text to end it.
        if (c == '#' && !DirectiveLine)
        {
            Directive();
            continue;
        }
        if (!Active)
        {
            // Drops the rest of the line unread, so unknown characters and open quotes do no harm
            // here. In inactive text a '#' therefore counts only as the first thing on its line,
            // blanks and comments aside.
            while (Position < Size && Buffer[Position] != '\n')
                ++Position;
            continue;
        }
        break;
    }

    const uint8 c = Buffer[Position];
    if (IsLetter(c))
    {
        const uint32 start = Position;
        while (Position < Size && (IsLetter(Buffer[Position]) || IsDigit(Buffer[Position])))
            ++Position;
        Text.assign(reinterpret_cast<const char*>(Buffer + start), Position - start);
        Token = Identifier;
        return;
    }
    if (c == '"')
    {
        ReadString();
        return;
    }
    // ".5" is a number, while a dot without a digit after it is a Dot. Signs are not part of a
    // number: "-5" gives Minus, then Integer.
    if (IsDigit(c) || (c == '.' && Position + 1 < Size && IsDigit(Buffer[Position + 1])))
    {
        ReadNumber();
        return;
    }

    // Looked up before Position moves on. Only the cases that can take a '=' leave the switch by
    // break and reach the second step at the end; the others return, so "+=" gives Plus, then
    // Assign.
    const bool equalFollows = Position + 1 < Size && Buffer[Position + 1] == '=';
    ++Position;
    switch (c)
    {
    case ';':
        Token = Semicolon;
        return;
    case ':':
        Token = Colon;
        return;
    case ',':
        Token = Comma;
        return;
    case '.':
        Token = Dot;
        return;
    case '=':
        Token = equalFollows ? Equal : Assign;
        break;
    case '<':
        Token = equalFollows ? LessEqual : Less;
        break;
    case '>':
        Token = equalFollows ? GreaterEqual : Greater;
        break;
    case '!':
        Token = equalFollows ? NotEqual : Not;
        break;
    case '+':
        Token = Plus;
        return;
    case '-':
        Token = Minus;
        return;
    case '*':
        Token = Star;
        return;
    case '/':
        Token = Slash;
        return;
    case '%':
        Token = Percent;
        return;
    case '&':
        Token = Ampersand;
        return;
    case '~':
        Token = Tilde;
        return;
    case '(':
        Token = LeftParen;
        return;
    case ')':
        Token = RightParen;
        return;
    case '{':
        Token = LeftBrace;
        return;
    case '}':
        Token = RightBrace;
        return;
    case '[':
        Token = LeftBracket;
        return;
    case ']':
        Token = RightBracket;
        return;
    case '|':
        Token = Bar;
        return;
    default:
        // Puts Position back on the offending character before the error is raised.
        --Position;
        ErrorFormatted("Unknown character '%c'", c);
    }
    if (equalFollows)
        ++Position;
}

void GTokenizer::ReadString()
{
    ++Position;
    Text.clear();
    for (;;)
    {
        if (Position >= Size)
            Error("Unexpected end of file in string");
        uint8 c = Buffer[Position++];
        if (c == '"')
            break;
        if (c != '\\')
        {
            Text.push_back(char(c));
            continue;
        }
        if (Position >= Size)
            Error("Unexpected end of file in string");
        c = Buffer[Position];
        // Takes at most three octal digits: "\1012" gives 'A' (octal 101 is 65) followed by a
        // plain '2'. Only the low 8 bits are kept, so \777 gives 255.
        if (c >= '0' && c <= '7')
        {
            uint32 value = 0;
            for (int digits = 0; digits < 3 && Position < Size && Buffer[Position] >= '0' && Buffer[Position] <= '7';
                 ++digits)
                value = value * 8 + uint32(Buffer[Position++] - '0');
            Text.push_back(char(uint8(value)));
            continue;
        }
        // Takes as many hex digits as follow and keeps the low 8 bits: "\x412" gives 0x12. Without
        // a digit after it, the 'x' falls through to the letters below and stands for itself.
        if (c == 'x' && Position + 1 < Size && HexValue(Buffer[Position + 1]) >= 0)
        {
            ++Position;
            uint32 value = 0;
            while (Position < Size && HexValue(Buffer[Position]) >= 0)
                value = value * 16 + uint32(HexValue(Buffer[Position++]));
            Text.push_back(char(uint8(value)));
            continue;
        }
        ++Position;
        switch (c)
        {
        case 'a':
            c = 7;
            break;
        case 'b':
            c = 8;
            break;
        case 't':
            c = 9;
            break;
        case 'n':
            c = 10;
            break;
        case 'v':
            c = 11;
            break;
        case 'f':
            c = 12;
            break;
        case 'r':
            c = 13;
            break;
        default:
            break;
        }
        Text.push_back(char(c));
    }
    Token = String;
}

void GTokenizer::ReadNumber()
{
    // Values wrap in 64 bits, as the text asks for no range.
    if (Buffer[Position] == '0' && Position + 1 < Size && Buffer[Position + 1] == 'x')
    {
        // "0x" with no digits after it gives 0.
        Position += 2;
        uint64 value = 0;
        while (Position < Size && HexValue(Buffer[Position]) >= 0)
            value = value * 16 + uint64(HexValue(Buffer[Position++]));
        IntValue = int64(value);
        Token = Integer;
        return;
    }
    const uint32 start = Position;
    uint64 value = 0;
    // A leading zero has no meaning here: "010" is ten. The value is summed during the scan and
    // dropped if the number turns out to be a float.
    while (Position < Size && IsDigit(Buffer[Position]))
        value = value * 10 + uint64(Buffer[Position++] - '0');
    // An exponent marker alone makes a float, so "2d" is the float 2, not an integer followed by a
    // name.
    if (Position >= Size || (Buffer[Position] != '.' && !IsExponentMarker(Buffer[Position])))
    {
        IntValue = int64(value);
        Token = Integer;
        return;
    }
    if (Buffer[Position] == '.')
    {
        ++Position;
        while (Position < Size && IsDigit(Buffer[Position]))
            ++Position;
    }
    if (Position < Size && IsExponentMarker(Buffer[Position]))
    {
        ++Position;
        if (Position < Size && (Buffer[Position] == '+' || Buffer[Position] == '-'))
            ++Position;
        while (Position < Size && IsDigit(Buffer[Position]))
            ++Position;
    }
    // strtod's reading with "d" taken as "e".
    char local[64];
    std::string longer;
    char* text = local;
    const uint32 length = Position - start;
    // Exactly 64 characters still fit in local, since ParseDouble takes an end pointer and no
    // terminator is stored.
    if (length > sizeof local)
    {
        longer.resize(length);
        text = longer.data();
    }
    for (uint32 i = 0; i < length; ++i)
    {
        const char ch = char(Buffer[start + i]);
        // from_chars knows only 'e', so "1.5d3" becomes "1.5e3" and gives 1500. The copy leaves
        // Buffer unchanged.
        text[i] = ch == 'd' || ch == 'D' ? 'e' : ch;
    }
    FloatValue = ParseDouble(text, text + length);
    Token = Float;
}
