// Copying described values: the target writes the same text as the source,
// whatever it held before, and nothing it owned is lost or leaked.

#include <gtest/gtest.h>

#include <string>

#include "RTTITestTypes.h"
#include "RTTITextTestSupport.h"
#include "core/dstruct/RTTI.h"
#include "core/io/Stream.h"

namespace
{
template <typename T>
void Copy(T& target, const T& source)
{
    GRTTI::CopyValue(GRTTIOf<T>(), &target, &source);
}

void FillLayout(GRTLayout& layout)
{
    layout.Origin = GRTPoint{1, 2};
    layout.Points.Add(GRTPoint{3, 4});
    layout.Numbers[2] = 9;
    layout.Weights.Add(0.5f);
    auto* square = new GRTRoundedSquare();
    square->Side = 3.0f;
    square->Tags.Add(5);
    square->Rounding = 0.25f;
    layout.Shape = square;
    layout.Extra = new GRTPoint{10, 11};
    // A ring that has wrapped: its first element is not in slot 0.
    for (int i = 0; i < 7; ++i)
        layout.Queue[layout.Queue.AddTop()] = 15 + i;
    for (int i = 0; i < 5; ++i)
        layout.Queue.RemoveBottom();
    layout.Queue[layout.Queue.AddTop()] = 30;
    layout.Names.Add(GBaseString<char>("a"));
    layout.Shapes.Add(new GRTCircle());
    layout.Shapes.Add(nullptr);
}
} // namespace

TEST(RTTICopy, TargetWritesTheSourceText)
{
    GRTLayout source;
    FillLayout(source);

    // Into an empty target, and into one that holds more and other things.
    GRTLayout empty;
    Copy(empty, source);
    EXPECT_EQ(Write(empty), Write(source));

    GRTLayout busy;
    busy.Points.Add(GRTPoint{1, 1});
    busy.Points.Add(GRTPoint{2, 2});
    busy.Shape = new GRTCircle();
    busy.Missing = new GRTPoint{1, 1};
    busy.Queue[busy.Queue.AddTop()] = 99;
    for (int i = 0; i < 4; ++i)
        busy.Shapes.Add(new GRTSquare());
    Copy(busy, source);
    EXPECT_EQ(Write(busy), Write(source));
    EXPECT_EQ(busy.Missing, nullptr);
    ASSERT_NE(dynamic_cast<GRTRoundedSquare*>(busy.Shape), nullptr);
    EXPECT_NE(busy.Shape, source.Shape);
    EXPECT_NE(busy.Extra, source.Extra);
}

TEST(RTTICopy, OwnedElementsAreCreatedAndReleasedInPairs)
{
    const int before = GRTCounted::Live;
    {
        GRTOwners source;
        source.Counted.AddEmpty();
        source.Counted[0].Name = "kept";
        source.CountedQueue.AddTop();
        source.Nested.AddEmpty();
        source.Nested[0].Add(3);
        source.PointPointers.Add(new GRTPoint{1, 2});
        source.Strings10[9] = "last";
        GRTOwners target;
        for (int i = 0; i < 3; ++i)
            target.Counted.AddEmpty();
        target.PointPointers.Add(new GRTPoint{5, 5});
        target.PointPointers.Add(new GRTPoint{6, 6});
        Copy(target, source);
        EXPECT_EQ(Write(target), Write(source));
        EXPECT_EQ(GRTCounted::Live, before + 4);
    }
    EXPECT_EQ(GRTCounted::Live, before);
}
