#pragma once
// Saved games: the mission's share of the game-state chunks, and the
// file helpers the campaigns and the auto-save use.
//
// The mission (dialogs, information text, supports, dialog history, speech
// queue, objectives and their markers, music) sits above the game logic;
// it hands the logic its parts of the chunks through GISavedMission.

#include "core/templates/BaseString.h"
#include "platform/Types.h"

class GStream;

class GISavedMission
{
public:
    enum Part : int32
    {
        kDialogPool,     // "DLGM"
        kInfoText,       // "STCM"
        kSupports,       // "VARS": the support kinds
        kDialogHistory,  // "VARS": the dialog history
        kSpeechQueue,    // "VAR2": the speech-queue heap
        kObjectives,     // "OBJE"
        kObjectiveMarks, // "OBJT"
        kMusic,          // "MUS2"
        kCameraFlight,   // "CFLT": the script's camera flight
        kCheats,         // "CHTS": the scripts' shield and one-shot kill
        kPartCount,
    };

    virtual ~GISavedMission() = default;
    virtual void SaveMissionPart(Part part, GStream& stream) const = 0;
    // Throws GError on a damaged payload.
    virtual void LoadMissionPart(Part part, GStream& stream) = 0;
    // Before the chunks are read: the cheat flags, markers, dialogs,
    // information text and message lines are cleared (a saved game from
    // before the cheats were saved has none on).
    virtual void ResetBeforeLoad() = 0;
    // After the chunks: the speech state starts afresh.
    virtual void RefreshAfterLoad() = 0;
    // The auto-save's notices: a line of the message log from a
    // localisation key, in a message colour.
    virtual void AddKeyMessage(const char* key, int32 colour) = 0;
};

namespace GSaveGame
{
// Header fields.
constexpr uint32 kSignature1 = 0x1B1A4669u;
constexpr uint32 kSignature2 = 0x0AE90A0Du;
// The largest stored list or heap.
constexpr int32 kMaxCount = 16777216;
// Frames between auto-saves for a profile's setting (GAutoSave); 0 for
// none.
int32 AutoSaveInterval(int32 setting);
// directory + "/" + fileName, or fileName alone for an empty directory.
GBaseString<char> JoinPath(const char* directory, const char* fileName);
} // namespace GSaveGame
