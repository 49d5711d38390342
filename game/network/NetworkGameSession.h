#pragma once
// One machine's side of a started network game: the frame exchange through
// the host, set up the same way on every machine, and the word that the
// game is lost to this machine. The game view and the headless runner both
// play a network game through this, so the two cannot drift apart.
//
// The exchange listens from the session's creation: the other machines'
// first frames may come before this one's game logic exists. The session
// is the multiplayer object's settings listener from then on (a client's
// game starts only with one listening), and hears through it when the
// connection is lost.

#include <functional>
#include <memory>

#include "game/network/GameSetup.h"
#include "game/network/Multiplayer.h"
#include "game/network/NetworkFrameExchange.h"

// The set-up of the multiplayer object's slots and settings block: the
// seed, the rules and each slot's name, side, team, army and colour.
GMultiplayerSetup MakeMultiplayerSetup(const GMultiplayer& game, bool skirmish);

class GNetworkGameSession final : public GSettingsGUICallback
{
public:
    // The game and the system outlive the session.
    GNetworkGameSession(GMultiplayerGame& game, GNetworkSystem& system);
    // Stops listening to the game.
    ~GNetworkGameSession() override;
    GNetworkGameSession(const GNetworkGameSession&) = delete;
    GNetworkGameSession& operator=(const GNetworkGameSession&) = delete;

    // The game has started on this machine: the settings every machine
    // sets up from (null: the map's players stay as the map made them) and
    // the frame delay in network frames.
    void Begin(const GMultiplayerSetup* setup, int32 delay);
    // This machine's map and game logic are ready: the others hear so, and
    // the lateness checks wait out their grace once everybody is.
    void MapLoaded();

    GNetworkFrameExchange& GetExchange() { return Exchange; }
    GMultiplayerGame& GetGame() { return Game; }

    // While the game logic waits for the others' frame: pumps (the logic's
    // update, which asks the exchange again) every millisecond. False when
    // the frame did not come within patienceMs or the game was lost.
    bool WaitForFrame(const std::function<void()>& pump, uint32 patienceMs);

    // The game is over for this machine: the connection to the host was
    // lost, the host removed this player, or nobody could take over from a
    // host who left.
    bool IsConnectionLost() const;

    // --- GSettingsGUICallback ---
    void OnConnectionLost(bool) override { Lost = true; }

private:
    GMultiplayerGame& Game;
    GNetworkSystem& System;
    GNetworkFrameExchange Exchange;
    bool Lost = false;
};

// The session of a network game the multiplayer object has started, for
// the machine's game view: null for a skirmish, a co-operative game, an
// object that is not a network game or a game not started.
std::unique_ptr<GNetworkGameSession> MakeNetworkGameSession(GMultiplayer& game);
