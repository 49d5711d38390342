/*
 * Turns pixel-shader assembly into HLSL text and hands that text to the shader compiler. Run reads
 * the source line by line and Statement translates one instruction at a time, appending to the
 * body or the constant definitions and noting which constants and samplers occur. Only when the
 * whole source has been read are the declarations written ahead of the body, because they depend
 * on what the instructions used. The version line has to come before any instruction, since
 * register limits and allowed instructions follow from it. The first failure ends the translation
 * and its text travels back with the line number.
 */
#include "platform/ShaderAsm.h"

#include <cctype>
#include <set>
#include <sstream>

namespace Platform
{
namespace
{
std::string Trim(std::string_view text)
{
    // The unsigned char casts matter: isspace is undefined for negative values, which bytes above
    // 127 become where char is signed. Text of nothing but blanks ends with b == e and gives an
    // empty string. Trimming also removes the '\r' that getline leaves on CRLF sources.
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    return std::string(text.substr(b, e - b));
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> SplitOperands(const std::string& text)
{
    // Empty operands are kept so that the operand count exposes stray commas: "r0," gives "r0" and
    // "", two operands. Blank text gives none, which is what an instruction without operands
    // needs.
    std::vector<std::string> out;
    std::string current;
    for (char c : text)
    {
        if (c == ',')
        {
            out.push_back(Trim(current));
            current.clear();
        }
        else
            current += c;
    }
    if (!Trim(current).empty() || !out.empty())
        out.push_back(Trim(current));
    return out;
}

// A decimal number as HLSL reads it: [sign] digits [. digits] [e [sign]
// digits] [f], with at least one digit before the exponent; a whole number
// without a leading zero and of at most nine digits.
bool IsNumber(std::string_view text)
{
    size_t i = 0;
    // Advances the shared position i over a run of digits and returns its length, so zero means
    // that no digit was there.
    const auto digits = [&] {
        const size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        return i - start;
    };
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // Taken after the sign, so that "-010" is caught by the leading-zero test as "010" is.
    const size_t start = i;
    size_t mantissa = digits();
    const size_t whole = mantissa;
    bool integer = true;
    if (i < text.size() && text[i] == '.')
    {
        ++i;
        mantissa += digits();
        integer = false;
    }
    if (mantissa == 0)
        return false;
    // Must come before the integer test: "1234567890e1" is a floating-point literal, so the
    // nine-digit limit does not apply to it.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
        integer = false;
    // HLSL reads "010" as octal and refuses integers beyond 32 bits.
    if (integer && ((whole > 1 && text[start] == '0') || whole > 9))
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    // The suffix only follows a decimal point or an exponent.
    if (!integer && i < text.size() && (text[i] == 'f' || text[i] == 'F'))
        ++i;
    // Anything left over refuses the text: "1+2" stops at the '+', and "1f" stops at the 'f'
    // because it has neither a point nor an exponent.
    return i == text.size();
}

// Holds the state of one translation. Nothing resets the fields, so each source needs a new
// object.
class Translator
{
public:
    bool Run(std::string_view source, std::string& hlsl, std::string& error)
    {
        // Braces rather than parentheses: with parentheses this line would declare a function.
        std::istringstream lines{std::string(source)};
        std::string line;
        while (std::getline(lines, line))
        {
            ++LineNumber;
            // Comments are cut before the '#' test, so preprocessor lines lose them too. A ';' is
            // cut only further down and therefore survives in a preprocessor line.
            if (const size_t c = line.find("//"); c != std::string::npos)
                line.erase(c);
            const std::string trimmed = Trim(line);
            if (!trimmed.empty() && trimmed[0] == '#')
            {
                // The line keeps its place among the translated statements, and the HLSL
                // preprocessor evaluates it later. Both branches of a conditional are therefore
                // translated here, and an unknown instruction fails even in a branch that would be
                // dropped.
                Body += trimmed + "\n";
                continue;
            }
            std::string code = trimmed;
            if (const size_t c = code.find(';'); c != std::string::npos)
                code = Trim(code.substr(0, c));
            if (code.empty())
                continue;
            if (!Statement(code))
            {
                error = "line " + std::to_string(LineNumber) + ": " + Error;
                return false;
            }
        }
        // Reached with version 0 when the source holds only blank lines, comments or preprocessor
        // lines; any instruction would already have failed in Statement.
        if (Version == 0)
        {
            error = "no version line (ps.1.1 - ps.1.4)";
            return false;
        }
        std::string out;
        // Constants without a def become uniforms tied to their own register number, so that the
        // caller's values, set by register, reach them. Those with a def are left out, because
        // Definitions already declares them.
        for (int c : Constants)
            if (!Defined.count(c))
                out += "float4 c" + std::to_string(c) + " : register(c" + std::to_string(c) + ");\n";
        out += Definitions;
        for (int s : Samplers)
            out += "sampler s" + std::to_string(s) + " : register(s" + std::to_string(s) + ");\n";
        // Texture coordinates arrive as T0, T1 and so on, and are copied into writable t registers
        // below. Sampling reads the T inputs, so an earlier write to a t register does not change
        // the coordinates. The function name must match the entry point that AssemblePixelShader
        // passes.
        out += "float4 PixelShader(float4 v0 : COLOR0, float4 v1 : COLOR1";
        for (int t = 0; t < MaxTexture(); ++t)
            out += ", float4 T" + std::to_string(t) + " : TEXCOORD" + std::to_string(t);
        out += ") : COLOR\n{\n";
        // Zeroed so that a temporary has a value even if it is read, or returned as r0, before all
        // its components are written.
        for (int r = 0; r < MaxTemp(); ++r)
            out += "    float4 r" + std::to_string(r) + " = 0;\n";
        for (int t = 0; t < MaxTexture(); ++t)
            out += "    float4 t" + std::to_string(t) + " = T" + std::to_string(t) + ";\n";
        out += Body + "    return r0;\n}\n";
        // The output is assigned only on success; a failed run leaves the caller's text alone.
        hlsl = out;
        return true;
    }

private:
    // Both limits are exclusive upper bounds and depend on Version, so they mean something only
    // once the version line has been read.
    int MaxTemp() const { return Version == 4 ? 6 : 2; }
    int MaxTexture() const { return Version == 4 ? 6 : 4; }

    // Returns false so that callers can record the message and leave in one statement.
    bool Fail(const std::string& text)
    {
        Error = text;
        return false;
    }

    // A register name: class letter and number within the version's limits.
    bool Register(const std::string& name, char& kind, int& number)
    {
        // The name goes into the HLSL as written: "t02" would name nothing.
        if (name.size() < 2 || !std::isdigit(static_cast<unsigned char>(name[1])) ||
            (name[1] == '0' && name.size() > 2))
            return Fail("unknown register '" + name + "'");
        kind = name[0];
        // A letter outside c, v, t and r gets limit 0, so every number fails the range test below.
        const int limit = kind == 'c' ? 8 : kind == 'v' ? 2 : kind == 't' ? MaxTexture() : kind == 'r' ? MaxTemp() : 0;
        // Digits only; counting stops at the limit so no number overflows.
        number = 0;
        for (size_t i = 1; i < name.size(); ++i)
        {
            if (!std::isdigit(static_cast<unsigned char>(name[i])))
                return Fail("unknown register '" + name + "'");
            // For "c12345" the value goes 1, 12 and then stays, as 12 is already past the limit of
            // 8; the remaining characters are still checked for being digits.
            if (number < limit)
                number = number * 10 + (name[i] - '0');
        }
        if (number >= limit)
            return Fail("register '" + name + "' does not exist in this version");
        // Every constant named is noted here, whether by a def or as a source, which is how Run
        // knows what to declare.
        if (kind == 'c')
            Constants.insert(number);
        return true;
    }

    // Builds the HLSL for one source operand from the inside out: register, selector, modifier,
    // then complement and negation. Each arithmetic step adds its own parentheses, so Statement
    // can join results with operators or append ".xyz" without precedence trouble.
    bool Source(std::string text, std::string& expression)
    {
        text = Lower(Trim(text));
        bool negate = false, complement = false;
        if (text.rfind("1-", 0) == 0)
            complement = true, text = Trim(text.substr(2));
        if (!text.empty() && text[0] == '-')
            negate = true, text = Trim(text.substr(1));
        std::string swizzle;
        // The selector is split off first and the modifier is then sought in what precedes it, so
        // the modifier has to be written before the dot. "r0_bx2.a" splits into r0, "_bx2" and
        // "a", and becomes "(2 * r0.aaaa - 1)".
        if (const size_t dot = text.find('.'); dot != std::string::npos)
        {
            swizzle = text.substr(dot + 1);
            text = text.substr(0, dot);
        }
        std::string modifier;
        if (const size_t under = text.find('_'); under != std::string::npos)
        {
            modifier = text.substr(under);
            text = text.substr(0, under);
        }
        char kind = 0;
        int number = 0;
        if (!Register(text, kind, number))
            return false;
        std::string e = text;
        if (!swizzle.empty())
        {
            static const std::string replicate = "rgbaxyzw";
            if (swizzle.size() != 1 || replicate.find(swizzle[0]) == std::string::npos)
                return Fail("unknown source selector '." + swizzle + "'");
            e += "." + std::string(4, swizzle[0]);
        }
        if (modifier == "_bx2")
            e = "(2 * " + e + " - 1)";
        else if (modifier == "_bias")
            e = "(" + e + " - 0.5)";
        else if (modifier == "_x2")
            e = "(2 * " + e + ")";
        else if (!modifier.empty())
            return Fail("unknown source modifier '" + modifier + "'");
        if (complement)
            e = "(1 - " + e + ")";
        if (negate)
            e = "(-" + e + ")";
        expression = e;
        return true;
    }

    bool Statement(std::string code)
    {
        // Indexing is valid because Run skips empty lines. A lone '+' leaves an empty name, which
        // is refused below like any unknown instruction.
        if (code[0] == '+')
            code = Trim(code.substr(1));
        const size_t space = code.find_first_of(" \t");
        std::string op = Lower(code.substr(0, space));
        const std::string rest = space == std::string::npos ? "" : Trim(code.substr(space));
        if (op == "ps.1.1" || op == "ps_1_1" || op == "ps.1.2" || op == "ps_1_2" || op == "ps.1.3" ||
            op == "ps_1_3" || op == "ps.1.4" || op == "ps_1_4")
        {
            if (Version != 0)
                return Fail("a second version line");
            // The last character is the minor version, so "ps.1.4" stores 4. Zero stays reserved
            // for "not seen yet".
            Version = op.back() - '0';
            return true;
        }
        if (op.rfind("ps.", 0) == 0 || op.rfind("ps_", 0) == 0)
            return Fail("unsupported version '" + op + "' (ps.1.1 - ps.1.4)");
        if (Version == 0)
            return Fail("the version line must come first");
        const std::vector<std::string> operands = SplitOperands(rest);
        if (op == "phase")
            return Version == 4 ? true : Fail("'phase' needs ps.1.4");
        if (op == "def")
        {
            char kind = 0;
            int number = 0;
            // Error is still empty on entry, since Run stops at the first failure. A text here
            // therefore came from Register and is kept; otherwise the operand count or register
            // class was wrong and the general message applies. tex and texld use the same test.
            if (operands.size() != 5 || !Register(Lower(operands[0]), kind, number) || kind != 'c')
                return Error.empty() ? Fail("def needs a constant register and four values") : false;
            // One definition per constant: the HLSL holds one declaration.
            if (Defined.count(number))
                return Fail("'c" + std::to_string(number) + "' is defined twice");
            // Each value goes into the HLSL as written, so it must be one
            // number, not an expression.
            for (int i = 1; i < 5; ++i)
                if (!IsNumber(operands[i]))
                    return Fail("def value '" + operands[i] + "' is not a number");
            // Register has also put the number into Constants; this entry keeps Run from declaring
            // the constant a second time as a uniform.
            Defined.insert(number);
            Definitions += "static const float4 c" + std::to_string(number) + " = float4(" + operands[1] + ", " +
                           operands[2] + ", " + operands[3] + ", " + operands[4] + ");\n";
            return true;
        }
        if (op == "tex")
        {
            char kind = 0;
            int number = 0;
            if (Version == 4)
                return Fail("'tex' does not exist in ps.1.4 (use texld)");
            if (operands.size() != 1 || !Register(Lower(operands[0]), kind, number) || kind != 't')
                return Error.empty() ? Fail("tex needs a texture register") : false;
            // The register number selects both sampler and coordinates: "tex t1" becomes "t1 =
            // tex2D(s1, T1.xy);".
            Samplers.insert(number);
            Body += "    t" + std::to_string(number) + " = tex2D(s" + std::to_string(number) + ", T" +
                    std::to_string(number) + ".xy);\n";
            return true;
        }
        if (op == "texld")
        {
            char kind = 0, sourceKind = 0;
            int number = 0, sourceNumber = 0;
            if (Version != 4)
                return Fail("'texld' needs ps.1.4");
            if (operands.size() != 2 || !Register(Lower(operands[0]), kind, number) || kind != 'r' ||
                !Register(Lower(operands[1]), sourceKind, sourceNumber) || sourceKind != 't')
                return Error.empty() ? Fail("texld needs a temporary and a texture coordinate register") : false;
            // The destination picks the sampler and the source picks the coordinates: "texld r2,
            // t0" becomes "r2 = tex2D(s2, T0.xy);".
            Samplers.insert(number);
            Body += "    r" + std::to_string(number) + " = tex2D(s" + std::to_string(number) + ", T" +
                    std::to_string(sourceNumber) + ".xy);\n";
            return true;
        }

        // Arithmetic: op[_modifiers] dest[.mask], sources.
        std::vector<std::string> modifiers;
        // Suffixes are peeled from the right, so "mul_x2_sat" leaves "mul" and the list "_sat",
        // "_x2".
        while (true)
        {
            const size_t under = op.rfind('_');
            if (under == std::string::npos)
                break;
            modifiers.push_back(op.substr(under));
            op.erase(under);
        }
        // The table decides which names reach the expression chain below. A new entry needs its
        // own branch there, because the final else treats whatever is left as cmp.
        static const struct
        {
            const char* Name;
            size_t Sources;
        } kOps[] = {{"mov", 1}, {"add", 2}, {"sub", 2}, {"mul", 2}, {"mad", 3},
                    {"lrp", 3}, {"dp3", 2}, {"dp4", 2}, {"cnd", 3}, {"cmp", 3}};
        size_t sourceCount = 0;
        for (const auto& known : kOps)
            if (op == known.Name)
                sourceCount = known.Sources;
        if (sourceCount == 0)
            return Fail("unknown instruction '" + op + "'");
        // This check also keeps the operand indexing below within bounds.
        if (operands.size() != sourceCount + 1)
            return Fail("'" + op + "' takes " + std::to_string(sourceCount + 1) + " operands");
        std::string dest = Lower(operands[0]);
        std::string mask = "rgba";
        // Masks are brought to rgba spelling before the comparison, so ".xyz" is accepted as
        // "rgb".
        if (const size_t dot = dest.find('.'); dot != std::string::npos)
        {
            mask = dest.substr(dot + 1);
            dest = dest.substr(0, dot);
            for (char& c : mask)
                c = c == 'x' ? 'r' : c == 'y' ? 'g' : c == 'z' ? 'b' : c == 'w' ? 'a' : c;
            if (mask != "rgb" && mask != "a" && mask != "rgba")
                return Fail("unknown destination mask '." + mask + "'");
        }
        char kind = 0;
        int number = 0;
        if (!Register(dest, kind, number))
            return false;
        if (kind != 'r' && kind != 't')
            return Fail("'" + dest + "' cannot be written");
        std::string s[3];
        for (size_t i = 0; i < sourceCount; ++i)
            if (!Source(operands[i + 1], s[i]))
                return false;
        // lrp passes its operands to lerp in reverse: with s0 = 0.25 the result is 0.25 * s1 +
        // 0.75 * s2. cnd and cmp use a weight of 0 or 1 per component. At exactly 0.5, cnd has
        // step(0.5, 0.5) = 1, so the weight is 0 and s2 is taken; at exactly 0, cmp has weight 1
        // and takes s1. Dot products are scalars, spread to four components by ".xxxx".
        std::string e;
        if (op == "mov")
            e = s[0];
        else if (op == "add")
            e = s[0] + " + " + s[1];
        else if (op == "sub")
            e = s[0] + " - " + s[1];
        else if (op == "mul")
            e = s[0] + " * " + s[1];
        else if (op == "mad")
            e = s[0] + " * " + s[1] + " + " + s[2];
        else if (op == "lrp")
            e = "lerp(" + s[2] + ", " + s[1] + ", " + s[0] + ")";
        else if (op == "dp3")
            e = "dot(" + s[0] + ".xyz, " + s[1] + ".xyz).xxxx";
        else if (op == "dp4")
            e = "dot(" + s[0] + ", " + s[1] + ").xxxx";
        else if (op == "cnd") // s0 > 0.5 selects s1
            e = "lerp(" + s[2] + ", " + s[1] + ", 1 - step(" + s[0] + ", 0.5))";
        else // cmp: s0 >= 0 selects s1
            e = "lerp(" + s[2] + ", " + s[1] + ", step(0, " + s[0] + "))";
        // Encloses the whole expression, so that a modifier scales all of "r0 + r1" and not just
        // its last term.
        e = "float4(" + e + ")";
        // Walks the peeled list backwards to restore the written order: "_x2_sat" doubles first
        // and then clamps.
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        {
            if (*it == "_x2")
                e = "(" + e + " * 2)";
            else if (*it == "_x4")
                e = "(" + e + " * 4)";
            else if (*it == "_d2")
                e = "(" + e + " * 0.5)";
            else if (*it == "_sat")
                e = "saturate(" + e + ")";
            else
                return Fail("unknown instruction modifier '" + *it + "'");
        }
        // The mask stands on both sides, so components outside it keep their value. "mul_x2
        // r0.rgb, v0, t0" gives "r0.rgb = ((float4(v0 * t0) * 2)).rgb;".
        Body += "    " + dest + "." + mask + " = (" + e + ")." + mask + ";\n";
        return true;
    }

    int LineNumber = 0;
    int Version = 0;
    // Message of the first failure, without the line number, which Run adds.
    std::string Error;
    std::string Body;
    std::string Definitions;
    // Ordered sets without duplicates: each register is declared once, in ascending order, however
    // often it is used.
    std::set<int> Constants;
    std::set<int> Defined;
    std::set<int> Samplers;
};
} // namespace

bool TranslatePixelAssembly(std::string_view source, std::string& hlsl, std::string& error)
{
    Translator translator;
    return translator.Run(source, hlsl, error);
}

bool AssemblePixelShader(std::string_view source, const std::vector<ShaderMacro>& macros,
                         const ShaderIncludeFunction& include, CompiledShader& out, std::string& errors)
{
    // The macros play no part in the translation; they act when the generated HLSL is compiled.
    // Line numbers in errors from that second step refer to the generated text, not to the
    // assembly. The result carries shader model 2.0 whichever ps.1.N the source names.
    std::string hlsl;
    if (!TranslatePixelAssembly(source, hlsl, errors))
        return false;
    return CompileShader(hlsl, macros, include, "PixelShader", "ps_2_0", out, errors);
}
} // namespace Platform
