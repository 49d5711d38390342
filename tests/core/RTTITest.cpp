// Descriptors: what the declaration API builds, type names, run-time class
// selection, default comparison and the unit records.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "RTTITestTypes.h"
#include "core/dstruct/Localizer.h"
#include "core/dstruct/RTTI.h"

namespace
{
// Walks the member list up to the entry whose Name is null, which ends it, and returns null when
// nothing matches. The comparison is case-sensitive. Tests that dereference the result directly
// must name a member that exists.
const GRTTIMemberDesc* FindMember(const GRTTITypeDesc* type, const char* name)
{
    for (const GRTTIMemberDesc* member = type->Members; member->Name != nullptr; ++member)
        if (std::strcmp(member->Name, name) == 0)
            return member;
    return nullptr;
}

// A missing member yields a marker text, so a wrong name shows up as an ordinary mismatch and not
// as a null dereference. The characters are copied into the returned std::string before the
// temporary name string is destroyed.
std::string TypeNameOf(const GRTTITypeDesc* record, const char* member)
{
    const GRTTIMemberDesc* found = FindMember(record, member);
    return found ? GRTTI::GetTypeName(found->Type).CStr() : "<no member>";
}
} // namespace

TEST(RTTIDescriptor, MembersCarryKindsOffsetsAndOrder)
{
    const GRTTITypeDesc* desc = GRTTIOf<GRTAllKinds>();
    ASSERT_EQ(desc->Kind, GRTTIKind::Struct);
    EXPECT_STREQ(desc->Name, "GRTAllKinds");

    // Every kind from 1 to 43 appears, in the order of the member list.
    std::vector<uint32> kinds;
    // The order of the G_RTTI_MEMBER lines for GRTAllKinds decides this sequence. A member added
    // there out of place, or a second one of the same kind, makes the comparison below fail.
    for (const GRTTIMemberDesc* member = desc->Members; member->Name != nullptr; ++member)
        kinds.push_back(member->Type->Kind);
    std::vector<uint32> expected;
    for (uint32 kind = 1; kind <= 43; ++kind)
        expected.push_back(kind);
    EXPECT_EQ(kinds, expected);

    EXPECT_EQ(FindMember(desc, "Int")->Offset, offsetof(GRTAllKinds, Int));
    EXPECT_EQ(FindMember(desc, "Queue")->Offset, offsetof(GRTAllKinds, Queue));
    // For a fixed array the type descriptor carries the element count, here 3 from int32 Fixed[3].
    EXPECT_EQ(FindMember(desc, "Fixed")->Type->Count, 3u);
    EXPECT_EQ(FindMember(desc, "Points")->Type->ElementSize, sizeof(GRTPoint));
    EXPECT_EQ(FindMember(desc, "Points")->Type->Element, GRTTIOf<GRTPoint>());
    // For a pointer member, Element is the descriptor of the class pointed to, here the abstract
    // GRTShape.
    EXPECT_EQ(FindMember(desc, "Shape")->Type->Element, GRTTIOf<GRTShape>());

    // Built-in kinds share one descriptor.
    EXPECT_EQ(FindMember(desc, "Int")->Type, FindMember(GRTTIOf<GRTPoint>(), "X")->Type);

    // Tool data: typical ranges per kind, or what the description set.
    const GRTTIMemberDesc* dword = FindMember(desc, "DWord");
    // Limits are read through the field that matches the member's kind: UInt for DWord, Int for
    // Int and Float for floats.
    EXPECT_EQ(dword->Min.UInt, 0u);
    EXPECT_EQ(dword->Max.UInt, 4294967295u);
    EXPECT_EQ(FindMember(desc, "Int")->Min.Int, INT32_MIN);
    // Float was described with Range(-10.0, 10.0, 0.1) and a help text, so those replace the
    // typical values. Metres has no range of its own and keeps the largest finite float as its
    // maximum.
    const GRTTIMemberDesc* plain = FindMember(desc, "Float");
    EXPECT_FLOAT_EQ(plain->Max.Float, 10.0f);
    EXPECT_FLOAT_EQ(plain->Step.Float, 0.1f);
    EXPECT_STREQ(plain->Description, "A plain float");
    EXPECT_FLOAT_EQ(FindMember(desc, "Metres")->Max.Float, 3.4028235e38f);
}

TEST(RTTIDescriptor, InheritedMembersComeFirstAtTheirOffsetInTheWholeObject)
{
    // The list is flat: Id comes from GRTShape, Side and Tags from GRTSquare, and Rounding is the
    // class's own. Code that walks Members therefore needs no second walk through Base.
    const GRTTITypeDesc* desc = GRTTIOf<GRTRoundedSquare>();
    std::vector<std::string> names;
    for (const GRTTIMemberDesc* member = desc->Members; member->Name != nullptr; ++member)
        names.push_back(member->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Id", "Side", "Tags", "Rounding"}));
    // Base names the direct parent, not the root of the family.
    EXPECT_EQ(desc->Base, GRTTIOf<GRTSquare>());

    GRTRoundedSquare square;
    // These classes have virtual functions and so are not standard layout, where offsetof is only
    // conditionally supported. The test compares real addresses within an object instead.
    const auto* base = reinterpret_cast<const uint8*>(&square);
    EXPECT_EQ(base + FindMember(desc, "Id")->Offset, reinterpret_cast<const uint8*>(&square.Id));
    EXPECT_EQ(base + FindMember(desc, "Tags")->Offset, reinterpret_cast<const uint8*>(&square.Tags));
    EXPECT_EQ(base + FindMember(desc, "Rounding")->Offset, reinterpret_cast<const uint8*>(&square.Rounding));
}

TEST(RTTIDescriptor, LifeCycleFunctionsFollowTheCppType)
{
    // Abstract: nothing to create, but freeing through the base deletes a
    // derived object completely.
    const GRTTITypeDesc* shape = GRTTIOf<GRTShape>();
    EXPECT_EQ(shape->AllocFunc, nullptr);
    ASSERT_NE(shape->FreeFunc, nullptr);

    const GRTTITypeDesc* counted = GRTTIOf<GRTCounted>();
    const int live = GRTCounted::Live;
    // AllocFunc both allocates and constructs: the default Value of 7 and the raised live count
    // show that the constructor ran. The object must go back through FreeFunc, which destroys it
    // as well.
    void* object = counted->AllocFunc();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<GRTCounted*>(object)->Value, 7);
    EXPECT_EQ(GRTCounted::Live, live + 1);
    counted->FreeFunc(object);
    EXPECT_EQ(GRTCounted::Live, live);

    // ConstructFunc and DestructFunc work on memory the caller owns, so this buffer needs the
    // right size and alignment. It lies on the stack and must be destructed, not passed to
    // FreeFunc.
    alignas(GRTCounted) unsigned char storage[sizeof(GRTCounted)];
    counted->ConstructFunc(storage);
    EXPECT_EQ(reinterpret_cast<GRTCounted*>(storage)->Value, 7);
    counted->DestructFunc(storage);
    EXPECT_EQ(GRTCounted::Live, live);
    counted->ConstructFunc(nullptr);  // does nothing
    EXPECT_EQ(GRTCounted::Live, live);

    // A record without owned data needs no destructor call.
    EXPECT_EQ(GRTTIOf<GRTPoint>()->DestructFunc, nullptr);

    // AllocFunc returns an untyped pointer to a GRTSquare. Casting it straight to the base relies
    // on GRTShape lying at the start of the object.
    GRTShape* square = static_cast<GRTShape*>(GRTTIOf<GRTSquare>()->AllocFunc());
    square->Id = 3;
    // The added tag gives the square heap memory of its own, so a release that skipped the derived
    // destructor would leak it.
    static_cast<GRTSquare*>(square)->Tags.Add(1);
    shape->FreeFunc(square);  // the virtual destructor frees Tags (checked by ASan)
}

TEST(RTTIDescriptor, EnumValuesKeepTheirNamesAndNumbers)
{
    const GRTTITypeDesc* desc = GRTTIOf<GRTMode>();
    ASSERT_EQ(desc->Kind, GRTTIKind::Enum);
    EXPECT_STREQ(desc->Name, "GRTMode");
    // Values keep the order of the description, not numeric order: 0, 5, -3. Name is the C++
    // identifier and Text the readable form, and an entry with a null Name ends the list.
    EXPECT_STREQ(desc->Values[1].Name, "RTMODE_ON");
    EXPECT_STREQ(desc->Values[1].Text, "On");
    EXPECT_EQ(desc->Values[2].Value, -3);
    EXPECT_EQ(desc->Values[3].Name, nullptr);
}

TEST(RTTITypeName, NamesNestFromTheInsideOut)
{
    // The element's name comes first and each container adds a suffix: * for a pointer, [3] for a
    // fixed array, [] for a GArray and % for a GDEQueue.
    const GRTTITypeDesc* all = GRTTIOf<GRTAllKinds>();
    const struct
    {
        const char* Member;
        const char* Name;
    } cases[] = {
        {"Bool", "bool"},       {"Char", "char"},           {"Byte", "byte"},
        {"Short", "short"},     {"Word", "word"},           {"DWord", "dword"},
        {"Metres", "float_m"},  {"Centimetres", "float_cm"}, {"Seconds", "float_s"},
        {"Speed", "float_kmh"}, {"Angle", "float_deg"},     {"Turn", "float_degs"},
        {"Double", "double"},   {"Point2", "point2"},       {"TexCoords", "texcoords"},
        {"Quat", "quat"},       {"Matrix3", "matrix3"},     {"WString", "wstring"},
        {"Model", "modelfilename"}, {"Background", "backgroundfilename"},
        {"Point", "struct GRTPoint"}, {"Mode", "enum GRTMode"}, {"Shape", "struct GRTShape*"},
        {"Fixed", "int[3]"},    {"Points", "struct GRTPoint[]"}, {"Queue", "int%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypeNameOf(all, c.Member), c.Name) << c.Member;

    // An array of pointers takes both suffixes, the pointer's first because it is the inner type.
    EXPECT_EQ(TypeNameOf(GRTTIOf<GRTLayout>(), "Shapes"), "struct GRTShape*[]");
    EXPECT_EQ(TypeNameOf(GRTTIOf<GRTOwners>(), "Nested"), "int[][]");
    EXPECT_EQ(TypeNameOf(GRTTIOf<GLocaleRow>(), "Text"), "wstring[10]");
    EXPECT_EQ(TypeNameOf(GRTTIOf<GLocaleData>(), "Table"), "struct GLocaleRow[]");
}

TEST(RTTITypeNameDeathTest, UnknownKindStops)
{
    // Kind 99 lies outside the 1 to 43 range that GRTAllKinds covers, and the other fields are
    // null or zero.
    const GRTTITypeDesc bad{99, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr};
    // The statement runs in a child process, so its exit with code 1 leaves the test program
    // running. The text is matched against what the child wrote to stderr.
    EXPECT_EXIT(GRTTI::GetTypeName(&bad), testing::ExitedWithCode(1), "Not a Single type");
}

TEST(RTTISearchChildClass, PicksTheRunTimeClass)
{
    GRTSquare square;
    GRTRoundedSquare rounded;
    const GRTTITypeDesc* desc = GRTTIOf<GRTShape>();
    // The descriptor is passed by reference and replaced by the one found, which is why desc is
    // set again before each search. The object pointer is first cast to the class that desc
    // describes.
    GRTTI::SearchChildClass(desc, static_cast<GRTShape*>(&square));
    EXPECT_EQ(desc, GRTTIOf<GRTSquare>());

    desc = GRTTIOf<GRTShape>();
    // GRTRoundedSquare is two levels below GRTShape, yet one call reaches it.
    GRTTI::SearchChildClass(desc, static_cast<GRTShape*>(&rounded));
    EXPECT_EQ(desc, GRTTIOf<GRTRoundedSquare>());

    // A null object, or a descriptor without children, changes nothing.
    desc = GRTTIOf<GRTShape>();
    GRTTI::SearchChildClass(desc, nullptr);
    EXPECT_EQ(desc, GRTTIOf<GRTShape>());
    desc = GRTTIOf<GRTPoint>();
    GRTTI::SearchChildClass(desc, &square);
    EXPECT_EQ(desc, GRTTIOf<GRTPoint>());

    // A concrete class with children of its own stands for itself, and
    // finds its own child below it.
    desc = GRTTIOf<GRTSquare>();
    GRTTI::SearchChildClass(desc, &square);
    EXPECT_EQ(desc, GRTTIOf<GRTSquare>());
    desc = GRTTIOf<GRTSquare>();
    // The search now starts from GRTSquare, so the pointer is cast to GRTSquare and not to
    // GRTShape.
    GRTTI::SearchChildClass(desc, static_cast<GRTSquare*>(&rounded));
    EXPECT_EQ(desc, GRTTIOf<GRTRoundedSquare>());
}

TEST(RTTISearchChildClassDeathTest, ClassesOutsideTheFamilyStop)
{
    GRTTriangle triangle;  // derived, but without a descriptor
    EXPECT_EXIT(
        {
            const GRTTITypeDesc* desc = GRTTIOf<GRTShape>();
            GRTTI::SearchChildClass(desc, static_cast<GRTShape*>(&triangle));
        },
        testing::ExitedWithCode(1), "The type 'GRTTriangle' is not a struct or a class");

    // GRTCircle has a descriptor but is not among the children of GRTSquare. That is a different
    // error, with a different message, from a class that has no descriptor at all.
    GRTCircle circle;
    EXPECT_EXIT(
        {
            const GRTTITypeDesc* desc = GRTTIOf<GRTSquare>();
            GRTTI::SearchChildClass(desc, static_cast<GRTShape*>(&circle));
        },
        testing::ExitedWithCode(1), "The type 'GRTCircle' is not a descendent of 'GRTSquare'");
}

TEST(RTTIIsValueDefault, ComparesByKind)
{
    // IsValueDefault takes the type, then the addresses of the value and of the default to compare
    // it with.
    const GRTTITypeDesc* vector = GRTTITypeOf<GVector3>();
    const GVector3 a{1, 2, 3}, b{1, 0, 0}, c{1, 2, 3};
    EXPECT_FALSE(GRTTI::IsValueDefault(vector, &a, &b));
    EXPECT_TRUE(GRTTI::IsValueDefault(vector, &a, &c));

    // NaN is unequal to itself, even when both arguments are the same variable. Floats are thus
    // compared as numbers and not byte by byte, and a NaN never counts as default.
    const float nan = std::nanf("");
    EXPECT_FALSE(GRTTI::IsValueDefault(GRTTITypeOf<float>(), &nan, &nan));

    GRTPoint* none1 = nullptr;
    GRTPoint* none2 = nullptr;
    GRTPoint p1{1, 2}, p2{1, 2}, p3{1, 3};
    GRTPoint* some1 = &p1;
    GRTPoint* some2 = &p2;
    GRTPoint* some3 = &p3;
    // For pointers the arguments are addresses of the pointers themselves. Two nulls match and one
    // null does not. Otherwise the objects are compared, so p1 and p2 match at different addresses
    // while p3 differs in Y.
    const GRTTITypeDesc* pointer = GRTTITypeOf<GRTPoint*>();
    EXPECT_TRUE(GRTTI::IsValueDefault(pointer, &none1, &none2));
    EXPECT_FALSE(GRTTI::IsValueDefault(pointer, &none1, &some1));
    EXPECT_TRUE(GRTTI::IsValueDefault(pointer, &some1, &some2));
    EXPECT_FALSE(GRTTI::IsValueDefault(pointer, &some1, &some3));

    // Objects of different classes are never default of each other.
    GRTCircle circle;
    GRTSquare square;
    // Equal Ids leave the class as the difference that must make the first comparison fail.
    circle.Id = square.Id = 1;
    GRTShape* s1 = &circle;
    GRTShape* s2 = &square;
    GRTCircle circle2;
    circle2.Id = 1;
    GRTShape* s3 = &circle2;
    EXPECT_FALSE(GRTTI::IsValueDefault(GRTTITypeOf<GRTShape*>(), &s1, &s2));
    EXPECT_TRUE(GRTTI::IsValueDefault(GRTTITypeOf<GRTShape*>(), &s1, &s3));
    circle2.Radius = 5.0f;  // a member of the child class counts too
    EXPECT_FALSE(GRTTI::IsValueDefault(GRTTITypeOf<GRTShape*>(), &s1, &s3));

    // Arrays match only with equal length and equal elements: {1, 2} differs from {1, 2, 3} until
    // Resize(2) drops the last element.
    GArray<int32> two, three;
    two.Add(1), two.Add(2);
    three.Add(1), three.Add(2), three.Add(3);
    EXPECT_FALSE(GRTTI::IsValueDefault(GRTTITypeOf<GArray<int32>>(), &two, &three));
    three.Resize(2);
    EXPECT_TRUE(GRTTI::IsValueDefault(GRTTITypeOf<GArray<int32>>(), &two, &three));

    // Even two empty queues do not count as equal, so a queue member always looks changed.
    GDEQueue<int32> q1, q2;
    EXPECT_FALSE(GRTTI::IsValueDefault(GRTTITypeOf<GDEQueue<int32>>(), &q1, &q2));

    GBaseString<char> s("abc"), t("abc"), u("ABC"), empty1, empty2;
    EXPECT_TRUE(GRTTI::IsValueDefault(GRTTITypeOf<GBaseString<char>>(), &s, &t));
    EXPECT_FALSE(GRTTI::IsValueDefault(GRTTITypeOf<GBaseString<char>>(), &s, &u));
    EXPECT_TRUE(GRTTI::IsValueDefault(GRTTITypeOf<GBaseString<char>>(), &empty1, &empty2));

    // A record is default when all its members are; one holding a queue never is.
    GRTAllKinds x, y;
    // Both records hold the same initial values; the Queue member alone is enough to make the
    // answer false.
    EXPECT_FALSE(GRTTI::IsValueDefault(GRTTIOf<GRTAllKinds>(), &x, &y));
    GRTPoint r1{4, 5}, r2{4, 5};
    EXPECT_TRUE(GRTTI::IsValueDefault(GRTTIOf<GRTPoint>(), &r1, &r2));
    r2.Y = 6;
    EXPECT_FALSE(GRTTI::IsValueDefault(GRTTIOf<GRTPoint>(), &r1, &r2));
}

TEST(RTTIUnits, DefaultAndWorldRecords)
{
    // Each record holds a factor for either direction, and the two are reciprocals up to rounding:
    // 1 / 3.6 = 0.2777778 for km/h, and pi / 180 = 0.017453292 for degrees.
    const GRTTIUnits units;
    EXPECT_EQ(units.Metres.ToMemory, 1.0f);
    EXPECT_EQ(units.Centimetres.ToText, 100.0f);
    EXPECT_EQ(units.KilometresPerHour.ToText, 3.6f);
    EXPECT_FLOAT_EQ(units.KilometresPerHour.ToMemory, 0.2777778f);
    EXPECT_FLOAT_EQ(units.Degrees.ToMemory, 0.017453292f);
    EXPECT_FLOAT_EQ(units.Gravity, 9.81f);

    // The world factors fit together. Lengths use 1.5 and times 0.05, so speed is 1.5 / 0.05 = 30
    // m/s, or 108 km/h, and gravity is 9.81 * 0.05 * 0.05 / 1.5 = 0.01635. Changing one factor
    // means changing those derived from it.
    EXPECT_FLOAT_EQ(WorldUnits.Metres.ToMemory, 0.6666667f);
    EXPECT_EQ(WorldUnits.Metres.ToText, 1.5f);
    // The table gives these rounded to five digits.
    EXPECT_NEAR(WorldUnits.Centimetres.ToMemory, 0.0066667f, 1e-7);
    EXPECT_EQ(WorldUnits.Centimetres.ToText, 150.0f);
    EXPECT_EQ(WorldUnits.Seconds.ToMemory, 20.0f);
    EXPECT_EQ(WorldUnits.Seconds.ToText, 0.05f);
    EXPECT_NEAR(WorldUnits.KilometresPerHour.ToMemory, 0.0092593f, 1e-7);
    // The float just below 108.
    EXPECT_EQ(WorldUnits.KilometresPerHour.ToText, std::nextafter(108.0f, 0.0f));
    EXPECT_NEAR(WorldUnits.DegreesPerSecond.ToMemory, 0.00087266f, 1e-8);
    EXPECT_FLOAT_EQ(WorldUnits.DegreesPerSecond.ToText, 1145.9156f);
    EXPECT_FLOAT_EQ(WorldUnits.Gravity, 0.01635f);

    // ForKind returns the address of the record inside the units object, so the pointer lives only
    // as long as that object. A kind without a unit gives null, which must be checked before use.
    EXPECT_EQ(units.ForKind(GRTTIKind::FloatS), &units.Seconds);
    EXPECT_EQ(units.ForKind(GRTTIKind::Float), nullptr);
}
