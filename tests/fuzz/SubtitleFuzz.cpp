// Fuzz target: the ".sub" subtitle reader. Subtitle files may come with
// downloaded maps: a damaged one must be refused with a reason and leave
// the list as it was; an accepted one must read back the same when its
// entries are written out again, its texts holding no line break and no
// trailing space or tab.

#include <string>

#include "FuzzSupport.h"
#include "frontend/Subtitles.h"

namespace
{
std::string Write(const GArray<GSubtitleItem>& items)
{
    std::string out;
    for (int i = 0; i < items.GetCount(); ++i)
        out += "{" + std::to_string(items[i].FirstFrame) + "}{" + std::to_string(items[i].EndFrame) + "}" +
               std::string(items[i].Text.CStr(), items[i].Text.GetLength()) + "\n";
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GArray<GSubtitleItem> items;
    GBaseString<char> error;
    if (!ParseSubtitles(reinterpret_cast<const char*>(data), size, items, error))
    {
        FUZZ_CHECK(items.GetCount() == 0);
        FUZZ_CHECK(!error.IsEmpty());
        return 0;
    }
    for (int i = 0; i < items.GetCount(); ++i)
    {
        const GBaseString<char>& text = items[i].Text;
        for (uint32 c = 0; c < text.GetLength(); ++c)
            FUZZ_CHECK(text.CStr()[c] != '\r' && text.CStr()[c] != '\n');
        if (!text.IsEmpty())
            FUZZ_CHECK(text[-1] != ' ' && text[-1] != '\t');
        // An entry shows at its first frame unless an earlier one covers it.
        if (items[i].FirstFrame < items[i].EndFrame)
        {
            const int shown = FindSubtitle(items, items[i].FirstFrame);
            FUZZ_CHECK(shown >= 0 && shown <= i);
        }
    }
    const std::string written = Write(items);
    GArray<GSubtitleItem> again;
    FUZZ_CHECK(ParseSubtitles(written.data(), written.size(), again, error));
    FUZZ_CHECK(Write(again) == written);
    return 0;
}
