// The module finisher's passes: constants and samplers get their registers,
// the interface its locations, varyings their widths.
#include <glslang/SPIRV/spirv.hpp>

#include <algorithm>
#include <set>

#include "platform/ShaderFinisher.h"

namespace Platform::ShaderInternal
{
namespace
{
struct Semantic
{
    std::string Text;
    uint32 Usage = 0;
    uint32 Index = 0;
    // When this is false, Usage still holds its default 0, so the interface code tests Known
    // before it trusts Usage or Index.
    bool Known = false;
};

// Splits a semantic into name and trailing number: TEXCOORD3 gives TEXCOORD with index 3, and a
// plain NORMAL gives index 0. Text is filled in even when the name is unknown, because the error
// messages print it.
Semantic ParseSemantic(std::string_view text)
{
    Semantic out;
    out.Text = Upper(text);
    size_t digits = out.Text.size();
    // The cast matters: std::isdigit is undefined for negative values, which a plain char can
    // hold.
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(out.Text[digits - 1])))
        --digits;
    std::string base = out.Text.substr(0, digits);
    const std::string number = out.Text.substr(digits);
    // More than three digits leaves the semantic unknown. The limit also keeps std::stoul far from
    // overflow, which it would report by throwing.
    if (number.size() > 3)
        return out;
    out.Index = number.empty() ? 0 : uint32(std::stoul(number));
    // Several names may share one usage, so SV_TARGET1 and COLOR1 come out the same. The whole
    // base name must match; POSITIONT is therefore not taken for POSITION.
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
} // namespace

// The global constant block: members the entry point uses get their
// registers and are laid out at register * 16 in register order; the
// others leave the block.
bool ModuleFinisher::DoConstants(std::vector<ShaderConstant>& constants)
{
    // SPIR-V has no id 0, so 0 can stand for "no block found".
    uint32 blockVar = 0, blockType = 0;
    for (size_t i = 0; i < FirstFunction_; ++i)
    {
        const Instruction& inst = Code_[i];
        if (inst.Op != spv::OpVariable || inst.Operands.size() < 3)
            continue;
        const uint32 storage = inst.Operands[2];
        // These fail the compile as soon as they are declared, whether or not a function uses
        // them.
        if (storage == spv::StorageClassStorageBuffer || storage == spv::StorageClassPushConstant)
            return Fail("Buffer resources are not supported by the register model.");
        if (storage != spv::StorageClassUniform)
            continue;
        // The block is recognised by the name of its type, not of its variable. BufferBlock marks
        // a storage buffer that is declared with the Uniform storage class, hence the second test.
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
    // Word 0 of the struct is its own id, so the members start at word 1. They are copied because
    // the list is still needed after Code_ has been changed.
    const std::vector<uint32> memberTypes(structDef->Operands.begin() + 1, structDef->Operands.end());
    const size_t memberCount = memberTypes.size();

    // Which members the code reaches: after legalisation every use is an
    // access chain with a constant member index.
    std::vector<bool> used(memberCount, false);
    for (size_t i = FirstFunction_; i < Code_.size(); ++i)
    {
        const Instruction& inst = Code_[i];
        const auto& ops = inst.Operands;
        // Word 2 of an access chain is the base pointer and word 3 the first index, which for the
        // block selects the member. Four words are needed for there to be an index at all.
        if ((inst.Op == spv::OpAccessChain || inst.Op == spv::OpInBoundsAccessChain) && ops.size() >= 4 &&
            ops[2] == blockVar)
        {
            uint32 member = 0;
            if (!ConstantValue(ops[3], member) || member >= memberCount)
                return Fail("The compiler produced an unsupported access to the constants.");
            used[member] = true;
            continue;
        }
        // Any of these would use the block as a whole. Members are dropped and renumbered below,
        // and only access chains are patched for that, so such a use must stop the compile. The
        // arguments of a function call start at word 3.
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
        // A count of 0 means that the type has no register form. It is not an error yet: an unused
        // member of such a type is still skipped below.
        uint64 count = RegistersOf(memberTypes[m], rowMajor);
        // A register is 16 bytes, so each row or column of a matrix must start 16 bytes after the
        // one before. Another stride sets the count to 0, which rejects the constant if it is
        // used.
        if (isMatrixLike && MemberDecoration(blockType, m, spv::DecorationMatrixStride, &stride) &&
            stride != 16)
            count = 0;
        bool isExplicit = false;
        uint32 reg = 0;
        // This comes before the test for use, so a register error fails the compile even for a
        // constant that is never read.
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
        // The comparison is made in 64 bits, before the count is narrowed for the slot, so a huge
        // array cannot wrap round to a small number and pass.
        if (count > Profile_.FloatRegisters)
            return Fail(Printf("Constant '%s' (%llu registers) does not fit the %u float registers of the "
                               "profile.",
                               name.c_str(), static_cast<unsigned long long>(count),
                               Profile_.FloatRegisters));
        Slot slot;
        slot.Name = name;
        slot.Count = uint32(count);
        // Constants are ordered by their place in the block. Id keeps the same old member index,
        // which leads back to the member after the slots have been sorted.
        slot.Order = m;
        slot.Explicit = isExplicit;
        slot.Register = reg;
        slot.Id = m;
        slots.push_back(slot);
    }
    // Must come before the sort and the layout below, both of which read Register.
    if (!Allocate(slots, Profile_.FloatRegisters, 'c', "Constant"))
        return false;
    if (slots.empty())
    {
        // Declared but never read: the block leaves the module.
        Code_.erase(std::remove_if(Code_.begin(), Code_.end(),
                                   [&](const Instruction& inst)
                                   {
                                       // Only the variable goes, with its name and decorations,
                                       // since neither may refer to an id that is no longer
                                       // declared. The struct type stays behind.
                                       return ((inst.Op == spv::OpName || inst.Op == spv::OpDecorate) &&
                                               !inst.Operands.empty() && inst.Operands[0] == blockVar) ||
                                              (inst.Op == spv::OpVariable && inst.Operands.size() >= 2 &&
                                               inst.Operands[1] == blockVar);
                                   }),
                    Code_.end());
        // Erasing has shifted the instructions, so the positions must be rebuilt before the next
        // pass.
        Index();
        return true;
    }

    // The new member order: by register.
    std::sort(slots.begin(), slots.end(),
              [](const Slot& a, const Slot& b) { return a.Register < b.Register; });
    // Maps an old member index to its new one, with -1 for members that leave. If A is at c4, B is
    // unused and C is at c0, the sorted slots are C, A and the map becomes 1, -1, 0.
    std::vector<int> newIndex(memberCount, -1);
    for (size_t i = 0; i < slots.size(); ++i)
        newIndex[slots[i].Id] = int(i);

    // Access chains index members through constants: give each its new one.
    std::vector<std::pair<size_t, uint32>> chainRewrites;
    // The chains are collected before anything is changed, because their old index constants are
    // needed to look up the new ones.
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
        // The result needs no check: the scan for used members has already read this same
        // constant. That scan also marked the member as used, so its new index is not -1.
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
    // Entries are matched by order, not by the recorded positions, which may be stale once
    // constants have been added. The condition below must therefore stay the same as in the
    // collecting loop, or chains would receive each other's indices.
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
            // The struct keeps its id, so the pointer type and the variable that refer to it stay
            // valid. Only the member list changes.
            std::vector<uint32> ops{blockType};
            for (const Slot& slot : slots)
                ops.push_back(memberTypes[slot.Id]);
            inst.Operands = ops;
        }
    // The list is rebuilt so that names and decorations of dropped members can be left out while
    // those of kept members are renumbered in the same pass.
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
            // The slots are in the new member order here, so the new index also selects the slot.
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
    // The loop above rewrites Offset decorations but adds none. A member that came without one
    // would have no place in the layout, so that is an error.
    for (size_t i = 0; i < slots.size(); ++i)
        if (!MemberDecoration(blockType, uint32(i), spv::DecorationOffset))
            return Fail("The compiler produced a constant without an offset.");

    // The type is renamed, not the variable. Name and binding both depend on the stage.
    SetName(blockType, Profile_.Stage == ShaderStage::Vertex ? kVertexConstantBlock : kPixelConstantBlock);
    SetDecoration(blockVar, spv::DecorationBinding,
                  {Profile_.Stage == ShaderStage::Vertex ? kVertexConstantBinding : kPixelConstantBinding});
    SetDecoration(blockVar, spv::DecorationDescriptorSet, {0});

    // The constants are reported in register order, because the slots were sorted above.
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
        // An array of samplers takes one register per element: sampler2D s[3] counts as 3. Word 1
        // of the array type is the element type and word 2 the id of its length; a length that is
        // not a known constant gives 0 and is rejected below.
        uint32 count = 1;
        if (type && type->Op == spv::OpTypeArray)
        {
            if (!ConstantValue(type->Operands[2], count) || count == 0)
                count = 0;
            type = Def(type->Operands[1]);
        }
        const std::string name = Names_.count(var) ? Names_[var] : std::string();
        // Only combined image and sampler types pass. The check precedes the test for use, so an
        // unsupported resource fails the compile even when nothing reads it.
        if (!type || type->Op != spv::OpTypeSampledImage || count == 0)
            return Fail(Printf("Resource '%s' is not supported: use sampler types (sampler2D, "
                               "samplerCUBE, ...) with the tex* functions.",
                               name.c_str()));
        bool isUsed = false;
        for (size_t j = FirstFunction_; j < Code_.size() && !isUsed; ++j)
        {
            const Instruction& use = Code_[j];
            const auto& ops = use.Operands;
            // Unlike the constants, a sampler may be loaded whole or passed to a function; each of
            // these forms counts as a use. For an array, one use of any element keeps all its
            // registers.
            isUsed = ((use.Op == spv::OpLoad || use.Op == spv::OpAccessChain ||
                       use.Op == spv::OpInBoundsAccessChain || use.Op == spv::OpCopyObject) &&
                      ops.size() >= 3 && ops[2] == var) ||
                     (use.Op == spv::OpFunctionCall && ops.size() > 3 &&
                      std::find(ops.begin() + 3, ops.end(), var) != ops.end());
        }
        bool isExplicit = false;
        uint32 reg = 0;
        // As with the constants, a register error is reported even for a sampler that is not used.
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
        // The position of the variable in the module serves as the fallback order.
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
        // The slots refer to variables by id and not by position, so they remain valid after this
        // erase.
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
    // Vertex samplers are shifted by a base: s2 is bound to 2 in a pixel shader and to
    // kVertexSamplerBase + 2 in a vertex shader.
    const uint32 base = Profile_.Stage == ShaderStage::Vertex ? kVertexSamplerBase : 0;
    for (const Slot& slot : slots)
    {
        SetDecoration(slot.Id, spv::DecorationBinding, {base + slot.Register});
        SetDecoration(slot.Id, spv::DecorationDescriptorSet, {0});
        // OpenGL treats uniforms of the same name in both stages of a program as one, so the
        // prefix keeps them apart. A pixel sampler Diffuse becomes ps_Diffuse, and a nameless one
        // at s3 becomes ps_s3.
        SetName(slot.Id,
                std::string(prefix) + (slot.Name.empty() ? "s" + std::to_string(slot.Register) : slot.Name));
        // The table gets the source name and the plain register, without the prefix and the
        // binding base.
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
            // The words are the model, the function id, the name and then the interface ids. The
            // name ends in a zero byte and is padded to whole words: "main" needs 4 / 4 + 1 = 2
            // words, so the ids start at word 4.
            const size_t w = 2 + ReadString(inst.Operands, 2).size() / 4 + 1;
            if (w > inst.Operands.size())
                return Fail("The compiler produced a malformed entry point.");
            interface.assign(inst.Operands.begin() + long(w), inst.Operands.end());
        }
    const bool vertex = model == spv::ExecutionModelVertex;
    // Only semantics attached to whole variables are collected; those on struct members use
    // another instruction and are not looked at.
    std::unordered_map<uint32, std::string> semantics;
    for (const Instruction& inst : Code_)
        if (inst.Op == spv::OpDecorateStringGOOGLE && inst.Operands.size() >= 3 &&
            inst.Operands[1] == spv::DecorationHlslSemanticGOOGLE)
            semantics[inst.Operands[0]] = ReadString(inst.Operands, 2);

    // Inputs and outputs are numbered separately, so an input and an output may both use location
    // 0.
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
        // A variable that is already a built-in keeps that decoration and needs neither a semantic
        // nor a location.
        if (Decoration(var, spv::DecorationBuiltIn))
            continue;
        const uint32 type = PointeeOf(def->Operands[0]);
        const std::string varName = Names_.count(var) ? Names_[var] : std::string();
        const auto found = semantics.find(var);
        if (found == semantics.end())
            return Fail(
                Printf("Shader %s '%s' has no semantic.", input ? "input" : "output", varName.c_str()));
        const Semantic semantic = ParseSemantic(found->second);
        // Stays negative when the semantic has no place in this stage. The check after the
        // branches then reports the problem text that the branch has set.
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
            // Only index 0 is the built-in position. POSITION1 goes on to VaryingLocation like any
            // other varying.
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
            // The index of a colour is its output location, so COLOR2 and SV_TARGET2 both go to
            // location 2. Indices from 4 up are rejected.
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
        // Locations that the variable already carries would contradict the ones assigned here, and
        // SPIR-V does not allow a variable to have both a Location and a BuiltIn. Both decorations
        // are therefore removed before either path.
        RemoveDecoration(var, spv::DecorationLocation);
        RemoveDecoration(var, spv::DecorationComponent);
        if (isBuiltIn)
        {
            SetDecoration(var, spv::DecorationBuiltIn, {builtIn});
            continue;
        }
        if (location < 0)
            return Fail(Printf(problem, semantic.Text.c_str()));
        // A type may cover several consecutive locations; 0 means that it cannot cross an
        // interface.
        const uint64 span = LocationsOf(type);
        if (span == 0)
            return Fail(Printf("Shader %s '%s' has a type that cannot pass through an interface.",
                               input ? "input" : "output", semantic.Text.c_str()));
        // The end may equal the limit but not pass it: a span of 2 at location 14 ends at 16 and
        // fits, while a span of 4 at 13 ends at 17 and fails.
        if (vertex && input && uint64(location) + span > kAttributeLocations)
            return Fail(Printf("Vertex input semantic '%s' runs past the %u attribute locations.",
                               semantic.Text.c_str(), kAttributeLocations));
        std::set<uint64>& taken = input ? inputLocations : outputLocations;
        // Every location in the span is claimed, so an overlap is found even when two variables
        // start at different places.
        for (uint64 l = uint64(location); l < uint64(location) + span; ++l)
            if (!taken.insert(l).second)
                return Fail(Printf("Semantic '%s' shares location %llu with another %s.",
                                   semantic.Text.c_str(), static_cast<unsigned long long>(l),
                                   input ? "input" : "output"));
        SetDecoration(var, spv::DecorationLocation, {uint32(location)});
    }
    // SPIR-V requires the DepthReplacing mode on an entry point that writes the fragment depth.
    if (depth)
    {
        bool present = false;
        size_t at = 0;
        for (size_t i = 0; i < Code_.size(); ++i)
        {
            const Instruction& inst = Code_[i];
            // The mode must follow the entry points and precede the names, decorations and types,
            // so it goes after the last entry point or execution mode.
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
    // Word 0 of each candidate is its own id and is left out of the comparison.
    for (size_t i = 0; i < FirstFunction_; ++i)
    {
        const Instruction& inst = Code_[i];
        if (inst.Op == op && inst.Operands.size() == operands.size() + 1 &&
            std::equal(operands.begin(), operands.end(), inst.Operands.begin() + 1))
            return inst.Operands[0];
    }
    // Taking the id from the bound also raises the bound, so it stays above every id in use, as
    // SPIR-V requires.
    const uint32 id = Header_[3]++;
    Instruction inst{op, {id}};
    inst.Operands.insert(inst.Operands.end(), operands.begin(), operands.end());
    // The caller must pass an id that is defined no earlier than the operands; otherwise the new
    // type would refer to something declared later.
    Code_.insert(Code_.begin() + long(Defs_.at(after)) + 1, std::move(inst));
    Index();
    return id;
}

// Looks for an existing constant by its bit pattern, not its value, so 0.0 and -0.0 are different.
// A new one goes to the end of the declarations, where its type has already been declared.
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
    // The ids are collected first because the loop below moves these variables about in Code_. The
    // pass relies on the locations set by DoInterface; built-ins such as the position have none
    // and are left alone.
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
        // Whatever is not a float, float2 or float3 skips the rewrite. That includes float4, which
        // already has the full width, as well as integers, matrices and arrays.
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
            // The id is searched for among the raw words of each instruction. OpLine is exempt
            // because its line and column are plain numbers that may happen to equal the id.
            simple = std::find(ops.begin(), ops.end(), var) == ops.end() || inst.Op == spv::OpLine;
        }
        if (!simple)
            continue;

        // The order matters: the vector is placed after its component type, and the pointer after
        // the vector it points to.
        const uint32 vec4 = TypeId(spv::OpTypeVector, {floatType, 4}, floatType);
        const uint32 pointer = TypeId(spv::OpTypePointer, {storage, vec4}, vec4);
        const uint32 zero = vertex ? FloatConstant(floatType, 0) : 0;
        const uint32 one = vertex ? FloatConstant(floatType, 0x3F800000u) : 0;
        // Retyped and moved after every type and constant, so that its new
        // type is declared before it wherever that is.
        Instruction moved = Code_[Defs_.at(var)];
        moved.Operands[0] = pointer;
        // The index is rebuilt between the erase and the insert because erasing a declaration
        // moves the first function down by one. If it was at 50 it is now at 49, and inserting
        // there puts the variable just before it.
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
                // Fills up from the first missing component: a float2 is followed by 0 and 1, a
                // float3 by 1 alone, and a float by 0, 0 and 1.
                for (uint32 c = components; c < 4; ++c)
                    parts.push_back(c == 3 ? one : zero);
                // The store is patched before the insert, because inserting into the vector
                // invalidates the reference inst.
                inst.Operands[1] = wide;
                Code_.insert(Code_.begin() + long(i), Instruction{spv::OpCompositeConstruct, parts});
                // Steps onto the store, which has moved one place up. Without this the loop would
                // meet the same store again and wrap it without end.
                ++i;
            }
            else if (!vertex && inst.Op == spv::OpLoad && inst.Operands[2] == var)
            {
                // The load gets a fresh id, and the narrowing instruction takes over the old id
                // and type. Code that uses the loaded value therefore needs no change.
                const uint32 declaredType = inst.Operands[0];
                const uint32 result = inst.Operands[1];
                const uint32 wide = Header_[3]++;
                inst.Operands[0] = vec4;
                inst.Operands[1] = wide;
                // A float is extracted as component 0. A float2 or float3 is shuffled out with the
                // indices 0, 1 or 0, 1, 2. A shuffle takes two vectors, so the same one is given
                // twice; these indices select from the first.
                Instruction narrow =
                    components == 1 ? Instruction{spv::OpCompositeExtract, {declaredType, result, wide, 0}}
                                    : Instruction{spv::OpVectorShuffle, {declaredType, result, wide, wide}};
                for (uint32 c = 0; c < components && components > 1; ++c)
                    narrow.Operands.push_back(c);
                Code_.insert(Code_.begin() + long(i) + 1, std::move(narrow));
                ++i;
            }
        }
        // Inside the loop only function code grows, so FirstFunction_ stays right, but the
        // positions in Defs_ must be renewed before the next variable is looked up.
        Index();
    }
}

// The front end's HLSL annotations (semantic strings and their extension)
// have served their purpose; the device's translator need not see them.
void ModuleFinisher::StripHlslDecorations()
{
    // Must run after DoInterface, which reads the semantics from the string decorations removed
    // here.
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
                                   // OpDecorateId is removed only for the HLSL counter buffer
                                   // link; its other uses stay.
                                   return inst.Op == spv::OpDecorateStringGOOGLE ||
                                          inst.Op == spv::OpMemberDecorateStringGOOGLE ||
                                          (inst.Op == spv::OpDecorateId && inst.Operands.size() >= 2 &&
                                           inst.Operands[1] == spv::DecorationHlslCounterBufferGOOGLE);
                               }),
                Code_.end());
    Index();
}
} // namespace Platform::ShaderInternal
