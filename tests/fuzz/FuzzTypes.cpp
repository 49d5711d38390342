/*
 * Tells the reflection system how the fuzz types are built: the text for each enum value, the
 * members, and the links between the shape base and its two derived classes. The record's
 * destructor then frees what its pointer members own, from the shapes to the next record. How a
 * member is released depends on how its memory was allocated.
 */
#include "FuzzTypes.h"

#include "core/base/Memory.h"

G_RTTI_DESCRIBE_ENUM(GFuzzMode)
{
    G_RTTI_VALUE(FUZZMODE_A, "A");
    G_RTTI_VALUE(FUZZMODE_B, "B");
    G_RTTI_VALUE(FUZZMODE_C, "C");
}

G_RTTI_DESCRIBE(GFuzzPoint)
{
    G_RTTI_MEMBER(X);
    G_RTTI_MEMBER(Y);
    G_RTTI_MEMBER(Tag);
}

G_RTTI_DESCRIBE(GFuzzShape)
{
    rtti.Children<GFuzzCircle, GFuzzPolygon>();
    G_RTTI_MEMBER(Id);
}

G_RTTI_DESCRIBE(GFuzzCircle)
{
    rtti.Base<GFuzzShape>();
    G_RTTI_MEMBER(Radius);
}

G_RTTI_DESCRIBE(GFuzzPolygon)
{
    rtti.Base<GFuzzShape>();
    G_RTTI_MEMBER(Corners);
    G_RTTI_MEMBER(History);
}

G_RTTI_DESCRIBE(GFuzzRecord)
{
    G_RTTI_MEMBER(Flag);
    G_RTTI_MEMBER(Char);
    G_RTTI_MEMBER(Byte);
    G_RTTI_MEMBER(Short);
    G_RTTI_MEMBER(Word);
    G_RTTI_MEMBER(Int);
    G_RTTI_MEMBER(DWord);
    G_RTTI_MEMBER(Float);
    // Same C++ type as Float, so only the kind given here sets the two apart.
    G_RTTI_MEMBER(Metres, GRTTIKind::FloatM);
    G_RTTI_MEMBER(Double);
    G_RTTI_MEMBER(Vector);
    G_RTTI_MEMBER(Quat);
    G_RTTI_MEMBER(Color);
    G_RTTI_MEMBER(String);
    G_RTTI_MEMBER(WString);
    G_RTTI_MEMBER(Model, GRTTIKind::ModelFileName);
    G_RTTI_MEMBER(Point);
    G_RTTI_MEMBER(Mode);
    G_RTTI_MEMBER(Fixed);
    G_RTTI_MEMBER(Points);
    G_RTTI_MEMBER(Names);
    G_RTTI_MEMBER(Nested);
    G_RTTI_MEMBER(Queue);
    G_RTTI_MEMBER(NameQueue);
    G_RTTI_MEMBER(Shape);
    G_RTTI_MEMBER(Shapes);
    G_RTTI_MEMBER(Extra);
    G_RTTI_MEMBER(Number);
    G_RTTI_MEMBER(Label);
    G_RTTI_MEMBER(Next);
}

// Pointer members are released as the reader releases them (plain values
// came from GAlloc).
GFuzzRecord::~GFuzzRecord()
{
    delete Shape;
    for (GFuzzShape* shape : Shapes)
        delete shape;
    delete Extra;
    GFree(Number);
    // The explicit destructor call below needs an object, so null is ruled out first.
    if (Label != nullptr)
    {
        // The block is freed by GFree, which runs no destructor, so the string must be destroyed
        // by hand first.
        Label->~GBaseString();
        GFree(Label);
    }
    // Runs this destructor again for the next record: a chain of three unwinds in three nested
    // calls, ending at a null Next.
    delete Next;
}
