#include "SceneLinesSupport.h"

#include "engine/scene/LineGroups.h"
#include "engine/scene/Scene.h"

GArray<SceneLine> SceneLines(GIScene& scene, uint32 group)
{
    GArray<SceneLine> out;
    for (const GLineGroupLine& line : static_cast<GScene&>(scene).GetLineGroups()[int(group)].Lines)
    {
        SceneLine& copy = out[out.AddEmpty()];
        copy.P0 = line.P0;
        copy.P1 = line.P1;
        copy.Colour = line.Colour0;
    }
    return out;
}
