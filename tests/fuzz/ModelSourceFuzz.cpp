// Fuzz target: ".4dp" model and animation sources (reflection text) through
// the model packer (first byte even) or the animation packer (odd). A source
// the packer cannot use is a refusal; whatever it packs must load through
// the engine's own reader, to the end of the payload. A source that reads
// writes as text that reads back to the same text.

#include "ModelFuzzSupport.h"
#include "engine/model/AnimPacker.h"
#include "engine/model/ModelPacker.h"
#include "engine/model/ModelSource.h"

namespace
{
std::string Write(const G4DPModel& model)
{
    GStreamBuffer stream;
    FUZZ_CHECK(GRTTI::WriteVariablesAsText(&stream, model, GRTTIUnits()));
    return FuzzContents(stream);
}

void RoundTrip(const std::string& path)
{
    G4DPModel first;
    bool read = false;
    if (!FuzzAccepts([&] { read = GRTTI::LoadVariablesAsText(path.c_str(), first, GRTTIUnits()); }) || !read)
        return;
    const std::string written = Write(first);
    const std::string again = GFuzzEngine::Get().Put("again.4dp", written.data(), written.size());
    G4DPModel second;
    FUZZ_CHECK(FuzzAccepts([&] { read = GRTTI::LoadVariablesAsText(again.c_str(), second, GRTTIUnits()); }));
    FUZZ_CHECK(read);
    FUZZ_CHECK(Write(second) == written);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool animation = data[0] % 2 != 0;
    const std::string path = GFuzzEngine::Get().Put("source.4dp", data + 1, size - 1);
    RoundTrip(path);
    GStreamBuffer packed;
    if (!FuzzAccepts([&] {
            if (animation)
                PackAnim(packed, path.c_str());
            else
                PackModel(packed, path.c_str());
        }))
        return 0;
    packed.Rewind();
    if (animation)
        FUZZ_CHECK(LoadFuzzAnimation(packed));
    else
        FUZZ_CHECK(LoadFuzzModel(packed, false));
    FUZZ_CHECK(packed.GetBytesLeft() == 0);
    return 0;
}
