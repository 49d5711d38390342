#pragma once
// The saved games of the current profile's folder ("*.save") in one
// three-column list (name, map, time), newest first: GGameLoadForm chooses
// one to load ("AGL0"), GGameSaveForm one to overwrite or the new-save row
// on top ("AVS0"). Both delete a saved game after a Yes/No question. The
// forms only choose; the main window loads and the game view saves.
//
// Differences from the plain forms:
// - A new save never takes the name of a file that exists or of the last
//   new save handed out, so two saves within one second get two files.
// - Saving over an existing saved game asks Yes/No first.
// - The load form lists a file whose header cannot be read as unreadable
//   (dimmed, its file name in the map column) instead of leaving it out:
//   the player sees it and can delete it, but not load it.

#include <cstdint>
#include <functional>

#include "frontend/Commands.h"
#include "gui/Form.h"

class GMessageBox;
class GMultiColumnList;

// What "AVS0" hands over (through GSaveRequests, by number).
struct GSaveRequest
{
    GBaseString<char> FileName;
    GBaseString<GWChar> DisplayName;
};
using GSaveRequests = GCommandTable<GSaveRequest>;

// The list, the buttons and the delete question both forms share.
class GSavedGamesForm : public GForm
{
public:
    enum : int32
    {
        ListGames = 0,
        ButtonAction = 1,
        ButtonBack = 2,
        ButtonDelete = 3,
    };
    // The map column keeps at most this many characters.
    static constexpr int kMapLength = 24;

    GMultiColumnList* GetList();
    GMessageBox* GetQuestion() const { return Question; }
    bool IsInGame() const { return InGame; }

    // The map column of a campaign name: after the last '/' or '\\', before
    // the last '.', at most kMapLength characters.
    static GWideString MapName(const GBaseString<char>& campaignName);
    // "date time" of a file time in local time.
    static GWideString TimeText(uint64 fileTime);

protected:
    GSavedGamesForm() = default;
    void CreateForm(GWidget* parent, GForm* owner, bool inGame, const char* fileName);
    // Lists the folder's saved games (skipping "auto*" names when told),
    // newest first from row firstSorted. A file whose header cannot be read
    // is listed as unreadable when told, else left out.
    void FillRows(bool skipAutomatic, bool listUnreadable, int32 firstSorted);
    void AskQuestion(const char* headerKey, const char* textKey);
    void CloseQuestion();
    // Deletes the file of a row (its key) under the profile folder.
    void DeleteRowFile(int32 row);

    bool InGame = false;
    GMessageBox* Question = nullptr;
};

class GGameLoadForm : public GSavedGamesForm
{
public:
    static constexpr const char* kFormFile = "menu/forms/GameLoad.form";

    GGameLoadForm(GWidget* parent, GForm* owner, bool inGame);
    void FillList();
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;

private:
    void LoadSelected();
};

class GGameSaveForm : public GSavedGamesForm
{
public:
    static constexpr const char* kFormFile = "menu/forms/GameSave.form";
    // The calendar time in seconds; the system clock unless a test sets
    // another (null restores it).
    using GClock = std::function<int64_t()>;
    static void SetClock(GClock clock);

    GGameSaveForm(GWidget* parent, GForm* owner, bool inGame);
    void FillList();
    bool OnKeyDown(uint32 virtualKey, int scanCode) override;
    bool OnCommand(GWidget* sender, uint32 code, uint32 parameter) override;
    void OnSelectionChanged();
    // Closes the editor taking its text; an existing saved game is only
    // overwritten after the player said Yes.
    void SaveSelected();

    // The file name of a new save: "Game%08X.save" of the clock's low 32
    // bits, counted on past names in use.
    GBaseString<char> NewSaveName();
    // The name a new save is offered and given when left empty: the map's
    // name and the time.
    GWideString SuggestedName() const;

private:
    void PostSave();

    // What the open question asks.
    bool AskingOverwrite = false;
};
