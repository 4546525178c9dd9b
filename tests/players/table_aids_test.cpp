// What the table shows the local player around a turn, and playing from the keyboard: the hand
// value beside the hand, the name of the one who knocked under the knock notice, the exchange
// hint only during the player's own turn, the seat names at one place, and the keys of the
// action panel and of the round-end panel with their focus frames. Keys arrive as the window
// sends them, on the virtual clock.
#include "players_fixture.hpp"

#include "engine/ui_layout.hpp"
#include "players/seat_colors.hpp"
#include "settings/keys.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Three = std::array<int, 3>;

// The window's key codes for the keys used here.
constexpr int kRight = 0x4000004F, kLeft = 0x40000050, kReturn = 13;

// The game scene on a virtual clock that runs every frame, so queued key events are taken at
// the next frame as a window's are; the deal is stopped before its first card as in
// PlayersTable, and the test lays out hands and middle.
struct KeyTable {
    explicit KeyTable(int showHandValue = 1) : eng(QuietOptions(11), MakeBackend(backend)) {
        seen.eng = &eng;
        auto& store = eng.store();
        settings::write(store, settings::keys::ShowHandValue, showHandValue);
        eng.register_scene(kMenuSceneIndex, "Menu", [](engine::Scene&) {});
        GameSceneHooks hooks;
        hooks.observer = &seen;
        RegisterGameScene(eng, 3, hooks);
        eng.load_scene_now(kGameSceneIndex);
        t = &TableOf(eng);
        eng.scene()->scheduler().clear();
        main::ResetDeckTables(t->CardTyp, t->CardPoints, t->CardColor);
        t->GameHasStarted = true;
        t->TappedPlayer = -1;
        t->Playerinrowhaswipe = -1;
    }
    static std::unique_ptr<engine::Backend> MakeBackend(engine::HeadlessBackend*& keep) {
        auto b = std::make_unique<engine::HeadlessBackend>();
        keep = b.get();
        return b;
    }

    // The human's turn with this hand and middle, the cards lying in their places.
    void Turn(Three hand, Three mid, bool started = true) {
        static constexpr float kHandX[3] = {-3.0f, -0.26f, 2.45f};
        static constexpr float kMidX[3] = {-3.0f, 1.0f, 5.0f};
        for (std::size_t i = 0; i < 3; ++i) {
            t->card(hand[i])->transform().set_local_position({kHandX[i], -3.0f, 0});
            t->card(mid[i])->transform().set_local_position({kMidX[i], 0.82f, 0});
        }
        t->playerturnnumber = 0;
        t->GameHasStarted = started;
        playerControll::Card1 = hand[0];
        playerControll::Card2 = hand[1];
        playerControll::Card3 = hand[2];
        t->midCard1 = mid[0];
        t->midCard2 = mid[1];
        t->midCard3 = mid[2];
        playerControll::YourTurn();
        Frame();
    }
    void Key(int key) {
        engine::InputEvent e;
        e.kind = engine::InputEvent::Kind::Key;
        e.key = key;
        backend->queued.push_back(e);
        Frame();
    }
    void Tap(const std::string& target) {
        engine::InputEvent e;
        e.target = target;
        backend->queued.push_back(e);
        Frame();
    }
    // Runs to the end of the next frame, where queued input is taken.
    void Frame() {
        const std::uint64_t n = backend->frames;
        eng.run_until([&] { return backend->frames > n; }, 100);
    }
    const std::string& Text(const char* object) {
        return eng.scene()->find(object)->get<engine::Text>()->text;
    }
    float PanelScale() const { return playerControll::Control->transform().local_scale().x; }
    bool Playing(engine::GameObject* o) const { return o->get<engine::Animation>()->is_playing(); }
    engine::GameObject& Focus() { return *eng.scene()->find("KeyFocus"); }
    engine::Vec2 FocusAt() { return Focus().get<engine::RectTransform>()->offset; }
    engine::Vec2 At(const char* object) {
        return eng.scene()->find(object)->get<engine::RectTransform>()->offset;
    }

    engine::HeadlessBackend* backend = nullptr;
    engine::Engine eng;
    Seen seen;
    main* t = nullptr;
};

TEST(KeyboardPlay, EachKeyPlaysItsAction) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        Three hand; // the hand once the keys are taken
        Three mid;  // the middle then
        bool knock; // the knock notice plays
        bool pass;  // the pass notice plays
    };
    const std::vector<Case> cases{
        {"own card 1, middle card 1", {'1', 'q'}, {20, 24, 17}, {28, 21, 26}, false, false},
        {"middle card 3 by its digit, own card 2",
         {'6', '2'},
         {28, 26, 17},
         {20, 21, 24},
         false,
         false},
        {"middle card 2 by W, own card 3", {'w', '3'}, {28, 24, 21}, {20, 17, 26}, false, false},
        {"the arrows and Enter",
         {kRight, kRight, kReturn, kRight, kRight, kReturn},
         {28, 20, 17},
         {24, 21, 26},
         false,
         false},
        {"Left wraps round to the pass button",
         {kRight, kLeft, kReturn},
         {28, 24, 17},
         {20, 21, 26},
         false,
         true},
        {"exchange all", {'a'}, {20, 21, 26}, {28, 24, 17}, false, false},
        {"pass", {'p'}, {28, 24, 17}, {20, 21, 26}, false, true},
        {"knock", {'k'}, {28, 24, 17}, {20, 21, 26}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyTable f;
        f.Turn({28, 24, 17}, {20, 21, 26});
        for (int key : c.keys)
            f.Key(key);
        EXPECT_EQ(f.PanelScale(), 0.0f) << "every action hides the panel";
        EXPECT_EQ((Three{playerControll::Card1, playerControll::Card2, playerControll::Card3}),
                  c.hand);
        EXPECT_EQ((Three{f.t->midCard1, f.t->midCard2, f.t->midCard3}), c.mid);
        EXPECT_EQ(f.Playing(f.t->Tapped), c.knock);
        EXPECT_EQ(f.Playing(f.t->Push), c.pass);
    }
}

TEST(KeyboardPlay, KeysDoOnlyWhatTheTurnAllows) {
    // The round's first turn: no knock and no single exchange, by key as by tap.
    KeyTable f;
    f.Turn({28, 24, 17}, {20, 21, 26}, false);
    f.Key('k');
    f.Key('1');
    f.Key('4');
    EXPECT_FALSE(f.Playing(f.t->Tapped));
    EXPECT_EQ(playerControll::Mydcard_Select, -1);
    EXPECT_EQ(playerControll::Midcard_Select, -1);
    EXPECT_GT(f.PanelScale(), 0.0f);
    // The keys showed the frame, on the first usable control: the exchange-all button ("The
    // other stack").
    EXPECT_TRUE(f.Focus().active());
    EXPECT_EQ(f.FocusAt(), f.At("AlleTauschenButton"));
    f.Key(kRight);
    EXPECT_EQ(f.FocusAt(), f.At("SchiebenButton"));
    f.Key(kRight);
    EXPECT_EQ(f.FocusAt(), f.At("AlleTauschenButton")) << "round again past the unusable ones";

    // While the panel is hidden (not the player's turn), keys do nothing.
    KeyTable g;
    g.Turn({28, 24, 17}, {20, 21, 26});
    g.Key('p');
    ASSERT_TRUE(g.Playing(g.t->Push));
    g.eng.run_for(3000);
    g.Key('k');
    g.Key('a');
    EXPECT_FALSE(g.Playing(g.t->Tapped));
    EXPECT_EQ((Three{playerControll::Card1, playerControll::Card2, playerControll::Card3}),
              (Three{28, 24, 17}));
}

TEST(KeyboardPlay, FocusFrameFollowsTheFocusOnThePanel) {
    KeyTable f;
    f.Turn({28, 24, 17}, {20, 21, 26});
    EXPECT_FALSE(f.Focus().active()) << "no frame for a player who has not used a key";
    f.Key(kRight);
    ASSERT_TRUE(f.Focus().active());
    EXPECT_EQ(f.FocusAt(), f.At("MyCard1"));
    // The frame is a bit larger than the card it frames and lies on the action panel.
    const auto* frame = f.Focus().get<engine::RectTransform>();
    const auto* card = f.eng.scene()->find("MyCard1")->get<engine::RectTransform>();
    EXPECT_GT(frame->size.x, card->size.x);
    EXPECT_GT(frame->size.y, card->size.y);
    EXPECT_EQ(f.Focus().parent(), playerControll::Control);
    for (int i = 0; i < 3; ++i)
        f.Key(kRight);
    EXPECT_EQ(f.FocusAt(), f.At("MidCard1"));
    f.Key('p');
    EXPECT_EQ(f.FocusAt(), f.At("SchiebenButton")) << "a direct key moves the focus too";
    EXPECT_EQ(f.PanelScale(), 0.0f) << "and the frame is gone with the panel";
}

TEST(KeyboardPlay, AFirstTurnChoiceLeavesTheFocusOnAHarmlessControl) {
    // Taking the first turn's choice by Enter must not leave the frame on a button that, at the
    // next turn, passes or exchanges all at a second Enter.
    struct Case {
        const char* name;
        std::vector<int> keys;
        const char* chosen; // the button taken
    };
    for (const Case& c : {Case{"these cards", {kRight, kRight, kReturn}, "SchiebenButton"},
                          Case{"the other stack", {kRight, kReturn}, "AlleTauschenButton"}}) {
        SCOPED_TRACE(c.name);
        KeyTable f;
        f.Turn({28, 24, 17}, {20, 21, 26}, false);
        for (int key : c.keys)
            f.Key(key);
        EXPECT_EQ(f.FocusAt(), f.At(c.chosen));
        EXPECT_EQ(f.PanelScale(), 0.0f);
        f.eng.run_for(3000);
        f.Turn({28, 24, 17}, {20, 21, 26});
        ASSERT_GT(f.PanelScale(), 0.0f);
        EXPECT_TRUE(f.Focus().active());
        EXPECT_EQ(f.FocusAt(), f.At("MyCard1"));
        f.Key(kReturn);
        EXPECT_GT(f.PanelScale(), 0.0f) << "the second Enter only chose an own card";
        EXPECT_FALSE(f.Playing(f.t->Push));
        EXPECT_EQ(playerControll::Mydcard_Select, 28);
    }
}

TEST(KeyboardPlay, TheRoundEndPanelTakesEnterAndSpace) {
    constexpr int kSpace = ' ', kPadEnter = 0x40000058;
    for (int key : {kReturn, kSpace, kPadEnter}) {
        SCOPED_TRACE(key);
        KeyTable f;
        f.Turn({28, 24, 17}, {20, 21, 26});
        f.Key(kRight); // the player plays by keys
        f.t->EndRound(false);
        const auto shown = [&] { return f.t->RoundEndGameObject->shown(); };
        ASSERT_TRUE(f.eng.run_until(shown, 20'000));
        f.Frame();
        const auto& frame = *f.eng.scene()->find("RoundEndKeyFocus");
        ASSERT_TRUE(frame.active()) << "the frame is on the round-end panel at once";
        EXPECT_EQ(frame.get<engine::RectTransform>()->offset,
                  f.t->Continue->get<engine::RectTransform>()->offset);
        f.Key(kLeft);
        EXPECT_EQ(frame.get<engine::RectTransform>()->offset,
                  f.t->Continue->get<engine::RectTransform>()->offset)
            << "the only button there";
        f.Key(key);
        EXPECT_FALSE(shown()) << "the round went on";
    }
}

TEST(KeyboardPlay, TheGameEndPanelsButtonsByKeys) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        int scene; // the scene loaded then
    };
    for (const Case& c :
         {Case{"a new game", {kReturn}, kGameSceneIndex},
          Case{"back to the menu", {kRight, kReturn}, kMenuSceneIndex},
          Case{"round to the menu", {kRight, kLeft, kLeft, kReturn}, kMenuSceneIndex}}) {
        SCOPED_TRACE(c.name);
        KeyTable f;
        f.Turn({28, 24, 17}, {20, 21, 26});
        f.Key(kRight); // the player plays by keys
        playerControll::Control->transform().set_local_scale({0, 0, 0});
        // The game end as the table shows it offline.
        f.t->GameEnd = true;
        f.t->RoundEndGameObject->transform().set_local_scale({1, 1, 1});
        f.t->Continue->transform().set_local_scale({0, 0, 0});
        constexpr float s = 1.342282f;
        f.t->AlternativButtons->transform().set_local_scale({s, s, s});
        f.Frame();
        const auto& frame = *f.eng.scene()->find("RoundEndKeyFocus");
        ASSERT_TRUE(frame.active());
        EXPECT_EQ(frame.parent(), f.t->AlternativButtons);
        EXPECT_EQ(frame.get<engine::RectTransform>()->offset, f.At("RestartButton"));
        f.eng.scene()->create("Played");
        for (int key : c.keys)
            f.Key(key);
        f.Frame();
        EXPECT_EQ(f.eng.scene_index(), c.scene);
        EXPECT_EQ(f.eng.scene()->find("Played"), nullptr) << "a scene loaded anew";
    }
}

TEST(KeyboardPlay, NoKeyPlaysUnderTheQuitDialog) {
    KeyTable f;
    f.Turn({28, 24, 17}, {20, 21, 26});
    f.Key(kRight); // the player plays by keys
    f.t->EndRound(false);
    const auto shown = [&] { return f.t->RoundEndGameObject->shown(); };
    ASSERT_TRUE(f.eng.run_until(shown, 20'000));
    f.Frame();
    f.Tap("ToMenuButton");
    ASSERT_TRUE(f.eng.scene()->find("QuitPanel")->shown());
    f.Key(kReturn);
    EXPECT_TRUE(shown()) << "the round-end panel under the dialog waits";
    // Once the dialog is answered with No, the keys play again.
    f.Tap("NEINButton");
    f.Key(kReturn);
    EXPECT_FALSE(shown());
}

TEST(KeyboardPlay, TapsStillReachTheButtons) {
    KeyTable f;
    f.Turn({28, 24, 17}, {20, 21, 26});
    f.Tap("MyCard3");
    EXPECT_FLOAT_EQ(playerControll::MyCard3_->color.a, 0.5f);
    f.Tap("MidCard2");
    EXPECT_EQ((Three{playerControll::Card1, playerControll::Card2, playerControll::Card3}),
              (Three{28, 24, 21}));
}

TEST(HandValueLabel, ShowsTheLyingHandAndFollowsEachExchange) {
    KeyTable f;
    EXPECT_EQ(f.Text("HandValueText"), "") << "no hand before the deal";
    f.Turn({28, 24, 17}, {20, 21, 26});
    const float first = playerControll::GetPoints();
    EXPECT_EQ(f.Text("HandValueText"), fmt::format("Points: {}", first));
    f.Key('1');
    f.Key('4'); // 20 for 28
    f.Frame();
    EXPECT_EQ(f.Text("HandValueText"), "") << "a card on its way into the hand";
    ASSERT_TRUE(f.eng.run_until([&] { return !f.seen.turns.empty(); }, 20'000));
    f.Frame();
    const float value = playerControll::GetPoints();
    EXPECT_NE(value, first);
    EXPECT_EQ(f.Text("HandValueText"), fmt::format("Points: {}", value));
}

TEST(HandValueLabel, SwitchedOffThereIsNone) {
    KeyTable f(0);
    f.Turn({28, 24, 17}, {20, 21, 26});
    EXPECT_EQ(f.eng.scene()->find("HandValueText"), nullptr);
}

TEST(KnockNotice, NamesTheOneWhoKnocked) {
    struct Case {
        const char* name;
        int seat;      // whose turn it is
        int localSeat; // the local player's seat (0 offline)
        bool computer; // a computer seat knocks; otherwise the local player, or online a peer
        const char* shown;
    };
    for (const Case& c :
         {Case{"the player", 0, 0, false, "You"}, Case{"a computer seat", 2, 0, true, "Opponent2"},
          Case{"another peer, online", 3, 1, false, "Opponent3"}}) {
        SCOPED_TRACE(c.name);
        KeyTable f;
        f.Turn({28, 24, 17}, {20, 21, 26});
        const std::string knock = f.t->KnockAnimText->text;
        f.t->playerturnnumber = c.seat;
        playerControll::Playernumber = c.localSeat;
        if (c.computer) {
            f.t->Player[static_cast<std::size_t>(c.seat - 1)]->Klopfen();
        } else if (c.seat == c.localSeat) {
            f.Key('k');
        } else {
            playerControll::Instance->ShowKnock(); // the peer's "ShowKnock" arriving
        }
        f.Frame();
        ASSERT_TRUE(f.Playing(f.t->Tapped));
        EXPECT_EQ(f.Text("KnockerName"), c.shown);
        EXPECT_EQ(f.t->KnockAnimText->text, knock) << "the notice keeps its own word";
        EXPECT_EQ(f.eng.scene()->find("KnockerName")->parent(), f.t->Tapped);
    }
}

// The contrast of a colour on the notices' light ground, as for small print.
float ContrastOnNotice(engine::Color c) {
    const auto lin = [](float v) {
        return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    const auto lum = [&](engine::Color x) {
        return 0.2126f * lin(x.r) + 0.7152f * lin(x.g) + 0.0722f * lin(x.b);
    };
    return (lum({0.96f, 0.95f, 0.9f, 1}) + 0.05f) / (lum(c) + 0.05f);
}

TEST(KnockNotice, ReadsAndStaysAtTheKnockersSeatUntilTheRoundEnds) {
    struct Case {
        const char* name;
        int seat;      // who knocks
        int localSeat; // the local player's seat (0 offline)
        bool computer; // a computer seat knocks; otherwise the local player, or online a peer
        int seatColours;
    };
    for (const Case& c :
         {Case{"the player", 0, 0, false, 0}, Case{"a computer seat", 2, 0, true, 0},
          Case{"a computer seat in its colour", 3, 0, true, 1},
          Case{"another peer, online", 3, 1, false, 0},
          Case{"another peer in his seat's colour", 1, 4, false, 1}}) {
        SCOPED_TRACE(c.name);
        KeyTable f;
        settings::write(f.eng.store(), settings::keys::PC, c.seatColours);
        f.Turn({28, 24, 17}, {20, 21, 26});
        f.t->playerturnnumber = c.seat;
        playerControll::Playernumber = c.localSeat;
        if (c.computer) {
            f.t->Player[static_cast<std::size_t>(c.seat - 1)]->Klopfen();
        } else if (c.seat == c.localSeat) {
            f.Key('k');
        } else {
            playerControll::Instance->ShowKnock();
        }
        f.Frame();
        ASSERT_TRUE(f.Playing(f.t->Tapped));
        const engine::Color word = f.t->KnockAnimText->color;
        EXPECT_GE(ContrastOnNotice(word), 4.5f);
        if (engine::Color seat; c.seatColours == 1 && SeatColor(c.seat, seat)) {
            // The knocker's colour, only darker.
            const float k = std::max({word.r, word.g, word.b}) / std::max({seat.r, seat.g, seat.b});
            EXPECT_NEAR(word.r, seat.r * k, 1e-3f);
            EXPECT_NEAR(word.g, seat.g * k, 1e-3f);
            EXPECT_NEAR(word.b, seat.b * k, 1e-3f);
        }
        const auto marker = [&](int seat) {
            return f.eng.scene()->find(fmt::format("KnockMarker{}", seat));
        };
        for (int seat = 0; seat <= 4; ++seat)
            EXPECT_FALSE(marker(seat)->active()) << "none before the knock counts, seat " << seat;
        f.eng.run_for(2100);
        if (!c.computer && c.seat != c.localSeat)
            f.t->TappedPlayer = c.seat; // the knocker's table tells the others
        ASSERT_EQ(f.t->TappedPlayer, c.seat);
        f.eng.run_for(3000); // the next turns
        f.Frame();
        for (int seat = 0; seat <= 4; ++seat)
            EXPECT_EQ(marker(seat)->active(), seat == c.seat) << "seat " << seat;
        EXPECT_EQ(marker(c.seat)->get<engine::Text>()->text, "Knocked");
        EXPECT_GE(ContrastOnNotice(marker(c.seat)->get<engine::Text>()->color), 4.5f);
        // At the round's end the hands are shown where the seats' markers stand.
        f.t->EndRound(false);
        ASSERT_TRUE(f.eng.run_until([&] { return f.t->RoundEndGameObject->shown(); }, 20'000));
        f.Frame();
        EXPECT_FALSE(marker(c.seat)->active());
    }
}

TEST(ExchangeHint, OnlyDuringThePlayersOwnTurn) {
    KeyTable f; // a fresh store: the hint is shown once
    f.Turn({28, 24, 17}, {20, 21, 26});
    const auto hint = [] { return playerControll::InfoText->object().transform().local_scale().x; };
    EXPECT_EQ(hint(), 1.0f);
    f.Key('p');
    EXPECT_EQ(hint(), 0.0f) << "gone with the panel when the turn is handed on";

    // A turn that starts with 31 ends the round at once: no panel, no hint.
    KeyTable g;
    g.Turn({0, 4, 12}, {20, 21, 26}); // queen, king and ace of clubs
    ASSERT_EQ(playerControll::GetPoints(), 31.0f);
    EXPECT_EQ(g.PanelScale(), 0.0f);
    EXPECT_EQ(hint(), 0.0f);
}

TEST(SeatNames, StayAtOnePlaceFromRoundToRound) {
    KeyTable f;
    std::vector<engine::Vec3> before;
    for (auto* label : f.t->OpponentObj)
        before.push_back(label->transform().local_position());
    for (const auto& p : before)
        EXPECT_EQ(p, main::kSeatLabelPlaying);
    f.Turn({28, 24, 17}, {20, 21, 26});
    f.t->ShowCards();
    EXPECT_EQ(f.t->OpponentObj[0]->transform().local_position(), main::kSeatLabelShowingHands);
    f.t->continue_Click();
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_EQ(f.t->OpponentObj[k]->transform().local_position(), before[k]) << "seat " << k + 1;
}

} // namespace
