// Shader records and the shader table on the recording back end.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/render/Shader.h"
#include "engine/EngineTestSupport.h"

namespace fs = std::filesystem;

namespace
{
// Walks the table for one shadow method and tallies records per member name. The null table means
// no slots are needed, just descriptions. A row the method doesn't make has no key at all, so
// callers test for it with count() and not with a zero value.
std::map<std::string, int> RowCounts(int shadowMethod)
{
    std::map<std::string, int> counts;
    EnumerateShaderTable(shadowMethod, nullptr,
                         [&](const GShaderRecordDesc& desc, uint32*) { ++counts[desc.Member]; });
    return counts;
}

std::string DefinesOf(int shadowMethod, const char* member, uint32 index)
{
    std::string found = "<none>";
    EnumerateShaderTable(shadowMethod, nullptr,
                         [&](const GShaderRecordDesc& desc, uint32*)
                         {
                             if (std::string(desc.Member) == member && desc.Index == index)
                                 found = desc.Defines;
                         });
    return found;
}

// Counts matches of a text in the log. The search resumes one character after the last hit, so
// overlapping matches count too.
int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A vertex shader that compiles, with the entry point named VertexShader as in the broken source
// it replaces in the failed-compile test.
const char* const kGoodVS = "float4x4 M : register(c0);\n"
                            "float4 VertexShader(float4 p : POSITION) : POSITION { return mul(p, M); }\n";
} // namespace

TEST(ShaderTableTest, EveryRowIsSizedFromTheProductOfItsDimensions)
{
    // Needed for sizeof alone; its contents are never read or filled.
    GShaderTable table;
    const std::map<std::string, int> counts = RowCounts(5);
    const std::map<std::string, int> expected = {
        {"GenericVS", 11520}, {"GenericFlatVS", 20},    {"GenericPS", 126720},   {"GenericFlatPS", 4},
        {"WaterVS", 48},      {"WaterPS", 24},          {"ShadowWriteVS", 15},   {"ShadowWritePS", 2},
        {"WireframeVS", 5},   {"WireframePS", 1},       {"DistanceVS", 3},       {"DistancePS", 1},
        {"DistanceAlphaTestPS", 1}, {"ParticleVS", 60}, {"ParticlePS", 2},       {"FlareVS", 6},
        {"FlarePS", 2},       {"ClearPS", 1},           {"UnlitVS", 1},          {"UnlitFogVS", 1},
        {"UnlitPS", 1},       {"UnlitTextureVS", 1},    {"UnlitTextureFogVS", 1}, {"UnlitTexturePS", 1},
        {"SkyboxVS", 1},      {"SkyboxPS", 1},          {"FloraVS", 36},         {"FloraLowVS", 792},
        {"FloraPS", 66},      {"FloraLowPS", 12},       {"GenericLowVS", 15840}, {"GenericLowPS", 480},
        {"WaterLowVS", 8},    {"WaterLowPS", 2},        {"WaterFoamLowPS", 1},
        {"SkyboxFogPS", 1},   {"WeatherVS", 4},         {"WeatherPS", 2}};
    // Comparing whole maps catches an extra or renamed row as well as a wrong count. GenericVS,
    // for example, is 2*3*2*2*2*3*2*5*2*2*2 = 11520.
    EXPECT_EQ(counts, expected);
    // The members hold exactly their rows.
    EXPECT_EQ(sizeof table.GenericVS / 4, 11520u);
    EXPECT_EQ(sizeof table.GenericPS / 4, 126720u);
    EXPECT_EQ(sizeof table.GenericLowVS / 4, 15840u);
    EXPECT_EQ(sizeof table.FloraLowVS / 4, 792u);
    int vertex = 0, pixel = 0;
    // The conditional yields the counter itself, so the increment lands on either vertex or pixel.
    EnumerateShaderTable(5, nullptr, [&](const GShaderRecordDesc& desc, uint32*) { ++(desc.Vertex ? vertex : pixel); });
    // The stated 22,598 counted GenericVS as 5,760; the sky's fog and the
    // weather rows add 4 vertex and 3 pixel shaders.
    EXPECT_EQ(vertex, 28362);
    EXPECT_EQ(pixel, 127325);
    // Ties the struct to the walk: 28362 + 127325 = 155687 handles of 4 bytes. A member without a
    // row, a row without a member or any padding would break the equality. It holds for method 5,
    // which makes the shadow-write pixel shaders too.
    EXPECT_EQ(sizeof table, 4u * uint32(vertex + pixel));

    // Only shadow methods 3-5 make the shadow-write pixel shaders.
    EXPECT_EQ(RowCounts(2).count("ShadowWritePS"), 0u);
    EXPECT_EQ(RowCounts(0).count("ShadowWritePS"), 0u);
    // at() throws if the row is missing, so this checks both that the row exists and that it has
    // two records.
    EXPECT_EQ(RowCounts(3).at("ShadowWritePS"), 2);
}

TEST(ShaderTableTest, DefineStringsFollowTheirJoining)
{
    // GenericVS [1][2][0][0][1][1][0][3][0][0][1]: flat index from the
    // dimension sizes 2,3,2,2,2,3,2,5,2,2,2.
    const int sizes[11] = {2, 3, 2, 2, 2, 3, 2, 5, 2, 2, 2};
    const int picks[11] = {1, 2, 0, 0, 1, 1, 0, 3, 0, 0, 1};
    // Mixed-radix index with the last dimension running fastest, as in a nested C array. The picks
    // give 1, 5, 10, 20, 41, 124, 248, 1243, 2486, 4972 and finally 9945, below the row's 11520.
    uint32 index = 0;
    for (int i = 0; i < 11; ++i)
        index = index * uint32(sizes[i]) + uint32(picks[i]);
    // The runs of blanks matter. In this row each of the eleven entries is followed by one space
    // even when it is empty, so the two empty picks after CAUSTICS leave three spaces, and the
    // string ends in one.
    const std::string plain = "SHADOW UNDERWATER CAUSTICS   PER_VERTEX_DIFFUSE_COLOR LINEAR_FOG  TWEENING   "
                              "UNITPASS_INVZCOMP ";
    EXPECT_EQ(DefinesOf(5, "GenericVS", index), plain);
    // Method 3 puts its own define in front; the rest of the string stays the same as for method
    // 5.
    EXPECT_EQ(DefinesOf(3, "GenericVS", index), "NV_SHADOW " + plain);

    // These rows show that joining differs by row. GenericFlatVS puts blanks between entries and
    // none after the last: index 5 is picks 0, 1, 0 and gives " TEXTURE_TRANSFORM ". The
    // shadow-write rows also change with the method, as ALPHA_TEST under 3 becomes ALPHA_CLIP
    // under 5.
    const struct
    {
        int Method;
        const char* Member;
        // Flat index, written out as pick times stride so the picks stay readable: 1 * 10 + 1 * 5
        // + 2 is picks 1, 1, 2 of GenericFlatVS.
        uint32 Index;
        const char* Defines;
    } cases[] = {
        {0, "GenericVS", 0, "           "},                      // eleven empty entries
        {0, "GenericFlatVS", 1 * 10 + 1 * 5 + 2, "PER_VERTEX_DIFFUSE_COLOR TEXTURE_TRANSFORM SKINNING SKINNING1"},
        {0, "GenericFlatVS", 0 * 10 + 1 * 5 + 0, " TEXTURE_TRANSFORM "},
        {3, "GenericFlatPS", 2, "NV_SHADOW DIFF OPACITY"},
        {0, "ShadowWriteVS", 1 * 5 + 3, "TEXTURE TWEENING"},
        {4, "ShadowWriteVS", 2 * 5 + 0, "TEXTURE TEXTURE_TRANSFORM SHADOW_IN_COLOR_BUFFER "},
        {3, "ShadowWritePS", 1, "TEXTURE ALPHA_TEST"},
        {4, "ShadowWritePS", 0, "SHADOW_IN_COLOR_BUFFER PS14"},
        {5, "ShadowWritePS", 1, "SHADOW_IN_COLOR_BUFFER TEXTURE ALPHA_CLIP"},
        {3, "WireframeVS", 2, "SKINNING SKINNING1"},
        {3, "DistanceAlphaTestPS", 0, "TEXTURE ALPHA_TEST"},
        {3, "FlareVS", 1 * 3 + 2, "FLARE_OCCLUSION SELECTION_FOG"},
        {3, "ParticlePS", 1, "NV_SHADOW VOLUMETRIC_RENDERING "},
        {0, "ParticleVS", 4 * 12 + 1 * 4 + 0 + 1, "PARTICLE_TAPE LINEAR_FOG  CAMERA_ANGLE_FADEOUT "},
        {0, "FloraPS", 2 * 6 + 2 * 2 + 1, "POINT_LIGHT ATTENUATION_CONSTANT UNDERWATER CAUSTICS PARCELFADE"},
        {0, "WaterLowPS", 1, "SHADOW "},
        {0, "UnlitTextureFogVS", 0, "TEXTURE LINEAR_FOG"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefinesOf(c.Method, c.Member, c.Index), c.Defines) << c.Member << "[" << c.Index << "]";
}

TEST(ShaderTableTest, ParseShaderDefinesCases)
{
    using Macros = std::vector<std::pair<std::string, std::string>>;
    // The rules pinned here: a run of blanks separates once, leading blanks of any length give a
    // single macro with an empty name, and trailing blanks give none. A line break ends the parse,
    // so Y is dropped from "X\nY". The first '=' splits name from value, so "X=a=b" has the value
    // "a=b".
    const struct
    {
        const char* Text;
        Macros Expected;
    } cases[] = {
        {"", {}},
        {"SHADOW LINEAR_FOG", {{"SHADOW", ""}, {"LINEAR_FOG", ""}}},
        {"A=1 B", {{"A", "1"}, {"B", ""}}},
        {" X", {{"", ""}, {"X", ""}}},
        {"   X", {{"", ""}, {"X", ""}}},
        {"\tX=a=b", {{"", ""}, {"X", "a=b"}}},
        {"X\nY", {{"X", ""}}},
        {"X \r\nY", {{"X", ""}}},
        {"SHADOW   UNDERWATER ", {{"SHADOW", ""}, {"UNDERWATER", ""}}},
        {"=v", {{"", "v"}}},
    };
    for (const auto& c : cases)
    {
        // Copied into string pairs so that the comparison covers text, order and number of macros.
        Macros got;
        for (const Platform::ShaderMacro& m : ParseShaderDefines(c.Text))
            got.emplace_back(m.Name, m.Value);
        EXPECT_EQ(got, c.Expected) << "'" << c.Text << "'";
    }
}

TEST(ShaderTableTest, ProfilesFollowTheRenderPath)
{
    // The version matters for path 0 in these cases: 0x0300 selects the _2_a profile and 0x0200
    // plain _2_0. Paths 1 and 2 share vs_1_1 for vertex shaders but part for pixel shaders, and
    // the level macro follows the profile.
    const struct
    {
        bool Vertex;
        int Path;
        uint32 Version;
        const char* Profile;
        const char* Macro;
    } cases[] = {
        {true, 0, 0x0300, "vs_2_a", "SHADER_2_0"}, {true, 0, 0x0200, "vs_2_0", "SHADER_2_0"},
        {true, 1, 0x0300, "vs_1_1", "SHADER_1_1"}, {true, 2, 0x0300, "vs_1_1", "SHADER_1_1"},
        {false, 0, 0x0300, "ps_2_a", "SHADER_2_0"}, {false, 0, 0x0200, "ps_2_0", "SHADER_2_0"},
        {false, 1, 0x0300, "ps_1_1", "SHADER_1_1"}, {false, 2, 0x0300, "ps_1_4", "SHADER_1_4"},
    };
    for (const auto& c : cases)
    {
        std::string profile, macro;
        ChooseShaderProfile(c.Vertex, c.Path, c.Version, profile, macro);
        EXPECT_EQ(profile, c.Profile);
        EXPECT_EQ(macro, c.Macro);
    }
}

namespace
{
// Gives each test a started engine and a shader folder of its own under Dir. Tests write sources
// with Put and then drive the engine by handle.
class ShaderTest : public EngineTestBase
{
protected:
    // The folder is made before the engine starts. If Start fails, the assertion leaves SetUp and
    // gtest skips the test body but still runs TearDown.
    void SetUp() override
    {
        EngineTestBase::SetUp();
        fs::create_directories(Dir / "shaders");
        Engine = new GEngine();
        ASSERT_EQ(Start(*Engine), 0);
        Device = Engine->GetDevice();
    }
    // Undoes SetUp in reverse, the engine before the base. The null check covers a SetUp that
    // stopped before the engine was made.
    void TearDown() override
    {
        if (Engine != nullptr)
            Engine->Release();
        EngineTestBase::TearDown();
    }
    // The name is relative to Dir, the same form the engine takes, so a file can also be put
    // beside the shader folder rather than in it.
    void Put(const std::string& name, const std::string& text) { WriteWholeFile(Dir / name, text); }

    GEngine* Engine = nullptr;
    Platform::GDevice* Device = nullptr;
};
} // namespace

TEST_F(ShaderTest, InitializeBuildsTheWholeTableWithoutCompiling)
{
    const GShaderTable* table = Engine->GetShaderTable();
    ASSERT_NE(table, nullptr);
    const std::string log = Log();
    EXPECT_NE(log.find("Engine: START Creating shaders"), std::string::npos);
    // The method comes from the engine's caps, so the expected counts follow what the engine
    // settled on and not a fixed value.
    const int method = Engine->GetCap(kCapShadowMethod);
    int vertex = 0, pixel = 0;
    EnumerateShaderTable(method, nullptr,
                         [&](const GShaderRecordDesc& desc, uint32*) { ++(desc.Vertex ? vertex : pixel); });
    EXPECT_EQ(Engine->GetVertexShaderCount(), vertex);
    EXPECT_EQ(Engine->GetPixelShaderCount(), pixel);
    EXPECT_NE(log.find("Engine: END Creating shaders "), std::string::npos);
    EXPECT_NE(log.find(" PS(" + std::to_string(pixel) + "):"), std::string::npos) << log;
    EXPECT_NE(log.find(" VS(" + std::to_string(vertex) + "):"), std::string::npos) << log;

    // Each slot got its own record with its row's file and defines.
    const GShaderProp* record = Engine->GetShaderRecord(true, table->GenericVS[1][2][0][0][1][1][0][3][0][0][1]);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->FileName.CStr(), "shaders/generic_sm2.hlsl");
    EXPECT_EQ(record->Shader, 0u); // deferred by the default option
    EXPECT_EQ(record->FileTime, 0u);
    // The first of these is the very last GenericPS record, index 126719, and the second its
    // neighbour. Differing handles show that the fastest dimension isn't collapsed.
    EXPECT_NE(table->GenericPS[10][3][4][3][2][2][1][1][1][1], table->GenericPS[10][3][4][3][2][2][1][1][1][0]);
    const GShaderProp* last = Engine->GetShaderRecord(false, table->WaterFoamLowPS);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->FileName.CStr(), "shaders/water_foam_low.psh");
}

TEST_F(ShaderTest, FailedCompileWarnsOnceUntilTheSourceChangesAndReloadKeepsTheHandle)
{
    // The undeclared name makes the compile fail, while the record itself can still be created
    // because compiling waits for the first bind.
    Put("shaders/test.hlsl", "float4 VertexShader(float4 p : POSITION) : POSITION { return undefined_name; }\n");
    uint32 handle = 0;
    Engine->CreateVertexShader(handle, "shaders/test.hlsl", "SHADOW ");
    ASSERT_NE(handle, 0u);
    Engine->SetVertexShader(handle);
    Engine->SetVertexShader(handle);
    Engine->ReloadModifiedResources(); // unchanged source: no retry
    Engine->SetVertexShader(handle);
    const GShaderProp* record = Engine->GetShaderRecord(true, handle);
    EXPECT_EQ(record->Failed, 1);
    EXPECT_EQ(record->Shader, 0u);
    // Three binds and one reload leave a single report. The report quotes the record's defines,
    // which is what makes it countable in the log.
    EXPECT_EQ(Occurrences(Log(), "#define SHADOW "), 1) << Log();

    // The source is mended: the same handle compiles at its next use.
    Put("shaders/test.hlsl", kGoodVS);
    // The time is set by hand, ahead of the one on record, so the change is noticed however
    // quickly the file was rewritten.
    GetFileSystem().SetFileTime("shaders/test.hlsl", record->FileTime + 50000000);
    Engine->ReloadModifiedResources();
    record = Engine->GetShaderRecord(true, handle);
    // The reload clears the failure mark but doesn't compile; the bind that follows does.
    EXPECT_EQ(record->Failed, 0);
    Engine->SetVertexShader(handle);
    record = Engine->GetShaderRecord(true, handle);
    EXPECT_NE(record->Shader, 0u);

    // A second change releases the object and compiles again.
    GetFileSystem().SetFileTime("shaders/test.hlsl", record->FileTime + 50000000);
    Engine->ReloadModifiedResources();
    EXPECT_EQ(Engine->GetShaderRecord(true, handle)->Shader, 0u);
    Engine->SetVertexShader(handle);
    EXPECT_NE(Engine->GetShaderRecord(true, handle)->Shader, 0u);
    // Still one: neither of the later, successful compiles wrote the defines to the log.
    EXPECT_EQ(Occurrences(Log(), "#define SHADOW "), 1);
}

TEST_F(ShaderTest, EagerOptionCompilesAtCreationAndMacrosReachTheSource)
{
    // Must come before the records are created, as compiling now happens inside the create call.
    // No shader is bound in this test, so a non-zero Shader can come from nowhere else.
    Engine->SetOption(kLazyShaderCompile, 0);
    // Compiles only when the macro list carries PS, the level macro and the
    // record's own defines.
    Put("shaders/macros.hlsl", "#if defined(PS) && defined(SHADER_2_0) && defined(SHADOW) && VALUE == 3\n"
                               "float4 PixelShader() : COLOR { return 1; }\n#endif\n");
    uint32 handle = 0;
    Engine->CreatePixelShader(handle, "shaders/macros.hlsl", "SHADOW VALUE=3");
    EXPECT_NE(Engine->GetShaderRecord(false, handle)->Shader, 0u);
    // With VALUE=2 the condition is false and the source is empty after preprocessing. There is no
    // PixelShader entry point left, so the compile fails.
    uint32 other = 0;
    Engine->CreatePixelShader(other, "shaders/macros.hlsl", "SHADOW VALUE=2");
    EXPECT_EQ(Engine->GetShaderRecord(false, other)->Failed, 1);
}

TEST_F(ShaderTest, IncludesStayUnderTheShaderFolder)
{
    Put("shaders/common.h", "float4 Tint() { return 0.5; }\n");
    // Same text as common.h, so the place of the file is the one thing that can make the second
    // shader fail.
    Put("secret.h", "float4 Tint() { return 0.5; }\n");
    Put("shaders/inc.hlsl", "#include \"common.h\"\nfloat4 PixelShader() : COLOR { return Tint(); }\n");
    Put("shaders/escape.hlsl", "#include \"../secret.h\"\nfloat4 PixelShader() : COLOR { return Tint(); }\n");
    uint32 good = 0, bad = 0;
    Engine->CreatePixelShader(good, "shaders/inc.hlsl", "");
    Engine->CreatePixelShader(bad, "shaders/escape.hlsl", "");
    // Compiling is deferred here, so the binds are what resolve the includes. A failed compile
    // marks its record and the program goes on.
    Engine->SetPixelShader(good);
    Engine->SetPixelShader(bad);
    EXPECT_NE(Engine->GetShaderRecord(false, good)->Shader, 0u);
    EXPECT_EQ(Engine->GetShaderRecord(false, bad)->Failed, 1);
    // Handle 0 names no record, yet binding it is allowed.
    Engine->SetPixelShader(0);
}

// EXPECT_EXIT runs its statement in a child process, so the exit doesn't end this one, and matches
// the message against the child's error output.
TEST_F(ShaderTest, MisuseStopsTheProgram)
{
    uint32 handle = 0;
    // The handle must be zero on entry and is set by this call, which is why passing it again is
    // refused. The file doesn't exist, which goes unnoticed while compiling is deferred.
    Engine->CreatePixelShader(handle, "shaders/x.hlsl", "");
    EXPECT_EXIT(Engine->CreatePixelShader(handle, "shaders/x.hlsl", ""), testing::ExitedWithCode(1),
                "Passed handle is already used");
    EXPECT_EXIT(Engine->SetVertexShader(0x7FFFFFu), testing::ExitedWithCode(1), "invalid index");
}

TEST(ShaderTableTest, RowsGiveEachRecordTheDefinesTheWalkGives)
{
    // Records are made from their row when first asked for: every index of
    // every row must give what the walk over the whole table gives.
    for (const int method : {0, 3, 4, 5})
    {
        const std::vector<GShaderTableRow> rows = GetShaderTableRows(method);
        // Only moves forward, so the rows must come in the order of the walk. A member out of
        // order would push it to the end and trip the bound check below.
        size_t row = 0;
        uint32 checked = 0;
        std::string failures;
        EnumerateShaderTable(method, nullptr,
                             [&](const GShaderRecordDesc& desc, uint32*)
                             {
                                 while (row < rows.size() && std::string(rows[row].Member) != desc.Member)
                                     ++row;
                                 ASSERT_LT(row, rows.size()) << desc.Member;
                                 // Keeps GetDefines within the row. The assertion leaves just the
                                 // callback; the walk itself carries on.
                                 ASSERT_LT(desc.Index, rows[row].GetCount());
                                 EXPECT_EQ(rows[row].Vertex, desc.Vertex);
                                 EXPECT_STREQ(rows[row].File, desc.File);
                                 // Mismatches are gathered into one string and stop being added
                                 // once it reaches 400 characters, since a fault in a big row
                                 // could otherwise print a message for thousands of records.
                                 if (rows[row].GetDefines(desc.Index) != desc.Defines && failures.size() < 400)
                                     failures += std::string(desc.Member) + "[" + std::to_string(desc.Index) + "] ";
                                 ++checked;
                             });
        EXPECT_EQ(failures, "") << "method " << method;
        uint32 total = 0;
        for (const GShaderTableRow& r : rows)
            total += r.GetCount();
        // Catches a row the walk never visits: the search above would step over it silently, but
        // its records would be missing from checked.
        EXPECT_EQ(checked, total);
    }
}

TEST_F(ShaderTest, TableRecordsAreMadeWhenAskedForAndLaterRecordsFollowThem)
{
    const GShaderTable* table = Engine->GetShaderTable();
    ASSERT_NE(table, nullptr);
    const int method = Engine->GetCap(kCapShadowMethod);
    // The first and the last record of every row, through the engine.
    std::map<std::string, std::pair<uint32, uint32>> ends; // member -> first, last index
    EnumerateShaderTable(method, nullptr,
                         [&](const GShaderRecordDesc& desc, uint32*)
                         {
                             // try_emplace inserts at a member's first visit and otherwise leaves
                             // the entry alone, so first stays put while second is moved to the
                             // latest index. A row with one record has both equal.
                             auto [at, added] = ends.try_emplace(desc.Member, desc.Index, desc.Index);
                             if (!added)
                                 at->second.second = desc.Index;
                         });
    // Supplies slot addresses only. Their distance from its start, counted in uint32, is the
    // position to read in the engine's own table; the values in it aren't used.
    GShaderTable slots;
    EnumerateShaderTable(method, &slots,
                         [&](const GShaderRecordDesc& desc, uint32* slot)
                         {
                             const auto& range = ends.at(desc.Member);
                             if (desc.Index != range.first && desc.Index != range.second)
                                 return;
                             // The engine's table holds the handle at the same place.
                             const uint32 handle =
                                 reinterpret_cast<const uint32*>(table)[slot - reinterpret_cast<uint32*>(&slots)];
                             const GShaderProp* record = Engine->GetShaderRecord(desc.Vertex, handle);
                             ASSERT_NE(record, nullptr) << desc.Member << "[" << desc.Index << "]";
                             EXPECT_STREQ(record->FileName.CStr(), desc.File);
                             EXPECT_STREQ(record->Defines.CStr(), desc.Defines) << desc.Member << "[" << desc.Index << "]";
                             // Making a record on request doesn't compile it.
                             EXPECT_EQ(record->Shader, 0u);
                             // Asked again: the same record.
                             EXPECT_EQ(Engine->GetShaderRecord(desc.Vertex, handle), record);
                         });

    // A record made one by one takes a handle past the table's and counts.
    const int before = Engine->GetVertexShaderCount();
    Put("shaders/mine.hlsl", kGoodVS);
    uint32 handle = 0;
    Engine->CreateVertexShader(handle, "shaders/mine.hlsl", "MINE");
    EXPECT_EQ(handle, uint32(before) + 1);
    EXPECT_EQ(Engine->GetVertexShaderCount(), before + 1);
    const GShaderProp* mine = Engine->GetShaderRecord(true, handle);
    ASSERT_NE(mine, nullptr);
    EXPECT_STREQ(mine->Defines.CStr(), "MINE");
    Engine->SetVertexShader(handle);
    EXPECT_NE(Engine->GetShaderRecord(true, handle)->Shader, 0u);
    // An index past the end gives null here, whereas binding one ends the program.
    EXPECT_EQ(Engine->GetShaderRecord(true, handle + 1), nullptr);
    EXPECT_EQ(Engine->GetShaderRecord(true, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(Engine->GetShaderRecord(false, 0), nullptr);
}
