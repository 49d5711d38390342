#include "platform/ShaderSpirv.h"

#include "platform/Format.h"

#include <glslang/SPIRV/spirv.hpp>
#include <spirv-tools/libspirv.hpp>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <set>
#include <unordered_map>

namespace Platform::ShaderInternal
{
namespace
{
// ---------------------------------------------------------------------------
// Text helpers

bool IsIdentStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsIdentChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = GVFormat(buffer, int(sizeof buffer), format, args);
    va_end(args);
    return n < 0 ? std::string(format) : std::string(buffer);
}

// ---------------------------------------------------------------------------
// The source scan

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

// ---------------------------------------------------------------------------
// SPIR-V module access

struct Instruction
{
    uint32 Op = 0;
    std::vector<uint32> Operands; // the words after the opcode word
};

std::string ReadString(const std::vector<uint32>& words, size_t first)
{
    std::string out;
    for (size_t w = first; w < words.size(); ++w)
        for (int b = 0; b < 4; ++b)
        {
            const char c = char((words[w] >> (8 * b)) & 0xFF);
            if (c == 0)
                return out;
            out.push_back(c);
        }
    return out;
}

void AppendString(std::vector<uint32>& words, std::string_view text)
{
    const size_t count = text.size() / 4 + 1;
    const size_t base = words.size();
    words.resize(base + count, 0);
    for (size_t i = 0; i < text.size(); ++i)
        words[base + i / 4] |= uint32(uint8(text[i])) << (8 * (i % 4));
}

// The fewest operands the finisher reads from an instruction of each kind
// it inspects at fixed positions; shorter ones make the module unreadable.
size_t MinimumOperands(uint32 op)
{
    switch (op)
    {
    case spv::OpName:
    case spv::OpTypeStruct:
        return 1;
    case spv::OpMemberName:
    case spv::OpDecorate:
    case spv::OpTypeFloat:
    case spv::OpTypeInt:
    case spv::OpTypeSampledImage:
    case spv::OpExecutionMode:
    case spv::OpStore:
    case spv::OpCopyMemory:
        return 2;
    case spv::OpMemberDecorate:
    case spv::OpTypeVector:
    case spv::OpTypeMatrix:
    case spv::OpTypeArray:
    case spv::OpTypePointer:
    case spv::OpVariable:
    case spv::OpConstant:
    case spv::OpEntryPoint:
    case spv::OpDecorateStringGOOGLE:
    case spv::OpLoad:
    case spv::OpAccessChain:
    case spv::OpInBoundsAccessChain:
    case spv::OpPtrAccessChain:
    case spv::OpCopyObject:
    case spv::OpFunctionCall:
        return 3;
    default:
        return 0;
    }
}

Instruction MakeName(uint32 target, std::string_view name)
{
    Instruction inst{spv::OpName, {target}};
    AppendString(inst.Operands, name);
    return inst;
}

// Where a result id sits in an instruction of the global section.
bool ResultOf(const Instruction& inst, uint32& id)
{
    switch (inst.Op)
    {
    case spv::OpTypeVoid:
    case spv::OpTypeBool:
    case spv::OpTypeInt:
    case spv::OpTypeFloat:
    case spv::OpTypeVector:
    case spv::OpTypeMatrix:
    case spv::OpTypeImage:
    case spv::OpTypeSampler:
    case spv::OpTypeSampledImage:
    case spv::OpTypeArray:
    case spv::OpTypeRuntimeArray:
    case spv::OpTypeStruct:
    case spv::OpTypePointer:
    case spv::OpTypeFunction:
        if (inst.Operands.empty())
            return false;
        id = inst.Operands[0];
        return true;
    case spv::OpConstant:
    case spv::OpConstantComposite:
    case spv::OpConstantTrue:
    case spv::OpConstantFalse:
    case spv::OpConstantNull:
    case spv::OpSpecConstant:
    case spv::OpVariable:
        if (inst.Operands.size() < 2)
            return false;
        id = inst.Operands[1];
        return true;
    default:
        return false;
    }
}

struct Semantic
{
    std::string Text;
    uint32 Usage = 0;
    uint32 Index = 0;
    bool Known = false;
};

Semantic ParseSemantic(std::string_view text)
{
    Semantic out;
    out.Text = Upper(text);
    size_t digits = out.Text.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(out.Text[digits - 1])))
        --digits;
    std::string base = out.Text.substr(0, digits);
    const std::string number = out.Text.substr(digits);
    if (number.size() > 3)
        return out;
    out.Index = number.empty() ? 0 : uint32(std::stoul(number));
    static const struct
    {
        const char* Name;
        uint32 Usage;
    } kUsages[] = {
        {"POSITION", DECLUSAGE_POSITION},
        {"SV_POSITION", DECLUSAGE_POSITION},
        {"BLENDWEIGHT", DECLUSAGE_BLENDWEIGHT},
        {"BLENDINDICES", DECLUSAGE_BLENDINDICES},
        {"NORMAL", DECLUSAGE_NORMAL},
        {"PSIZE", DECLUSAGE_PSIZE},
        {"TEXCOORD", DECLUSAGE_TEXCOORD},
        {"TANGENT", DECLUSAGE_TANGENT},
        {"BINORMAL", DECLUSAGE_BINORMAL},
        {"TESSFACTOR", DECLUSAGE_TESSFACTOR},
        {"POSITIONT", DECLUSAGE_POSITIONT},
        {"COLOR", DECLUSAGE_COLOR},
        {"SV_TARGET", DECLUSAGE_COLOR},
        {"FOG", DECLUSAGE_FOG},
        {"DEPTH", DECLUSAGE_DEPTH},
        {"SV_DEPTH", DECLUSAGE_DEPTH},
        {"SAMPLE", DECLUSAGE_SAMPLE},
    };
    for (const auto& usage : kUsages)
        if (base == usage.Name)
        {
            out.Usage = usage.Usage;
            out.Known = true;
        }
    return out;
}

// Vertex attribute locations VertexInputLocation hands out.
constexpr uint32 kAttributeLocations = 16;

// One constant or sampler waiting for its registers.
struct Slot
{
    std::string Name;
    uint32 Count = 1;
    size_t Order = 0;
    bool Explicit = false;
    uint32 Register = 0;
    uint32 Id = 0; // member index or variable id
};

class ModuleFinisher
{
public:
    ModuleFinisher(const ShaderProfile& profile, const SourceGlobals& globals)
        : Profile_(profile), Globals_(globals)
    {
    }

    bool Run(std::vector<uint32>& spirv, std::vector<ShaderConstant>& constants, std::string& error);

private:
    bool Read(const std::vector<uint32>& words);
    void Index();
    const Instruction* Def(uint32 id) const;
    bool Decoration(uint32 id, uint32 decoration, uint32* value = nullptr) const;
    bool MemberDecoration(uint32 id, uint32 member, uint32 decoration, uint32* value = nullptr) const;
    bool ConstantValue(uint32 id, uint32& value) const;
    uint32 ConstantId(uint32 type, uint32 value);
    bool IsFloatScalar(uint32 type) const;
    bool IsFloatVector(uint32 type, uint32 components) const;
    uint64 RegistersOf(uint32 type, bool rowMajor) const;
    uint64 LocationsOf(uint32 type) const;
    uint32 PointeeOf(uint32 pointerType) const;
    bool ExplicitRegister(const std::string& name, char cls, const char* kind, bool& found, uint32& reg);
    size_t OrderOf(const std::string& name, size_t fallback) const;
    bool Allocate(std::vector<Slot>& slots, uint32 limit, char cls, const char* what);
    void SetDecoration(uint32 id, uint32 decoration, const std::vector<uint32>& values);
    void RemoveDecoration(uint32 id, uint32 decoration);
    void SetName(uint32 id, std::string_view name);
    bool DoConstants(std::vector<ShaderConstant>& constants);
    bool DoSamplers(std::vector<ShaderConstant>& constants);
    bool DoInterface();
    uint32 TypeId(uint32 op, const std::vector<uint32>& operands, uint32 after);
    uint32 FloatConstant(uint32 floatType, uint32 bits);
    void WidenVaryings();
    void StripHlslDecorations();
    bool Validate(const std::vector<uint32>& words);
    bool Fail(std::string text)
    {
        Error_ = std::move(text);
        return false;
    }

    const ShaderProfile& Profile_;
    const SourceGlobals& Globals_;
    uint32 Header_[5] = {};
    std::vector<Instruction> Code_;
    std::unordered_map<uint32, size_t> Defs_;
    std::unordered_map<uint32, std::string> Names_;
    size_t FirstFunction_ = 0;
    uint32 EntryFunction_ = 0;
    std::string Error_;
};

bool ModuleFinisher::Read(const std::vector<uint32>& words)
{
    if (words.size() < 5 || words[0] != spv::MagicNumber)
        return Fail("The compiler produced no SPIR-V module.");
    std::copy(words.begin(), words.begin() + 5, Header_);
    size_t i = 5;
    while (i < words.size())
    {
        const uint32 count = words[i] >> 16;
        if (count == 0 || count > words.size() - i)
            return Fail("The compiler produced a malformed SPIR-V module.");
        Instruction inst;
        inst.Op = words[i] & 0xFFFF;
        inst.Operands.assign(words.begin() + long(i) + 1, words.begin() + long(i + count));
        if (inst.Operands.size() < MinimumOperands(inst.Op))
            return Fail("The compiler produced a malformed SPIR-V module.");
        Code_.push_back(std::move(inst));
        i += count;
    }
    return true;
}

void ModuleFinisher::Index()
{
    Defs_.clear();
    Names_.clear();
    FirstFunction_ = Code_.size();
    for (size_t i = 0; i < Code_.size(); ++i)
    {
        const Instruction& inst = Code_[i];
        if (inst.Op == spv::OpFunction && FirstFunction_ == Code_.size())
            FirstFunction_ = i;
        uint32 id = 0;
        if (i < FirstFunction_ && ResultOf(inst, id))
            Defs_[id] = i;
        if (inst.Op == spv::OpName && !inst.Operands.empty())
            Names_[inst.Operands[0]] = ReadString(inst.Operands, 1);
    }
}

const Instruction* ModuleFinisher::Def(uint32 id) const
{
    const auto it = Defs_.find(id);
    return it == Defs_.end() ? nullptr : &Code_[it->second];
}

bool ModuleFinisher::Decoration(uint32 id, uint32 decoration, uint32* value) const
{
    for (const Instruction& inst : Code_)
        if (inst.Op == spv::OpDecorate && inst.Operands.size() >= 2 && inst.Operands[0] == id &&
            inst.Operands[1] == decoration)
        {
            if (value)
                *value = inst.Operands.size() >= 3 ? inst.Operands[2] : 0;
            return true;
        }
    return false;
}

bool ModuleFinisher::MemberDecoration(uint32 id, uint32 member, uint32 decoration, uint32* value) const
{
    for (const Instruction& inst : Code_)
        if (inst.Op == spv::OpMemberDecorate && inst.Operands.size() >= 3 && inst.Operands[0] == id &&
            inst.Operands[1] == member && inst.Operands[2] == decoration)
        {
            if (value)
                *value = inst.Operands.size() >= 4 ? inst.Operands[3] : 0;
            return true;
        }
    return false;
}

bool ModuleFinisher::ConstantValue(uint32 id, uint32& value) const
{
    const Instruction* def = Def(id);
    if (!def || def->Op != spv::OpConstant || def->Operands.size() != 3)
        return false;
    const Instruction* type = Def(def->Operands[0]);
    if (!type || type->Op != spv::OpTypeInt || type->Operands.size() < 2 || type->Operands[1] != 32)
        return false;
    value = def->Operands[2];
    return true;
}

// An integer constant of type with value; made when the module has none.
uint32 ModuleFinisher::ConstantId(uint32 type, uint32 value)
{
    for (size_t i = 0; i < FirstFunction_; ++i)
    {
        const Instruction& inst = Code_[i];
        if (inst.Op == spv::OpConstant && inst.Operands.size() == 3 && inst.Operands[0] == type &&
            inst.Operands[2] == value)
            return inst.Operands[1];
    }
    const uint32 id = Header_[3]++;
    Code_.insert(Code_.begin() + long(FirstFunction_), Instruction{spv::OpConstant, {type, id, value}});
    Index();
    return id;
}

bool ModuleFinisher::IsFloatScalar(uint32 type) const
{
    const Instruction* def = Def(type);
    return def && def->Op == spv::OpTypeFloat && def->Operands.size() >= 2 && def->Operands[1] == 32;
}

bool ModuleFinisher::IsFloatVector(uint32 type, uint32 components) const
{
    const Instruction* def = Def(type);
    return def && def->Op == spv::OpTypeVector && def->Operands.size() >= 3 &&
           IsFloatScalar(def->Operands[1]) && def->Operands[2] == components;
}

// Registers a constant of type takes in the register file; 0 when the
// register model cannot hold it (integers, booleans, structures) or its
// layout differs from the one-register-per-element packing.
uint64 ModuleFinisher::RegistersOf(uint32 type, bool rowMajor) const
{
    const Instruction* def = Def(type);
    if (!def)
        return 0;
    switch (def->Op)
    {
    case spv::OpTypeFloat:
        return IsFloatScalar(type) ? 1 : 0;
    case spv::OpTypeVector:
        return IsFloatScalar(def->Operands[1]) ? 1 : 0;
    case spv::OpTypeMatrix:
    {
        const Instruction* column = Def(def->Operands[1]);
        if (!column || column->Op != spv::OpTypeVector || !IsFloatScalar(column->Operands[1]))
            return 0;
        // Row-major in SPIR-V terms stores each row (one HLSL column of the
        // swapped HLSL matrix) contiguously: one register per row.
        return rowMajor ? column->Operands[2] : def->Operands[2];
    }
    case spv::OpTypeArray:
    {
        uint32 length = 0;
        if (def->Operands.size() < 3 || !ConstantValue(def->Operands[2], length) || length == 0)
            return 0;
        const uint64 element = RegistersOf(def->Operands[1], rowMajor);
        uint32 stride = 0;
        if (element == 0 || !Decoration(type, spv::DecorationArrayStride, &stride) ||
            uint64(stride) != element * 16)
            return 0;
        return element * length;
    }
    default:
        return 0;
    }
}

// The type a pointer type points to; 0 for anything else.
uint32 ModuleFinisher::PointeeOf(uint32 pointerType) const
{
    const Instruction* def = Def(pointerType);
    return def && def->Op == spv::OpTypePointer ? def->Operands[2] : 0;
}

// Interface locations a value of type spans.
uint64 ModuleFinisher::LocationsOf(uint32 type) const
{
    const Instruction* def = Def(type);
    if (!def)
        return 0;
    switch (def->Op)
    {
    case spv::OpTypeFloat:
    case spv::OpTypeInt:
    case spv::OpTypeBool:
        return 1;
    case spv::OpTypeVector:
    {
        const Instruction* component = Def(def->Operands[1]);
        return component && component->Operands.size() >= 2 && component->Operands[1] == 64 &&
                       def->Operands[2] > 2
                   ? 2
                   : 1;
    }
    case spv::OpTypeMatrix:
        return def->Operands[2] * LocationsOf(def->Operands[1]);
    case spv::OpTypeArray:
    {
        uint32 length = 0;
        if (def->Operands.size() < 3 || !ConstantValue(def->Operands[2], length))
            return 0;
        return uint64(length) * LocationsOf(def->Operands[1]);
    }
    default:
        return 0;
    }
}

// The register a global names for this stage: clauses without a profile
// and clauses for this stage apply.
bool ModuleFinisher::ExplicitRegister(const std::string& name, char cls, const char* kind, bool& found,
                                      uint32& reg)
{
    found = false;
    const auto it = Globals_.Registers.find(name);
    if (it == Globals_.Registers.end())
        return true;
    const char* stagePrefix = Profile_.Stage == ShaderStage::Vertex ? "VS" : "PS";
    for (const RegisterClause& clause : it->second)
    {
        if (!clause.Profile.empty() && Upper(clause.Profile).rfind(stagePrefix, 0) != 0)
            continue;
        if (clause.Class != cls)
            return Fail(Printf("%s '%s' cannot be bound to register %c%u.", kind, name.c_str(), clause.Class,
                               clause.Number));
        if (found && reg != clause.Number)
            return Fail(Printf("%s '%s' is bound to two registers (%c%u and %c%u).", kind, name.c_str(), cls,
                               reg, cls, clause.Number));
        found = true;
        reg = clause.Number;
    }
    return true;
}

size_t ModuleFinisher::OrderOf(const std::string& name, size_t fallback) const
{
    const auto it = Globals_.Order.find(name);
    return it == Globals_.Order.end() ? size_t(-1) / 2 + fallback : it->second;
}

// Gives every slot its registers: explicit ones stay where the source puts
// them (and must fit and not overlap), the others take the lowest free run
// in declaration order, around the explicit ones.
bool ModuleFinisher::Allocate(std::vector<Slot>& slots, uint32 limit, char cls, const char* what)
{
    std::vector<int> owner(limit, -1);
    for (size_t i = 0; i < slots.size(); ++i)
    {
        Slot& slot = slots[i];
        if (!slot.Explicit)
            continue;
        if (uint64(slot.Register) + slot.Count > limit)
            return Fail(Printf("%s '%s' (%c%u, %u registers) does not fit the %u %s registers of the "
                               "profile.",
                               what, slot.Name.c_str(), cls, slot.Register, slot.Count, limit,
                               cls == 'c' ? "float" : "sampler"));
        for (uint32 r = slot.Register; r < slot.Register + slot.Count; ++r)
        {
            if (owner[r] >= 0)
                return Fail(Printf("%ss '%s' and '%s' overlap at register %c%u.", what,
                                   slots[size_t(owner[r])].Name.c_str(), slot.Name.c_str(), cls, r));
            owner[r] = int(i);
        }
    }
    std::vector<bool> taken(limit, false);
    for (uint32 r = 0; r < limit; ++r)
        taken[r] = owner[r] >= 0;

    std::vector<size_t> order;
    for (size_t i = 0; i < slots.size(); ++i)
        if (!slots[i].Explicit)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return slots[a].Order < slots[b].Order; });
    for (const size_t i : order)
    {
        Slot& slot = slots[i];
        bool placed = false;
        for (uint64 r = 0; !placed && r + slot.Count <= limit; ++r)
        {
            bool free = true;
            for (uint32 k = 0; k < slot.Count && free; ++k)
                free = !taken[size_t(r + k)];
            if (!free)
                continue;
            slot.Register = uint32(r);
            for (uint32 k = 0; k < slot.Count; ++k)
                taken[size_t(r + k)] = true;
            placed = true;
        }
        if (!placed)
            return Fail(Printf("%s '%s' (%u registers) does not fit the %u %s registers of the profile.",
                               what, slot.Name.c_str(), slot.Count, limit, cls == 'c' ? "float" : "sampler"));
    }
    return true;
}

void ModuleFinisher::RemoveDecoration(uint32 id, uint32 decoration)
{
    Code_.erase(std::remove_if(Code_.begin(), Code_.end(),
                               [&](const Instruction& inst)
                               {
                                   return inst.Op == spv::OpDecorate && inst.Operands.size() >= 2 &&
                                          inst.Operands[0] == id && inst.Operands[1] == decoration;
                               }),
                Code_.end());
    Index();
}

void ModuleFinisher::SetDecoration(uint32 id, uint32 decoration, const std::vector<uint32>& values)
{
    RemoveDecoration(id, decoration);
    Instruction inst{spv::OpDecorate, {id, decoration}};
    inst.Operands.insert(inst.Operands.end(), values.begin(), values.end());
    // Annotations go before the first type declaration.
    size_t at = 0;
    while (at < FirstFunction_ && Code_[at].Op != spv::OpDecorate && Code_[at].Op != spv::OpMemberDecorate &&
           !(Code_[at].Op >= spv::OpTypeVoid && Code_[at].Op <= spv::OpTypeForwardPointer))
        ++at;
    Code_.insert(Code_.begin() + long(at), std::move(inst));
    Index();
}

void ModuleFinisher::SetName(uint32 id, std::string_view name)
{
    for (Instruction& inst : Code_)
        if (inst.Op == spv::OpName && !inst.Operands.empty() && inst.Operands[0] == id)
        {
            inst = MakeName(id, name);
            Names_[id] = std::string(name);
            return;
        }
    // Debug names go after the source records and before everything else.
    size_t at = 0;
    while (at < FirstFunction_ && Code_[at].Op != spv::OpName && Code_[at].Op != spv::OpMemberName &&
           Code_[at].Op != spv::OpModuleProcessed && Code_[at].Op != spv::OpDecorate &&
           Code_[at].Op != spv::OpMemberDecorate &&
           !(Code_[at].Op >= spv::OpTypeVoid && Code_[at].Op <= spv::OpTypeForwardPointer))
        ++at;
    Code_.insert(Code_.begin() + long(at), MakeName(id, name));
    Index();
}

// The global constant block: members the entry point uses get their
// registers and are laid out at register * 16 in register order; the
// others leave the block.
bool ModuleFinisher::DoConstants(std::vector<ShaderConstant>& constants)
{
    uint32 blockVar = 0, blockType = 0;
    for (size_t i = 0; i < FirstFunction_; ++i)
    {
        const Instruction& inst = Code_[i];
        if (inst.Op != spv::OpVariable || inst.Operands.size() < 3)
            continue;
        const uint32 storage = inst.Operands[2];
        if (storage == spv::StorageClassStorageBuffer || storage == spv::StorageClassPushConstant)
            return Fail("Buffer resources are not supported by the register model.");
        if (storage != spv::StorageClassUniform)
            continue;
        const uint32 type = PointeeOf(inst.Operands[0]);
        const std::string name = Names_.count(type) ? Names_[type] : std::string();
        if (name != "$Global" || Decoration(type, spv::DecorationBufferBlock))
            return Fail(Printf("Constant buffer '%s' is not supported: declare constants at global scope.",
                               name.c_str()));
        blockVar = inst.Operands[1];
        blockType = type;
    }
    if (blockVar == 0)
        return true;
    const Instruction* structDef = Def(blockType);
    if (!structDef || structDef->Op != spv::OpTypeStruct)
        return Fail("The compiler produced a malformed constant block.");
    const std::vector<uint32> memberTypes(structDef->Operands.begin() + 1, structDef->Operands.end());
    const size_t memberCount = memberTypes.size();

    // Which members the code reaches: after legalisation every use is an
    // access chain with a constant member index.
    std::vector<bool> used(memberCount, false);
    for (size_t i = FirstFunction_; i < Code_.size(); ++i)
    {
        const Instruction& inst = Code_[i];
        const auto& ops = inst.Operands;
        if ((inst.Op == spv::OpAccessChain || inst.Op == spv::OpInBoundsAccessChain) && ops.size() >= 4 &&
            ops[2] == blockVar)
        {
            uint32 member = 0;
            if (!ConstantValue(ops[3], member) || member >= memberCount)
                return Fail("The compiler produced an unsupported access to the constants.");
            used[member] = true;
            continue;
        }
        const bool pointerUse =
            ((inst.Op == spv::OpLoad || inst.Op == spv::OpPtrAccessChain || inst.Op == spv::OpCopyObject) &&
             ops.size() >= 3 && ops[2] == blockVar) ||
            ((inst.Op == spv::OpStore || inst.Op == spv::OpCopyMemory) && ops.size() >= 2 &&
             (ops[0] == blockVar || ops[1] == blockVar)) ||
            (inst.Op == spv::OpFunctionCall && ops.size() > 3 &&
             std::find(ops.begin() + 3, ops.end(), blockVar) != ops.end());
        if (pointerUse)
            return Fail("The compiler produced an unsupported access to the constants.");
    }

    std::vector<Slot> slots;
    for (uint32 m = 0; m < memberCount; ++m)
    {
        std::string name;
        for (const Instruction& inst : Code_)
            if (inst.Op == spv::OpMemberName && inst.Operands.size() >= 2 && inst.Operands[0] == blockType &&
                inst.Operands[1] == m)
                name = ReadString(inst.Operands, 2);
        uint32 stride = 0;
        const bool rowMajor = MemberDecoration(blockType, m, spv::DecorationRowMajor);
        const Instruction* memberType = Def(memberTypes[m]);
        const bool isMatrixLike =
            memberType && (memberType->Op == spv::OpTypeMatrix || memberType->Op == spv::OpTypeArray);
        uint64 count = RegistersOf(memberTypes[m], rowMajor);
        if (isMatrixLike && MemberDecoration(blockType, m, spv::DecorationMatrixStride, &stride) &&
            stride != 16)
            count = 0;
        bool isExplicit = false;
        uint32 reg = 0;
        if (!ExplicitRegister(name, 'c', "Constant", isExplicit, reg))
            return false;
        // A constant the entry point does not read takes no register, not
        // even one the source names: the other stage's constants in a
        // shared file must not crowd this one.
        if (!used[m])
            continue;
        if (count == 0)
            return Fail(Printf("Constant '%s' has a type the register model cannot hold (only float "
                               "scalars, vectors, matrices and arrays of them).",
                               name.c_str()));
        if (count > Profile_.FloatRegisters)
            return Fail(Printf("Constant '%s' (%llu registers) does not fit the %u float registers of the "
                               "profile.",
                               name.c_str(), static_cast<unsigned long long>(count),
                               Profile_.FloatRegisters));
        Slot slot;
        slot.Name = name;
        slot.Count = uint32(count);
        slot.Order = m;
        slot.Explicit = isExplicit;
        slot.Register = reg;
        slot.Id = m;
        slots.push_back(slot);
    }
    if (!Allocate(slots, Profile_.FloatRegisters, 'c', "Constant"))
        return false;
    if (slots.empty())
    {
        // Declared but never read: the block leaves the module.
        Code_.erase(std::remove_if(Code_.begin(), Code_.end(),
                                   [&](const Instruction& inst)
                                   {
                                       return ((inst.Op == spv::OpName || inst.Op == spv::OpDecorate) &&
                                               !inst.Operands.empty() && inst.Operands[0] == blockVar) ||
                                              (inst.Op == spv::OpVariable && inst.Operands.size() >= 2 &&
                                               inst.Operands[1] == blockVar);
                                   }),
                    Code_.end());
        Index();
        return true;
    }

    // The new member order: by register.
    std::sort(slots.begin(), slots.end(),
              [](const Slot& a, const Slot& b) { return a.Register < b.Register; });
    std::vector<int> newIndex(memberCount, -1);
    for (size_t i = 0; i < slots.size(); ++i)
        newIndex[slots[i].Id] = int(i);

    // Access chains index members through constants: give each its new one.
    std::vector<std::pair<size_t, uint32>> chainRewrites;
    for (size_t i = FirstFunction_; i < Code_.size(); ++i)
    {
        const Instruction& inst = Code_[i];
        if ((inst.Op == spv::OpAccessChain || inst.Op == spv::OpInBoundsAccessChain) &&
            inst.Operands.size() >= 4 && inst.Operands[2] == blockVar)
            chainRewrites.emplace_back(i, inst.Operands[3]);
    }
    std::vector<std::pair<size_t, uint32>> newConstants;
    for (const auto& [at, constant] : chainRewrites)
    {
        uint32 member = 0;
        ConstantValue(constant, member);
        newConstants.emplace_back(at, uint32(newIndex[member]));
    }
    // Make the constants first (this may shift instructions), then patch.
    const uint32 indexType = Def(chainRewrites.empty() ? 0 : chainRewrites.front().second)
                                 ? Def(chainRewrites.front().second)->Operands[0]
                                 : 0;
    std::vector<uint32> constantIds;
    for (const auto& entry : newConstants)
        constantIds.push_back(ConstantId(indexType, entry.second));
    size_t k = 0;
    for (size_t i = FirstFunction_; i < Code_.size(); ++i)
    {
        Instruction& inst = Code_[i];
        if ((inst.Op == spv::OpAccessChain || inst.Op == spv::OpInBoundsAccessChain) &&
            inst.Operands.size() >= 4 && inst.Operands[2] == blockVar)
            inst.Operands[3] = constantIds[k++];
    }

    // The struct itself, its member names and decorations.
    for (Instruction& inst : Code_)
        if (inst.Op == spv::OpTypeStruct && inst.Operands[0] == blockType)
        {
            std::vector<uint32> ops{blockType};
            for (const Slot& slot : slots)
                ops.push_back(memberTypes[slot.Id]);
            inst.Operands = ops;
        }
    std::vector<Instruction> code;
    code.reserve(Code_.size());
    for (Instruction& inst : Code_)
    {
        if ((inst.Op == spv::OpMemberName || inst.Op == spv::OpMemberDecorate ||
             inst.Op == spv::OpMemberDecorateStringGOOGLE) &&
            inst.Operands.size() >= 2 && inst.Operands[0] == blockType)
        {
            const uint32 member = inst.Operands[1];
            if (member >= memberCount || newIndex[member] < 0)
                continue;
            const Slot& slot = slots[size_t(newIndex[member])];
            inst.Operands[1] = uint32(newIndex[member]);
            if (inst.Op == spv::OpMemberDecorate && inst.Operands.size() >= 4 &&
                inst.Operands[2] == spv::DecorationOffset)
                inst.Operands[3] = slot.Register * 16;
        }
        code.push_back(std::move(inst));
    }
    Code_ = std::move(code);
    Index();
    for (size_t i = 0; i < slots.size(); ++i)
        if (!MemberDecoration(blockType, uint32(i), spv::DecorationOffset))
            return Fail("The compiler produced a constant without an offset.");

    SetName(blockType, Profile_.Stage == ShaderStage::Vertex ? kVertexConstantBlock : kPixelConstantBlock);
    SetDecoration(blockVar, spv::DecorationBinding,
                  {Profile_.Stage == ShaderStage::Vertex ? kVertexConstantBinding : kPixelConstantBinding});
    SetDecoration(blockVar, spv::DecorationDescriptorSet, {0});

    for (const Slot& slot : slots)
        constants.push_back({slot.Name, RegisterSet::Float4, slot.Register, slot.Count});
    return true;
}

// Samplers the entry point uses get their sampler registers and texture
// units; unused ones leave the module.
bool ModuleFinisher::DoSamplers(std::vector<ShaderConstant>& constants)
{
    std::vector<Slot> slots;
    std::vector<uint32> unused;
    for (size_t i = 0; i < FirstFunction_; ++i)
    {
        const Instruction& inst = Code_[i];
        if (inst.Op != spv::OpVariable || inst.Operands.size() < 3 ||
            inst.Operands[2] != spv::StorageClassUniformConstant)
            continue;
        const uint32 var = inst.Operands[1];
        const Instruction* type = Def(PointeeOf(inst.Operands[0]));
        uint32 count = 1;
        if (type && type->Op == spv::OpTypeArray)
        {
            if (!ConstantValue(type->Operands[2], count) || count == 0)
                count = 0;
            type = Def(type->Operands[1]);
        }
        const std::string name = Names_.count(var) ? Names_[var] : std::string();
        if (!type || type->Op != spv::OpTypeSampledImage || count == 0)
            return Fail(Printf("Resource '%s' is not supported: use sampler types (sampler2D, "
                               "samplerCUBE, ...) with the tex* functions.",
                               name.c_str()));
        bool isUsed = false;
        for (size_t j = FirstFunction_; j < Code_.size() && !isUsed; ++j)
        {
            const Instruction& use = Code_[j];
            const auto& ops = use.Operands;
            isUsed = ((use.Op == spv::OpLoad || use.Op == spv::OpAccessChain ||
                       use.Op == spv::OpInBoundsAccessChain || use.Op == spv::OpCopyObject) &&
                      ops.size() >= 3 && ops[2] == var) ||
                     (use.Op == spv::OpFunctionCall && ops.size() > 3 &&
                      std::find(ops.begin() + 3, ops.end(), var) != ops.end());
        }
        bool isExplicit = false;
        uint32 reg = 0;
        if (!ExplicitRegister(name, 's', "Sampler", isExplicit, reg))
            return false;
        if (!isUsed)
        {
            unused.push_back(var);
            continue;
        }
        Slot slot;
        slot.Name = name;
        slot.Count = count;
        slot.Order = OrderOf(name, i);
        slot.Explicit = isExplicit;
        slot.Register = reg;
        slot.Id = var;
        slots.push_back(slot);
    }
    if (!Allocate(slots, Profile_.Samplers, 's', "Sampler"))
        return false;

    if (!unused.empty())
    {
        const std::set<uint32> gone(unused.begin(), unused.end());
        Code_.erase(std::remove_if(Code_.begin(), Code_.end(),
                                   [&](const Instruction& inst)
                                   {
                                       return ((inst.Op == spv::OpName || inst.Op == spv::OpDecorate) &&
                                               !inst.Operands.empty() && gone.count(inst.Operands[0])) ||
                                              (inst.Op == spv::OpVariable && inst.Operands.size() >= 2 &&
                                               gone.count(inst.Operands[1]));
                                   }),
                    Code_.end());
        Index();
    }
    const char* prefix = Profile_.Stage == ShaderStage::Vertex ? "vs_" : "ps_";
    const uint32 base = Profile_.Stage == ShaderStage::Vertex ? kVertexSamplerBase : 0;
    for (const Slot& slot : slots)
    {
        SetDecoration(slot.Id, spv::DecorationBinding, {base + slot.Register});
        SetDecoration(slot.Id, spv::DecorationDescriptorSet, {0});
        SetName(slot.Id,
                std::string(prefix) + (slot.Name.empty() ? "s" + std::to_string(slot.Register) : slot.Name));
        constants.push_back({slot.Name, RegisterSet::Sampler, slot.Register, slot.Count});
    }
    return true;
}

// Inputs and outputs of the entry point: locations (or built-ins) from
// their semantics.
bool ModuleFinisher::DoInterface()
{
    std::vector<uint32> interface;
    uint32 model = 0;
    for (const Instruction& inst : Code_)
        if (inst.Op == spv::OpEntryPoint)
        {
            model = inst.Operands[0];
            const size_t w = 2 + ReadString(inst.Operands, 2).size() / 4 + 1;
            if (w > inst.Operands.size())
                return Fail("The compiler produced a malformed entry point.");
            interface.assign(inst.Operands.begin() + long(w), inst.Operands.end());
        }
    const bool vertex = model == spv::ExecutionModelVertex;
    std::unordered_map<uint32, std::string> semantics;
    for (const Instruction& inst : Code_)
        if (inst.Op == spv::OpDecorateStringGOOGLE && inst.Operands.size() >= 3 &&
            inst.Operands[1] == spv::DecorationHlslSemanticGOOGLE)
            semantics[inst.Operands[0]] = ReadString(inst.Operands, 2);

    std::set<uint64> inputLocations, outputLocations;
    bool depth = false;
    for (const uint32 var : interface)
    {
        const Instruction* def = Def(var);
        if (!def || def->Op != spv::OpVariable)
            continue;
        const bool input = def->Operands[2] == spv::StorageClassInput;
        if (!input && def->Operands[2] != spv::StorageClassOutput)
            continue;
        if (Decoration(var, spv::DecorationBuiltIn))
            continue;
        const uint32 type = PointeeOf(def->Operands[0]);
        const std::string varName = Names_.count(var) ? Names_[var] : std::string();
        const auto found = semantics.find(var);
        if (found == semantics.end())
            return Fail(
                Printf("Shader %s '%s' has no semantic.", input ? "input" : "output", varName.c_str()));
        const Semantic semantic = ParseSemantic(found->second);
        int location = -1;
        uint32 builtIn = 0;
        bool isBuiltIn = false;
        const char* problem = nullptr;
        if (vertex && input)
        {
            if (semantic.Known)
                location = VertexInputLocation(semantic.Usage, semantic.Index);
            problem = "Vertex input semantic '%s' has no attribute location.";
        }
        else if (vertex)
        {
            if (semantic.Known && semantic.Usage == DECLUSAGE_POSITION && semantic.Index == 0)
            {
                if (!IsFloatVector(type, 4))
                    return Fail("The POSITION output must be a float4.");
                isBuiltIn = true;
                builtIn = spv::BuiltInPosition;
            }
            else if (semantic.Known && semantic.Usage == DECLUSAGE_PSIZE && semantic.Index == 0)
            {
                if (!IsFloatScalar(type))
                    return Fail("The PSIZE output must be a float.");
                isBuiltIn = true;
                builtIn = spv::BuiltInPointSize;
            }
            else if (semantic.Known)
                location = VaryingLocation(semantic.Usage, semantic.Index);
            problem = "Vertex output semantic '%s' cannot pass to the pixel stage.";
        }
        else if (input)
        {
            if (semantic.Known)
                location = VaryingLocation(semantic.Usage, semantic.Index);
            problem = "Pixel input semantic '%s' is not supported.";
        }
        else
        {
            if (semantic.Known && semantic.Usage == DECLUSAGE_COLOR && semantic.Index < 4)
                location = int(semantic.Index);
            else if (semantic.Known && semantic.Usage == DECLUSAGE_DEPTH && semantic.Index == 0)
            {
                if (!IsFloatScalar(type))
                    return Fail("The DEPTH output must be a float.");
                isBuiltIn = true;
                builtIn = spv::BuiltInFragDepth;
                depth = true;
            }
            problem = "Pixel output semantic '%s' is not supported.";
        }
        RemoveDecoration(var, spv::DecorationLocation);
        RemoveDecoration(var, spv::DecorationComponent);
        if (isBuiltIn)
        {
            SetDecoration(var, spv::DecorationBuiltIn, {builtIn});
            continue;
        }
        if (location < 0)
            return Fail(Printf(problem, semantic.Text.c_str()));
        const uint64 span = LocationsOf(type);
        if (span == 0)
            return Fail(Printf("Shader %s '%s' has a type that cannot pass through an interface.",
                               input ? "input" : "output", semantic.Text.c_str()));
        if (vertex && input && uint64(location) + span > kAttributeLocations)
            return Fail(Printf("Vertex input semantic '%s' runs past the %u attribute locations.",
                               semantic.Text.c_str(), kAttributeLocations));
        std::set<uint64>& taken = input ? inputLocations : outputLocations;
        for (uint64 l = uint64(location); l < uint64(location) + span; ++l)
            if (!taken.insert(l).second)
                return Fail(Printf("Semantic '%s' shares location %llu with another %s.",
                                   semantic.Text.c_str(), static_cast<unsigned long long>(l),
                                   input ? "input" : "output"));
        SetDecoration(var, spv::DecorationLocation, {uint32(location)});
    }
    if (depth)
    {
        bool present = false;
        size_t at = 0;
        for (size_t i = 0; i < Code_.size(); ++i)
        {
            const Instruction& inst = Code_[i];
            if (inst.Op == spv::OpEntryPoint || inst.Op == spv::OpExecutionMode)
                at = i + 1;
            if (inst.Op == spv::OpExecutionMode && inst.Operands.size() >= 2 &&
                inst.Operands[1] == spv::ExecutionModeDepthReplacing)
                present = true;
        }
        if (!present)
        {
            Code_.insert(
                Code_.begin() + long(at),
                Instruction{spv::OpExecutionMode, {EntryFunction_, spv::ExecutionModeDepthReplacing}});
            Index();
        }
    }
    return true;
}

// A type made of op and operands (after the result id): the module's own
// when it has one (SPIR-V allows no duplicates), else a new one declared
// right after the instruction defining id after.
uint32 ModuleFinisher::TypeId(uint32 op, const std::vector<uint32>& operands, uint32 after)
{
    for (size_t i = 0; i < FirstFunction_; ++i)
    {
        const Instruction& inst = Code_[i];
        if (inst.Op == op && inst.Operands.size() == operands.size() + 1 &&
            std::equal(operands.begin(), operands.end(), inst.Operands.begin() + 1))
            return inst.Operands[0];
    }
    const uint32 id = Header_[3]++;
    Instruction inst{op, {id}};
    inst.Operands.insert(inst.Operands.end(), operands.begin(), operands.end());
    Code_.insert(Code_.begin() + long(Defs_.at(after)) + 1, std::move(inst));
    Index();
    return id;
}

uint32 ModuleFinisher::FloatConstant(uint32 floatType, uint32 bits)
{
    for (size_t i = 0; i < FirstFunction_; ++i)
    {
        const Instruction& inst = Code_[i];
        if (inst.Op == spv::OpConstant && inst.Operands.size() == 3 && inst.Operands[0] == floatType &&
            inst.Operands[2] == bits)
            return inst.Operands[1];
    }
    const uint32 id = Header_[3]++;
    Code_.insert(Code_.begin() + long(FirstFunction_), Instruction{spv::OpConstant, {floatType, id, bits}});
    Index();
    return id;
}

// OpenGL links the stages only when an output and the input at its
// location have the same type, while the shader models let a pixel shader
// read a float2 the vertex shader wrote as a float4 (or the other way
// round). Every float varying therefore becomes a float4: the vertex
// shader fills what it does not write with (0, 0, 0, 1) and the pixel
// shader reads the components it declared.
void ModuleFinisher::WidenVaryings()
{
    const bool vertex = Profile_.Stage == ShaderStage::Vertex;
    const uint32 storage = vertex ? spv::StorageClassOutput : spv::StorageClassInput;
    std::vector<uint32> vars;
    for (size_t i = 0; i < FirstFunction_; ++i)
    {
        const Instruction& inst = Code_[i];
        if (inst.Op == spv::OpVariable && inst.Operands[2] == storage &&
            Decoration(inst.Operands[1], spv::DecorationLocation))
            vars.push_back(inst.Operands[1]);
    }
    for (const uint32 var : vars)
    {
        const uint32 type = PointeeOf(Def(var)->Operands[0]);
        uint32 components = 0, floatType = 0;
        if (IsFloatScalar(type))
        {
            components = 1;
            floatType = type;
        }
        else if (const Instruction* def = Def(type); def && def->Op == spv::OpTypeVector &&
                                                     IsFloatScalar(def->Operands[1]) && def->Operands[2] < 4)
        {
            components = def->Operands[2];
            floatType = def->Operands[1];
        }
        if (components == 0)
            continue;
        // Only whole loads (pixel inputs) or whole stores (vertex outputs)
        // can be rewritten; anything else keeps its declared type.
        bool simple = true;
        for (size_t i = FirstFunction_; i < Code_.size() && simple; ++i)
        {
            const Instruction& inst = Code_[i];
            const auto& ops = inst.Operands;
            const bool expected = vertex ? (inst.Op == spv::OpStore && ops[0] == var && ops[1] != var)
                                         : (inst.Op == spv::OpLoad && ops[2] == var);
            if (expected)
                continue;
            simple = std::find(ops.begin(), ops.end(), var) == ops.end() || inst.Op == spv::OpLine;
        }
        if (!simple)
            continue;

        const uint32 vec4 = TypeId(spv::OpTypeVector, {floatType, 4}, floatType);
        const uint32 pointer = TypeId(spv::OpTypePointer, {storage, vec4}, vec4);
        const uint32 zero = vertex ? FloatConstant(floatType, 0) : 0;
        const uint32 one = vertex ? FloatConstant(floatType, 0x3F800000u) : 0;
        // Retyped and moved after every type and constant, so that its new
        // type is declared before it wherever that is.
        Instruction moved = Code_[Defs_.at(var)];
        moved.Operands[0] = pointer;
        Code_.erase(Code_.begin() + long(Defs_.at(var)));
        Index();
        Code_.insert(Code_.begin() + long(FirstFunction_), std::move(moved));
        Index();
        for (size_t i = FirstFunction_; i < Code_.size(); ++i)
        {
            Instruction& inst = Code_[i];
            if (vertex && inst.Op == spv::OpStore && inst.Operands[0] == var)
            {
                const uint32 wide = Header_[3]++;
                std::vector<uint32> parts{vec4, wide, inst.Operands[1]};
                for (uint32 c = components; c < 4; ++c)
                    parts.push_back(c == 3 ? one : zero);
                inst.Operands[1] = wide;
                Code_.insert(Code_.begin() + long(i), Instruction{spv::OpCompositeConstruct, parts});
                ++i;
            }
            else if (!vertex && inst.Op == spv::OpLoad && inst.Operands[2] == var)
            {
                const uint32 declaredType = inst.Operands[0];
                const uint32 result = inst.Operands[1];
                const uint32 wide = Header_[3]++;
                inst.Operands[0] = vec4;
                inst.Operands[1] = wide;
                Instruction narrow =
                    components == 1 ? Instruction{spv::OpCompositeExtract, {declaredType, result, wide, 0}}
                                    : Instruction{spv::OpVectorShuffle, {declaredType, result, wide, wide}};
                for (uint32 c = 0; c < components && components > 1; ++c)
                    narrow.Operands.push_back(c);
                Code_.insert(Code_.begin() + long(i) + 1, std::move(narrow));
                ++i;
            }
        }
        Index();
    }
}

// The front end's HLSL annotations (semantic strings and their extension)
// have served their purpose; the device's translator need not see them.
void ModuleFinisher::StripHlslDecorations()
{
    Code_.erase(std::remove_if(Code_.begin(), Code_.end(),
                               [](const Instruction& inst)
                               {
                                   if (inst.Op == spv::OpExtension)
                                   {
                                       const std::string name = ReadString(inst.Operands, 0);
                                       return name == "SPV_GOOGLE_hlsl_functionality1" ||
                                              name == "SPV_GOOGLE_decorate_string" ||
                                              name == "SPV_GOOGLE_user_type";
                                   }
                                   return inst.Op == spv::OpDecorateStringGOOGLE ||
                                          inst.Op == spv::OpMemberDecorateStringGOOGLE ||
                                          (inst.Op == spv::OpDecorateId && inst.Operands.size() >= 2 &&
                                           inst.Operands[1] == spv::DecorationHlslCounterBufferGOOGLE);
                               }),
                Code_.end());
    Index();
}

bool ModuleFinisher::Validate(const std::vector<uint32>& words)
{
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_0);
    std::string messages;
    tools.SetMessageConsumer(
        [&](spv_message_level_t, const char*, const spv_position_t&, const char* message)
        {
            if (messages.empty())
                messages = message;
        });
    if (tools.Validate(words))
        return true;
    return Fail("Internal error: the finished SPIR-V module is invalid: " + messages);
}

bool ModuleFinisher::Run(std::vector<uint32>& spirv, std::vector<ShaderConstant>& constants,
                         std::string& error)
{
    bool ok = Read(spirv);
    if (ok)
    {
        Index();
        size_t entries = 0;
        uint32 model = 0;
        for (const Instruction& inst : Code_)
            if (inst.Op == spv::OpEntryPoint && inst.Operands.size() >= 3)
            {
                ++entries;
                model = inst.Operands[0];
                EntryFunction_ = inst.Operands[1];
            }
        const uint32 wanted = Profile_.Stage == ShaderStage::Vertex ? uint32(spv::ExecutionModelVertex)
                                                                    : uint32(spv::ExecutionModelFragment);
        if (entries != 1 || model != wanted)
            ok = Fail("The compiler produced no entry point for the stage.");
    }
    std::vector<ShaderConstant> table;
    ok = ok && DoConstants(table) && DoSamplers(table) && DoInterface();
    if (ok)
        WidenVaryings();
    if (ok)
    {
        StripHlslDecorations();
        std::vector<uint32> words(Header_, Header_ + 5);
        for (const Instruction& inst : Code_)
        {
            words.push_back(uint32(inst.Operands.size() + 1) << 16 | inst.Op);
            words.insert(words.end(), inst.Operands.begin(), inst.Operands.end());
        }
        ok = Validate(words);
        if (ok)
            spirv = std::move(words);
    }
    if (!ok)
    {
        error = Error_;
        return false;
    }
    std::sort(table.begin(), table.end(),
              [](const ShaderConstant& a, const ShaderConstant& b)
              { return a.Set != b.Set ? a.Set < b.Set : a.RegisterIndex < b.RegisterIndex; });
    constants = std::move(table);
    return true;
}
} // namespace

SourceGlobals ScanSourceGlobals(std::string_view preprocessed)
{
    SourceGlobals out;
    const std::vector<Token> tokens = Tokenize(preprocessed);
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

bool FinishModule(std::vector<uint32>& spirv, const ShaderProfile& profile, const SourceGlobals& globals,
                  std::vector<ShaderConstant>& constants, std::string& error)
{
    ModuleFinisher finisher(profile, globals);
    return finisher.Run(spirv, constants, error);
}
} // namespace Platform::ShaderInternal
