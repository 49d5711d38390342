#include "platform/ShaderCompiler.h"

// The installed glslang is built with its HLSL front end; its headers must
// see the same switch or they declare a different interface.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/ShaderSpirv.h"

namespace Platform
{
namespace
{
constexpr int kHlslVersion = 100;
// Deeper nesting than any real include chain: it stops a file that
// includes itself.
constexpr size_t kMaxIncludeDepth = 32;

struct ProfileRow
{
    const char* Name;
    ShaderProfile Profile;
};

// Register files of the Direct3D 9 shader models. Vertex texture samplers
// (four) are granted to every vertex model: the device can bind them.
const ProfileRow kProfiles[] = {
    {"vs_1_1", {ShaderStage::Vertex, 0x0101, 96, 4}},  {"vs_2_0", {ShaderStage::Vertex, 0x0200, 256, 4}},
    {"vs_2_a", {ShaderStage::Vertex, 0x0201, 256, 4}}, {"vs_3_0", {ShaderStage::Vertex, 0x0300, 256, 4}},
    {"ps_1_1", {ShaderStage::Pixel, 0x0101, 8, 4}},    {"ps_1_4", {ShaderStage::Pixel, 0x0104, 8, 6}},
    {"ps_2_0", {ShaderStage::Pixel, 0x0200, 32, 16}},  {"ps_2_a", {ShaderStage::Pixel, 0x0201, 32, 16}},
    {"ps_3_0", {ShaderStage::Pixel, 0x0300, 224, 16}},
};

void InitializeOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

bool IsIdentifier(const std::string& text)
{
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    for (const char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// Resolves #include through the caller's loader. Each name is loaded once
// per compile (the source is read twice: once for the register scan, once
// to compile) and failures are remembered too.
class Includer : public glslang::TShader::Includer
{
public:
    explicit Includer(const ShaderIncludeFunction& load) : Load_(load) {}

    IncludeResult* includeSystem(const char* name, const char*, size_t depth) override
    {
        return Resolve(name, depth);
    }
    // Both forms go to the one loader through includeSystem, which the
    // parser tries after this one fails; answering here as well would ask
    // the loader twice for a missing file.
    IncludeResult* includeLocal(const char*, const char*, size_t) override { return nullptr; }
    void releaseInclude(IncludeResult* result) override { delete result; }

private:
    IncludeResult* Resolve(const char* name, size_t depth)
    {
        const std::string key = name ? name : "";
        if (depth > kMaxIncludeDepth)
            return Failure("#include nesting is deeper than " + std::to_string(kMaxIncludeDepth) + " at '" +
                           key + "'");
        auto it = Cache_.find(key);
        if (it == Cache_.end())
        {
            std::string text;
            std::optional<std::string> entry;
            if (Load_ && Load_(key, text))
                entry = std::move(text);
            it = Cache_.emplace(key, std::move(entry)).first;
        }
        if (!it->second)
            return Failure("cannot open include file '" + key + "'");
        return new IncludeResult(key, it->second->data(), it->second->size(), nullptr);
    }

    // The parser reports an empty header name with the text as the error.
    IncludeResult* Failure(std::string text)
    {
        Messages_.push_back(std::make_unique<std::string>(std::move(text)));
        return new IncludeResult("", Messages_.back()->data(), Messages_.back()->size(), nullptr);
    }

    const ShaderIncludeFunction& Load_;
    std::map<std::string, std::optional<std::string>> Cache_;
    std::vector<std::unique_ptr<std::string>> Messages_;
};

// glslang keeps the text, length and name pointers until it has parsed, so
// all three must outlive the shader object.
void Configure(glslang::TShader& shader, EShLanguage language, const char* const* text, const int* length,
               const char* const* name, const std::string& preamble, const std::string& entryPoint)
{
    shader.setStringsWithLengthsAndNames(text, length, name, 1);
    shader.setPreamble(preamble.c_str());
    shader.setEntryPoint(entryPoint.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, kHlslVersion);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // The semantic strings on inputs and outputs: the finisher maps them
    // to locations and removes them again.
    shader.setEnvTargetHlslFunctionality1();
    shader.setTextureSamplerTransformMode(EShTexSampTransKeep);
}

std::string TrimLog(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}
} // namespace

bool ParseShaderProfile(std::string_view profile, ShaderProfile& out, std::string& error)
{
    for (const ProfileRow& row : kProfiles)
        if (profile == row.Name)
        {
            out = row.Profile;
            return true;
        }
    error = "Unknown shader profile '" + std::string(profile) + "'.";
    return false;
}

bool CompileShader(std::string_view source, const std::vector<ShaderMacro>& macros,
                   const ShaderIncludeFunction& include, const std::string& entryPoint,
                   std::string_view profileName, CompiledShader& out, std::string& errors)
{
    ShaderProfile profile;
    if (!ParseShaderProfile(profileName, profile, errors))
        return false;
    if (!IsIdentifier(entryPoint))
    {
        errors = "Invalid entry point name '" + entryPoint + "'.";
        return false;
    }
    if (source.size() > size_t(INT32_MAX))
    {
        errors = "The shader source is too large.";
        return false;
    }

    // The macro list becomes #define lines ahead of the source; glslang
    // keeps the source's own line numbers for its messages.
    std::string preamble;
    std::map<std::string, std::string> defined;
    for (const ShaderMacro& macro : macros)
    {
        if (macro.Name.empty())
            continue;
        if (!IsIdentifier(macro.Name))
        {
            errors = "Invalid macro name '" + macro.Name + "'.";
            return false;
        }
        if (macro.Value.find_first_of("\r\n") != std::string::npos)
        {
            errors = "The value of macro '" + macro.Name + "' spans more than one line.";
            return false;
        }
        // A later definition of the same name replaces the earlier one
        // instead of failing the compile.
        const auto previous = defined.find(macro.Name);
        if (previous != defined.end() && previous->second != macro.Value)
            preamble += "#undef " + macro.Name + "\n";
        defined[macro.Name] = macro.Value;
        preamble += "#define " + macro.Name + " " + macro.Value + "\n";
    }

    InitializeOnce();
    const EShLanguage language = profile.Stage == ShaderStage::Vertex ? EShLangVertex : EShLangFragment;
    const EShMessages messages =
        EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslOffsets |
                    EShMsgHlslDX9Compatible | EShMsgSuppressWarnings);
    const char* text = source.data();
    const int length = int(source.size());
    const char* sourceName = "shader";
    Includer includer(include);

    // Pass 1: the preprocessed text, for what glslang does not carry into
    // SPIR-V (register clauses as written, declaration order).
    std::string preprocessed;
    {
        glslang::TShader scan(language);
        Configure(scan, language, &text, &length, &sourceName, preamble, entryPoint);
        if (!scan.preprocess(GetDefaultResources(), kHlslVersion, ENoProfile, false, false, messages,
                             &preprocessed, includer))
        {
            errors = TrimLog(scan.getInfoLog());
            if (errors.empty())
                errors = "The shader source could not be preprocessed.";
            return false;
        }
    }
    const ShaderInternal::SourceGlobals globals = ShaderInternal::ScanSourceGlobals(preprocessed);
    if (!globals.Error.empty())
    {
        errors = globals.Error;
        return false;
    }
    // glslang crashes on an entry point parameter without a name.
    if (globals.UnnamedParameters.count(entryPoint))
    {
        errors = "A parameter of entry point '" + entryPoint + "' has no name.";
        return false;
    }

    // Pass 2: compile and link the entry point, then emit legalised SPIR-V
    // (inlined, dead code and unused resources removed).
    glslang::TShader shader(language);
    Configure(shader, language, &text, &length, &sourceName, preamble, entryPoint);
    if (!shader.parse(GetDefaultResources(), kHlslVersion, ENoProfile, false, false, messages, includer))
    {
        errors = TrimLog(shader.getInfoLog());
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages))
    {
        errors = TrimLog(program.getInfoLog());
        return false;
    }
    const glslang::TIntermediate* intermediate = program.getIntermediate(language);
    // A missing entry point is only a link warning to glslang.
    if (!intermediate || intermediate->getTreeRoot() == nullptr || intermediate->getNumEntryPoints() == 0)
    {
        errors = "Entry point '" + entryPoint + "' not found.";
        return false;
    }
    std::vector<uint32> spirv;
    {
        std::vector<unsigned int> words;
        glslang::SpvOptions options;
        options.disableOptimizer = false;
        spv::SpvBuildLogger logger;
        glslang::GlslangToSpv(*intermediate, words, &logger, &options);
        const std::string log = logger.getAllMessages();
        if (log.find("error") != std::string::npos)
        {
            errors = TrimLog(log);
            return false;
        }
        spirv.assign(words.begin(), words.end());
    }
    std::vector<ShaderConstant> constants;
    if (!ShaderInternal::FinishModule(spirv, profile, globals, constants, errors))
        return false;

    out.Stage = profile.Stage;
    out.Version = profile.Version;
    out.EntryPoint = entryPoint;
    out.Spirv = std::move(spirv);
    out.Constants = std::move(constants);
    errors.clear();
    return true;
}
} // namespace Platform
