// Reading and writing the reflection text format: a generated table of
// several megabytes (records with numbers, vectors, strings, enums and
// nested arrays, as unit and effect files hold them), reported in MB/s.

#include <benchmark/benchmark.h>

#include <string>

#include "core/dstruct/RTTI.h"
#include "core/dstruct/Tokenizer.h"
#include "core/io/Stream.h"

// Builds one table whose contents follow from the unit index alone, and times three jobs on it:
// parsing its text into objects, only splitting that text into tokens, and writing the objects
// out. The member descriptions drive both writer and parser, so neither has code of its own for
// these records. Both reading cases get their text from the writer before timing starts. They
// share the same input, so the gap between them shows what parsing costs beyond tokenizing.
enum GBenchKind
{
    BENCHKIND_TANK,
    BENCHKIND_INFANTRY,
    BENCHKIND_AIRCRAFT,
};
G_RTTI_ENUM(GBenchKind)

struct GBenchWeapon
{
    GBaseString<char> Name;
    float Range = 0.0f;
    float ReloadTime = 0.0f;
    int32 Damage = 0;
    GVector3 Offset{0, 0, 0};
};
G_RTTI_STRUCT(GBenchWeapon)
G_RELOCATABLE(GBenchWeapon)

struct GBenchUnit
{
    GBaseString<char> Model;
    GBaseString<GWChar> Title;
    GBenchKind Kind = BENCHKIND_TANK;
    float Speed = 0.0f;
    float TurnRate = 0.0f;
    int32 Armour[4] = {0, 0, 0, 0};
    bool Amphibious = false;
    GColor Colour{0, 0, 0, 1};
    GArray<GBenchWeapon> Weapons;
};
G_RTTI_STRUCT(GBenchUnit)
G_RELOCATABLE(GBenchUnit)

struct GBenchTable
{
    GBaseString<char> Type;
    GArray<GBenchUnit> Units;
};
G_RTTI_STRUCT(GBenchTable)

G_RTTI_DESCRIBE_ENUM(GBenchKind)
{
    G_RTTI_VALUE(BENCHKIND_TANK, "Tank");
    G_RTTI_VALUE(BENCHKIND_INFANTRY, "Infantry");
    G_RTTI_VALUE(BENCHKIND_AIRCRAFT, "Aircraft");
}

G_RTTI_DESCRIBE(GBenchWeapon)
{
    G_RTTI_MEMBER(Name);
    G_RTTI_MEMBER(Range, GRTTIKind::FloatM);
    G_RTTI_MEMBER(ReloadTime, GRTTIKind::FloatS);
    G_RTTI_MEMBER(Damage);
    G_RTTI_MEMBER(Offset);
}

G_RTTI_DESCRIBE(GBenchUnit)
{
    G_RTTI_MEMBER(Model, GRTTIKind::ModelFileName);
    G_RTTI_MEMBER(Title);
    G_RTTI_MEMBER(Kind);
    G_RTTI_MEMBER(Speed, GRTTIKind::FloatKmh);
    G_RTTI_MEMBER(TurnRate, GRTTIKind::FloatDegs);
    G_RTTI_MEMBER(Armour);
    G_RTTI_MEMBER(Amphibious);
    G_RTTI_MEMBER(Colour);
    G_RTTI_MEMBER(Weapons);
}

// One call on the table reaches the whole tree: Units leads to the unit description, and its
// Weapons to the weapon description.
G_RTTI_DESCRIBE(GBenchTable)
{
    G_RTTI_MEMBER(Type);
    G_RTTI_MEMBER(Units);
}

namespace
{
// Values depend only on the indices, so repeated runs measure the same data. Unit 7, for example,
// is Infantry (7 % 3 = 1) with speed 2.75, armour 49, 62, 75, 88 and two weapons.
void FillTable(GBenchTable& table, int units)
{
    table.Type = "units";
    table.Units.Resize(units);
    for (int i = 0; i < units; ++i)
    {
        GBenchUnit& unit = table.Units[i];
        unit.Model.Format("models\\units\\unit_%04d.4dp", i);
        unit.Title = GBaseString<GWChar>(u"Unit \u00E9 ") + GBaseString<GWChar>(GBaseString<char>::Formatted("%d", i));
        // The cast relies on the enumerators running from 0 to 2; a new kind needs a larger
        // modulus to appear in the data.
        unit.Kind = GBenchKind(i % 3);
        unit.Speed = 1.0f + float(i % 50) * 0.25f;
        unit.TurnRate = 0.5f + float(i % 7) * 0.125f;
        for (int a = 0; a < 4; ++a)
            unit.Armour[a] = (i * 7 + a * 13) % 200;
        unit.Amphibious = i % 5 == 0;
        unit.Colour = GColor(0.25f, 0.5f, float(i % 10) / 10.0f, 1.0f);
        // Units carry one, two or three weapons in turn, so 9000 units hold 18000 weapons.
        unit.Weapons.Resize(1 + i % 3);
        for (int w = 0; w < unit.Weapons.GetCount(); ++w)
        {
            GBenchWeapon& weapon = unit.Weapons[w];
            // The quotes and the tab put characters inside the string that the format also meets
            // between values.
            weapon.Name.Format("weapon \"%d\"\t%d", i, w);
            weapon.Range = 100.0f + float(w) * 12.5f;
            weapon.ReloadTime = 2.5f;
            weapon.Damage = 10 + w;
            weapon.Offset = GVector3(0.5f, float(w), -1.0f);
        }
    }
}

std::string TableText(int units)
{
    GBenchTable table;
    FillTable(table, units);
    GStreamBuffer stream;
    GRTTI::WriteVariablesAsText(&stream, table, GRTTIUnits());
    std::string text(stream.GetSize(), '\0');
    // Writing leaves the position behind the last byte, so the read has to start from the
    // beginning again.
    stream.Rewind();
    stream.Read(text.data(), uint32(text.size()));
    return text;
}

// About 8 MB of text.
constexpr int kUnits = 9000;

void BM_ReadReflectionText(benchmark::State& state)
{
    const std::string text = TableText(kUnits);
    const GRTTIUnits units;
    for (auto _ : state)
    {
        // A fresh table per pass keeps earlier results out; its construction and destruction fall
        // within the measured time.
        GBenchTable table;
        GTokenizer tokenizer(text.data(), uint32(text.size()));
        // The parser is handed a tokenizer that already stands on its first token.
        tokenizer.Next();
        GRTTI::ParseReadValueTextP(&tokenizer, GRTTIOf<GBenchTable>(), &table, &units);
        benchmark::DoNotOptimize(table.Units.GetCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["text_MB"] = double(text.size()) / 1e6;
}
BENCHMARK(BM_ReadReflectionText)->Unit(benchmark::kMillisecond);

void BM_TokenizeReflectionText(benchmark::State& state)
{
    const std::string text = TableText(kUnits);
    for (auto _ : state)
    {
        GTokenizer tokenizer(text.data(), uint32(text.size()));
        int64_t tokens = 0;
        do
        {
            tokenizer.Next();
            // The closing End token is counted too, so even an empty text gives 1.
            ++tokens;
        } while (tokenizer.Token != GTokenizer::End);
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TokenizeReflectionText)->Unit(benchmark::kMillisecond);

void BM_WriteReflectionText(benchmark::State& state)
{
    GBenchTable table;
    FillTable(table, kUnits);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        // A new stream each pass makes its size that pass's output alone, which the running sum
        // needs.
        GStreamBuffer stream;
        GRTTI::WriteVariablesAsText(&stream, table, GRTTIUnits());
        bytes += stream.GetSize();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteReflectionText)->Unit(benchmark::kMillisecond);
} // namespace
