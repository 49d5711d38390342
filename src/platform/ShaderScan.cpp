// The scan of preprocessed HLSL for what SPIR-V does not keep: register
// clauses and declaration order.
#include "platform/ShaderSpirv.h"

#include <cctype>
#include <set>

namespace Platform::ShaderInternal
{
namespace
{
bool IsIdentStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

struct Token
{
    enum Kind
    {
        Ident,
        Number,
        Punct,
    } Type;
    std::string Text;
};

std::vector<Token> Tokenize(std::string_view text)
{
    std::vector<Token> tokens;
    size_t i = 0;
    bool lineStart = true;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == '\n')
        {
            lineStart = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            ++i;
            continue;
        }
        // Directives the preprocessor leaves behind (#line, #pragma).
        if (c == '#' && lineStart)
        {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/')
        {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*')
        {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 2;
            continue;
        }
        if (c == '"')
        {
            ++i;
            while (i < text.size() && text[i] != '"' && text[i] != '\n')
                i += text[i] == '\\' ? 2 : 1;
            ++i;
            continue;
        }
        if (IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)))
        {
            const size_t start = i;
            while (i < text.size() && (IsIdentChar(text[i]) || text[i] == '.'))
                ++i;
            tokens.push_back(
                {IsIdentStart(c) ? Token::Ident : Token::Number, std::string(text.substr(start, i - start))});
            continue;
        }
        tokens.push_back({Token::Punct, std::string(1, c)});
        ++i;
    }
    return tokens;
}

bool IsPunct(const std::vector<Token>& tokens, size_t i, char c)
{
    return i < tokens.size() && tokens[i].Type == Token::Punct && tokens[i].Text[0] == c;
}

// Parses "( [profile ,] cN )" starting at the "(" after "register"; returns
// the index after the ")" or 0 when the clause is malformed.
size_t ParseRegisterClause(const std::vector<Token>& tokens, size_t i, RegisterClause& out)
{
    if (!IsPunct(tokens, i, '('))
        return 0;
    ++i;
    if (i + 1 < tokens.size() && tokens[i].Type == Token::Ident && IsPunct(tokens, i + 1, ','))
    {
        out.Profile = tokens[i].Text;
        i += 2;
    }
    if (i >= tokens.size() || tokens[i].Type != Token::Ident || tokens[i].Text.size() < 2)
        return 0;
    const std::string& reg = tokens[i].Text;
    out.Class = char(std::tolower(static_cast<unsigned char>(reg[0])));
    uint64 number = 0;
    for (size_t k = 1; k < reg.size(); ++k)
    {
        if (!std::isdigit(static_cast<unsigned char>(reg[k])) || number > 1000000)
            return 0;
        number = number * 10 + uint64(reg[k] - '0');
    }
    out.Number = uint32(number);
    ++i;
    if (!IsPunct(tokens, i, ')'))
        return 0;
    return i + 1;
}

// True when a parameter of the list opening at tokens[open] ("(") is only a
// type, without a name.
bool HasUnnamedParameter(const std::vector<Token>& tokens, size_t open)
{
    static const std::set<std::string> kModifiers = {
        "in",     "out",     "inout",     "uniform",         "const",
        "static", "linear",  "centroid",  "nointerpolation", "noperspective",
        "sample", "precise", "row_major", "column_major"};
    size_t names = 0;
    bool any = false, stopped = false;
    int nest = 0, angle = 0;
    for (size_t j = open + 1; j < tokens.size(); ++j)
    {
        const Token& token = tokens[j];
        if (token.Type == Token::Punct)
        {
            const char c = token.Text[0];
            if (nest == 0 && angle == 0 && (c == ',' || c == ')'))
            {
                if (any && names == 1 && !(c == ')' && tokens[j - 1].Text == "void"))
                    return true;
                if (c == ')')
                    return false;
                names = 0;
                any = stopped = false;
                continue;
            }
            if (c == '(' || c == '[' || c == '{')
                ++nest;
            else if (c == ')' || c == ']' || c == '}')
                --nest;
            else if (!stopped && nest == 0 && c == '<')
                ++angle;
            else if (!stopped && nest == 0 && c == '>' && angle > 0)
                --angle;
            else if (nest == 0 && angle == 0 && (c == ':' || c == '='))
                stopped = true;
            any = true;
            continue;
        }
        any = true;
        if (!stopped && nest == 0 && angle == 0 && token.Type == Token::Ident &&
            !kModifiers.count(token.Text))
            ++names;
    }
    return false;
}
} // namespace

SourceGlobals ScanSourceGlobals(std::string_view preprocessed)
{
    SourceGlobals out;
    const std::vector<Token> tokens = Tokenize(preprocessed);
    // glslang's HLSL front end crashes on some sources whose brackets do
    // not pair up (a parameter "float4 p[x : POSITION)"); no shader that
    // compiles has such brackets, so they are refused here.
    std::string open;
    for (const Token& token : tokens)
    {
        if (token.Type != Token::Punct)
            continue;
        const char c = token.Text[0];
        if (c == '(' || c == '[' || c == '{')
            open.push_back(c);
        else if (c == ')' || c == ']' || c == '}')
        {
            const char wanted = c == ')' ? '(' : c == ']' ? '[' : '{';
            if (open.empty() || open.back() != wanted)
            {
                out.Error = std::string("Unbalanced '") + c + "' in the shader source.";
                return out;
            }
            open.pop_back();
        }
    }
    if (!open.empty())
    {
        out.Error = std::string("Unclosed '") + open.back() + "' in the shader source.";
        return out;
    }
    int depth = 0; // (), [] and {} together: only the top level declares globals
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        const Token& token = tokens[i];
        if (token.Type == Token::Punct)
        {
            const char c = token.Text[0];
            if (c == '(' || c == '[' || c == '{')
                ++depth;
            else if ((c == ')' || c == ']' || c == '}') && depth > 0)
                --depth;
            continue;
        }
        if (depth != 0 || token.Type != Token::Ident)
            continue;
        out.Order.emplace(token.Text, i);
        if (IsPunct(tokens, i + 1, '(') && HasUnnamedParameter(tokens, i + 1))
            out.UnnamedParameters.insert(token.Text);
        // After a declarator name: array sizes, then ": semantic" or
        // ": register(...)" clauses.
        size_t j = i + 1;
        while (IsPunct(tokens, j, '['))
        {
            int nest = 0;
            for (; j < tokens.size(); ++j)
            {
                if (IsPunct(tokens, j, '['))
                    ++nest;
                else if (IsPunct(tokens, j, ']') && --nest == 0)
                    break;
            }
            ++j;
        }
        while (IsPunct(tokens, j, ':') && j + 1 < tokens.size() && tokens[j + 1].Type == Token::Ident)
        {
            const std::string& word = tokens[j + 1].Text;
            if (word == "register")
            {
                RegisterClause clause;
                const size_t next = ParseRegisterClause(tokens, j + 2, clause);
                if (next == 0)
                {
                    if (out.Error.empty())
                        out.Error = "Malformed register binding of '" + token.Text + "'.";
                    break;
                }
                out.Registers[token.Text].push_back(clause);
                j = next;
            }
            else if (word == "packoffset" && IsPunct(tokens, j + 2, '('))
            {
                j += 3;
                while (j < tokens.size() && !IsPunct(tokens, j, ')'))
                    ++j;
                ++j;
            }
            else
                j += 2;
        }
    }
    return out;
}
} // namespace Platform::ShaderInternal
