// The stored block of a project: "WKDvRolx1H", version, name, lists, clock,
// "WKDvRolx1T". Written as version 2.1; every older version from 1.0 to
// 1.13 is read. Blocks travel with maps and saved games from other
// players, so every count is bounded by the bytes left before anything is
// allocated for it.

#include <cstring>
#include <new>

#include "core/base/ByteOrder.h"
#include "core/base/Error.h"
#include "core/io/Stream.h"
#include "game/script/ScriptProject.h"
#include "game/script/ScriptServices.h"

namespace Script
{
namespace
{
// Ten bytes without a terminating zero; Mark compares all ten with memcmp, so these must not be
// treated as C strings.
constexpr char HeadMark[10] = {'W', 'K', 'D', 'v', 'R', 'o', 'l', 'x', '1', 'H'};
constexpr char TailMark[10] = {'W', 'K', 'D', 'v', 'R', 'o', 'l', 'x', '1', 'T'};

// Major goes into the high 16 bits, so versions compare as plain numbers: 1.13 is 0x1000D and
// stays below 2.0, which is 0x20000.
constexpr uint32 Version(uint32 major, uint32 minor)
{
    return major << 16 | minor;
}

constexpr uint32 WrittenVersion = Version(2, 1);

// The fewest bytes a record of each kind can take; a count is refused when
// even records of this size would not fit in what is left.
constexpr uint64 MinVariableBytes = 13;
// Source 1, value type 1, Index 4, Member 4; a value of type 0 is only its type byte. These
// minimums must stay at or below the shortest record of every accepted version, or Count would
// refuse good blocks.
constexpr uint64 MinParameterBytes = 10;
constexpr uint64 MinConditionBytes = 14;
constexpr uint64 MinActionBytes = 22;
// An empty name takes 2, then EventKind 2, action count 4, Enabled 1, Start 4, WaitUntil 4,
// LastResult 2, Current 4 and local count 4.
constexpr uint64 MinTriggerBytes = 27;
constexpr uint64 MinUnitSetBytes = 4;
constexpr uint64 MinTimerBytes = 10;

// Thrown by the reader and the writer to leave nested records at once; Save and Load catch it and
// return Code.
struct sFailure
{
    int Code;
};

// Reads one block, field by field, in the order the writer stores it. Bytes is the single way to
// the stream, so its check against Left covers every read.
class cReader
{
public:
    cReader(GStream& stream, uint64 left) : Stream(stream), Left(left) {}

    // Has to be set before names, values or records are read, since their layout depends on it;
    // the head mark and the version word do not.
    uint32 Ver = 0;

    void Bytes(void* out, uint64 count)
    {
        if (count > Left)
            throw sFailure{LOAD_Fail_DataTruncated};
        Stream.Read(out, uint32(count));
        Left -= count;
    }
    uint8 U8()
    {
        uint8 value;
        Bytes(&value, 1);
        return value;
    }
    uint16 U16()
    {
        uint8 bytes[2];
        Bytes(bytes, 2);
        return LoadU16(bytes);
    }
    uint32 U32()
    {
        uint8 bytes[4];
        Bytes(bytes, 4);
        return LoadU32(bytes);
    }
    // Links such as -1 and -2 are stored as their two's complement words and come back by this
    // cast.
    int32 I32() { return int32(U32()); }

    size_t Count(uint64 minBytes)
    {
        // Held in 64 bits so that the product with minBytes cannot overflow. With 100 bytes left,
        // a count of 4 triggers needs at least 108 and is refused before the caller resizes its
        // list.
        const uint64 count = U32();
        if (count * minBytes > Left)
            throw sFailure{LOAD_Fail_DataTruncated};
        return size_t(count);
    }

    std::string Name()
    {
        std::string name;
        if (Ver >= Version(1, 3))
        {
            // A u16 length allocates at most 65535 bytes, so it goes ahead of the check in Bytes.
            name.resize(U16());
            Bytes(name.data(), name.size());
            return name;
        }
        // Older names: u32 length, then the bytes and a terminating zero.
        const uint32 length = U32();
        // An empty old name has no terminating zero after it; reading one would shift everything
        // that follows.
        if (length == 0)
            return name;
        if (uint64(length) + 1 > Left)
            throw sFailure{LOAD_Fail_DataTruncated};
        name.resize(size_t(length) + 1);
        Bytes(name.data(), name.size());
        name.pop_back();
        return name;
    }

    sValue Value()
    {
        sValue value;
        value.Type = U8();
        const uint32 type = value.Type;
        const bool tooNew = (type == 14 && Ver < Version(1, 8)) || (type == 15 && Ver < Version(1, 9)) ||
                            (type == 16 && Ver < Version(1, 10)) ||
                            (type >= 17 && type <= 20 && Ver < Version(1, 11));
        if (tooNew)
            throw sFailure{LOAD_Fail_VersionMismatch};
        // Before 1.4 every type, even an empty one, is followed by one data word, and a point has
        // no second one.
        if (Ver < Version(1, 4))
        {
            value.Data = I32();
            return value;
        }
        if (type == VT_Invalid)
            throw sFailure{Fail_InternalError};
        // These types are the type byte alone; the writer stores no data for 0 and for 32 and
        // above either. Type 13 gained its data word with 1.5.
        if (type == 0 || type >= 32 || (type == 13 && Ver < Version(1, 5)))
            return value;
        value.Data = I32();
        if (type == VT_Point)
            value.Data2 = I32();
        return value;
    }

    cVariable Variable()
    {
        cVariable variable;
        variable.Name = Name();
        const uint8 kind = U8();
        // Before 1.2 the byte was only a yes or no, so any nonzero value becomes kind 1, the kind
        // that takes event parameters in StartRun.
        variable.Kind = Ver < Version(1, 2) ? (kind != 0 ? 1u : 0u) : kind;
        variable.Value = Value();
        variable.AutoChange = U8();
        if (Ver >= Version(1, 6))
            variable.Step = I32();
        variable.Period = I32();
        variable.NextChange = I32();
        // The writer puts a zero byte here; it is read to stay in step and its value is not used.
        if (Ver >= Version(2, 1))
            U8();
        return variable;
    }

    sParameter Parameter()
    {
        sParameter param;
        param.Source = U8();
        param.Value = Value();
        param.Index = I32();
        param.Member = I32();
        return param;
    }

    void Parameters(std::vector<sParameter>& params)
    {
        params.resize(Count(MinParameterBytes));
        for (sParameter& param : params)
            param = Parameter();
    }

    cCondition Condition()
    {
        cCondition condition;
        condition.Kind = U8();
        condition.Flag = U8();
        Parameters(condition.Params);
        condition.NextIfFalse = I32();
        condition.NextIfTrue = I32();
        return condition;
    }

    cAction Action()
    {
        cAction action;
        action.Opcode = U16();
        action.Conditions.resize(Count(MinConditionBytes));
        for (cCondition& condition : action.Conditions)
            condition = Condition();
        action.FirstCondition = I32();
        Parameters(action.Params);
        action.NextIfFalse = I32();
        action.NextIfTrue = I32();
        if (Ver >= Version(1, 12))
            action.Flag = U8();
        return action;
    }

    cUnitSet UnitSet()
    {
        cUnitSet set;
        set.Units.resize(Count(4));
        for (int& unit : set.Units)
            unit = I32();
        // Sets from outside are brought into the order every merge relies on.
        set.Normalise();
        return set;
    }

    void Variables(std::vector<cVariable>& list)
    {
        list.resize(Count(MinVariableBytes));
        for (cVariable& variable : list)
            variable = Variable();
    }

    cTrigger Trigger()
    {
        cTrigger trigger;
        trigger.Name = Name();
        trigger.EventKind = U16();
        trigger.Actions.resize(Count(MinActionBytes));
        for (cAction& action : trigger.Actions)
            action = Action();
        trigger.Enabled = U8() != 0 ? 1 : 0;
        trigger.Start = I32();
        trigger.WaitUntil = I32();
        trigger.LastResult = U16();
        trigger.Current = I32();
        Variables(trigger.Locals);
        if (Ver == Version(1, 0))
        {
            // Per-trigger unit sets of the first version: read and dropped.
            const size_t count = Count(MinUnitSetBytes);
            // They still have to be read through, or the next trigger would start in the middle of
            // them.
            for (size_t i = 0; i < count; ++i)
                UnitSet();
        }
        return trigger;
    }

    void Mark(const char (&expected)[10], int failure)
    {
        char mark[10];
        Bytes(mark, sizeof mark);
        if (std::memcmp(mark, expected, sizeof mark) != 0)
            throw sFailure{failure};
    }

private:
    GStream& Stream;
    uint64 Left;
};

// Writes the 2.1 layout only. The fields must go out in the same order and width as cReader takes
// them in, because the block carries no field tags.
class cWriter
{
public:
    explicit cWriter(GStream& stream) : Stream(stream) {}

    void Bytes(const void* data, size_t count)
    {
        try
        {
            Stream.Write(data, uint32(count));
        }
        catch (const GError&)
        {
            throw sFailure{SAVE_Fail_BufferIsShort};
        }
    }
    void U8(uint8 value) { Bytes(&value, 1); }
    void U16(uint16 value)
    {
        // Low byte first: 0x1234 is stored as 34 12.
        uint8 bytes[2] = {uint8(value), uint8(value >> 8)};
        Bytes(bytes, 2);
    }
    void U32(uint32 value)
    {
        uint8 bytes[4];
        StoreU32(bytes, value);
        Bytes(bytes, 4);
    }
    void I32(int32 value) { U32(uint32(value)); }
    void Count(size_t count) { U32(uint32(count)); }

    void Name(const std::string& name)
    {
        // Names longer than the u16 length are cut to what the form holds.
        const size_t length = name.size() > 0xFFFF ? 0xFFFF : name.size();
        U16(uint16(length));
        Bytes(name.data(), length);
    }

    void Value(const sValue& value)
    {
        U8(uint8(value.Type));
        if (value.Type == VT_Invalid)
            throw sFailure{Fail_InternalError};
        if (value.Type == 0 || value.Type >= 32)
            return;
        I32(value.Data);
        if (value.Type == VT_Point)
            I32(value.Data2);
    }

    void Variable(const cVariable& variable)
    {
        Name(variable.Name);
        U8(uint8(variable.Kind));
        Value(variable.Value);
        U8(uint8(variable.AutoChange));
        I32(variable.Step);
        I32(variable.Period);
        I32(variable.NextChange);
        // The byte the reader skips from 2.1 on.
        U8(0);
    }

    void Variables(const std::vector<cVariable>& list)
    {
        Count(list.size());
        for (const cVariable& variable : list)
            Variable(variable);
    }

    void Parameters(const std::vector<sParameter>& params)
    {
        Count(params.size());
        for (const sParameter& param : params)
        {
            U8(uint8(param.Source));
            Value(param.Value);
            I32(param.Index);
            I32(param.Member);
        }
    }

    void Action(const cAction& action)
    {
        U16(uint16(action.Opcode));
        Count(action.Conditions.size());
        for (const cCondition& condition : action.Conditions)
        {
            U8(uint8(condition.Kind));
            U8(condition.Flag);
            Parameters(condition.Params);
            I32(condition.NextIfFalse);
            I32(condition.NextIfTrue);
        }
        I32(action.FirstCondition);
        Parameters(action.Params);
        I32(action.NextIfFalse);
        I32(action.NextIfTrue);
        U8(action.Flag);
    }

    void Trigger(const cTrigger& trigger)
    {
        Name(trigger.Name);
        U16(uint16(trigger.EventKind));
        Count(trigger.Actions.size());
        for (const cAction& action : trigger.Actions)
            Action(action);
        U8(trigger.Enabled);
        I32(trigger.Start);
        I32(trigger.WaitUntil);
        U16(uint16(trigger.LastResult));
        I32(trigger.Current);
        Variables(trigger.Locals);
    }

private:
    GStream& Stream;
};

// Value types bound to an object of the map by the reference's name.
bool IsBoundByName(uint32 type)
{
    // Load replaces the stored Data of these types by what FindNamed returns for the reference's
    // name; references of other types keep theirs.
    return type == VT_Unit || type == VT_AIGroup || type == VT_Location || type == VT_Path ||
           type == VT_Objective || type == VT_MissionText || type == VT_CameraCurve;
}
} // namespace

int cProject::Save(GStream& stream) const
{
    cWriter out(stream);
    try
    {
        out.Bytes(HeadMark, sizeof HeadMark);
        out.U32(WrittenVersion);
        out.Name(Name);
        out.Variables(Variables);
        out.Variables(References);
        out.Count(Triggers.size());
        for (const cTrigger& trigger : Triggers)
            out.Trigger(trigger);
        out.Count(UnitSets.size());
        for (const cUnitSet& set : UnitSets)
        {
            out.Count(set.Units.size());
            for (int unit : set.Units)
                out.I32(unit);
        }
        out.Count(Timers.size());
        for (const cTimer& timer : Timers)
        {
            out.U8(timer.Running);
            out.U8(timer.Repeat);
            out.I32(timer.Period);
            out.I32(timer.Elapsed);
        }
        // WaitUntil and NextChange are absolute points on this clock, so they mean nothing unless
        // Time is stored with them.
        out.I32(Time);
        out.Bytes(TailMark, sizeof TailMark);
    }
    catch (const sFailure& failure)
    {
        return failure.Code;
    }
    return OK;
}

// Reads straight into the project's own lists, so after a failure code part of the block may
// already be in place. All three kinds of exception caught below end as return codes.
int cProject::Load(GStream& stream)
{
    try
    {
        cReader in(stream, stream.GetBytesLeft());
        // The mark is checked before the version, so a foreign stream is reported as a bad header
        // and not as a bad version.
        in.Mark(HeadMark, LOAD_Fail_InvalidHeader);
        in.Ver = in.U32();
        // Tested first so that the next check only meets versions up to 2.1; there 1.14 and 2.0
        // are refused as older.
        if (in.Ver > WrittenVersion)
            return LOAD_Fail_NewerVersion;
        // Only the layouts we know: 1.0 to 1.13 and 2.1.
        if (in.Ver != WrittenVersion && (in.Ver < Version(1, 0) || in.Ver > Version(1, 13)))
            return LOAD_Fail_OlderVersion;
        Name = in.Name();
        in.Variables(Variables);
        if (in.Ver >= Version(1, 13))
            in.Variables(References);
        Triggers.resize(in.Count(MinTriggerBytes));
        for (cTrigger& trigger : Triggers)
            trigger = in.Trigger();
        if (in.Ver >= Version(1, 1))
        {
            UnitSets.resize(in.Count(MinUnitSetBytes));
            for (cUnitSet& set : UnitSets)
                set = in.UnitSet();
        }
        if (in.Ver >= Version(1, 7))
        {
            Timers.resize(in.Count(MinTimerBytes));
            for (cTimer& timer : Timers)
            {
                timer.Running = in.U8();
                timer.Repeat = in.U8();
                timer.Period = in.I32();
                timer.Elapsed = in.I32();
            }
        }
        Time = in.I32();
        // A record read with the wrong length would shift the rest, and the tail mark would then
        // usually fail to match.
        in.Mark(TailMark, LOAD_Fail_InvalidTail);
        // Names are looked up only after the tail mark has matched, so a block that fails earlier
        // causes no lookups.
        if (in.Ver >= Version(1, 3))
            for (cVariable& reference : References)
                if (IsBoundByName(reference.Value.Type))
                    reference.Value.Data = Services().FindNamed(reference.Value.Type, reference.Name);
    }
    catch (const sFailure& failure)
    {
        return failure.Code;
    }
    catch (const GError&)
    {
        return LOAD_Fail_DataTruncated;
    }
    catch (const std::bad_alloc&)
    {
        // Count bounds the stored size, but records in memory can be larger than in the block, so
        // an allocation can still fail.
        return Fail_NotEnoughMemory;
    }
    return OK;
}
} // namespace Script
