// The trigger script of the running mission: loading the map's project,
// the script's share of the logic frame, its saved form and its share of
// the state hash.

#include "game/logic/frame/GameLogic.h"

#include <vector>

#include "game/script/ScriptServices.h"
#include "game/script/ScriptStorage.h"
#include "game/world/base/World.h"

bool GGameLogic::LoadScript(Script::cServices& services, std::string& message)
{
    if (!ActiveLocationsMessage.empty())
    {
        message = ActiveLocationsMessage;
        return false;
    }
    ScriptProject->SetServices(&services);
    return Script::LoadMapProject(World.Scripts, *ScriptProject, message) == Script::OK;
}

void GGameLogic::StepScript()
{
    // The mission's once-a-second work comes before the script's tick.
    if (Mission != nullptr && Frame > 0 && Frame % 20 == 0)
        Mission->OnSecond();
    Script::StepLogicFrame(*ScriptProject, uint32(Frame));
}

bool GGameLogic::SaveScript(GStream& stream) const
{
    return Script::SaveGameProject(*ScriptProject, stream) == Script::OK;
}

bool GGameLogic::RestoreScript(GStream& stream)
{
    return Script::LoadGameProject(*ScriptProject, stream) == Script::OK;
}

uint64 GGameLogic::HashScript(uint64 hash) const
{
    // The project's stored block holds every value of its state.
    GStreamBuffer block;
    ScriptProject->Save(block);
    block.Rewind();
    std::vector<uint8> bytes(block.GetSize());
    if (!bytes.empty())
        block.Read(bytes.data(), uint32(bytes.size()));
    hash = FoldHash(hash, bytes.data(), bytes.size());
    return Mission != nullptr ? Mission->HashState(hash) : hash;
}

uint64 GGameLogic::FoldHash(uint64 hash, const uint8* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}
