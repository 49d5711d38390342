// preview world <default|dusk|storm> <out.tga> [data folder] [frames]: the
// generated terrain in a world under its "Default" weather, or that far
// (20 logic frames when not given: half-way) into a 2-second blend to the
// foggy dusk or the storm preset.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/world/base/Weather.h"
#include "tools/preview/PreviewKinds.h"

int PreviewWorld(GEngine& engine, const GPreviewArgs& args)
{
    GAWeather preset;
    const GAWeather* target = nullptr;
    if (std::strcmp(args.What, "dusk") == 0)
        preset = MakeDuskWeather(), target = &preset;
    else if (std::strcmp(args.What, "storm") == 0)
        preset = MakeStormWeather(), target = &preset;
    else if (std::strcmp(args.What, "default") != 0)
    {
        std::fprintf(stderr, "preview: no weather named %s (default, dusk, storm)\n", args.What);
        return 2;
    }
    const int frames = args.ExtraCount >= 1 ? std::atoi(args.Extra[0]) : 20;
    if (frames < 0 || frames > 1000)
    {
        std::fprintf(stderr, "preview: frames must be 0..1000\n");
        return 2;
    }
    return SavePreviewImage(DrawWorldWeather(engine, 640, 480, target, frames), args.Out, "the world") ? 0
                                                                                                       : 1;
}
