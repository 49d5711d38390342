#pragma once
// Shader compiler internals: brings the SPIR-V that the HLSL front end
// emits into the register model of platform/ShaderCode.h (register offsets,
// sampler units, attribute and varying locations) and builds the constant
// table. Used only by ShaderCompiler.cpp and its tests.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ShaderCode.h"
#include "platform/ShaderCompiler.h"

namespace Platform::ShaderInternal
{
// One ": register(...)" clause of a global declaration.
struct RegisterClause
{
    std::string Profile; // "" when the clause names no profile, else e.g. "ps" or "vs_2_0"
    char Class = 0;      // lower case: 'c', 's', 'b', 'i', ...
    uint32 Number = 0;
};

// What the source says about its globals beyond what survives in SPIR-V:
// their register clauses and declaration order.
struct SourceGlobals
{
    std::map<std::string, std::vector<RegisterClause>> Registers;
    std::map<std::string, size_t> Order;     // first top-level appearance
    std::set<std::string> UnnamedParameters; // functions with a parameter that has no name
    std::string Error;                       // a malformed register clause
};

// Scans preprocessed HLSL for the top-level names and their register
// clauses.
SourceGlobals ScanSourceGlobals(std::string_view preprocessed);

// Rewrites the module in place to follow the register model, fills the
// constant table. Returns false with an error text for a shader the model
// cannot express (or a module it cannot read).
bool FinishModule(std::vector<uint32>& spirv, const ShaderProfile& profile, const SourceGlobals& globals,
                  std::vector<ShaderConstant>& constants, std::string& error);
} // namespace Platform::ShaderInternal
