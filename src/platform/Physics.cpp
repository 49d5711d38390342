#include "platform/Physics.h"

#include <btBulletCollisionCommon.h>
#include <cstdio>
#include <new>

namespace Platform
{
namespace
{
class GBulletPhysicsSDK final : public GPhysicsSDK
{
public:
    GBulletPhysicsSDK(uint32 version, GPhysicsOutputStream* output,
                      std::unique_ptr<btDefaultCollisionConfiguration> configuration)
        : Version(version), Output(output), Configuration(std::move(configuration))
    {
    }
    ~GBulletPhysicsSDK() override { CloseCooking(); }

    uint32 GetVersion() const override { return Version; }

    bool InitCooking() override
    {
        // Cooked meshes are our own byte format built from Bullet's shapes,
        // so cooking needs nothing beyond the SDK's shared configuration.
        Cooking = Configuration != nullptr;
        return Cooking;
    }
    bool IsCookingInitialized() const override { return Cooking; }
    void CloseCooking() override { Cooking = false; }
    GPhysicsOutputStream* GetOutputStream() const override { return Output; }

private:
    uint32 Version;
    GPhysicsOutputStream* Output;
    // Shared by every physics scene: collision algorithm pools and the
    // default collision dispatch table.
    std::unique_ptr<btDefaultCollisionConfiguration> Configuration;
    bool Cooking = false;
};
} // namespace

std::unique_ptr<GPhysicsSDK> CreatePhysicsSDK(uint32 version, GPhysicsOutputStream* output)
{
    if ((version >> 24) != (kPhysicsSDKVersion >> 24))
    {
        if (output != nullptr)
        {
            char text[128];
            std::snprintf(text, sizeof text, "Wrong version: SDK version is 0x%08X, caller version is 0x%08X",
                          kPhysicsSDKVersion, version);
            output->reportError(PHYSICS_INVALID_OPERATION, text, __FILE__, __LINE__);
        }
        return nullptr;
    }
    std::unique_ptr<btDefaultCollisionConfiguration> configuration(new (std::nothrow)
                                                                       btDefaultCollisionConfiguration());
    if (configuration == nullptr)
    {
        if (output != nullptr)
            output->reportError(PHYSICS_OUT_OF_MEMORY, "Cannot allocate the collision configuration",
                                __FILE__, __LINE__);
        return nullptr;
    }
    return std::make_unique<GBulletPhysicsSDK>(version, output, std::move(configuration));
}
} // namespace Platform
