// preview model <file.4dp> <out.tga> [data folder] [width height [sequence
// frames step]]: the model drawn with its materials (default 512 x 384).
// With a sequence, the model is played as the scene draws it and `frames`
// pictures `step` seconds apart (default 8 and 0.125) are written beside
// out.tga as out_000.tga, out_001.tga, ...

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/imagelib/Image.h"
#include "engine/include/Engine.h"
#include "engine/model/ModelPreview.h"
#include "engine/scene/Model.h"
#include "engine/scene/ModelFrames.h"
#include "tools/preview/PreviewKinds.h"

namespace
{
constexpr int kMaxFrames = 1000;

// Expects at least three extra arguments, as PreviewModel checks before the call. Returns 0 when
// all pictures are written, 1 on a missing sequence or a failed picture, 2 on bad numbers.
int PlaySequence(GEngine& engine, uint32 handle, const GPreviewArgs& args, uint32 width, uint32 height)
{
    const char* sequence = args.Extra[2];
    const int frames = args.ExtraCount >= 4 ? std::atoi(args.Extra[3]) : 8;
    const float step = args.ExtraCount >= 5 ? float(std::atof(args.Extra[4])) : 0.125f;
    // Written as a negated range so that a step of "nan" fails too. Text that is no number reads
    // as 0: refused for frames, but a valid step that repeats the same pose.
    if (frames < 1 || frames > kMaxFrames || !(step >= 0.0f && step <= 60.0f))
    {
        std::fprintf(stderr, "preview: frames must be 1..%d and the step 0..60 seconds\n", kMaxFrames);
        return 2;
    }
    GModelFrames player(engine, handle, width, height);
    if (!player.IsValid() || player.GetModel().FindSequence(sequence) < 0)
    {
        std::fprintf(stderr, "preview: %s has no sequence '%s'\n", args.What, sequence);
        return 1;
    }
    player.GetModel().PlaySequence(sequence, false);
    std::string base = args.Out;
    // "out.tga" becomes "out", giving "out_000.tga"; a name without that ending is kept whole.
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".tga") == 0)
        base.resize(base.size() - 4);
    // Each picture is drawn before the sequence advances, so picture n shows time n * step: with 8
    // frames of 0.125 the last is at 0.875 seconds.
    for (int frame = 0; frame < frames; ++frame)
    {
        char name[32];
        std::snprintf(name, sizeof name, "_%03d.tga", frame);
        if (!SavePreviewImage(player.Draw(), (base + name).c_str(), args.What))
            return 1;
        player.GetModel().AdvanceSequence(step);
    }
    return 0;
}
} // namespace

int PreviewModel(GEngine& engine, const GPreviewArgs& args)
{
    uint32 width = 512, height = 384;
    // A width without a height is ignored and the default size stays.
    if (args.ExtraCount >= 2)
    {
        width = uint32(std::strtoul(args.Extra[0], nullptr, 10));
        height = uint32(std::strtoul(args.Extra[1], nullptr, 10));
        if (width == 0 || height == 0 || width > 4096 || height > 4096)
        {
            std::fprintf(stderr, "preview: the size must be 1..4096 on each side\n");
            return 2;
        }
    }
    uint32 handle = 0;
    // The null image makes SavePreviewImage print its message and return false, so this gives 1;
    // there is no prototype to release yet.
    if (engine.LoadModelPrototype(handle, args.What, 1.0f, nullptr, 0, false) == 0)
        return SavePreviewImage(nullptr, args.Out, args.What) ? 0 : 1;
    int code = 0;
    if (args.ExtraCount >= 3)
        code = PlaySequence(engine, handle, args, width, height);
    else
        code = SavePreviewImage(CreateModelPreview(engine, handle, width, height), args.Out, args.What) ? 0 : 1;
    // Reached from both branches, also when PlaySequence fails; its player is already destroyed by
    // then.
    engine.ReleaseModelPrototype(handle);
    engine.CleanupModelPrototypes();
    return code;
}
