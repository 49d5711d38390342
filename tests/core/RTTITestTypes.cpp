/*
 * Builds the descriptors that the reflection tests examine, copy and compare. Each block lists a
 * type's persisted members, and the descriptor presents them in that order, after those inherited
 * through Base. Children lists let a search starting at a base class reach the run-time class of
 * an object. Tests compare names, order and indexes with these blocks, so rearranging lines here
 * changes their results.
 */
#include "RTTITestTypes.h"

#include "core/base/Memory.h"

// Constructors add one and the destructor takes one away. Tests compare with a count saved
// beforehand, not with zero.
int GRTCounted::Live = 0;

// RTTITest reads these values by position, with On at index 1 and Negative at index 2, so the
// order must stay.
G_RTTI_DESCRIBE_ENUM(GRTMode)
{
    G_RTTI_VALUE(RTMODE_OFF, "Off");
    G_RTTI_VALUE(RTMODE_ON, "On");
    G_RTTI_VALUE(RTMODE_NEGATIVE, "Negative");
}

G_RTTI_DESCRIBE(GRTPoint)
{
    G_RTTI_MEMBER(X);
    G_RTTI_MEMBER(Y);
}

G_RTTI_DESCRIBE(GRTCounted)
{
    G_RTTI_MEMBER(Value);
    G_RTTI_MEMBER(Name);
}

G_RTTI_DESCRIBE(GRTShape)
{
    // Lists the grandchild GRTRoundedSquare as well as the direct children. GRTTriangle is absent,
    // and a test expects the search to stop on it.
    rtti.Children<GRTCircle, GRTSquare, GRTRoundedSquare>();
    G_RTTI_MEMBER(Id);
}

G_RTTI_DESCRIBE(GRTCircle)
{
    rtti.Base<GRTShape>();
    G_RTTI_MEMBER(Radius);
}

G_RTTI_DESCRIBE(GRTSquare)
{
    rtti.Base<GRTShape>();
    rtti.Children<GRTRoundedSquare>();
    G_RTTI_MEMBER(Side);
    G_RTTI_MEMBER(Tags);
}

G_RTTI_DESCRIBE(GRTRoundedSquare)
{
    rtti.Base<GRTSquare>();
    G_RTTI_MEMBER(Rounding);
}

// The members follow the kind numbers from 1 to 43, one each.
G_RTTI_DESCRIBE(GRTAllKinds)
{
    G_RTTI_MEMBER(Bool);
    G_RTTI_MEMBER(Char);
    G_RTTI_MEMBER(Byte);
    G_RTTI_MEMBER(Short);
    G_RTTI_MEMBER(Word);
    G_RTTI_MEMBER(Int);
    G_RTTI_MEMBER(DWord);
    G_RTTI_MEMBER(Float).Range(-10.0, 10.0, 0.1).Help("A plain float");
    // A float member would otherwise get the plain Float kind; the second argument selects the
    // unit. The file name strings below do the same with their kinds.
    G_RTTI_MEMBER(Metres, GRTTIKind::FloatM);
    G_RTTI_MEMBER(Centimetres, GRTTIKind::FloatCM);
    G_RTTI_MEMBER(Seconds, GRTTIKind::FloatS);
    G_RTTI_MEMBER(Speed, GRTTIKind::FloatKmh);
    G_RTTI_MEMBER(Angle, GRTTIKind::FloatDeg);
    G_RTTI_MEMBER(Turn, GRTTIKind::FloatDegs);
    G_RTTI_MEMBER(Double);
    G_RTTI_MEMBER(Point2);
    G_RTTI_MEMBER(Vector2);
    G_RTTI_MEMBER(TexCoords);
    G_RTTI_MEMBER(Point3);
    G_RTTI_MEMBER(Vector3);
    G_RTTI_MEMBER(Vector4);
    G_RTTI_MEMBER(Color);
    G_RTTI_MEMBER(Quat);
    G_RTTI_MEMBER(Matrix3);
    G_RTTI_MEMBER(String);
    G_RTTI_MEMBER(WString);
    G_RTTI_MEMBER(Model, GRTTIKind::ModelFileName);
    G_RTTI_MEMBER(Effect, GRTTIKind::EffectFileName);
    G_RTTI_MEMBER(Texture, GRTTIKind::TextureFileName);
    G_RTTI_MEMBER(Unit, GRTTIKind::UnitFileName);
    G_RTTI_MEMBER(Sound, GRTTIKind::SoundFileName);
    G_RTTI_MEMBER(Speech, GRTTIKind::SpeechFileName);
    G_RTTI_MEMBER(Material, GRTTIKind::MaterialFileName);
    G_RTTI_MEMBER(Particle, GRTTIKind::ParticleFileName);
    G_RTTI_MEMBER(Locale, GRTTIKind::LocaleFileName);
    G_RTTI_MEMBER(Map, GRTTIKind::MapFileName);
    G_RTTI_MEMBER(Background, GRTTIKind::BackgroundFileName);
    G_RTTI_MEMBER(Point);
    G_RTTI_MEMBER(Mode);
    G_RTTI_MEMBER(Shape);
    G_RTTI_MEMBER(Fixed);
    G_RTTI_MEMBER(Points);
    G_RTTI_MEMBER(Queue);
}

G_RTTI_DESCRIBE(GRTLayout)
{
    G_RTTI_MEMBER(Origin);
    G_RTTI_MEMBER(Points);
    G_RTTI_MEMBER(Numbers);
    G_RTTI_MEMBER(Weights);
    G_RTTI_MEMBER(Shape);
    G_RTTI_MEMBER(Extra);
    G_RTTI_MEMBER(Missing);
    G_RTTI_MEMBER(Queue);
    G_RTTI_MEMBER(Names);
    G_RTTI_MEMBER(Shapes);
}

G_RTTI_DESCRIBE(GRTOwners)
{
    G_RTTI_MEMBER(Counted);
    G_RTTI_MEMBER(Strings);
    G_RTTI_MEMBER(Nested);
    G_RTTI_MEMBER(CountedQueue);
    G_RTTI_MEMBER(PointPointers);
    G_RTTI_MEMBER(Strings10);
}

G_RTTI_DESCRIBE(GRTNode)
{
    G_RTTI_MEMBER(Next);
    G_RTTI_MEMBER(Value);
}

// GFree releases memory without running a destructor. The string must therefore be destroyed
// explicitly before its block is freed, and only if there is one. Plain numbers need no such step.
GRTPlainPointers::~GRTPlainPointers()
{
    GFree(Number);
    GFree(Ratio);
    if (Name != nullptr)
    {
        Name->~GBaseString();
        GFree(Name);
    }
}

G_RTTI_DESCRIBE(GRTPlainPointers)
{
    G_RTTI_MEMBER(Number);
    G_RTTI_MEMBER(Name);
    G_RTTI_MEMBER(Ratio);
}

G_RTTI_DESCRIBE(GRTScalar)
{
    G_RTTI_MEMBER(Count);
    G_RTTI_MEMBER(Other);
    G_RTTI_MEMBER(Speed, GRTTIKind::FloatKmh);
    G_RTTI_MEMBER(Time, GRTTIKind::FloatS);
    G_RTTI_MEMBER(Angle, GRTTIKind::FloatDeg);
    G_RTTI_MEMBER(Flags);
}

// A record may have no persisted members at all.
G_RTTI_DESCRIBE(GRTEmpty)
{
}

G_RTTI_DESCRIBE(GRTPrivate)
{
    G_RTTI_MEMBER(Secret);
}
