#pragma once
// How the graphics settings become engine options when the device starts
// and when the graphics options change. The main window's
// ApplyGraphicsSettings and RestartGraphics call these with the running
// engine.

#include "platform/Types.h"

class GIEngine;
class GGraphicsSettings;
class GSettings;

// The part of the engine the graphics start talks to.
class GIGraphicsOptions
{
public:
    virtual ~GIGraphicsOptions() = default;
    virtual void SetGamma(float gamma) = 0;
    virtual void SetOption(int index, int value) = 0;
    virtual int GetCap(int index) = 0;
    virtual void BeginOptionUpdate() = 0;
    // True when the device took the options.
    virtual bool EndOptionUpdate() = 0;
};

// The running engine's options.
class GEngineGraphicsOptions final : public GIGraphicsOptions
{
public:
    explicit GEngineGraphicsOptions(GIEngine& engine) : Engine(engine) {}
    void SetGamma(float gamma) override;
    void SetOption(int index, int value) override;
    int GetCap(int index) override;
    void BeginOptionUpdate() override;
    bool EndOptionUpdate() override;

private:
    GIEngine& Engine;
};

// Sets the gamma, the texture options and, inside one option update, the
// shading, shadow, water, particle-buffer, cloud and volumetric options
// from the settings (clearing in the settings what the card cannot do),
// then the gamma again. True when the device accepted the options.
bool ApplyGraphicsSettings(GIGraphicsOptions& engine, GGraphicsSettings& graphics);
bool ApplyGraphicsSettings(GIEngine& engine, GGraphicsSettings& graphics);

// ApplyGraphicsSettings; when the device refuses, reloads the current
// profile and tries again; when that fails too, applies the fallback mode
// and tries a third time. True only when the first try succeeded.
bool RestartGraphics(GIGraphicsOptions& engine, GSettings& settings);
bool RestartGraphics(GIEngine& engine, GSettings& settings);
