// The engine's scales and its count of physics shapes in use.

#include <limits>

#include "EngineTestSupport.h"
#include "engine/model/ModelPacker.h"

namespace
{
class EngineServicesTest : public EngineTestBase
{
};

TEST_F(EngineServicesTest, ScalesStartAtTheValuesTheirReadersAssume)
{
    GEngine engine;
    EXPECT_EQ(engine.GetWorldScale(), 1.0f);
    EXPECT_EQ(engine.GetPhysicsScale(), 1.0f);
    EXPECT_EQ(engine.GetModelScale(), 0.01f);
    EXPECT_EQ(engine.GetPhysicsShapeCount(), 0);
    // Speeds in km/h and lengths in metres convert through the units table.
    EXPECT_FLOAT_EQ(engine.GetUnits().KilometresPerHour.ToMemory, 1.0f / 3.6f);
    EXPECT_EQ(engine.GetUnits().Metres.ToMemory, 1.0f);

    engine.SetWorldScale(1.5f);
    engine.SetPhysicsScale(2.0f);
    engine.SetModelScale(1.0f / 150.0f);
    EXPECT_EQ(engine.GetWorldScale(), 1.5f);
    EXPECT_EQ(engine.GetPhysicsScale(), 2.0f);
    EXPECT_EQ(engine.GetModelScale(), 1.0f / 150.0f);
}

TEST_F(EngineServicesTest, ScalesThatAreNotPositiveAndFiniteAreFatal)
{
    GEngine engine;
    // One check serves every setter: each setter once, each kind of bad value once.
    EXPECT_EXIT(engine.SetWorldScale(0.0f), testing::ExitedWithCode(1), "Invalid scale");
    EXPECT_EXIT(engine.SetPhysicsScale(-1.0f), testing::ExitedWithCode(1), "Invalid scale");
    EXPECT_EXIT(engine.SetModelScale(std::numeric_limits<float>::quiet_NaN()), testing::ExitedWithCode(1),
                "Invalid scale");
    EXPECT_EXIT(engine.SetWorldScale(std::numeric_limits<float>::infinity()), testing::ExitedWithCode(1),
                "Invalid scale");
    EXPECT_EQ(engine.GetWorldScale(), 1.0f);
}

TEST_F(EngineServicesTest, PhysicsShapesAreCountedAcrossModels)
{
    GEngine engine;
    engine.AddPhysicsShapes(3);
    engine.AddPhysicsShapes(5);
    engine.AddPhysicsShapes(-3);
    EXPECT_EQ(engine.GetPhysicsShapeCount(), 5);
    engine.AddPhysicsShapes(-5);
    EXPECT_EQ(engine.GetPhysicsShapeCount(), 0);

    engine.AddPhysicsShapes(2);
    EXPECT_EXIT(engine.AddPhysicsShapes(-3), testing::ExitedWithCode(1),
                "Physics shape count 2 cannot change by -3");
    engine.AddPhysicsShapes(std::numeric_limits<int>::max() - 2);
    EXPECT_EXIT(engine.AddPhysicsShapes(1), testing::ExitedWithCode(1), "cannot change by 1");
    EXPECT_EQ(engine.GetPhysicsShapeCount(), std::numeric_limits<int>::max());
}
// Drawing a prototype's nodes directly (flora, model particles) follows the
// node matrix with the prototype's axis matrix and the engine's model scale.
TEST_F(EngineServicesTest, ModelAxisMatrixSwapsOrMirrorsByExporter)
{
    struct Case
    {
        bool FromXSI;
        GVector3 Expected;
    };
    const Case cases[] = {{false, GVector3(1.0f, 3.0f, 2.0f)}, {true, GVector3(1.0f, 2.0f, -3.0f)}};
    for (const Case& c : cases)
    {
        const GMatrix3 m = GetModelAxisMatrix(c.FromXSI);
        const GVector3 p = m.TransformPoint(GVector3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(p.x, c.Expected.x) << c.FromXSI;
        EXPECT_EQ(p.y, c.Expected.y) << c.FromXSI;
        EXPECT_EQ(p.z, c.Expected.z) << c.FromXSI;
        EXPECT_EQ(m.GetTranslation().x, 0.0f);
    }
}
} // namespace
