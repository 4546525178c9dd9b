#pragma once

// Online games on the real game scene: K peers in one room of a real server, each on its own
// thread (or all on the test's thread against a server in process), stepped together. The room is
// formed through the client directly and every peer loads the game scene at the same step, as the
// waiting room's countdown does; the menu is a bare scene here, so these tests see the table alone.

#include "tools/online/in_process.hpp"
#include "tools/online/peers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class main;

namespace tableonline {

// What one peer's table holds at a quiet moment, for comparing the peers.
struct TableView {
    int turn = -1, topcard = 0, lived = 0, round = 0;
    bool gameEnd = false;
    int rank = -1;
    std::array<int, 3> mid{};
    std::array<int, 4> lives{};
    std::array<int, 2> kiLives{};
    std::vector<int> used;
    std::vector<std::string> order; // the card objects in deck order
    std::array<std::array<int, 3>, 4> hands{};
    bool operator==(const TableView&) const = default;
};
std::string Describe(const TableView& v);

// The cards a table shows elsewhere than it holds them, in words; empty when every card lies
// where the table says: a hand's at its seat, the middle's at their places, any other at the
// deck or at the used place. Read on the table's own thread.
std::vector<std::string> Misplaced(const main& t);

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
    // Quiet: no card moving, nobody between steps of a turn; then every table must agree, and
    // show every card where it holds it.
    std::optional<std::vector<TableView>> QuietViews();
    TableView View(online::Peer& p);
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
