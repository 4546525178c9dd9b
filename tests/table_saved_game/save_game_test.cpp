// The saved offline game: the exact text of a turn record and of a round-end record, resuming
// each on a newly loaded game scene, and discarding a record that cannot be read.
#include "record_parts.hpp"
#include "tests/common/table_scene.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <numeric>
#include <sstream>

namespace {

using namespace record_parts;

// Fields 0 to 145 are kHead. Field 146 glues the kind digit 0 to computer 1's first card, so "0-1"
// is kind 0 and card -1. The computer hands run on to 157, the human's is 158 to 160, the middle
// 161 to 163. Field 165 counts the used cards behind it, here 26 and 27.
const std::string kTurnRecord = kHead + "0-1,-1,-1," + "3,7,11," + "-1,-1,-1," + "-1,-1,-1," +
                                "20,21,22," + "30,31,29," + "0,2,26,27,";
// The kind digit 1 is field 146 and ends the text: no cards and no comma follow it.
const std::string kRoundEndRecord = kHead + "1";

// Puts back together what Fields split. A trailing comma leaves no mark in the field list, so the
// caller has to say whether the record ended with one.
std::string Join(const std::vector<std::string>& fields, bool trailingComma) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += fields[i];
        if (trailingComma || i + 1 < fields.size()) out += ',';
    }
    return out;
}

// Changes one field and keeps the record's own ending, so that field is the only difference. An
// index past the last field throws from at() rather than lengthening the record.
std::string WithField(const std::string& record, std::size_t index, const std::string& value) {
    auto f = Fields(record);
    f.at(index) = value;
    return Join(f, record.ends_with(","));
}

// Puts the table into the state the two records above describe.
void SetRecordedState(main& t) {
    main::ResetDeckTables(t.CardTyp, t.CardPoints, t.CardColor);
    std::array<int, 32> identity{};
    std::iota(identity.begin(), identity.end(), 0);
    // Scene order: object i is tagged i.
    std::array<engine::GameObject*, 32> byTag{};
    // kOrder lists the card objects as 0 to 31, so each object moves to the index its tag names.
    // The tags have to be the numbers 0 to 31 without a repeat, or a slot would stay null.
    for (auto* c : t.Cards2)
        byTag[static_cast<std::size_t>(std::stoi(c->tag()))] = c;
    t.Cards2 = byTag;
    t.GameHasStarted = true;
    t.PlayerLived = 2;
    t.Playerinrowhaswipe = 0;
    t.TappedPlayer = -1;
    t.Playerstart = 2;
    t.countofPlayer = 2;
    t.Player[0]->Lives = -1;
    t.Player[0]->Card1 = t.Player[0]->Card2 = t.Player[0]->Card3 = -1;
    t.Player[1]->Lives = 2;
    t.Player[1]->Card1 = 3;
    t.Player[1]->Card2 = 7;
    t.Player[1]->Card3 = 11;
    for (int k = 2; k < 4; ++k) {
        t.Player[k]->Lives = -1;
        t.Player[k]->Card1 = t.Player[k]->Card2 = t.Player[k]->Card3 = -1;
    }
    playerControll::Lives = 1;
    playerControll::Card1 = 20;
    playerControll::Card2 = 21;
    playerControll::Card3 = 22;
    t.midCard1 = 30;
    t.midCard2 = 31;
    t.midCard3 = 29;
    t.NewMidCardMixed = false;
    t.UsedCardMixlist = {26, 27};
    t.Round = 0;
    t.Topcard = 19;
    t.playerturnnumber = 2;
}

// The three rules are stored before a test loads the scene, and they match fields 102 to 104 of
// kHead, "1,0,1".
struct SaveFixture : RoundFixture {
    explicit SaveFixture(int opponents = 2) : RoundFixture(opponents) {
        settings::write(eng.store(), settings::keys::SpezialPlayerLost, "1");
        settings::write(eng.store(), settings::keys::FEUER, "0");
        settings::write(eng.store(), settings::keys::SCHIEBEN, "1");
    }
};

TEST(SaveGame, TurnRecordFieldForField) {
    SaveFixture f;
    ASSERT_TRUE(f.LoadToFirstTurn());
    SetRecordedState(f.table());
    f.table().SaveGame(false);
    EXPECT_EQ(f.Saved(), kTurnRecord);
    const auto fields = Fields(kTurnRecord);
    EXPECT_EQ(fields.size(), 168u); // 166 + the two used cards
    EXPECT_EQ(fields[146], "0-1");
}

// No comma separates kind and card: kind 0 with card 3 gives "03", so a reader has to cut off the
// first character before it reads the number.
TEST(SaveGame, TurnRecordKindRunsIntoTheFirstCard) {
    SaveFixture f;
    ASSERT_TRUE(f.LoadToFirstTurn());
    SetRecordedState(f.table());
    f.table().Player[0]->Card1 = 3;
    f.table().SaveGame(false);
    EXPECT_EQ(Fields(f.Saved())[146], "03");
}

// After the middle 30, 31, 29 come one 0 field and the count 0, whose comma closes the record even
// with no card behind it.
TEST(SaveGame, EmptyUsedPileEndsWithTheCountAndItsComma) {
    SaveFixture f;
    ASSERT_TRUE(f.LoadToFirstTurn());
    SetRecordedState(f.table());
    f.table().UsedCardMixlist.clear();
    f.table().SaveGame(false);
    EXPECT_TRUE(f.Saved().ends_with(",30,31,29,0,0,")) << f.Saved();
}

// The state still has hands and a middle, so this also shows that a round-end record leaves them
// out: 146 head fields and the kind digit make 147.
TEST(SaveGame, RoundEndRecordFieldForField) {
    SaveFixture f;
    ASSERT_TRUE(f.LoadToFirstTurn());
    SetRecordedState(f.table());
    f.table().SaveGame(true);
    EXPECT_EQ(f.Saved(), kRoundEndRecord);
    EXPECT_TRUE(f.Saved().ends_with(",2,1,1"));
    EXPECT_EQ(Fields(f.Saved()).size(), 147u);
}

// The table is built for four opponents while the record says two, so the counts checked below can
// come only from the record.
TEST(Resume, TurnRecordRestoresTheTableAndGivesTheStoredTurn) {
    SaveFixture f(4);
    settings::write(f.eng.store(), settings::keys::SaveGame, kTurnRecord);
    settings::write(f.eng.store(), settings::keys::SpezialPlayerLost,
                    "0"); // the menu says otherwise now
    ASSERT_TRUE(f.LoadToFirstTurn());
    main& t = f.table();

    EXPECT_EQ(f.observer.turns, std::vector<int>{2});
    // Eighteen slots 0.08 s apart (four computer hands, the human's, the middle): the last move
    // starts at 1.36 s and is done 10 + 500 + 120 ms later.
    EXPECT_GE(f.observer.turnTimes[0], 1990);
    EXPECT_LT(f.observer.turnTimes[0], 2020);

    // The record carries its own rules, and they replace the stored setting: "0" went in, field
    // 102 brings back "1".
    EXPECT_EQ(settings::read(f.eng.store(), settings::keys::SpezialPlayerLost), "1");
    EXPECT_EQ(t.countofPlayer, 2);
    EXPECT_EQ(t.PlayerLived, 2);
    EXPECT_EQ(t.Playerinrowhaswipe, 0);
    EXPECT_EQ(t.Playerstart, 2);
    EXPECT_TRUE(t.GameHasStarted);
    EXPECT_FALSE(t.ResumGame);
    EXPECT_EQ(playerControll::Lives, 1);
    EXPECT_EQ(f.Lives(), (std::array<int, 5>{1, -1, 2, -1, -1}));
    EXPECT_EQ(t.Player[0]->Card1, -1);
    EXPECT_EQ((std::array<int, 3>{t.Player[1]->Card1, t.Player[1]->Card2, t.Player[1]->Card3}),
              (std::array<int, 3>{3, 7, 11}));
    EXPECT_EQ(
        (std::array<int, 3>{playerControll::Card1, playerControll::Card2, playerControll::Card3}),
        (std::array<int, 3>{20, 21, 22}));
    // The middle comes back laid in reverse.
    EXPECT_EQ(t.midCard1, 29);
    EXPECT_EQ(t.midCard2, 31);
    EXPECT_EQ(t.midCard3, 30);
    EXPECT_FLOAT_EQ(t.card(29)->transform().position().x, -3.0f);
    EXPECT_FLOAT_EQ(t.card(30)->transform().position().x, 5.0f);
    EXPECT_FLOAT_EQ(t.card(7)->transform().position().x, -2.212f);
    EXPECT_EQ(t.UsedCardMixlist, (std::vector<int>{26, 27}));
    EXPECT_FALSE(t.NewMidCardMixed);
    EXPECT_EQ(t.Topcard, 19);
    // Hearts already lost and the seat that is out stay hidden.
    EXPECT_FALSE(t.Hearts[0]->active_self());
    // Each seat has three hearts, the human's first, and they go out from the lowest index. The
    // human's 1 life leaves only heart 2; seat 2 with 2 lives has lost just heart 3 * 2 = 6.
    EXPECT_FALSE(t.Hearts[1]->active_self());
    EXPECT_TRUE(t.Hearts[2]->active_self());
    EXPECT_FALSE(t.Hearts[6]->active_self());
    EXPECT_TRUE(t.Hearts[7]->active_self());
    EXPECT_FALSE(t.PlayerBox[0]->active_self());
    EXPECT_FALSE(t.PlayerBoxBackground[0]->active_self());
    EXPECT_TRUE(t.PlayerBoxBackground[1]->active_self());
    // The turn start saved the game again, now with the middle as it lies.
    EXPECT_EQ(f.Saved(), kHead + "0-1,-1,-1,3,7,11,-1,-1,-1,-1,-1,-1,20,21,22,29,31,30,0,2,26,27,");
}

TEST(Resume, RoundEndRecordDealsANewRoundForTheStoredSeat) {
    SaveFixture f(4);
    settings::write(f.eng.store(), settings::keys::SaveGame, kRoundEndRecord);
    ASSERT_TRUE(f.LoadToFirstTurn());
    main& t = f.table();
    EXPECT_EQ(f.observer.turns, std::vector<int>{2});
    EXPECT_EQ(t.Playerstart, 2); // a resumed round does not move the starting seat
    EXPECT_EQ(t.countofPlayer, 2);
    EXPECT_EQ(f.Lives(), (std::array<int, 5>{1, -1, 2, -1, -1}));
    // Computer 1 is out and gets no cards; the others were dealt.
    EXPECT_EQ(t.Player[0]->Card1, -1);
    EXPECT_NE(t.Player[1]->Card1, -1);
    // 31 is the top of a full deck; computer 2, the human and the middle took three cards each,
    // which leaves 22.
    EXPECT_EQ(t.Topcard, 31 - 3 * 3);
    EXPECT_FALSE(t.GameHasStarted);
}

// Fields 97 and 101 hold the living seats and the opponents, both 3 here: the human and computers
// 1 and 3 are alive. Fields 105 to 107 are the lives of computers 1 to 3. The stored turn stays at
// seat 2, so the opening has to pass on to seat 3.
TEST(Resume, RoundEndRecordWhoseSeatWentOutOpensWithTheNextSeat) {
    SaveFixture f(4);
    // Three opponents; seat 2 went out in the saved round, which ended on its turn.
    std::string record = WithField(kRoundEndRecord, 97, "3");
    record = WithField(record, 101, "3");
    record = WithField(record, 105, "2");
    record = WithField(record, 106, "-1");
    record = WithField(record, 107, "3");
    settings::write(f.eng.store(), settings::keys::SaveGame, record);
    ASSERT_TRUE(f.LoadToFirstTurn());
    EXPECT_EQ(f.observer.turns, std::vector<int>{3});
    EXPECT_EQ(f.table().Player[1]->Card1, -1);
}

TEST(Resume, StoredGameRoundTripsThroughAFileStore) {
    // The record must come back unchanged from a store on disk, as after closing the app.
    const auto home =
        std::filesystem::temp_directory_path() / ("mirvalo-save-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    {
        engine::Log log;
        log.set_stderr(false);
        auto store = engine::SettingsStore::open_folder(home, log);
        settings::write(*store, settings::keys::SaveGame, kTurnRecord);
    }
    {
        engine::Log log;
        log.set_stderr(false);
        // A second store on the same folder, opened after the first was destroyed with its block,
        // has nothing but the files to read from.
        auto store = engine::SettingsStore::open_folder(home, log);
        EXPECT_EQ(settings::read(*store, settings::keys::SaveGame), kTurnRecord);
    }
    std::filesystem::remove_all(home);
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct Damaged {
    const char* name;
    std::string record;
};

// GoogleTest finds this by argument-dependent lookup; without it a failure would print the struct
// as raw bytes.
void PrintTo(const Damaged& d, std::ostream* os) {
    *os << d.name;
}

class DamagedRecord : public ::testing::TestWithParam<Damaged> {};

TEST_P(DamagedRecord, IsDiscardedAndAFreshGameIsDealt) {
    SaveFixture f(4);
    // Field 102 of kHead is "1", so a "0" that survives shows that the record's rules were not
    // applied.
    settings::write(f.eng.store(), settings::keys::SpezialPlayerLost, "0");
    settings::write(f.eng.store(), settings::keys::SaveGame, GetParam().record);
    // Loads the scene without running on to the first turn: that turn saves a record of its own,
    // and the emptied setting could no longer be seen.
    f.eng.load_scene_now(kGameSceneIndex);
    main& t = f.table();
    EXPECT_EQ(f.Saved(), "");
    EXPECT_TRUE(f.eng.log().contains("SaveGame cannot be read"));
    EXPECT_FALSE(t.ResumGame);
    // Nothing of the record was taken over: not its rules, not its seats, not its lives.
    EXPECT_EQ(settings::read(f.eng.store(), settings::keys::SpezialPlayerLost), "0");
    EXPECT_EQ(t.countofPlayer, 4);
    EXPECT_EQ(t.PlayerLived, 5);
    EXPECT_EQ(f.Lives(), (std::array<int, 5>{3, 3, 3, 3, 3}));
    ASSERT_TRUE(f.eng.run_until([&] { return !f.observer.turns.empty(); }, 20000));
    EXPECT_EQ(f.observer.turns, std::vector<int>{0}); // a fresh game opens with the human
    EXPECT_NE(f.Saved(), "");                         // and saves its own first turn
}

// Keeps the first fields of a record. The last one kept gets its comma, so the missing fields are
// the only damage. A number above the record's own count would add empty fields instead.
std::string Truncated(const std::string& record, std::size_t fields) {
    auto f = Fields(record);
    f.resize(fields);
    return Join(f, true);
}

// 150 fields stop after computer 2's first card; 167 leave one used card where the count says 2.
// Field 111 set to 0 repeats the card object of field 110. Field 158 is the human's first card,
// but 3 already lies in field 149; field 163 is the last middle card, but 7 is in field 150. Card
// 32 is one past the last, 31.
INSTANTIATE_TEST_SUITE_P(
    Records, DamagedRecord,
    ::testing::Values(Damaged{"too_few_fields", Truncated(kTurnRecord, 100)},
                      Damaged{"turn_record_without_its_hands", Truncated(kTurnRecord, 150)},
                      Damaged{"used_pile_shorter_than_its_count", Truncated(kTurnRecord, 167)},
                      Damaged{"letters_in_a_number", WithField(kTurnRecord, 97, "2x")},
                      Damaged{"empty_number_field", WithField(kTurnRecord, 143, "")},
                      Damaged{"card_outside_the_deck", WithField(kTurnRecord, 149, "32")},
                      Damaged{"card_object_twice", WithField(kTurnRecord, 111, "0")},
                      Damaged{"card_in_two_places", WithField(kTurnRecord, 158, "3")},
                      Damaged{"card_in_the_middle_and_a_hand", WithField(kTurnRecord, 163, "7")},
                      Damaged{"lives_that_are_no_lives", WithField(kTurnRecord, 106, "7")},
                      Damaged{"seat_outside_the_table", WithField(kTurnRecord, 144, "4")},
                      Damaged{"unknown_record_kind", WithField(kRoundEndRecord, 146, "2")},
                      Damaged{"not_a_record", "hello"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
