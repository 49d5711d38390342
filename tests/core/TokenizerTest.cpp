// The tokenizer and its preprocessor.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Error.h"
#include "core/dstruct/Tokenizer.h"
#include "support/TempDir.h"

namespace
{
// A copy of one token's data, which stays valid after the tokenizer has moved on or been
// destroyed.
struct Token
{
    uint32 Kind;
    std::string Text;  // identifier or string text, or the number as text
    int Line;

    bool operator==(const Token& other) const
    {
        return Kind == other.Kind && Text == other.Text && Line == other.Line;
    }
};

// Google Test prints tokens with this when a comparison fails. It must stay in Token's namespace
// to be found.
std::ostream& operator<<(std::ostream& out, const Token& token)
{
    return out << "{" << token.Kind << ", \"" << token.Text << "\", line " << token.Line << "}";
}

std::vector<Token> Tokenize(const std::string& text)
{
    GTokenizer tokenizer(text.data(), uint32(text.size()));
    std::vector<Token> tokens;
    for (;;)
    {
        tokenizer.Next();
        if (tokenizer.Token == GTokenizer::End)
            return tokens;
        std::string value;
        // Text is copied by length, so a string with a zero byte inside survives. Numbers become
        // text to fit the same field, floats with %g's six significant digits; other kinds keep an
        // empty text.
        if (tokenizer.Token == GTokenizer::Identifier || tokenizer.Token == GTokenizer::String)
            value.assign(tokenizer.GetText(), tokenizer.GetTextLength());
        else if (tokenizer.Token == GTokenizer::Integer)
            value = std::to_string(tokenizer.IntValue);
        else if (tokenizer.Token == GTokenizer::Float)
        {
            char number[64];
            std::snprintf(number, sizeof number, "%g", tokenizer.FloatValue);
            value = number;
        }
        tokens.push_back({tokenizer.Token, value, tokenizer.Line});
    }
}

// The identifiers of a text, in order.
std::string Words(const std::string& text)
{
    std::string words;
    for (const Token& token : Tokenize(text))
        words += (words.empty() ? "" : " ") + token.Text;
    return words;
}

// The thrown text of reading a whole text, or "" when it reads.
std::string ErrorOf(const std::string& text)
{
    GTokenizer tokenizer(text.data(), uint32(text.size()));
    // Makes the tokenizer throw GError on a mistake. Without this, as the death test at the end
    // shows, an error ends the process.
    tokenizer.SetThrowErrors(true);
    try
    {
        do
            tokenizer.Next();
        while (tokenizer.Token != GTokenizer::End);
    }
    catch (const GError& error)
    {
        return error.What();
    }
    return "";
}
} // namespace

TEST(Tokenizer, TokenKinds)
{
    EXPECT_EQ(Tokenize("a=b"), (std::vector<Token>{{1, "a", 1}, {7, "", 1}, {1, "b", 1}}));
    EXPECT_EQ(Tokenize("a==b"), (std::vector<Token>{{1, "a", 1}, {8, "", 1}, {1, "b", 1}}));

    std::vector<uint32> kinds;
    // Kinds 15 and 16 are missing from the expected list because they are integers and floats; 1
    // and 2 are identifiers and strings. Changing the numbering of the kinds breaks this test.
    for (const Token& token : Tokenize("; : , . = == < <= > >= ! != + - * / % & ~ ( ) { } [ ] |"))
        kinds.push_back(token.Kind);
    EXPECT_EQ(kinds, (std::vector<uint32>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 21, 22, 23, 24,
                                          25, 26, 27, 28, 29, 30}));
    EXPECT_EQ(Tokenize("_x9 Y_"), (std::vector<Token>{{1, "_x9", 1}, {1, "Y_", 1}}));
}

// A number ends at the first character that cannot continue it, so 12abc gives two tokens, and an
// exponent letter without digits is dropped: 1e is 1. Either e or d may start the exponent. A
// minus sign is a token of its own, and values out of range become inf or 0.
TEST(Tokenizer, Numbers)
{
    const struct
    {
        const char* Text;
        std::vector<Token> Tokens;
    } cases[] = {
        {"15", {{15, "15", 1}}},
        {"1.5e3", {{16, "1500", 1}}},
        {".5", {{16, "0.5", 1}}},
        {".", {{6, "", 1}}},
        {"5.", {{16, "5", 1}}},
        {"0x1F", {{15, "31", 1}}},
        {"0x", {{15, "0", 1}}},
        {"12abc", {{15, "12", 1}, {1, "abc", 1}}},
        {"2.5d2", {{16, "250", 1}}},
        {"1E-2", {{16, "0.01", 1}}},
        {"1e", {{16, "1", 1}}},
        {"-3", {{18, "", 1}, {15, "3", 1}}},
        {"1e999", {{16, "inf", 1}}},
        {"1e-999", {{16, "0", 1}}},
        {"0.000001", {{16, "1e-06", 1}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokenize(c.Text), c.Tokens) << c.Text;

    // 64-bit values wrap rather than overflow.
    GTokenizer big("18446744073709551617", 20);
    // The text is 2^64 + 1, which leaves 1 in 64 bits.
    big.Next();
    EXPECT_EQ(big.IntValue, 1);
}

// A hex escape takes all the hex digits that follow and keeps the low byte: \x41BC is 0x41BC, so
// 0xBC remains. An octal escape stops after three digits, so \1010 is 'A' followed by '0'. A
// backslash before any other tested character, or \x without digits, yields the character itself.
TEST(Tokenizer, StringsAndEscapes)
{
    const struct
    {
        const char* Text;
        std::string Value;
    } cases[] = {
        {R"("\x41")", "A"},      {R"("\101")", "A"},  {R"("\7")", "\x07"},     {R"("\q")", "q"},
        {R"("\x")", "x"},        {R"("\"\\\'")", "\"\\'"}, {R"("\t\n\r\a\b\v\f")", "\t\n\r\a\b\v\f"},
        {R"("\x41BC")", "\xBC"}, {R"("\1010")", "A0"}, {R"("\000z")", std::string("\0z", 2)},
    };
    for (const auto& c : cases)
    {
        const std::vector<Token> tokens = Tokenize(c.Text);
        ASSERT_EQ(tokens.size(), 1u) << c.Text;
        EXPECT_EQ(tokens[0].Kind, GTokenizer::String) << c.Text;
        EXPECT_EQ(tokens[0].Text, c.Value) << c.Text;
    }
}

TEST(Tokenizer, CommentsAndLineCounting)
{
    EXPECT_EQ(Tokenize("/*/ x */ a"), (std::vector<Token>{{1, "a", 1}}));
    EXPECT_EQ(Tokenize("// x\n b"), (std::vector<Token>{{1, "b", 2}}));
    // Line feeds count in comments and between tokens, but not in strings.
    EXPECT_EQ(Tokenize("a\r\n/*\n\n*/ b \"x\ny\" c"),
              (std::vector<Token>{{1, "a", 1}, {1, "b", 4}, {2, "x\ny", 4}, {1, "c", 4}}));
    EXPECT_EQ(Tokenize("a / b"), (std::vector<Token>{{1, "a", 1}, {20, "", 1}, {1, "b", 1}}));
}

TEST(Tokenizer, ConditionalBlocks)
{
    EXPECT_EQ(Words("#ifdef A\nskipped\n#else\nread\n#endif\nafter"), "read after");
    EXPECT_EQ(Words("#ifndef A\nread\n#else\nskipped\n#endif"), "read");
    EXPECT_EQ(Words("#define A\n#ifdef A\nread\n#else\nskipped\n#endif"), "read");
    // A define in a skipped block defines nothing; a nested ifdef there
    // still needs its endif.
    EXPECT_EQ(Words("#ifdef X\n#define A\n#ifdef Y\n#endif\n#endif\n#ifdef A\nno\n#endif\nyes"), "yes");
    EXPECT_EQ(Words("#include whatever \"x\"\nkept"), "kept");
    // A directive may follow tokens on its line.
    EXPECT_EQ(Words("x #define A\n#ifdef A\ndefined\n#endif"), "x defined");
    // Skipped text is skipped to the line end; a comment that starts where
    // a token would is still a comment (and hides the #endif in it).
    EXPECT_EQ(Words("#ifdef X\na /* b\n*/ c\n#endif\nd"), "d");
    EXPECT_EQ(Words("#ifdef X\n/*\n#endif */ c\n#endif\nd"), "d");
    // Open blocks at the end are not reported.
    EXPECT_EQ(Words("#ifdef X\nhidden"), "");
    EXPECT_EQ(Words("#ifdef X // comment\nhidden\n#endif"), "");
}

TEST(Tokenizer, MacrosInOrderOfDefinition)
{
    const std::string text = "#define B\n#define A\n#define B\nend";
    GTokenizer tokenizer(text.data(), uint32(text.size()));
    // One call is enough: the directives before "end" are carried out on the way to the first
    // token.
    tokenizer.Next();
    // Defining B again neither adds an entry nor moves it, so A keeps index 1. Names are
    // case-sensitive, and -1 means not defined.
    EXPECT_EQ(tokenizer.FindMacro("B"), 0);
    EXPECT_EQ(tokenizer.FindMacro("A"), 1);
    EXPECT_EQ(tokenizer.FindMacro("a"), -1);
}

TEST(Tokenizer, ErrorMessages)
{
    const struct
    {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"a\n#endif", "(2): error: Unexpected #endif"},
        {"#ifdef A\n#else\n#else", "(3): error: Unexpected #else"},
        {"#pragma once", "(1): error: Unknown preprocessor directive: 'pragma'"},
        {"#ifdef A\n#pragma once\n#endif", "(2): error: Unknown preprocessor directive: 'pragma'"},
        {"#", "(1): error: Preprocessor directive expected"},
        {"# 5", "(1): error: Preprocessor directive expected"},
        {"#define\n", "(1): error: Preprocessor macro name expected"},
        {"#ifdef 5", "(1): error: Preprocessor macro name expected"},
        {"a /* x", "(1): error: Unexpected end of file in comment"},
        {"a /* x\n\n", "(3): error: Unexpected end of file in comment"},
        {"\"abc", "(1): error: Unexpected end of file in string"},
        {"\"abc\\", "(1): error: Unexpected end of file in string"},
        {"a\n $", "(2): error: Unknown character '$'"},
        {"ok", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.Text), c.Error) << c.Text;
}

// The message describes the token that Next has just read. 4294967301 is 2^32 + 5 and prints as 5,
// so the message shows the low 32 bits of the value. A string has no wording of its own and is
// named by its kind, 2.
TEST(Tokenizer, UnexpectedTokenNamesTheToken)
{
    const struct
    {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"", "(1): error: Unexpected EOF"},
        {"name", "(1): error: Unexpected identifier 'name'"},
        {"4294967301", "(1): error: Unexpected integer constant '5'"},
        {"2.5", "(1): error: Unexpected float constant '2.500000'"},
        {"==", "(1): error: Unexpected '=='"},
        {"%", "(1): error: Unexpected '%'"},
        {"|", "(1): error: Unexpected '|'"},
        {"\"s\"", "(1): error: Unexpected token '2'"},
    };
    for (const auto& c : cases)
    {
        GTokenizer tokenizer(c.Text, uint32(std::strlen(c.Text)));
        tokenizer.SetThrowErrors(true);
        tokenizer.Next();
        try
        {
            tokenizer.UnexpectedToken();
        }
        catch (const GError& error)
        {
            EXPECT_STREQ(error.What(), c.Error) << c.Text;
        }
    }
}

TEST(TokenizerDeathTest, ErrorsInLocalFilesStopWithTheirPlace)
{
    TempDir dir;
    const std::string path = dir / "bad.txt";
    WriteWholeFile(path, "{\n  $");
    EXPECT_EXIT(
        {
            GTokenizer tokenizer(path.c_str());
            tokenizer.Next();
            tokenizer.Next();
        },
        testing::ExitedWithCode(1), "bad\\.txt\\(2\\): error: Unknown character '\\$'");
}
