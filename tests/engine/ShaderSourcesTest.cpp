// The shader files under data/shaders compile, per row of the table, for
// the all-zero record, the all-highest record and a fixed sample between.
// (tools/shadercheck compiles every record.)

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/io/FileSystem.h"
#include "engine/render/Shader.h"

namespace
{
class ShaderSourcesTest : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        const std::string data = std::string(TESS_SOURCE_DIR) + "/data";
        GArray<GBaseString<char>> paths;
        paths.Add(GBaseString<char>(data.c_str()));
        GetFileSystem().SetSearchPaths(paths, data.c_str());
    }
    void TearDown() override { GetFileSystem().Release(); }
};
} // namespace

TEST_P(ShaderSourcesTest, EveryRowCompilesAtItsCornersAndASample)
{
    const int shadowMethod = GetParam();
    std::map<std::string, uint32> counts;
    EnumerateShaderTable(shadowMethod, nullptr, [&](const GShaderRecordDesc& desc, uint32*) { ++counts[desc.Member]; });
    int compiled = 0;
    EnumerateShaderTable(shadowMethod, nullptr,
                         [&](const GShaderRecordDesc& desc, uint32*)
                         {
                             const uint32 count = counts[desc.Member];
                             // The fixed sample: a stride that is prime to every row size.
                             const uint32 sample = (count * 7919u / 13u) % count;
                             if (desc.Index != 0 && desc.Index != count - 1 && desc.Index != sample)
                                 return;
                             std::string errors;
                             EXPECT_TRUE(CompileShaderRecordDesc(desc, 0, 0x0300, errors))
                                 << desc.Member << "[" << desc.Index << "] \"" << desc.Defines << "\": " << errors;
                             ++compiled;
                         });
    EXPECT_GT(compiled, 0);
}

INSTANTIATE_TEST_SUITE_P(ShadowMethods, ShaderSourcesTest, testing::Values(3, 5));
