// The engine's scales and its count of physics shapes in use: values the
// scene, the models and the renderers read, which no resource table holds.

#include <cmath>
#include <limits>

#include "core/base/Logger.h"
#include "engine/include/Engine.h"

namespace
{
constexpr const char* kEngineServicesSource = "3d/Engine";

void CheckScale(float scale, int line, const char* function)
{
    if (std::isfinite(scale) && scale > 0.0f)
        return;
    GLogger::SetLocation(kEngineServicesSource, line, function);
    GLogger::Panic("Invalid scale %f", double(scale));
}
} // namespace

void GEngine::SetWorldScale(float scale)
{
    CheckScale(scale, __LINE__, "GEngine::SetWorldScale");
    WorldScale = scale;
}

void GEngine::SetPhysicsScale(float scale)
{
    CheckScale(scale, __LINE__, "GEngine::SetPhysicsScale");
    PhysicsScale = scale;
}

void GEngine::SetModelScale(float scale)
{
    CheckScale(scale, __LINE__, "GEngine::SetModelScale");
    ModelScale = scale;
}

void GEngine::AddPhysicsShapes(int count)
{
    const int64 sum = int64(PhysicsShapeCount) + count;
    if (sum < 0 || sum > std::numeric_limits<int>::max())
    {
        // A model gave back shapes it never added (or added them twice).
        G_LOG_LOCATION(kEngineServicesSource, "GEngine::AddPhysicsShapes");
        GLogger::Panic("Physics shape count %d cannot change by %d", PhysicsShapeCount, count);
    }
    PhysicsShapeCount = int(sum);
}
