/*
 * Turns a started network game into a running session. The multiplayer object's seed, rules and
 * slots are copied into a set-up, which the frame exchange receives together with the frame delay.
 * The exchange must be given these before the game logic is set up from it, and MapLoaded follows
 * once the map is ready. From then on the caller waits for frames by pumping until the exchange
 * stops reporting that it waits, or until the connection counts as lost.
 */
#include "game/network/NetworkGameSession.h"

#include "core/base/Logger.h"

GMultiplayerSetup MakeMultiplayerSetup(const GMultiplayer& game, bool skirmish)
{
    GMultiplayerSetup setup;
    const GMultiplayerSettingsBlock& block = game.GetSettingsBlock();
    setup.Seed = block.GetSeed();
    setup.Skirmish = skirmish ? 1 : 0;
    for (int32 k = 0; k < GMultiplayerSetup::kRuleCount; ++k)
    {
        const GMultiplayerSettingsBlock::GMutator rule = block.GetMutator(uint32(k));
        setup.Rules[k].On = rule.Enabled;
        setup.Rules[k].Param1 = rule.Param1;
        setup.Rules[k].Param2 = rule.Param2;
    }
    const auto& slots = game.GetSlots();
    for (int32 i = 0; i < GMultiplayerSetup::kSlotCount; ++i)
    {
        GMultiplayerSlot& slot = setup.Slots[i];
        slot.Name = GBaseString<GWChar>(slots[i].Name);
        slot.Side = slots[i].Side;
        slot.Team = slots[i].Team;
        slot.Army = slots[i].Army;
        slot.Colour = slots[i].Colour;
    }
    return setup;
}

GNetworkGameSession::GNetworkGameSession(GMultiplayerGame& game, GNetworkSystem& system)
    : Game(game), System(system), Exchange(game, system)
{
    Exchange.ResetFrameState();
    Game.SetSettingsListener(this);
}

GNetworkGameSession::~GNetworkGameSession()
{
    Game.SetSettingsListener(nullptr);
}

void GNetworkGameSession::Begin(const GMultiplayerSetup* setup, int32 delay)
{
    // Without a set-up the exchange is left as it is, so its GetGameSetup goes on answering null
    // unless one was given earlier.
    if (setup != nullptr)
        Exchange.SetGameSetup(*setup);
    Exchange.SetLatency(delay);
}

void GNetworkGameSession::MapLoaded()
{
    Exchange.SetLocalMapLoaded();
    GLoadProgressRecord done;
    done.Stage = 9;
    Exchange.SendLoadProgress(done, true);
}

bool GNetworkGameSession::WaitForFrame(const std::function<void()>& pump, uint32 patienceMs)
{
    // Returns true at once when no frame is being waited for. The unsigned difference survives a
    // clock wrap: from 0xFFFFFFF0 to 0x10 gives 32 ms.
    for (const uint32 since = System.GetTimeMs(); Exchange.IsWaitingForFrame();)
    {
        // Tested before each pump, so a lost game is not updated again.
        if (System.GetTimeMs() - since > patienceMs || IsConnectionLost())
            return false;
        System.SleepMs(1);
        pump();
    }
    return true;
}

bool GNetworkGameSession::IsConnectionLost() const
{
    if (Lost || Game.HasMigrationFailed())
        return true;
    const int32 local = Game.GetLocalSlot();
    // Also guards the index into the slot table below.
    if (local < 0 || local >= GMultiplayerGame::kSlotCount)
        return true;
    return (Game.GetSlots()[local].Flags & GMultiplayerSlotRecord::FlagKicked) != 0;
}

std::unique_ptr<GNetworkGameSession> MakeNetworkGameSession(GMultiplayer& game)
{
    // The cast must succeed before IsGameStarted and GetSystem can be asked, hence the null test
    // comes first.
    auto* network = dynamic_cast<GMultiplayerGame*>(&game);
    if (network == nullptr || game.GetMode() == GMultiplayer::ModeSkirmish || game.IsCoop() ||
        !network->IsGameStarted())
        return nullptr;
    auto session = std::make_unique<GNetworkGameSession>(*network, network->GetSystem());
    // Every machine sets the game up from the host's slots and block.
    const GMultiplayerSetup setup = MakeMultiplayerSetup(game, false);
    session->Begin(&setup, GNetworkFrameExchange::kDefaultDelay);
    GLogger::Message(0, "Network game: slot %d of the game, host slot %d", int(game.GetLocalSlot()),
                     int(network->GetHostSlot()));
    return session;
}
