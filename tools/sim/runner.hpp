#pragma once

#include "table/main.hpp"
#include "tools/sim/options.hpp"
#include "tools/sim/simulator.hpp"
#include "tools/sim/snapshot.hpp"
#include "tools/sim/trace.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Engine;
class GameObject;
class Scene;
} // namespace engine

namespace sim {

// Plays offline games one after another on the real game scene and the virtual clock: seat 0
// by taps, the computer seats by their own controller. Checks the cards after every move and,
// when asked, that a reloaded scene resumes the saved turn exactly.
class Runner : private TableObserver {
public:
    explicit Runner(Options options);
    ~Runner() override;

    // `progress(done, total)` after every game.
    Summary Run(const std::function<void(int, int)>& progress = {});
    // Every stuck game and broken invariant, one line each, with the game's seed.
    const std::vector<std::string>& Problems() const { return problems_; }

private:
    // A computer seat's turn whose choice is not known yet.
    struct Pending {
        int seat = -1;
        std::array<int, 3> hand{};
        std::int64_t t = 0;
        int tapped = -1;
        int rounds = 0;
        bool thirty_one = false;
    };

    void BuildScene(engine::Scene& s);
    void SceneStarted(bool resumed);
    void NewGameScene();
    static bool Visible(const engine::GameObject* o);
    void PlaySeat0();
    void SetLevels();
    void Watch();
    void Resolve(bool turn_over);
    void Report(int seat, const char* what, std::optional<int> take, std::optional<int> give,
                std::int64_t t);
    void Violation(const std::string& what);
    void Stuck(const std::string& why);
    void GameFinished();
    std::int64_t SceneTime() const;

    void OnDeck(const main& t) override;
    void OnOpening(const main& t) override;
    void OnTurn(const main& t, int seat) override;
    void OnNewMid(const main& t, bool reshuffled) override;
    void OnMoveFinished(const main& t, int card) override;
    void OnRoundEnd(const main& t) override;
    void OnGameEnd(const main& t) override;
    bool PlayTurn(main& t, int seat) override;

    Options options_;
    std::unique_ptr<engine::Engine> engine_;
    Trace trace_;
    Summary summary_;
    std::vector<std::string> problems_;
    main* table_ = nullptr;
    // The objects seat 0 looks at, of the scene now loaded.
    const engine::GameObject* control_ = nullptr;
    const engine::GameObject* panel_ = nullptr;
    const engine::GameObject* continue_ = nullptr;
    const engine::GameObject* restart_ = nullptr;
    bool round_over_ = false; // a round-end panel is due

    // The game being played.
    int game_ = -1;
    std::uint64_t game_seed_ = 0;
    int resumes_ = 0;
    long turns_in_game_ = 0;
    std::int64_t game_started_ = 0;
    std::int64_t scene_started_ = 0;
    bool game_over_ = false;
    int games_counted_ = 0;
    bool restart_tapped_ = false;
    std::uint64_t restart_load_ = 0;
    int games_base_ = 0, wins_base_ = 0, seat0_wins_ = 0;

    // The turn.
    bool seat0_turn_ = false;
    int unchanged_turns_ = 0; // turn starts since the middle last changed
    int seat0_unchanged_ = 0; // the count when seat 0's turn began
    std::optional<Pending> pending_;
    bool deck_seen_ = false;

    // The resume check.
    bool reload_ = false;
    bool swallow_turn_ = false;
    bool resumed_turn_ = false;
    std::optional<TableSnapshot> expected_;
};

} // namespace sim
