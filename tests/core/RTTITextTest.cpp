// The reflection text format: the writer's exact layout, the reader's
// matching and tolerance, unit conversion and error messages (the file and
// stream entry points and "rt_t" chunks: RTTITextFilesTest.cpp).

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <string>

#include "RTTITestTypes.h"
#include "RTTITextTestSupport.h"
#include "core/base/Error.h"
#include "core/dstruct/RTTI.h"
#include "core/base/Memory.h"
#include "core/dstruct/Tokenizer.h"
#include "core/io/Stream.h"

namespace
{
// Joins the lines with CR LF between them and none after the last, as the writer does. The break
// is left out while the text is still empty, so a leading empty line would add nothing.
std::string Lines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += (text.empty() ? "" : "\r\n") + std::string(line);
    return text;
}

// Reads a record text from memory; errors are thrown, as for text from
// another machine.
template <typename T>
void Read(const std::string& text, T& object, const GRTTIUnits& units = GRTTIUnits())
{
    GTokenizer tokenizer(text.data(), uint32(text.size()));
    // Must come before the first Next, since fetching a token can itself fail, for example on an
    // unknown character. Without it an error would end the test program, as LocalTextErrorsStop
    // shows.
    tokenizer.SetThrowErrors(true);
    // The parser starts from the current token, so the first one has to be fetched here.
    tokenizer.Next();
    const GRTTITypeDesc* desc = GRTTIOf<T>();
    // Goes before the parse so that the descriptor handed on fits the real class of the object,
    // which may be derived from T.
    GRTTI::SearchChildClass(desc, &object);
    GRTTI::ParseReadValueTextP(&tokenizer, desc, &object, &units);
}

// Returns the message of the error, or an empty string when the text was read without one, so a
// test that expects a message also fails if nothing is thrown. The object keeps what was read
// before the error.
template <typename T>
std::string ReadError(const std::string& text, T& object)
{
    try
    {
        Read(text, object);
    }
    catch (const GError& error)
    {
        return error.What();
    }
    return "";
}

// A record text with the given member lines.
std::string Record(std::initializer_list<const char*> members)
{
    std::string text = "{\r\n";
    for (const char* member : members)
        text += std::string("\t") + member + "\r\n";
    return text + "}";
}

void FillAllKinds(GRTAllKinds& all)
{
    all.Bool = true;
    all.Char = -100;
    all.Byte = 200;
    all.Short = -30000;
    all.Word = 60000;
    all.Int = -2000000000;
    // Greater than 2147483647, the largest signed 32-bit value, so it survives only if a dword is
    // written and read as unsigned.
    all.DWord = 4000000000u;
    all.Float = -1.5f;
    all.Metres = 2.5f;
    all.Centimetres = 0.25f;
    all.Seconds = 0.125f;
    all.Speed = 10.0f;
    all.Angle = 0.5f;
    all.Turn = -0.25f;
    // The fraction is 1/16, which is exact in binary and needs just four decimals, so six decimals
    // in the text lose nothing.
    all.Double = 12345.0625;
    all.Point2 = GPoint2(1.0f, -2.0f);
    all.Vector2 = GVector2(0.5f, 0.25f);
    all.TexCoords = GTexCoords(0.75f, 1.0f);
    all.Point3 = GPoint3(1, 2, 3);
    all.Vector3 = GVector3(-1, -2, -3);
    all.Vector4 = GVector4(1, 2, 3, 4);
    all.Color = GColor(0.5f, 0.25f, 0.125f, 1.0f);
    all.Quat = GQuaternion(0, 0, 0.5f, 0.75f);
    // The twelve values run from -5.5 to 5.5 in steps of one and all differ, so two elements that
    // changed places would be noticed.
    for (int i = 0; i < 12; ++i)
        all.Matrix3.m[i] = float(i) - 5.5f;
    // A tab, quotes and a byte above 0x7F cannot stand in the text as they are; the writer has to
    // escape them and the reader has to undo it.
    all.String = "tab\there \"quoted\" \xE9";
    // The third character lies above U+FFFF and takes two UTF-16 units, so the units have to come
    // back as the same pair. The backslash needs an escape here too.
    all.WString = u"wide \u00E9 \u4E2D \U0001F600 \\ end";
    all.Model = "models\\tank.4dp";
    all.Effect = "e";
    all.Texture = "t";
    all.Unit = "u";
    all.Sound = "s";
    all.Speech = "sp";
    all.Material = "m";
    all.Particle = "p";
    all.Locale = "l";
    all.Map = "map";
    all.Background = "b";
    all.Point = GRTPoint{3, 4};
    all.Mode = RTMODE_NEGATIVE;
    // The member is declared as a pointer to GRTShape. Reading it back must restore the derived
    // class with its own members, and the inherited Id too.
    auto* square = new GRTSquare();
    square->Id = 9;
    square->Side = 2.0f;
    square->Tags.Add(5);
    square->Tags.Add(6);
    all.Shape = square;
    all.Fixed[0] = 1, all.Fixed[1] = -2, all.Fixed[2] = 3;
    all.Points.Add(GRTPoint{5, 6});
    all.Points.Add(GRTPoint{7, 8});
    // AddTop returns the position of the new element, which is then filled through the index
    // operator. Positions go on counting up and are not renumbered when the bottom is removed.
    for (int i = 0; i < 20; ++i)
        all.Queue[all.Queue.AddTop()] = i;
    for (int i = 0; i < 17; ++i)
        all.Queue.RemoveBottom();  // positions 17..19, wrapped in the ring
}
} // namespace

TEST(RTTIText, EveryKindRoundTrips)
{
    GRTAllKinds all;
    FillAllKinds(all);
    const std::string text = Write(all);

    GRTAllKinds back;
    Read(text, back);
    EXPECT_EQ(back.Bool, all.Bool);
    EXPECT_EQ(back.Char, all.Char);
    EXPECT_EQ(back.Byte, all.Byte);
    EXPECT_EQ(back.Short, all.Short);
    EXPECT_EQ(back.Word, all.Word);
    EXPECT_EQ(back.Int, all.Int);
    EXPECT_EQ(back.DWord, all.DWord);
    EXPECT_EQ(back.Float, all.Float);
    EXPECT_EQ(back.Metres, all.Metres);
    EXPECT_EQ(back.Centimetres, all.Centimetres);
    EXPECT_EQ(back.Seconds, all.Seconds);
    // Unit factors are not exact inverses: six decimals in text.
    EXPECT_NEAR(back.Speed, all.Speed, 1e-6);
    EXPECT_NEAR(back.Angle, all.Angle, 1e-6);
    EXPECT_NEAR(back.Turn, all.Turn, 1e-6);
    EXPECT_EQ(back.Double, all.Double);
    EXPECT_EQ(back.Point2.x, all.Point2.x);
    EXPECT_EQ(back.Point2.y, all.Point2.y);
    EXPECT_EQ(back.Vector2.y, all.Vector2.y);
    EXPECT_TRUE(back.TexCoords == all.TexCoords);
    EXPECT_EQ(back.Point3.z, all.Point3.z);
    EXPECT_EQ(back.Vector3.x, all.Vector3.x);
    EXPECT_EQ(back.Vector4.w, all.Vector4.w);
    EXPECT_TRUE(back.Color == all.Color);
    EXPECT_TRUE(back.Quat == all.Quat);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(back.Matrix3.m[i], all.Matrix3.m[i]);
    EXPECT_TRUE(back.String == all.String);
    EXPECT_TRUE(back.WString == all.WString);
    EXPECT_STREQ(back.Model.CStr(), "models\\tank.4dp");
    EXPECT_STREQ(back.Background.CStr(), "b");
    EXPECT_STREQ(back.Map.CStr(), "map");
    EXPECT_EQ(back.Point.Y, 4);
    EXPECT_EQ(back.Mode, RTMODE_NEGATIVE);
    auto* square = dynamic_cast<GRTSquare*>(back.Shape);
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->Id, 9);
    EXPECT_EQ(square->Side, 2.0f);
    ASSERT_EQ(square->Tags.GetCount(), 2);
    EXPECT_EQ(square->Tags[1], 6);
    EXPECT_EQ(back.Fixed[1], -2);
    ASSERT_EQ(back.Points.GetCount(), 2);
    EXPECT_EQ(back.Points[1].X, 7);
    // The positions must survive along with the values: three elements at 17, 18 and 19, not at 0,
    // 1 and 2.
    ASSERT_EQ(back.Queue.GetCount(), 3);
    EXPECT_EQ(back.Queue.GetBottom(), 17);
    EXPECT_EQ(back.Queue.GetTop(), 19);
    EXPECT_EQ(back.Queue[18], 18);
    // The queue read back is a working queue.
    back.Queue[back.Queue.AddTop()] = 20;
    // With 20 added on top and 17 removed from the bottom, the queue covers positions 18 to 20.
    // Both ends are checked after the change.
    back.Queue.RemoveBottom();
    EXPECT_EQ(back.Queue[20], 20);
    EXPECT_EQ(back.Queue[18], 18);

    // Writing what was read gives the same text.
    GRTAllKinds again;
    Read(text, again);
    // Comparing whole texts also covers members that have no check of their own above, such as
    // Effect, Texture and Sound. It shows too that the small error in the converted units does not
    // change their written form.
    EXPECT_EQ(Write(again), text);
}

TEST(RTTIText, WriterLayout)
{
    GRTLayout layout;
    layout.Origin = GRTPoint{1, 2};
    layout.Points.Add(GRTPoint{3, 4});
    layout.Points.Add(GRTPoint{5, 6});
    layout.Numbers[0] = 7, layout.Numbers[1] = 8, layout.Numbers[2] = 9;
    layout.Weights.Add(0.5f);
    layout.Weights.Add(-1.25f);
    auto* circle = new GRTCircle();
    circle->Id = 4;
    circle->Radius = 2.0f;
    layout.Shape = circle;
    // GRTPoint has no child classes, so the expected text has no class name after the equals sign.
    // For Shape the name GRTCircle has to be written, or the reader could not tell what to create.
    layout.Extra = new GRTPoint{10, 11};
    // The values 15 to 21 go to positions 0 to 6. Removing five leaves 20 and 21 at positions 5
    // and 6, which gives "2 5 6{20, 21}": count, bottom, top, then the elements.
    for (int i = 0; i < 7; ++i)
        layout.Queue[layout.Queue.AddTop()] = 15 + i;
    for (int i = 0; i < 5; ++i)
        layout.Queue.RemoveBottom();
    layout.Names.Add(GBaseString<char>("a"));
    layout.Shapes.Add(new GRTCircle());
    // A null element still takes its place in the array, counts towards the 2 and is written as
    // NULL.
    layout.Shapes.Add(nullptr);

    // The comparison is exact, including the blanks at line ends after "=", after an array count
    // and after the comma between elements. Number arrays stay on one line, while records, strings
    // and pointers to structs go on lines of their own.
    const std::string expected = Lines({
        "{",
        "\tstruct GRTPoint Origin = ",
        "\t{",
        "\t\tint X = 1;",
        "\t\tint Y = 2;",
        "\t};",
        "\tstruct GRTPoint[] Points = 2 ",
        "\t{",
        "\t\t{",
        "\t\t\tint X = 3;",
        "\t\t\tint Y = 4;",
        "\t\t}, ",
        "\t\t{",
        "\t\t\tint X = 5;",
        "\t\t\tint Y = 6;",
        "\t\t}",
        "\t};",
        "\tint[3] Numbers = {7, 8, 9};",
        "\tfloat[] Weights = 2 {0.500000, -1.250000};",
        "\tstruct GRTShape* Shape = GRTCircle",
        "\t{",
        "\t\tint Id = 4;",
        "\t\tfloat Radius = 2.000000;",
        "\t};",
        "\tstruct GRTPoint* Extra = ",
        "\t{",
        "\t\tint X = 10;",
        "\t\tint Y = 11;",
        "\t};",
        "\tstruct GRTPoint* Missing = NULL;",
        "\tint% Queue = 2 5 6{20, 21};",
        "\tstring[] Names = 1 ",
        "\t{",
        "\t\t\"a\"",
        "\t};",
        "\tstruct GRTShape*[] Shapes = 2 ",
        "\t{",
        "\t\tGRTCircle",
        "\t\t{",
        "\t\t\tint Id = 0;",
        "\t\t\tfloat Radius = 1.000000;",
        "\t\t}, ",
        "\t\tNULL",
        "\t};",
        "}",
    });
    EXPECT_EQ(Write(layout), expected);

    // Empty arrays: numbers on one line, other elements on brace lines.
    GRTLayout empty;
    const std::string emptyText = Write(empty);
    EXPECT_NE(emptyText.find("\tstruct GRTPoint[] Points = 0 \r\n\t{\r\n\t};\r\n"), std::string::npos);
    EXPECT_NE(emptyText.find("\tfloat[] Weights = 0 {};\r\n"), std::string::npos);
    // An empty queue has its top one below its bottom. With bottom 0 and top -1 the count is -1 -
    // 0 + 1 = 0, which the reader checks in the same way.
    EXPECT_NE(emptyText.find("\tint% Queue = 0 0 -1{};\r\n"), std::string::npos);

    // And the text reads back into the same layout.
    GRTLayout back;
    Read(expected, back);
    EXPECT_EQ(Write(back), expected);
}

TEST(RTTIText, NestedArraysAndPointerElementsOpenTheirBraceOnTheElementLine)
{
    GRTOwners owners;
    // The outer array gets two inner arrays, the first with one number and the second left empty.
    // Each inner array is written with its own count before its brace, so the two appear as "1
    // {1}" and "0 {}".
    owners.Nested.AddEmpty();
    owners.Nested[0].Add(1);
    owners.Nested.AddEmpty();
    owners.PointPointers.Add(new GRTPoint{1, 2});
    const std::string text = Write(owners);
    EXPECT_NE(text.find("\tint[][] Nested = 2 \r\n\t{\r\n\t\t1 {1}, \r\n\t\t0 {}\r\n\t};"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\tstruct GRTPoint*[] PointPointers = 1 \r\n\t{\r\n\t\t{\r\n\t\t\tint X = 1;"),
              std::string::npos)
        << text;
    GRTOwners back;
    Read(text, back);
    EXPECT_EQ(Write(back), text);
}

TEST(RTTIText, PrivateMembers)
{
    // Secret can be reached by the reader and the writer through the type's description, although
    // code outside the class has to use GetSecret.
    GRTPrivate hidden;
    Read("{ int Secret = 12; }", hidden);
    EXPECT_EQ(hidden.GetSecret(), 12);
    EXPECT_EQ(Write(hidden), "{\r\n\tint Secret = 12;\r\n}");
}

TEST(RTTIText, EmptyRecord)
{
    GRTEmpty empty;
    EXPECT_EQ(Write(empty), "{\r\n}");
    Read("{\r\n}", empty);
    // Line breaks between the braces are optional for the reader, even though the writer puts one
    // there.
    Read("{}", empty);
}

TEST(RTTIText, UnitConversions)
{
    GRTScalar scalar;
    scalar.Speed = 10.0f;  // metres per second
    // Ten metres per second are 36 km/h, but 3.6 as a float is about 3.5999999, and ten times that
    // prints as 35.999999 with six decimals.
    EXPECT_NE(Write(scalar).find("\tfloat_kmh Speed = 35.999999;"), std::string::npos);

    GRTScalar world;
    // With WorldUnits, 40 frames are written as 2 seconds, so one second is 20 frames. Reading 2
    // seconds gives the 40 back exactly.
    world.Time = 40.0f;  // frames
    EXPECT_NE(Write(world, WorldUnits).find("\tfloat_s Time = 2.000000;"), std::string::npos);
    GRTScalar read;
    Read("{ float_s Time = 2; }", read, WorldUnits);
    EXPECT_EQ(read.Time, 40.0f);

    Read("{ float_deg Angle = -0.25; }", read);
    // The text holds degrees and the member holds radians. The expected value repeats the reader's
    // arithmetic: the product is formed in double with a float factor and rounded to float once.
    // Computing it in float throughout could differ in the last bit.
    EXPECT_EQ(read.Angle, float(-0.25 * double(0.017453292f)));
    Read("{ float_kmh Speed = 36; }", read);
    EXPECT_EQ(read.Speed, float(36.0 * double(1.0f / 3.6f)));
}

TEST(RTTIText, NumbersAndSigns)
{
    GRTScalar scalar;
    // This is the largest 32-bit value. Written as a signed number it would appear as -1, which
    // the reader accepts for the same bits in the first case below.
    scalar.Flags = 4294967295u;
    EXPECT_NE(Write(scalar).find("\tdword Flags = 4294967295;"), std::string::npos);

    const struct
    {
        const char* Text;
        // Integers that do not fit wrap around and are not refused: 4294967297 is 2^32 + 1 and
        // reads as 1. Floating point numbers out of range are an error instead, see
        // NumbersBeyondTheirTypeAreRefused.
        int32 Other;
        float Count;
        uint32 Flags;
    } cases[] = {
        {"{ int Other = -5; float Count = 5; dword Flags = -1; }", -5, 5.0f, 4294967295u},
        {"{ int Other = - 5; float Count = 5.0; dword Flags = 0x10; }", -5, 5.0f, 16u},
        {"{ int Other = 4294967297; float Count = -.5; dword Flags = 7; }", 1, -0.5f, 7u},
        {"{ int Other = 12; float Count = 1.5e1; }", 12, 15.0f, 7u},
    };
    // One object serves all cases, so a member that a text omits keeps its value from the case
    // before. The last text has no Flags and therefore still expects 7.
    GRTScalar read;
    for (const auto& c : cases)
    {
        Read(c.Text, read);
        EXPECT_EQ(read.Other, c.Other) << c.Text;
        EXPECT_EQ(read.Count, c.Count) << c.Text;
        EXPECT_EQ(read.Flags, c.Flags) << c.Text;
    }
}

TEST(RTTIText, FloatsReadBackToTheSameValue)
{
    // Six decimals where they are exact, every digit needed otherwise.
    const struct
    {
        // With six decimals 4e-7 would become 0.000000 and 1.0000001 would become 1.000000, so
        // these take a form with more digits or an exponent. 0.00002 reads back correctly from
        // 0.000020 and keeps the plain form.
        float Value;
        const char* Text;
    } cases[] = {
        {0.2f, "float Count = 0.200000;"},     {0.00002f, "float Count = 0.000020;"},
        {4e-7f, "float Count = 4e-07;"},       {0.0000234f, "float Count = 2.34e-05;"},
        {-1e-30f, "float Count = -1e-30;"},    {1.0000001f, "float Count = 1.0000001;"},
        {FLT_TRUE_MIN, "float Count = 1e-45;"},
    };
    for (const auto& c : cases)
    {
        GRTScalar scalar;
        scalar.Count = c.Value;
        const std::string text = Write(scalar);
        EXPECT_NE(text.find(c.Text), std::string::npos) << text;
        GRTScalar back;
        Read(text, back);
        // The comparison is exact on purpose: a tolerance would accept a value that lost its last
        // digits in the text.
        EXPECT_EQ(back.Count, c.Value) << c.Text;
    }
    // Doubles and the floats of vectors too.
    GRTAllKinds all;
    FillAllKinds(all);
    // This sum is not the double nearest to 0.3; it takes 17 significant digits to tell the two
    // apart.
    all.Double = 0.1 + 0.2;
    all.Point3.z = 3e-9f;
    GRTAllKinds back;
    Read(Write(all), back);
    EXPECT_EQ(back.Double, all.Double);
    EXPECT_EQ(back.Point3.z, all.Point3.z);
}

TEST(RTTIText, StringEscapesAndUtf8)
{
    GRTAllKinds all;
    all.String = "\t\"\xE9\x01\\";
    all.WString = u"\u00E9";
    const std::string text = Write(all);
    // Control characters without a short escape and bytes above 0x7F are written as three octal
    // digits: 0xE9 becomes \351 and 0x01 becomes \001.
    EXPECT_NE(text.find("\tstring String = \"\\t\\\"\\351\\001\\\\\";"), std::string::npos);
    // A wide string is written as UTF-8, so U+00E9 becomes the bytes C3 A9. The same character
    // code in a plain string is a single byte and gets an octal escape.
    EXPECT_NE(text.find("\twstring WString = \"\xC3\xA9\";"), std::string::npos);

    // A surrogate pair is two three-byte sequences; each reads back as one unit.
    all.WString = u"\U0001F600";
    // The two units are D83D and DE00. Each is encoded by itself, as ED A0 BD and ED B8 80, where
    // standard UTF-8 would use one sequence of four bytes for the whole character.
    EXPECT_NE(Write(all).find("\twstring WString = \"\xED\xA0\xBD\xED\xB8\x80\";"), std::string::npos);

    GRTAllKinds read;
    Read(Record({"wstring WString = \"a\xC3\xA9\xE4\xB8\xAD\";"}), read);
    EXPECT_TRUE(read.WString == GBaseString<GWChar>(u"a\u00E9\u4E2D"));
    // A stray byte is taken as its own unit; a cut sequence too.
    Read(Record({"wstring WString = \"\x80z\xC3\";"}), read);
    // 0x80 can only continue a sequence and has no lead byte before it. 0xC3 announces one more
    // byte, but the string ends. Both become the unit with the same number, and the read goes on
    // without an error.
    EXPECT_TRUE(read.WString == GBaseString<GWChar>(u"\u0080z\u00C3"));
}

TEST(RTTIText, MembersTheRecordDoesNotDescribeAreSkipped)
{
    GRTScalar scalar;
    scalar.Count = 1.5f;
    scalar.Other = 3;
    // A member is read only if both its type and its name match. Otherwise its value is skipped up
    // to the semicolon that closes it, and semicolons within braces must not end the skip, or the
    // rest of Nested would be taken for members.
    Read(Record({
             "int Count = 5;",                                     // wrong type
             "float Unknown = 1;",                                 // wrong name
             "struct GRTPoint Nested = { int X = 1; x { { } }; };", // braces at any depth
             "foo bar = NULL;",                                    // no type at all
             "int[4] Other = {1, 2, 3, 4};",                       // other kind
             "float_kmh Count = 1;",                               // unit kind differs
             "int Other = 8;",
             "int Other = 9;",                                     // later value wins
             "dword Flags = 2;",
         }) + " trailing text { is ignored",
         scalar);
    // Still the value set before the read, so neither the int nor the float_kmh line for Count was
    // converted and stored.
    EXPECT_EQ(scalar.Count, 1.5f);
    EXPECT_EQ(scalar.Other, 9);
    EXPECT_EQ(scalar.Flags, 2u);

    // Type expressions must agree in names and counts at every level.
    GRTLayout layout;
    layout.Numbers[0] = 1;
    // Each line names an existing member but differs in one part of its type: 4 elements instead
    // of 3, another struct name, enum instead of struct, and an additional array level on the
    // queue. All are skipped without an error.
    Read(Record({"int[4] Numbers = {5, 5, 5, 5};", "struct GRTOther[] Points = 1 { {} };",
                 "enum GRTPoint Origin = A;", "int%[] Queue = 0 {};"}),
         layout);
    EXPECT_EQ(layout.Numbers[0], 1);
    EXPECT_EQ(layout.Points.GetCount(), 0);
}

TEST(RTTIText, SyntaxErrors)
{
    const struct
    {
        std::string Text;
        // The end of the text gives two different messages: "Unexpected EOF" while an unknown
        // member's value is being skipped, and "'}' expected" when a record is cut off between its
        // members.
        const char* Error;
    } cases[] = {
        {"x", "(1): error: '{' expected"},
        {Record({"bool Bool = 1;"}), "(2): error: true or false expected"},
        {Record({"bool Bool = TRUE;"}), "(2): error: true or false expected"},
        {Record({"int Int = 1.5;"}), "(2): error: integer number expected"},
        {Record({"float Float = x;"}), "(2): error: floating point number expected"},
        {Record({"vector3 Vector3 = {1, 2};"}), "(2): error: ',' expected"},
        {Record({"vector3 Vector3 = {1, 2, 3, 4};"}), "(2): error: '}' expected"},
        {Record({"vector3 Vector3 = 1;"}), "(2): error: '{' expected"},
        {Record({"string String = 5;"}), "(2): error: string expected"},
        {Record({"wstring WString = x;"}), "(2): error: string expected"},
        {Record({"enum GRTMode Mode = 5;"}), "(2): error: enum value expected"},
        {Record({"enum GRTMode Mode = RTMODE_UP;"}), "(2): error: Enum value RTMODE_UP is not found in enum GRTMode"},
        {Record({"struct GRTPoint[] Points = x {};"}), "(2): error: darray size expected"},
        {Record({"struct GRTPoint[] Points = -1 {};"}), "(2): error: darray size expected"},
        {Record({"struct 5 Point = {};"}), "(2): error: struct name expected"},
        {Record({"enum ; Mode = A;"}), "(2): error: enum name expected"},
        {Record({"int 5 = 1;"}), "(2): error: struct member name expected"},
        {Record({"int Int 1;"}), "(2): error: '=' expected"},
        {Record({"int Int = 1", "int Char = 2;"}), "(3): error: ';' expected"},
        {Record({"int[x] Int = 1;"}), "(2): error: Unexpected identifier 'x'"},
        {Record({"int[3 Int = 1;"}), "(2): error: Unexpected identifier 'Int'"},
        {Record({"int Unknown = };"}), "(2): error: Unexpected '}'"},
        {"{ int Unknown = { ", "(1): error: Unexpected EOF"},
        {"{ int Int = 1; ", "(1): error: '}' expected"},
        {"{ ; }", "(1): error: '}' expected"},
        {Record({"struct GRTShape* Shape = 5;"}), "(2): error: Unexpected integer constant '5'"},
        {Record({"struct GRTPoint Point = NULL;"}), "(2): error: '{' expected"},
    };
    for (const auto& c : cases)
    {
        // A new object for each case, so that whatever a failed read has already stored cannot
        // influence the next one.
        GRTAllKinds all;
        EXPECT_EQ(ReadError(c.Text, all), c.Error) << c.Text;
    }
}

TEST(RTTIText, ArraySizes)
{
    GRTLayout layout;
    // The stated count decides how many elements are read: between them a comma is required, and
    // after the last one the closing brace. The queue case has a consistent header, since
    // positions 0 to 19999999 are 20000000 elements, so it is refused for its size and not as
    // damaged.
    const struct
    {
        std::string Text;
        const char* Error;
    } cases[] = {
        {Record({"float[] Weights = 2 {1, 2, 3};"}), "(2): error: '}' expected"},
        {Record({"float[] Weights = 3 {1, 2};"}), "(2): error: ',' expected"},
        {Record({"int[3] Numbers = {1, 2};"}), "(2): error: ',' expected"},
        {Record({"int[3] Numbers = {1, 2, 3, 4};"}), "(2): error: '}' expected"},
        {Record({"float[] Weights = 16777217 {1};"}), "(2): error: Invalid Array Size"},
        // More elements than the rest of the text can hold.
        {Record({"float[] Weights = 1000 {1, 2};"}), "(2): error: Invalid Array Size"},
        {Record({"int% Queue = 20000000 0 19999999 {1};"}), "(2): error: Invalid Array Size"},
        {Record({"float[] Weights = 0 {1};"}), "(2): error: '}' expected"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadError(c.Text, layout), c.Error) << c.Text;

    GRTOwners owners;
    // Holds nine strings and no closing brace. The array is first closed one element short, then
    // tried with eleven elements, and at last read with the ten that the type demands.
    std::string ten = "string[10] Strings10 = {\"0\", \"1\", \"2\", \"3\", \"4\", \"5\", \"6\", \"7\", \"8\"";
    EXPECT_EQ(ReadError(Record({(ten + "};").c_str()}), owners), "(2): error: ',' expected");
    ten += ", \"9\"";
    EXPECT_EQ(ReadError(Record({(ten + ", \"10\"};").c_str()}), owners), "(2): error: '}' expected");
    Read(Record({(ten + "};").c_str()}), owners);
    EXPECT_STREQ(owners.Strings10[9].CStr(), "9");

    layout.Weights.Add(1.0f);
    // A count of zero empties an array that already has elements; it does not mean that the member
    // is left as it was.
    Read(Record({"float[] Weights = 0 {};"}), layout);
    EXPECT_EQ(layout.Weights.GetCount(), 0);
    Read(Record({"struct GRTPoint[] Points = 0 ", "{", "};"}), layout);
    EXPECT_EQ(layout.Points.GetCount(), 0);
}

TEST(RTTIText, DynamicArraysConstructAddedAndReleaseRemovedElements)
{
    // Live goes up and down with the GRTCounted objects. Comparing against the number at the start
    // makes the checks independent of objects that exist elsewhere, and the inner block destroys
    // owners before the final comparison.
    const int live = GRTCounted::Live;
    {
        GRTOwners owners;
        // Growing: new elements are constructed (Value 7 stays where the
        // text omits it); the capacity becomes exactly the count.
        Read(Record({"struct GRTCounted[] Counted = 3 { { string Name = \"a\"; }, {}, { int Value = 1; } };"}),
             owners);
        ASSERT_EQ(owners.Counted.GetCount(), 3);
        EXPECT_EQ(owners.Counted.GetCapacity(), 3);
        EXPECT_EQ(owners.Counted[0].Value, 7);
        EXPECT_STREQ(owners.Counted[0].Name.CStr(), "a");
        EXPECT_EQ(owners.Counted[2].Value, 1);
        EXPECT_EQ(GRTCounted::Live, live + 3);

        // Elements already there are read in place and keep what the text
        // omits; removed ones are destroyed.
        Read(Record({"struct GRTCounted[] Counted = 1 { { int Value = 2; } };"}), owners);
        ASSERT_EQ(owners.Counted.GetCount(), 1);
        EXPECT_EQ(owners.Counted[0].Value, 2);
        EXPECT_STREQ(owners.Counted[0].Name.CStr(), "a");
        // Two of the three elements were destroyed when the count fell to 1. The survivor kept its
        // Name, so it was not built anew.
        EXPECT_EQ(GRTCounted::Live, live + 1);

        // Strings, nested arrays and pointed-at objects of removed elements
        // are released too (LeakSanitizer checks).
        Read(Record({"string[] Strings = 2 { \"x\", \"y\" };", "int[][] Nested = 2 { 1 {1}, 2 {2, 3} };",
                     "struct GRTPoint*[] PointPointers = 2 { { int X = 1; }, { int X = 2; } };"}),
             owners);
        ASSERT_EQ(owners.PointPointers.GetCount(), 2);
        EXPECT_EQ(owners.PointPointers[1]->X, 2);
        EXPECT_EQ(owners.Nested[1][1], 3);
        // Strings shrinks to one element that is overwritten in place, Nested loses both inner
        // arrays, and PointPointers drops its second object with the element and its first one
        // through NULL.
        Read(Record({"string[] Strings = 1 { \"z\" };", "int[][] Nested = 0 {};",
                     "struct GRTPoint*[] PointPointers = 1 { NULL };"}),
             owners);
        EXPECT_STREQ(owners.Strings[0].CStr(), "z");
        EXPECT_EQ(owners.PointPointers[0], nullptr);

        // A queue's elements are replaced: constructed, then read.
        Read(Record({"struct GRTCounted% CountedQueue = 2 3 4 { {}, { int Value = 3; } };"}), owners);
        EXPECT_EQ(owners.CountedQueue.GetBottom(), 3);
        EXPECT_EQ(owners.CountedQueue[3].Value, 7);
        EXPECT_EQ(owners.CountedQueue[4].Value, 3);
        // One element is left in the array and two are in the queue, so three objects live beyond
        // the starting number.
        EXPECT_EQ(GRTCounted::Live, live + 3);
        // Empty queues need not stand at position 0: bottom 4 and top 3 give 3 - 4 + 1 = 0
        // elements. The two old elements must be destroyed.
        Read(Record({"struct GRTCounted% CountedQueue = 0 4 3 {};"}), owners);
        EXPECT_EQ(owners.CountedQueue.GetCount(), 0);
        EXPECT_EQ(GRTCounted::Live, live + 1);
    }
    EXPECT_EQ(GRTCounted::Live, live);
}

TEST(RTTIText, ErrorsInsideArraysLeaveAConsistentObject)
{
    const int live = GRTCounted::Live;
    {
        GRTOwners owners;
        // The error comes in the second of three elements. Whatever has been constructed by then
        // must still be destroyed exactly once when owners goes away, which the comparison of Live
        // at the end verifies.
        EXPECT_EQ(ReadError(Record({"struct GRTCounted[] Counted = 3 { {}, { int Value = x; } };"}), owners),
                  "(2): error: integer number expected");
        EXPECT_EQ(ReadError(Record({"struct GRTCounted% CountedQueue = 2 0 1 { {}, 5 };"}), owners),
                  "(2): error: '{' expected");
        // A queue whose elements could not be read completely ends up empty, although its header
        // promised two and the first one was fine.
        EXPECT_EQ(owners.CountedQueue.GetCount(), 0);
    }
    EXPECT_EQ(GRTCounted::Live, live);
}

TEST(RTTIText, Pointers)
{
    GRTAllKinds all;
    // "{" into a null pointer of an abstract class has nothing to create.
    EXPECT_EQ(ReadError(Record({"struct GRTShape* Shape = { int Id = 1; };"}), all),
              "(2): error: Child 'GRTShape' has no AllocFunc");

    Read(Record({"struct GRTShape* Shape = GRTSquare { int Id = 1; float Side = 3; };"}), all);
    // The address is kept to tell reading in place from replacing: as long as the pointer stays
    // the same, no new object was created.
    GRTShape* first = all.Shape;
    ASSERT_NE(dynamic_cast<GRTSquare*>(first), nullptr);
    EXPECT_EQ(first->Id, 1);

    // The same class is read in place; "{" reads in place as the declared class.
    Read(Record({"struct GRTShape* Shape = GRTSquare { int Id = 2; };"}), all);
    EXPECT_EQ(all.Shape, first);
    EXPECT_EQ(all.Shape->Id, 2);
    // The second text omits Side, so the 3 from the first text must still be there.
    EXPECT_EQ(static_cast<GRTSquare*>(all.Shape)->Side, 3.0f);
    // Without a class name nothing has to be created here, since the member already points to an
    // object. That is why this works although the same form failed on the null pointer above.
    Read(Record({"struct GRTShape* Shape = { int Id = 5; };"}), all);
    EXPECT_EQ(all.Shape, first);
    EXPECT_EQ(all.Shape->Id, 5);

    // Another class replaces the object.
    Read(Record({"struct GRTShape* Shape = GRTCircle { float Radius = 4; };"}), all);
    auto* circle = dynamic_cast<GRTCircle*>(all.Shape);
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->Radius, 4.0f);
    // Id was 5 in the square. The circle is a new object and takes over nothing from the one it
    // replaced.
    EXPECT_EQ(circle->Id, 0);

    // A class the program does not know empties the member and is skipped.
    Read(Record({"struct GRTShape* Shape = GRTHexagon { int Id = 1; x { }; };", "int Int = 3;"}), all);
    EXPECT_EQ(all.Shape, nullptr);
    // Int follows the unknown class on the next line. Reading it correctly proves that the skip
    // ended at the right brace and semicolon.
    EXPECT_EQ(all.Int, 3);

    Read(Record({"struct GRTShape* Shape = GRTRoundedSquare { float Rounding = 0.5; };"}), all);
    ASSERT_NE(dynamic_cast<GRTRoundedSquare*>(all.Shape), nullptr);
    Read(Record({"struct GRTShape* Shape = NULL;"}), all);
    EXPECT_EQ(all.Shape, nullptr);

    // Without children, "{" creates the object and NULL frees it.
    GRTLayout layout;
    Read(Record({"struct GRTPoint* Missing = { int Y = 6; };"}), layout);
    ASSERT_NE(layout.Missing, nullptr);
    EXPECT_EQ(layout.Missing->Y, 6);
    Read(Record({"struct GRTPoint* Missing = NULL;"}), layout);
    EXPECT_EQ(layout.Missing, nullptr);
    // A class name is accepted only where the declared class has children. For GRTPoint even its
    // own name is an error.
    EXPECT_EQ(ReadError(Record({"struct GRTPoint* Missing = GRTPoint { };"}), layout),
              "(2): error: Unexpected identifier 'GRTPoint'");
}

TEST(RTTIText, Queues)
{
    GRTLayout layout;
    // The header is count, bottom and top, and 0 - (-2) + 1 = 3 makes it valid. Negative positions
    // are allowed, and position -1 holds the second value, 8.
    Read(Record({"int% Queue = 3 -2 0 {7, 8, 9};"}), layout);
    EXPECT_EQ(layout.Queue.GetCount(), 3);
    EXPECT_EQ(layout.Queue.GetBottom(), -2);
    EXPECT_EQ(layout.Queue.GetTop(), 0);
    EXPECT_EQ(layout.Queue[-1], 8);
    EXPECT_NE(Write(layout).find("\tint% Queue = 3 -2 0{7, 8, 9};"), std::string::npos);

    // In the first text positions 0 to 1 make two elements, not three. In the second the sum does
    // agree, -2 - 0 + 1 = -1, so a negative count has to be refused by itself.
    for (const char* damaged : {"int% Queue = 3 0 1 {1, 2, 3};", "int% Queue = -1 0 -2 {};"})
        EXPECT_EQ(ReadError(Record({damaged}), layout), "(2): error: DEQueue is damaged") << damaged;

    // A queue at the very bottom of the index range: no position below it
    // is ever computed.
    Read(Record({"int% Queue = 1 -2147483648 -2147483648 {5};"}), layout);
    EXPECT_EQ(layout.Queue.GetCount(), 1);
    EXPECT_EQ(layout.Queue.GetBottom(), INT32_MIN);
    EXPECT_EQ(layout.Queue.GetTop(), INT32_MIN);
    EXPECT_EQ(layout.Queue[INT32_MIN], 5);
    EXPECT_NE(Write(layout).find("\tint% Queue = 1 -2147483648 -2147483648{5};"), std::string::npos);
}

// Whatever the reader takes, the writer writes so that it reads back.
TEST(RTTIText, NumbersBeyondTheirTypeAreRefused)
{
    GRTAllKinds all;
    // A float ends near 3.4e38 and a double near 1.8e308. Storing these numbers anyway would give
    // infinity, so they are refused in single values, in vector components and in values with a
    // unit.
    for (const char* text : {"float Float = 1e39;", "float Float = -1e39;", "double Double = 1e400;",
                             "vector3 Vector3 = {0, 1e39, 0};", "float_m Metres = 1e39;"})
        EXPECT_EQ(ReadError(Record({text}), all), "(2): error: Number out of range") << text;

    // The largest float, as the writer writes it, reads back.
    GRTScalar scalar;
    // The written digits must not round to anything beyond FLT_MAX, or the range check would
    // refuse the writer's own output.
    scalar.Count = -FLT_MAX;
    GRTScalar read;
    Read(Write(scalar), read);
    EXPECT_EQ(read.Count, -FLT_MAX);
}

TEST(RTTIText, PointersToPlainValuesReadBackTheirBareForm)
{
    GRTPlainPointers values;
    values.Number = static_cast<int32*>(GAlloc(sizeof(int32)));
    *values.Number = -7;
    // GAlloc gives bare memory, so the string has to be constructed in it by placement new before
    // it can be used.
    values.Name = new (GAlloc(sizeof(GBaseString<char>))) GBaseString<char>("abc");
    const std::string text = Write(values);
    EXPECT_NE(text.find("\tint* Number = -7;"), std::string::npos) << text;
    EXPECT_NE(text.find("\tstring* Name = \"abc\";"), std::string::npos) << text;

    GRTPlainPointers read;
    Read(text, read);
    ASSERT_NE(read.Number, nullptr);
    EXPECT_EQ(*read.Number, -7);
    ASSERT_NE(read.Name, nullptr);
    EXPECT_STREQ(read.Name->CStr(), "abc");
    // Ratio was not set in the source, so a null pointer must come back as null and not as a new
    // zero.
    EXPECT_EQ(read.Ratio, nullptr);
    EXPECT_EQ(Write(read), text);

    // Read in place, then emptied by NULL.
    int32* number = read.Number;
    Read(Record({"int* Number = 12;", "double* Ratio = 0.5;"}), read);
    // The same address as before: the existing number was overwritten and not replaced by a new
    // allocation.
    EXPECT_EQ(read.Number, number);
    EXPECT_EQ(*read.Number, 12);
    ASSERT_NE(read.Ratio, nullptr);
    EXPECT_EQ(*read.Ratio, 0.5);
    Read(Record({"int* Number = NULL;"}), read);
    EXPECT_EQ(read.Number, nullptr);
    // Number is null at this point, so the error arises while a value is being read for a pointer
    // that has no target yet.
    EXPECT_EQ(ReadError(Record({"int* Number = x;"}), read), "(2): error: integer number expected");
}

TEST(RTTIText, DeeplyNestedTextIsRefused)
{
    std::string text;
    // The text is well formed, with 300 records inside each other and every brace closed, so depth
    // is the one thing wrong with it. The 50 levels further down must still be accepted, which
    // places the limit between the two.
    for (int i = 0; i < 300; ++i)
        text += "{ struct GRTNode* Next = ";
    text += "{}";
    for (int i = 0; i < 300; ++i)
        text += "; }";
    GRTNode node;
    EXPECT_EQ(ReadError(text, node), "(1): error: Values are nested too deeply");

    std::string fine;
    for (int i = 0; i < 50; ++i)
        fine += "{ struct GRTNode* Next = ";
    fine += "{ int Value = 5; }";
    for (int i = 0; i < 50; ++i)
        fine += "; }";
    GRTNode shallow;
    Read(fine, shallow);
    // Follows the chain to the innermost node, where the single Value was written.
    const GRTNode* last = &shallow;
    while (last->Next)
        last = last->Next;
    EXPECT_EQ(last->Value, 5);
}

TEST(RTTITextDeathTest, LocalTextErrorsStop)
{
    // These tokenizers are used without SetThrowErrors, so the same faults that throw elsewhere
    // end the program with code 1. The block runs in a child process and leaves the objects here
    // unchanged.
    GRTLayout layout;
    EXPECT_EXIT(
        {
            const std::string text = Record({"int% Queue = 3 0 1 {1, 2, 3};"});
            GTokenizer tokenizer(text.data(), uint32(text.size()));
            tokenizer.Next();
            const GRTTIUnits units;
            GRTTI::ParseReadValueTextP(&tokenizer, GRTTIOf<GRTLayout>(), &layout, &units);
        },
        testing::ExitedWithCode(1), "GRTTI::ParseReadValueTextP: DEQueue is damaged");

    GRTAllKinds all;
    EXPECT_EXIT(
        {
            const std::string text = Record({"struct GRTShape* Shape = { };"});
            GTokenizer tokenizer(text.data(), uint32(text.size()));
            tokenizer.Next();
            const GRTTIUnits units;
            GRTTI::ParseReadValueTextP(&tokenizer, GRTTIOf<GRTAllKinds>(), &all, &units);
        },
        testing::ExitedWithCode(1), "Child 'GRTShape' has no AllocFunc");
}

TEST(RTTITextDeathTest, WriterInvariantsStop)
{
    GRTAllKinds all;
    // No enumerator has the value 4, so there is no name to write. The writer stops, since a bare
    // number would be refused on reading with "enum value expected".
    all.Mode = static_cast<GRTMode>(4);
    EXPECT_EXIT(Write(all), testing::ExitedWithCode(1), "Enum value 4 is not found in enum GRTMode");

    GRTAllKinds other;
    // The pointer is declared as GRTShape, but the writer looks at the class of the object. It
    // ends the program here and does not fall back to writing the GRTShape part alone.
    other.Shape = new GRTTriangle();
    EXPECT_EXIT(Write(other), testing::ExitedWithCode(1), "The type 'GRTTriangle' is not a struct or a class");
}
