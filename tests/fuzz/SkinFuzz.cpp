// Fuzz target: "widgets_skin.ini". The record reads, writes back whole and
// reads again to the same text; the widget resources then load from it
// through the engine (fonts, sheets, backgrounds, the cursor set) or are
// refused with a message, and are released again.

#include "GuiFuzzSupport.h"

namespace
{
std::string Text(const GSkinInfo& skin)
{
    GStreamBuffer stream;
    FUZZ_CHECK(GRTTI::WriteVariablesAsText(&stream, GRTTIOf<GSkinInfo>(), &skin, nullptr));
    return FuzzContents(stream);
}
} // namespace

// Starting the toolkit (the skin's fonts and sheets) takes longer than one
// input may: it happens before the first.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    GFuzzToolkit::Get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GFuzzToolkit& toolkit = GFuzzToolkit::Get();
    toolkit.Put("widgets_skin.ini", data, size);
    GSkinInfo skin;
    bool read = false;
    if (FuzzAccepts([&] { read = GSkinInfo::Load("widgets_skin.ini", skin); }) && read)
    {
        FUZZ_CHECK(GSkinInfo::Save("again.ini", skin));
        GSkinInfo again;
        FUZZ_CHECK(FuzzAccepts([&] { read = GSkinInfo::Load("again.ini", again); }));
        FUZZ_CHECK(read);
        FUZZ_CHECK(Text(again) == Text(skin));
    }
    GWidgetResources::Release();
    FuzzAccepts([] { GWidgetResources::LoadWidgetResources(false); });
    return 0;
}
