#pragma once

// Online games on the real game scene: K peers in one room of a real server, each on its own
// thread (or all on the test's thread against a server in process), stepped together. The room is
// formed through the client directly and every peer loads the game scene at the same step, as the
// waiting room's countdown does; the menu is a bare scene here, so these tests see the table alone.

#include "tools/online/in_process.hpp"
#include "tools/online/peers.hpp"
#include "tools/online/table_state.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class main;

namespace tableonline {

struct GameOptions {
    int peers = 2;
    bool fill = false;
    std::uint64_t seed = 1;
    std::string room = "table";
    // The last peer's countdown ends this much later: its game scene comes up late.
    std::int64_t lastPeerLateMs = 0;
    // ... or never comes: it leaves the room before its game scene is up.
    bool lastPeerLeavesInstead = false;
    // ... or never comes: it stays in the room but is stepped no more, a hung app.
    bool lastPeerHangs = false;
    // Every peer on the test's thread against a server in process: the run repeats exactly.
    bool inProcess = false;
    // The computer players' level as the options store it (0 Easy, 1 Normal, 2 Strong).
    int kiLevel = 1;
};

class OnlineTable : public ::testing::Test {
public:
    ~OnlineTable() override;
    // Connects the peers, forms the room and loads every peer's game scene.
    void Start(const GameOptions& options);
    // Steps until `done` holds; the scripted humans play their turns meanwhile.
    bool PlayUntil(const std::function<bool()>& done, std::int64_t max_ms);
    // Nobody taps: every turn ends with the automatic pass.
    bool IdleUntil(const std::function<bool()>& done, std::int64_t max_ms);
    bool AllGamesOver();
    // The automatic pass is armed on some peer: a human's turn is running.
    bool playerTurnArmed();
    // Quiet: no card moving, nobody between steps of a turn, no computer choosing.
    static bool Quiet(const main& t);
    // When `settled` holds for every peer's table and every one is at the same turn, compares
    // every table with the first and with itself (every card where it holds it), counting and
    // keeping the first disagreement; false when the moment was not settled.
    bool CompareIfSettled(const std::function<bool(const main&)>& settled);
    // Peer p's table now, read on its thread; an empty state when its game scene is not up.
    online::TableState State(online::Peer& p);
    // The same, for use on the peer's thread.
    online::TableState StateHere(online::Peer& p);
    main* Table(online::Peer& p);
    // The peer leaves: its connection ends as when the app is closed.
    void Leave(std::size_t index);
    int MasterIndex();
    int Disagreements() const { return disagreements_; }
    const std::string& FirstDisagreement() const { return firstDisagreement_; }

    std::unique_ptr<online::LocalServer> server_;
    std::unique_ptr<online::InProcess> world_;
    std::vector<std::unique_ptr<online::Peer>> peers_;
    std::unique_ptr<online::Lockstep> step_;
    int disagreements_ = 0;
    std::string firstDisagreement_;
    int comparisons_ = 0;
};

} // namespace tableonline
