/*
 * Holds a SPIR-V module as a flat instruction list that the passes edit in place. Defs_, Names_
 * and FirstFunction_ describe positions and names in Code_, so a pass that inserts or erases
 * instructions calls Index() before it relies on them again. A pass reports failure through its
 * return value and leaves the message in Error_.
 */
#pragma once
// The module finisher shared by the shader compiler's source files: the
// SPIR-V instruction list it edits and its passes. Internal to the shader
// compiler.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ShaderSpirv.h"

namespace Platform::ShaderInternal
{
std::string Upper(std::string_view text);
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct Instruction
{
    uint32 Op = 0;
    // For a value, word 0 is the result type and word 1 the result id; for a type, word 0 is its
    // own id.
    std::vector<uint32> Operands; // the words after the opcode word
};

std::string ReadString(const std::vector<uint32>& words, size_t first);

// One constant or sampler waiting for its registers.
struct Slot
{
    std::string Name;
    uint32 Count = 1;
    size_t Order = 0;
    bool Explicit = false;
    // Given by the source when Explicit is set; the passes read it for every slot once Allocate
    // has succeeded.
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
    // Returns false so that a pass can end with return Fail(...).
    bool Fail(std::string text)
    {
        Error_ = std::move(text);
        return false;
    }

    // Both are references, so the profile and the globals must outlive the finisher.
    const ShaderProfile& Profile_;
    const SourceGlobals& Globals_;
    // Word 3 is the id bound: a new id is taken from it and it is then raised by one.
    uint32 Header_[5] = {};
    std::vector<Instruction> Code_;
    std::unordered_map<uint32, size_t> Defs_;
    std::unordered_map<uint32, std::string> Names_;
    // Instructions below this position are declarations; new constants are inserted here.
    size_t FirstFunction_ = 0;
    uint32 EntryFunction_ = 0;
    std::string Error_;
};
} // namespace Platform::ShaderInternal
