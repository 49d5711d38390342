#pragma once
// The parts of a rendered frame, named so that a profiler can say where the
// time of a frame goes: the buffers drawn before the view (shadow,
// distance, the water's reflection and refraction), the view's own passes,
// the 2D layout over it, the clear before them and the presentation after.
// The renderer marks each part with a GFrameSectionScope; nothing is measured unless an observer is installed
// (a benchmark), so a frame pays one pointer test per part.
//
// Sections nest: the scene's passes run inside the layout's frame, and the
// water's buffers draw terrain and models of their own. The observer
// decides how nested time is charged.

#include <cstddef>

#include "platform/Types.h"

enum class GFrameSection : uint8
{
    ShadowBuffer,
    DistanceBuffer,
    WaterBuffers, // reflection and refraction, whatever they draw
    WaterSurface,
    Terrain,
    GroundDecals, // the terrain's second layer: decals, strips, ground rectangles
    Models,
    Flora,
    Sky,
    Transparent, // blended blocks, effects and weather
    Layout,      // the 2D frames: the HUD, menus, text
    Clear,       // the viewport's clear before it draws
    Present,     // the finished picture handed to the window
    Count
};

// The section's name in a report ("shadow", "terrain", ...).
inline const char* GetFrameSectionName(GFrameSection section)
{
    static const char* const kFrameSectionNames[size_t(GFrameSection::Count)] = {
        "shadow", "distance", "water_buffers", "water", "terrain",     "decals",
        "models", "flora",    "sky",           "transparent", "layout",      "clear",
        "present",
    };
    return size_t(section) < size_t(GFrameSection::Count) ? kFrameSectionNames[size_t(section)] : "?";
}

class GIFrameSectionObserver
{
public:
    virtual ~GIFrameSectionObserver() = default;
    virtual void Enter(GFrameSection section) = 0;
    virtual void Leave(GFrameSection section) = 0;
};

// The one observer of the process (null: none); the caller keeps it alive
// while installed.
inline GIFrameSectionObserver* g_FrameSectionObserver = nullptr;

inline void SetFrameSectionObserver(GIFrameSectionObserver* observer)
{
    g_FrameSectionObserver = observer;
}

inline GIFrameSectionObserver* GetFrameSectionObserver()
{
    return g_FrameSectionObserver;
}

class GFrameSectionScope
{
public:
    explicit GFrameSectionScope(GFrameSection section) : Section(section), Observer(GetFrameSectionObserver())
    {
        if (Observer != nullptr)
            Observer->Enter(Section);
    }
    ~GFrameSectionScope()
    {
        if (Observer != nullptr)
            Observer->Leave(Section);
    }
    GFrameSectionScope(const GFrameSectionScope&) = delete;
    GFrameSectionScope& operator=(const GFrameSectionScope&) = delete;

private:
    GFrameSection Section;
    GIFrameSectionObserver* Observer;
};
