// The module finisher's reading, indexing and editing of a SPIR-V module,
// and its run over the passes.
#include "platform/ShaderSpirv.h"

#include "platform/Format.h"

#include <glslang/SPIRV/spirv.hpp>
#include <spirv-tools/libspirv.hpp>

#include <algorithm>
#include <cctype>
#include <cstdarg>

#include "platform/ShaderFinisher.h"

namespace Platform::ShaderInternal
{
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

namespace
{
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
} // namespace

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

bool FinishModule(std::vector<uint32>& spirv, const ShaderProfile& profile, const SourceGlobals& globals,
                  std::vector<ShaderConstant>& constants, std::string& error)
{
    ModuleFinisher finisher(profile, globals);
    return finisher.Run(spirv, constants, error);
}
} // namespace Platform::ShaderInternal
