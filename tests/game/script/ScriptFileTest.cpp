/*
 * Checks that a script project written as a block of bytes loads back the same, that blocks of
 * older versions still load, and that bad blocks or full streams end in the right result code.
 * EveryKindOfProject supplies a project with content in each section, which SaveBytes turns into a
 * good block for comparing, cutting or patching. BlockBytes spells out blocks byte by byte, so the
 * layout is checked apart from the writer. The patched offsets depend on that project's name and
 * on the fixed head.
 */
#include <cstring>

#include "ScriptTestSupport.h"
#include "core/base/Error.h"

using namespace ScriptTest;

namespace
{
// Hand-written blocks of the older layouts.
class BlockBytes
{
public:
    std::vector<uint8> Bytes;

    // Takes n from the caller, so the text may hold zero bytes or include its terminator.
    BlockBytes& Raw(const char* text, size_t n)
    {
        Bytes.insert(Bytes.end(), text, text + n);
        return *this;
    }
    BlockBytes& U8(uint8 v)
    {
        Bytes.push_back(v);
        return *this;
    }
    // Low byte first: 0x0102 is stored as 02 01.
    BlockBytes& U16(uint16 v)
    {
        return U8(uint8(v)).U8(uint8(v >> 8));
    }
    // Low half first, so 0x01020304 becomes 04 03 02 01 whatever the byte order of the host.
    BlockBytes& U32(uint32 v)
    {
        return U16(uint16(v)).U16(uint16(v >> 16));
    }
    // The mark takes bytes 0 to 9 and the version bytes 10 to 13, with the major number in the
    // high half: 0x00010007 is 1.7.
    BlockBytes& Head(uint32 version)
    {
        return Raw("WKDvRolx1H", 10).U32(version);
    }
    // The time comes before the mark, so the last byte of a block belongs to the mark.
    BlockBytes& Tail(int32 time)
    {
        return U32(uint32(time)).Raw("WKDvRolx1T", 10);
    }
    // Names before 1.3: u32 length, bytes and a terminating zero.
    BlockBytes& OldName(const char* name)
    {
        const uint32 n = uint32(std::strlen(name));
        U32(n);
        // "Old" takes eight bytes: the length 3, three letters and the zero. An empty name has no
        // terminator and takes four.
        if (n)
            Raw(name, n + 1);
        return *this;
    }
    // The length is a u16 and no terminator follows, so "M" is 01 00 and the letter.
    BlockBytes& NewName(const char* name)
    {
        const uint16 n = uint16(std::strlen(name));
        return U16(n).Raw(name, n);
    }
};

// Gives fields distinct values where it can, so that a swapped or skipped field shows up in the
// comparison. The ten letters of the name matter too: head 10, version 4, name length 2 and name
// 10 put the variable count at offset 26, which the damage test overwrites.
cProject EveryKindOfProject()
{
    cProject project;
    project.Name = "Every kind";
    for (uint32 type = 0; type <= 30; ++type)
    {
        cVariable variable;
        variable.Name = "v" + std::to_string(type);
        variable.Kind = type % 2;
        // Type 3 gets 2993, type 4 gets 3993 and so on, so two types never share a value. The
        // point's coordinates are exact in binary and can be compared without a tolerance.
        variable.Value = type == VT_Point ? sValue::Point(1.5f, -2.25f)
                                          : sValue::Make(type, type == 0 ? 0 : int32(type) * 1000 - 7);
        variable.AutoChange = type % 3;
        // Negative steps show that the sign survives being stored as 32 bits.
        variable.Step = -int32(type);
        variable.Period = 250;
        variable.NextChange = 9000 + int32(type);
        project.Variables.push_back(variable);
    }
    cVariable reference;
    reference.Name = "Bridge";
    reference.Value = sValue::Make(VT_Int, 42); // not bound by name: kept
    project.References.push_back(reference);

    // The two ways out differ, 2 if true and 1 if false, so reading them in the wrong order would
    // be noticed.
    cAction branch = Act(1, {Var(3), Int(-5)}, 2, 1);
    branch.Conditions = {Cond(5, {Var(2), Int(1)}, 1, -2), Cond(11, {Ref(4, 3, 2)}, -1, -2)};
    branch.Conditions[0].Flag = 1;
    branch.FirstCondition = 0;
    branch.Flag = 7;
    // This reference points into project.Triggers and must not be used after the next AddTrigger,
    // which may move the elements.
    cTrigger& trigger = AddTrigger(project, 3, {branch, Act(16, {Int(1000)}, 2), Act(18, {Var(2)})});
    // State of a trigger stopped in the middle of a run, which has to be saved along with its
    // definition.
    trigger.Current = 1;
    trigger.LastResult = TRIGGER_OK_Waiting;
    trigger.WaitUntil = 12345;
    trigger.Locals = {MakeVariable(sValue::Make(VT_Unit, 4), 1), MakeVariable(sValue::Point(-8.0f, 3.0f))};
    AddTrigger(project, 0, {}).Enabled = 0;

    // The second set stays empty. The first is ascending and free of duplicates, the form in which
    // the 1.2 test expects a set after loading.
    project.UnitSets.resize(2);
    project.UnitSets[0].Units = {-1, 3, 9, 100000};
    project.Timers = {cTimer{1, 1, 3000, 1250}, cTimer{0, 0, 0, 0}};
    project.Time = 777050;
    return project;
}

// Compares section by section with EXPECT, so one run reports each section that differs.
void ExpectSameProject(const cProject& a, const cProject& b)
{
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Variables, b.Variables);
    EXPECT_EQ(a.References, b.References);
    EXPECT_EQ(a.Triggers, b.Triggers);
    EXPECT_EQ(a.UnitSets, b.UnitSets);
    EXPECT_EQ(a.Timers, b.Timers);
    EXPECT_EQ(a.Time, b.Time);
}

// A stream that takes only so many bytes.
class ShortStream : public GStreamBuffer
{
public:
    explicit ShortStream(uint32 room) : Room(room) {}
    void Write(const void* buffer, uint32 count) override
    {
        // A write that does not fit is refused whole, before anything is stored, so the size never
        // passes the room given at the start.
        if (count > Room)
            throw GError("Write failed");
        Room -= count;
        GStreamBuffer::Write(buffer, count);
    }
    // Bytes still free; goes down with each accepted write.
    uint32 Room;
};
} // namespace

TEST(ScriptFile, EveryValueTypeSurvivesWriteAndRead)
{
    const cProject written = EveryKindOfProject();
    cProject read;
    ASSERT_EQ(LoadBytes(read, SaveBytes(written)), OK);
    ExpectSameProject(written, read);
}

// Pins the layout itself. A round trip would still pass if writer and reader changed together, but
// this comparison would not. The five zeros are the counts of variables, references, triggers,
// unit sets and timers, and the whole block is 51 bytes.
TEST(ScriptFile, EmptyProjectHasFixedBytes)
{
    cProject project;
    project.Name = "M";
    project.Time = 0x01020304;
    std::vector<uint8> expected = BlockBytes()
                                      .Head(0x00020001)
                                      .NewName("M")
                                      .U32(0)
                                      .U32(0)
                                      .U32(0)
                                      .U32(0)
                                      .U32(0)
                                      .Tail(0x01020304)
                                      .Bytes;
    EXPECT_EQ(SaveBytes(project), expected);
}

TEST(ScriptFile, OlderBlocksRead)
{
    // 1.2: u32 names with a terminator, no step, no reserved byte, no
    // references, no action flag, no timers; an empty name is the u32 0.
    BlockBytes v12;
    v12.Head(0x00010002).OldName("Old").U32(1);
    // With no step stored, the 1000 after the auto-change byte must land in Period and Step must
    // stay 0.
    v12.OldName("").U8(1).U8(VT_Int).U32(5).U8(1).U32(1000).U32(2000);
    v12.U32(1).OldName("Trig").U16(2).U32(1);
    v12.U16(18).U32(0).U32(0).U32(1).U8(2).U8(VT_Int).U32(0).U32(0).U32(0).U32(uint32(-1)).U32(uint32(-1));
    v12.U8(1).U32(0).U32(0).U16(0).U32(uint32(-1)).U32(0);
    v12.U32(1).U32(3).U32(9).U32(2).U32(9); // unit set, read unsorted with a duplicate
    v12.Tail(500);
    cProject p12;
    ASSERT_EQ(LoadBytes(p12, v12.Bytes), OK);
    EXPECT_EQ(p12.Name, "Old");
    ASSERT_EQ(p12.Variables.size(), 1u);
    EXPECT_EQ(p12.Variables[0].Name, "");
    EXPECT_EQ(p12.Variables[0].Value, sValue::Make(VT_Int, 5));
    EXPECT_EQ(p12.Variables[0].Step, 0);
    EXPECT_EQ(p12.Variables[0].Period, 1000);
    ASSERT_EQ(p12.Triggers.size(), 1u);
    EXPECT_EQ(p12.Triggers[0].Name, "Trig");
    EXPECT_EQ(p12.Triggers[0].Actions[0].Opcode, 18u);
    EXPECT_EQ(p12.UnitSets[0].Units, (std::vector<int>{2, 9}));
    EXPECT_TRUE(p12.Timers.empty());
    EXPECT_EQ(p12.Time, 500);

    // 1.0: any non-zero kind is 1; per-trigger unit sets are dropped; no
    // project unit sets.
    BlockBytes v10;
    v10.Head(0x00010000).OldName("").U32(1);
    v10.OldName("k").U8(5).U8(VT_Bool).U32(1).U8(0).U32(0).U32(0);
    v10.U32(1).OldName("").U16(0).U32(0).U8(0).U32(uint32(-2)).U32(0).U16(0).U32(uint32(-1)).U32(0);
    // Two sets, one holding unit 4 and one empty. The reader has to step over them exactly, or it
    // would not find the tail mark and the load would not return OK.
    v10.U32(2).U32(1).U32(4).U32(0);
    v10.Tail(0);
    cProject p10;
    ASSERT_EQ(LoadBytes(p10, v10.Bytes), OK);
    EXPECT_EQ(p10.Variables[0].Kind, 1u);
    EXPECT_TRUE(p10.UnitSets.empty());

    // 1.4: type 13 has no data before 1.5; 1.7 has timers; 1.13 references
    // bound by name.
    BlockBytes v14;
    // The byte after type 13 is already the auto-change mode. Taking four bytes of data there
    // would shift all that follows.
    v14.Head(0x00010004).NewName("").U32(1).NewName("h").U8(0).U8(13).U8(0).U32(0).U32(0);
    v14.U32(0).U32(0).Tail(0);
    cProject p14;
    ASSERT_EQ(LoadBytes(p14, v14.Bytes), OK);
    EXPECT_EQ(p14.Variables[0].Value, sValue::Make(13, 0));

    BlockBytes v17;
    v17.Head(0x00010007).NewName("").U32(0).U32(0).U32(0).U32(1).U8(1).U8(0).U32(4000).U32(10).Tail(0);
    cProject p17;
    ASSERT_EQ(LoadBytes(p17, v17.Bytes), OK);
    EXPECT_EQ(p17.Timers, (std::vector<cTimer>{cTimer{1, 0, 4000, 10}}));

    FakeServices services;
    // Only "Hill" can be found. Both references store 99, which the lookup by name replaces: with
    // 6 for "Hill", and with the -1 of a failed lookup for "Gone".
    services.Named[{VT_Location, "Hill"}] = 6;
    BlockBytes v113;
    v113.Head(0x0001000D).NewName("").U32(0).U32(2);
    v113.NewName("Hill").U8(0).U8(VT_Location).U32(99).U8(0).U32(0).U32(0).U32(0);
    v113.NewName("Gone").U8(0).U8(VT_Unit).U32(99).U8(0).U32(0).U32(0).U32(0);
    v113.U32(0).U32(0).U32(0).Tail(0);
    cProject p113(&services);
    ASSERT_EQ(LoadBytes(p113, v113.Bytes), OK);
    EXPECT_EQ(p113.References[0].Value, sValue::Make(VT_Location, 6));
    EXPECT_EQ(p113.References[1].Value, sValue::Make(VT_Unit, -1));
}

TEST(ScriptFile, DamagedOrHostileBlocksAreRefused)
{
    const std::vector<uint8> good = SaveBytes(EveryKindOfProject());
    // Overwrites bytes in place and keeps the length, so at plus the number of new bytes must not
    // exceed the size of the good block.
    auto with = [&](size_t at, std::vector<uint8> bytes) {
        std::vector<uint8> copy = good;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + long(at));
        return copy;
    };
    auto cut = [&](size_t n) { return std::vector<uint8>(good.begin(), good.begin() + long(n)); };
    struct Case
    {
        const char* What;
        std::vector<uint8> Bytes;
        int Expected;
    };
    // Patches at offset 10 replace the version, low byte first: {2, 0, 2, 0} is 0x00020002, or
    // 2.2. The blocks with a bad type stop right after that variable, so the type must be refused
    // before the absent rest is noticed. Counts and lengths far beyond the block must end as
    // truncated data.
    const std::vector<Case> cases = {
        {"empty", {}, LOAD_Fail_DataTruncated},
        {"cut in the middle", cut(good.size() / 2), LOAD_Fail_DataTruncated},
        {"cut before the last byte", cut(good.size() - 1), LOAD_Fail_DataTruncated},
        {"wrong head", with(0, {'X'}), LOAD_Fail_InvalidHeader},
        {"wrong tail", with(good.size() - 1, {'X'}), LOAD_Fail_InvalidTail},
        {"version 2.2", with(10, {2, 0, 2, 0}), LOAD_Fail_NewerVersion},
        {"version 3.0", with(10, {0, 0, 3, 0}), LOAD_Fail_NewerVersion},
        {"version 2.0", with(10, {0, 0, 2, 0}), LOAD_Fail_OlderVersion},
        {"version 1.14", with(10, {14, 0, 1, 0}), LOAD_Fail_OlderVersion},
        {"version 0.9", with(10, {9, 0, 0, 0}), LOAD_Fail_OlderVersion},
        {"huge variable count", with(26, {0xFF, 0xFF, 0xFF, 0x7F}), LOAD_Fail_DataTruncated},
        {"type 14 in 1.7", BlockBytes().Head(0x00010007).NewName("").U32(1).NewName("").U8(0).U8(14).U32(0).U8(0).U32(0).U32(0).U32(0).U8(0).Bytes,
         LOAD_Fail_VersionMismatch},
        {"type 20 in 1.10", BlockBytes().Head(0x0001000A).NewName("").U32(1).NewName("").U8(0).U8(20).U32(0).U8(0).U32(0).U32(0).U32(0).U8(0).Bytes,
         LOAD_Fail_VersionMismatch},
        {"type 31", BlockBytes().Head(0x00020001).NewName("").U32(1).NewName("").U8(0).U8(31).U32(0).U8(0).U32(0).U32(0).U32(0).U8(0).Bytes,
         Fail_InternalError},
        {"old name longer than the block", BlockBytes().Head(0x00010000).U32(0xFFFFFFF0).Bytes,
         LOAD_Fail_DataTruncated},
    };
    for (const Case& c : cases)
    {
        // A fresh project for each case keeps the remains of a failed load out of the next one.
        cProject project;
        EXPECT_EQ(LoadBytes(project, c.Bytes), c.Expected) << c.What;
    }
}

// Covers cuts inside the head and tail marks as well: a partial mark counts as truncated, not as a
// wrong one. ASSERT stops at the first bad length and prints it.
TEST(ScriptFile, EveryCutOfABlockIsRefusedAsTruncated)
{
    const std::vector<uint8> good = SaveBytes(EveryKindOfProject());
    for (size_t n = 0; n < good.size(); ++n)
    {
        cProject project;
        ASSERT_EQ(LoadBytes(project, std::vector<uint8>(good.begin(), good.begin() + long(n))),
                  LOAD_Fail_DataTruncated)
            << n;
    }
}

TEST(ScriptFile, WriterStopsWhereTheStreamRefuses)
{
    const cProject project = EveryKindOfProject();
    const size_t full = SaveBytes(project).size();
    // Room 9 is one byte short of the head mark, 10 holds the mark but not the version, 100 ends
    // among the variables and full - 1 fails in the tail.
    for (uint32 room : {0u, 9u, 10u, 100u, uint32(full) - 1})
    {
        ShortStream stream(room);
        // The stream throws GError, and Save has to turn that into a result code instead of
        // letting it out.
        EXPECT_EQ(project.Save(stream), SAVE_Fail_BufferIsShort) << room;
        EXPECT_LE(stream.GetSize(), room);
    }
    cProject invalid;
    // Here the stream has room enough; it is the variable's type that the writer must refuse.
    invalid.Variables.push_back(MakeVariable(sValue::Make(VT_Invalid, 0)));
    GStreamBuffer buffer;
    EXPECT_EQ(invalid.Save(buffer), Fail_InternalError);
}
