#pragma once
// The physics SDK object: the one process-wide physics library instance
// the engine creates at start-up, with its mesh cooking, backed by Bullet.
// Everything the SDK has to say goes to an output stream the caller gives
// (GPhysicsOutputStream); the SDK never prints or shows boxes itself.
//
// Scenes, actors and cooked meshes are built on this object by the scene
// and model code; at this stage the SDK offers creation, cooking
// initialisation and release.

#include <memory>

#include "platform/Types.h"

namespace Platform
{
// The SDK's version word: major, minor and patch level, one byte each from
// the top. A caller built against another major version is refused.
constexpr uint32 MakePhysicsVersion(uint32 major, uint32 minor, uint32 patch)
{
    return (major << 24) | (minor << 16) | (patch << 8);
}
constexpr uint32 kPhysicsSDKVersion = MakePhysicsVersion(2, 5, 1);

// Codes of GPhysicsOutputStream::reportError.
enum GPhysicsErrorCode : int32
{
    PHYSICS_NO_ERROR = 0,
    PHYSICS_INVALID_PARAMETER = 1,
    PHYSICS_INVALID_OPERATION = 2,
    PHYSICS_OUT_OF_MEMORY = 3,
    PHYSICS_INTERNAL_ERROR = 4,
    PHYSICS_ASSERTION = 5,
    PHYSICS_DB_INFO = 205,
    PHYSICS_DB_WARNING = 206,
    PHYSICS_DB_PRINT = 207,
};

// What the SDK does after an assertion it reported.
enum GPhysicsAssertResponse : int32
{
    PHYSICS_AR_CONTINUE = 0,
    PHYSICS_AR_IGNORE = 1,
    PHYSICS_AR_BREAK = 2,
};

// The SDK's error output, implemented by the program. Method names follow
// the SDK interface the game was written against.
class GPhysicsOutputStream
{
public:
    virtual void reportError(int32 code, const char* message, const char* file, int line) = 0;
    virtual GPhysicsAssertResponse reportAssertViolation(const char* message, const char* file, int line) = 0;
    virtual void print(const char* message) = 0;
    virtual ~GPhysicsOutputStream() = default;
};

class GPhysicsSDK
{
public:
    virtual ~GPhysicsSDK() = default;
    // The version word the SDK was created with.
    virtual uint32 GetVersion() const = 0;
    // Prepares mesh cooking; true when cooking can be used. Calling it again
    // is harmless.
    virtual bool InitCooking() = 0;
    virtual bool IsCookingInitialized() const = 0;
    // Ends mesh cooking (also done when the SDK is released).
    virtual void CloseCooking() = 0;
    // The output stream the SDK reports to (null when none was given).
    virtual GPhysicsOutputStream* GetOutputStream() const = 0;
};

// Creates the SDK for a caller built against `version` (kPhysicsSDKVersion).
// Null when the SDK cannot be created: a version of another major number
// (reported to `output` as PHYSICS_INVALID_OPERATION) or a failed
// allocation of its shared resources.
std::unique_ptr<GPhysicsSDK> CreatePhysicsSDK(uint32 version, GPhysicsOutputStream* output);
} // namespace Platform
