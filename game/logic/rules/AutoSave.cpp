// Auto-saves: "auto%08X.save" files in the profile folder, the number
// being the time in seconds, so name order is age order.
//
// Differences from the obvious: the new file is written first and only
// then are the oldest deleted, so a failed save never leaves fewer
// auto-saves than before; a kept count below 1 counts as 1.

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/base/Logger.h"
#include "core/dstruct/Localizer.h"
#include "core/io/FileSystem.h"
#include "game/logic/frame/GameLogic.h"
#include "game/logic/rules/SaveGame.h"
#include "game/world/state/Campaign.h"
#include "game/world/base/GameVariables.h"

int32 GSaveGame::AutoSaveInterval(int32 setting)
{
    // Disabled, 15, 5, 2, 30 and 1 minutes of 1,200 frames.
    static const int32 kFrames[] = {0, 18000, 6000, 2400, 36000, 1200};
    return setting >= 0 && setting < 6 ? kFrames[setting] : 0;
}

void GGameLogic::AutoSave(const char* directory)
{
    if (Frame == LastAutoSaveFrame)
        return;
    LastAutoSaveFrame = Frame;
    GCampaign* campaign = GetCurrentCampaign();
    GISavedMission* mission = dynamic_cast<GISavedMission*>(Mission);
    if (campaign == nullptr || campaign->Kind == GCampaign::KindMultiplayer)
        return;

    const int64 now = SaveClock ? SaveClock() : int64(std::time(nullptr));
    char name[32];
    std::snprintf(name, sizeof(name), "auto%08X.save", uint32(uint64(now)));
    if (mission != nullptr)
        mission->AddKeyMessage("KEY_Msg_Auto", 5);
    if (!campaign->SaveGame(directory, name, GLocalizer::Get().Translate("KEY_SaveAuto").CStr()))
    {
        if (mission != nullptr)
            mission->AddKeyMessage("KEY_Msg_SaveFailed", 1);
        return;
    }

    // The one just written counts among the kept.
    const int32 kept = GetGameVariables().MaxNumOfAutoSaveFiles < 1 ? 1 : GetGameVariables().MaxNumOfAutoSaveFiles;
    GArray<GFoundFile> files;
    GetFileSystem().FindFiles(GSaveGame::JoinPath(directory, "auto*.save").CStr(), files);
    for (int32 i = files.GetCount() - 1; i >= 0; --i)
        if (files[i].IsDirectory)
            files.Remove(i);
    if (files.GetCount() <= kept)
        return;
    std::qsort(files.GetData(), size_t(files.GetCount()), sizeof(GFoundFile), CompareFoundFiles);
    for (int32 i = 0; i < files.GetCount() - kept; ++i)
        GetFileSystem().DeleteFile(GSaveGame::JoinPath(directory, files[i].Name.CStr()).CStr());
}
