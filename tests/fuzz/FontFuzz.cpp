// Fuzz target: ".gui" font sheets and ".crs" cursor sets, read by the
// engine beside a fixed 64 x 32 sheet image, then measured. The first byte
// chooses: even a font description, odd a cursor set; the rest is its text.
// A description read and written as text reads back to the same text; a
// loaded font measures every character and glyph without overflow, a
// loaded cursor set builds every cursor's pixels.

#include <string>

#include "FuzzEngine.h"
#include "core/imagelib/Image.h"
#include "engine/resources/Cursor.h"
#include "engine/resources/Font.h"

namespace
{
void PutSheet(const char* name)
{
    GImage image;
    image.Create(PF_A8R8G8B8, 64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const uint32 pixel = (x + y) % 3 == 0 ? 0xFFFFFFFFu : 0x40102030u;
            std::memcpy(image.PixelAddress(x, y), &pixel, 4);
        }
    FUZZ_CHECK(image.SaveTGA(GFuzzEngine::Get().Path(name).c_str(), "FontFuzz"));
}

template <typename Record> std::string Write(const Record& record)
{
    GStreamBuffer stream;
    FUZZ_CHECK(GRTTI::WriteVariablesAsText(&stream, GRTTIOf<Record>(), &record, nullptr));
    return FuzzContents(stream);
}

// The description read and written alone: its text is stable.
template <typename Record> void RoundTrip(const std::string& path)
{
    Record first;
    bool read = false;
    if (!FuzzAccepts([&] { read = GRTTI::LoadVariablesAsText(path.c_str(), GRTTIOf<Record>(), &first, nullptr); }) ||
        !read)
        return;
    const std::string written = Write(first);
    const std::string again = GFuzzEngine::Get().Put("again.txt", written.data(), written.size());
    Record second;
    FUZZ_CHECK(FuzzAccepts([&] { read = GRTTI::LoadVariablesAsText(again.c_str(), GRTTIOf<Record>(), &second, nullptr); }));
    FUZZ_CHECK(read);
    FUZZ_CHECK(Write(second) == written);
}

void Font(GEngine& engine, const uint8_t* data, size_t size)
{
    const std::string path = GFuzzEngine::Get().Put("font.gui", data, size);
    RoundTrip<GFontInfo>(path);
    uint32 font = 0;
    if (!FuzzAccepts([&] { engine.LoadFont(font, "font.gui"); }))
        return;
    FUZZ_CHECK(font != 0);
    GWChar all[512];
    for (int i = 0; i < 512; ++i)
        all[i] = GWChar(i % 255 + 1);
    const int width = engine.GetTextWidth(font, all, 512);
    (void)width;
    engine.GetFontHeight(font);
    engine.GetFontLineHeight(font);
    const GFont* object = engine.GetFont(font);
    FUZZ_CHECK(object != nullptr);
    for (int g = 0; g < object->Glyphs.GetCount() && g < 300; ++g)
    {
        int w = 0, h = 0;
        engine.GetGlyphSize(font, g, w, h);
    }
    for (int maxWidth : {0, 1, 40, 1 << 30})
    {
        GBaseString<GWChar> text(u"the quick brown fox\njumps over the lazy dog");
        GBaseString<GWChar> line;
        for (int guard = 0; guard < 64 && !text.IsEmpty(); ++guard)
            engine.BreakTextLine(line, font, maxWidth, text);
    }
    engine.ReleaseFont(font);
}

void Cursors(GEngine& engine, const uint8_t* data, size_t size)
{
    const std::string path = GFuzzEngine::Get().Put("cursor.crs", data, size);
    RoundTrip<GCursorSetInfo>(path);
    if (!FuzzAccepts([&] { engine.LoadCursorSet("cursor.crs"); }))
        return;
    for (int cursor = 0; cursor < 16; ++cursor)
        if (engine.GetCursorInfo(cursor) != nullptr)
            engine.SetHardwareCursor(cursor, 0xFF80C0FFu);
    engine.ReleaseCursorSet();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const bool sheets = [] {
        PutSheet("font.tga");
        PutSheet("cursor.tga");
        return true;
    }();
    (void)sheets;
    GEngine& engine = GFuzzEngine::Get().Engine();
    if (data[0] % 2 == 0)
        Font(engine, data + 1, size - 1);
    else
        Cursors(engine, data + 1, size - 1);
    return 0;
}
