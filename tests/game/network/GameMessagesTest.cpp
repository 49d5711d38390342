// The game messages' layouts: their sizes, fields at their offsets, and
// readers that refuse a datagram of the wrong size or with a slot index
// outside the eight slots, and always terminate the strings they copy.

#include <gtest/gtest.h>

#include <cstring>

#include "core/base/ByteOrder.h"
#include "game/network/GameMessages.h"
#include "game/network/Network.h"

namespace
{
// Takes bytes the reader must accept and repeats the read with one byte more, one byte less, and
// 15 bytes. The first expectation matters to callers: default field values passed in through
// Write() must themselves be valid, or the helper fails before any refusal is tested.
template <typename Message>
void ExpectRefusesOtherSizes(const std::vector<uint8>& good)
{
    Message out;
    EXPECT_TRUE(Message::Read(good.data(), uint32(good.size()), out));
    // The longer case needs a real copy, so that the extra byte exists in memory. The shorter
    // cases reuse the good buffer and only claim a smaller size, so the refusal has to come from
    // the size argument.
    std::vector<uint8> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(Message::Read(longer.data(), uint32(longer.size()), out));
    EXPECT_FALSE(Message::Read(good.data(), uint32(good.size() - 1), out));
    // 15 is one byte short of the 16 that a message without fields occupies, so not even the
    // header is complete.
    EXPECT_FALSE(Message::Read(good.data(), 15, out));
}
} // namespace

// Compares a hand-written size per type with three sources that have to agree: the bytes Write()
// produces, FixedSize and HasValidSize. The sizes are literals so that a change to a layout fails
// here. Chat, player frames, merged frames and departed frames vary in length and are tested
// further down.
TEST(GameMessages, EachTypeHasItsSize)
{
    struct Case
    {
        int16 Type;
        uint32 Size;
        std::vector<uint8> Written;
    };
    // Both notices share one class and differ only in Type. The first keeps its default, which the
    // header check in the loop expects to be StopTransfer.
    GSlotNoticeMessage stop;
    GSlotNoticeMessage complete;
    complete.Type = GameMessage::TransferComplete;
    const Case cases[] = {
        {GameMessage::Welcome, 140, GWelcomeMessage().Write()},
        {GameMessage::SlotUpdate, 152, GSlotUpdateMessage().Write()},
        {GameMessage::AllSlots, 1072, GAllSlotsMessage().Write()},
        {GameMessage::ColourRequest, 20, GColourRequestMessage().Write()},
        {GameMessage::FileRequest, 84, GFileRequestMessage().Write()},
        {GameMessage::StopTransfer, 20, stop.Write()},
        {GameMessage::TransferComplete, 20, complete.Write()},
        {GameMessage::HeroPoolAction, 32, GHeroPoolActionMessage().Write()},
        {GameMessage::ScreenState, 24, GScreenStateMessage().Write()},
        {GameMessage::GameSettings, 672, GGameSettingsMessage().Write()},
        {GameMessage::Logout, 16, GameMessage::NewMessage(GameMessage::Logout, 16)},
        {GameMessage::GameStart, 16, GameMessage::NewMessage(GameMessage::GameStart, 16)},
        {GameMessage::LoadProgress, 36, GLoadProgressMessage().Write()},
        {GameMessage::Kick, 16, GameMessage::NewMessage(GameMessage::Kick, 16)},
        {GameMessage::Blame, 20, GBlameNoticeMessage().Write()},
        {GameMessage::ResendRequest, 24, GResendRequestMessage().Write()},
        {GameMessage::HostWaits, 16, GameMessage::NewMessage(GameMessage::HostWaits, 16)},
        {GameMessage::PromotionAction, 36, GPromotionActionMessage().Write()},
        {GameMessage::DepartedFramesRequest, 24, GDepartedFramesRequestMessage().Write()},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.Written.size(), c.Size) << c.Type;
        EXPECT_EQ(GameMessage::FixedSize(c.Type), c.Size) << c.Type;
        EXPECT_EQ(GNetworkPacketHeader::ReadType(c.Written.data()), c.Type);
        EXPECT_TRUE(GameMessage::HasValidSize(c.Type, c.Written.data(), c.Size)) << c.Type;
        EXPECT_FALSE(GameMessage::HasValidSize(c.Type, c.Written.data(), c.Size - 1)) << c.Type;
    }
    // Type 20 and the types past 23 are never ours.
    const std::vector<uint8> any(64, 0);
    // The size passed is 16, which is right for several known types, so only the type can cause
    // the refusal. The negative value also covers a lookup that would use the type as an index.
    for (int16 type : {int16(20), int16(24), int16(300), int16(-1)})
        EXPECT_FALSE(GameMessage::HasValidSize(type, any.data(), 16)) << type;
}

// Pins the slot record's layout. It starts after the 16-byte header with a name of 60 two-byte
// units, so the address lands at 16 + 120 = 136 and the slot index, which follows the record, at
// 148. Side, team, army, colour and index get different values so that two swapped fields show up.
TEST(GameMessages, SlotRecordFieldsSitAtTheirOffsets)
{
    GSlotUpdateMessage message;
    const GWChar name[] = u"Ann";
    message.Slot.SetName(name);
    message.Slot.Ip = 0x7F000001;
    message.Slot.HostId = 3;
    message.Slot.Flags = GMultiplayerSlotRecord::FlagHuman | GMultiplayerSlotRecord::FlagReady;
    message.Slot.Side = 1;
    message.Slot.Team = 2;
    message.Slot.Army = 4;
    message.Slot.Colour = 11;
    message.SlotIndex = 5;
    const std::vector<uint8> bytes = message.Write();
    // Characters take two bytes each: 'A' is at 16, the two 'n' at 18 and 20, and the terminator
    // at 22.
    EXPECT_EQ(LoadU16(bytes.data() + 16), u'A');
    EXPECT_EQ(LoadU16(bytes.data() + 20), u'n');
    EXPECT_EQ(LoadU16(bytes.data() + 22), 0);
    EXPECT_EQ(LoadU32(bytes.data() + 136), 0x7F000001u);
    EXPECT_EQ(LoadU16(bytes.data() + 140), 3);
    EXPECT_EQ(bytes[142], 3);
    EXPECT_EQ(bytes[143], 1);
    EXPECT_EQ(bytes[144], 2);
    EXPECT_EQ(bytes[145], 4);
    EXPECT_EQ(bytes[146], 11);
    EXPECT_EQ(bytes[148], 5);
    GSlotUpdateMessage back;
    ASSERT_TRUE(GSlotUpdateMessage::Read(bytes.data(), uint32(bytes.size()), back));
    EXPECT_EQ(back.Slot, message.Slot);
    EXPECT_EQ(back.SlotIndex, 5);
    ExpectRefusesOtherSizes<GSlotUpdateMessage>(bytes);
}

TEST(GameMessages, StringsFromAPeerAreAlwaysTerminated)
{
    GSlotUpdateMessage message;
    std::vector<uint8> bytes = message.Write();
    // Overwrites all 60 units of the name, from byte 16 up to 136, so the datagram itself holds no
    // terminator.
    for (uint32 i = 16; i < 136; i += 2)
        StoreU16(bytes.data() + i, u'x');
    GSlotUpdateMessage back;
    ASSERT_TRUE(GSlotUpdateMessage::Read(bytes.data(), uint32(bytes.size()), back));
    // The reader gives up the last unit for the terminator: 59 characters survive at indices 0 to
    // 58, and index 59 becomes 0.
    EXPECT_EQ(back.Slot.Name[58], u'x');
    EXPECT_EQ(back.Slot.Name[59], 0);

    std::vector<uint8> welcome = GWelcomeMessage().Write();
    // The welcome message has two single bytes before its name, so the 60 units run from 18 up to
    // 138.
    for (uint32 i = 18; i < 138; i += 2)
        StoreU16(welcome.data() + i, u'y');
    GWelcomeMessage w;
    ASSERT_TRUE(GWelcomeMessage::Read(welcome.data(), uint32(welcome.size()), w));
    EXPECT_EQ(w.GameName[59], 0);

    GFileRequestMessage request;
    // 80 characters cannot fit in the 68 bytes that follow the header of an 84-byte message. The
    // name is cut to 60, and unlike the wide names above it keeps all 60, because no character is
    // given up for a terminator.
    request.Name = std::string(80, 'm');
    std::vector<uint8> file = request.Write();
    GFileRequestMessage r;
    ASSERT_TRUE(GFileRequestMessage::Read(file.data(), uint32(file.size()), r));
    EXPECT_EQ(r.Name, std::string(60, 'm'));
}

TEST(GameMessages, SlotIndicesOutsideTheEightSlotsAreRefused)
{
    std::vector<uint8> update = GSlotUpdateMessage().Write();
    // Valid slot indices are 0 to 7, so 8 is the first bad one and catches an off-by-one in the
    // check. The other messages use values further out.
    update[148] = 8;
    GSlotUpdateMessage u;
    EXPECT_FALSE(GSlotUpdateMessage::Read(update.data(), uint32(update.size()), u));
    std::vector<uint8> colour = GColourRequestMessage().Write();
    colour[16] = 255;
    GColourRequestMessage c;
    EXPECT_FALSE(GColourRequestMessage::Read(colour.data(), uint32(colour.size()), c));
    std::vector<uint8> welcome = GWelcomeMessage().Write();
    // The slot index of a welcome message is its second byte after the header, not the first as in
    // the colour request and the promotion action.
    welcome[17] = 9;
    GWelcomeMessage w;
    EXPECT_FALSE(GWelcomeMessage::Read(welcome.data(), uint32(welcome.size()), w));
    std::vector<uint8> action = GPromotionActionMessage().Write();
    action[16] = 200;
    GPromotionActionMessage a;
    EXPECT_FALSE(GPromotionActionMessage::Read(action.data(), uint32(action.size()), a));
}

TEST(GameMessages, ActionsAndNoticesRoundTrip)
{
    GPromotionActionMessage promotion;
    promotion.SlotIndex = 0;
    promotion.Action = 2;
    // C travels before A and B: the action is at 20, C at 24, A at 28 and B at 32. The three
    // values differ so that a reader or writer using alphabetical order fails.
    promotion.C = 7;
    promotion.A = 8;
    promotion.B = 9;
    const std::vector<uint8> bytes = promotion.Write();
    EXPECT_EQ(LoadU32(bytes.data() + 20), 2u);
    EXPECT_EQ(LoadU32(bytes.data() + 24), 7u);
    EXPECT_EQ(LoadU32(bytes.data() + 28), 8u);
    EXPECT_EQ(LoadU32(bytes.data() + 32), 9u);
    GPromotionActionMessage back;
    ASSERT_TRUE(GPromotionActionMessage::Read(bytes.data(), uint32(bytes.size()), back));
    EXPECT_EQ(back.C, 7u);
    EXPECT_EQ(back.B, 9u);
    ExpectRefusesOtherSizes<GPromotionActionMessage>(bytes);

    GHeroPoolActionMessage hero;
    hero.Action = 3;
    hero.A = 1;
    hero.B = 2;
    ExpectRefusesOtherSizes<GHeroPoolActionMessage>(hero.Write());
    GLoadProgressMessage progress;
    progress.SlotIndex = 2;
    progress.Phase = 4;
    progress.Total = 100;
    progress.Done = 50;
    progress.Loaded = 1;
    const std::vector<uint8> p = progress.Write();
    GLoadProgressMessage pb;
    ASSERT_TRUE(GLoadProgressMessage::Read(p.data(), uint32(p.size()), pb));
    EXPECT_EQ(pb.Done, 50);
    EXPECT_EQ(pb.Loaded, 1);
    ExpectRefusesOtherSizes<GScreenStateMessage>(GScreenStateMessage().Write());
    ExpectRefusesOtherSizes<GGameSettingsMessage>(GGameSettingsMessage().Write());
    ExpectRefusesOtherSizes<GAllSlotsMessage>(GAllSlotsMessage().Write());
    ExpectRefusesOtherSizes<GBlameNoticeMessage>(GBlameNoticeMessage().Write());
    ExpectRefusesOtherSizes<GResendRequestMessage>(GResendRequestMessage().Write());
    // A reader never takes another type's bytes.
    const std::vector<uint8> blame = GBlameNoticeMessage().Write();
    GColourRequestMessage colour;
    // Both messages are 20 bytes long, so the size check cannot tell them apart and the reader has
    // to look at the type in the header.
    EXPECT_FALSE(GColourRequestMessage::Read(blame.data(), uint32(blame.size()), colour));
}

TEST(GameMessages, VariableLayoutsMustAccountForEveryByte)
{
    // Chat: the data size at 16 covers the bytes from 22.
    std::vector<uint8> chat = GameMessage::NewMessage(GameMessage::Chat, 28);
    // 22 + 6 gives exactly the 28 bytes passed. A data size of 7 would need 29, and a datagram of
    // 21 bytes ends before the data can begin.
    StoreU16(chat.data() + 16, 6);
    EXPECT_TRUE(GameMessage::HasValidSize(GameMessage::Chat, chat.data(), 28));
    StoreU16(chat.data() + 16, 7);
    EXPECT_FALSE(GameMessage::HasValidSize(GameMessage::Chat, chat.data(), 28));
    EXPECT_FALSE(GameMessage::HasValidSize(GameMessage::Chat, chat.data(), 21));
    // A player's frame: three fragment sizes.
    std::vector<uint8> frame = GameMessage::NewMessage(GameMessage::PlayerFrame, 28 + 10);
    // The fixed part is 28 bytes and the fragments add 4 + 3 + 3 = 10, which makes 38.
    StoreU16(frame.data() + 20, 4);
    StoreU16(frame.data() + 22, 3);
    StoreU16(frame.data() + 24, 3);
    EXPECT_TRUE(GameMessage::HasValidSize(GameMessage::PlayerFrame, frame.data(), 38));
    EXPECT_FALSE(GameMessage::HasValidSize(GameMessage::PlayerFrame, frame.data(), 37));
    // The sizes still add up to 38, so this refusal rests on byte 26 alone; 8 is one past the last
    // slot number.
    frame[26] = 8;
    EXPECT_FALSE(GameMessage::HasValidSize(GameMessage::PlayerFrame, frame.data(), 38));
    // A merged frame: two sub-blocks.
    std::vector<uint8> merged = GameMessage::NewMessage(GameMessage::MergedFrame, 24 + 8 + 2 + 8 + 5);
    // Byte 20 counts the blocks, which start at 24. Each has an 8-byte head, with three sizes and
    // then the slot at offset 6, followed by its data. The first block spans 24 to 34 with 2 data
    // bytes, the second 34 to 47 with 5, so their slot bytes are at 30 and 40.
    merged[20] = 2;
    StoreU16(merged.data() + 24, 2);
    merged[30] = 1;
    StoreU16(merged.data() + 34, 5);
    merged[40] = 2;
    EXPECT_TRUE(GameMessage::HasValidSize(GameMessage::MergedFrame, merged.data(), 47));
    EXPECT_FALSE(GameMessage::HasValidSize(GameMessage::MergedFrame, merged.data(), 46));
    // A third block would have to start at 47, where the datagram ends. The count has to be
    // checked against the bytes present while walking the blocks, and 200 tests the same with a
    // far larger count.
    merged[20] = 3;
    EXPECT_FALSE(GameMessage::HasValidSize(GameMessage::MergedFrame, merged.data(), 47));
    merged[20] = 200;
    EXPECT_FALSE(GameMessage::HasValidSize(GameMessage::MergedFrame, merged.data(), 47));
}

TEST(GameMessages, AGonePlayersFramesTravelAsCheckedRecords)
{
    GDepartedFramesMessage message;
    message.SlotIndex = 3;
    message.Final = 0;
    // Each record takes 6 bytes for frame and size plus its data, so they start at 20, 29 and 35
    // and the message ends at 43. The empty middle record checks that a size of 0 still moves the
    // reader on to the next one.
    message.Records = {{12, {1, 2, 0}}, {13, {}}, {14, {9, 0}}};
    const std::vector<uint8> bytes = message.Write();
    // Slot, count, final; then frame, size and bytes per record.
    ASSERT_EQ(bytes.size(), 20u + 6 + 3 + 6 + 6 + 2);
    EXPECT_EQ(bytes[16], 3);
    EXPECT_EQ(bytes[17], 3);
    EXPECT_EQ(bytes[18], 0);
    EXPECT_EQ(LoadU32(bytes.data() + 20), 12u);
    EXPECT_EQ(LoadU16(bytes.data() + 24), 3);
    EXPECT_EQ(LoadU32(bytes.data() + 29), 13u);
    EXPECT_EQ(LoadU32(bytes.data() + 35), 14u);
    GDepartedFramesMessage back;
    ASSERT_TRUE(GDepartedFramesMessage::Read(bytes.data(), uint32(bytes.size()), back));
    EXPECT_EQ(back.SlotIndex, 3);
    EXPECT_EQ(back.Final, 0);
    // Stops the test here if the count is wrong, since the next lines index the third record.
    ASSERT_EQ(back.Records.size(), 3u);
    EXPECT_EQ(back.Records[2].Frame, 14u);
    EXPECT_EQ(back.Records[2].Bytes, (std::vector<uint8>{9, 0}));
    ExpectRefusesOtherSizes<GDepartedFramesMessage>(bytes);
    // A count, a record size or a slot that does not fit is refused.
    struct Case
    {
        const char* What;
        uint32 Offset;
        uint8 Value;
    };
    // Each case changes one byte of the good message. A fourth record would start at byte 43, the
    // end of the data. A different size for the first record moves the start of all later ones, so
    // the walk no longer ends exactly at 43.
    const Case cases[] = {
        {"one record more than there is", 17, 4},
        {"a record longer than what is left", 24, 4},
        {"a slot past the eighth", 16, 8},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8> bad = bytes;
        bad[c.Offset] = c.Value;
        EXPECT_FALSE(GameMessage::HasValidSize(GameMessage::DepartedFrames, bad.data(), uint32(bad.size()))) << c.What;
        EXPECT_FALSE(GDepartedFramesMessage::Read(bad.data(), uint32(bad.size()), back)) << c.What;
    }
    ExpectRefusesOtherSizes<GDepartedFramesRequestMessage>(GDepartedFramesRequestMessage().Write());
}

TEST(GameMessages, SettingsBlockFields)
{
    GMultiplayerSettingsBlock block;
    block.SetMapName("desert.map");
    block.SetSeed(-5);
    // Mutator entries are 12 bytes each from byte 452, so entry 16 starts at 644 and its third
    // value is at 652. The negative values check that the sign survives storage as unsigned 32-bit
    // numbers.
    block.SetMutator(16, {1, 7, -8});
    EXPECT_EQ(block.GetMapName(), "desert.map");
    EXPECT_EQ(LoadU32(block.Bytes + 448), uint32(-5));
    EXPECT_EQ(block.Bytes[452 + 16 * 12], 1);
    EXPECT_EQ(LoadU32(block.Bytes + 452 + 16 * 12 + 8), uint32(-8));
    EXPECT_EQ(block.GetMutator(16).Param1, 7);
    // Entry 17 would start at byte 656, while the 672-byte settings message has only 656 bytes
    // after its header. Asking for it is expected to give a disabled mutator.
    EXPECT_EQ(block.GetMutator(17).Enabled, 0);
    // Fills the whole 60-byte name field without a terminator. The getter has to stop at the
    // field's end instead of searching on for a zero.
    std::memset(block.Bytes, 'z', 60);
    EXPECT_EQ(block.GetMapName(), std::string(60, 'z'));
}
