// The end of a round: the hands shown, the placing lines, lives taken, seats eliminated, the end
// of the game with its counting and reports, and the way on to the next round.
#include "table/main.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "services/Analytics.hpp"
#include "services/GameServices.hpp"
#include "services/Mirvalo.hpp"
#include "settings/keys.hpp"
#include "texts/phrases.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {
// The table every peer values at an online round end, by seat 1..4: one line that two peers'
// logs can be compared by (the deck's order, the hands, the middle, the lives).
std::string TableInWords(const main& t) {
    // A null deck slot becomes an empty string rather than being dropped, so the other names keep
    // their position in the line.
    std::vector<std::string> deck;
    for (const auto* c : *t.Cards)
        deck.push_back(c ? c->name() : std::string{});
    std::vector<std::string> hands;
    std::vector<int> lives;
    for (int seat = 1; seat <= 4; ++seat) {
        const auto k = static_cast<std::size_t>(seat - 1);
        // Only seats 3 and 4 can be played by a computer online.
        const bool computer = (seat == 3 && t.Player3isKI) || (seat == 4 && t.Player4isKI);
        std::array<int, 3> hand = t.OnlineCards(seat);
        int left = t.OnlinePlayerLives[k];
        // The local player's hand lives in playerControll and a computer's in its PlayerKI, so
        // both replace what OnlineCards gave. Only a computer's lives are replaced too; the local
        // seat keeps its OnlinePlayerLives entry.
        if (seat == playerControll::Playernumber) {
            hand = {playerControll::Card1, playerControll::Card2, playerControll::Card3};
        } else if (computer && t.Player[k]) {
            hand = {t.Player[k]->Card1, t.Player[k]->Card2, t.Player[k]->Card3};
            left = t.Player[k]->Lives;
        }
        hands.push_back(fmt::format("{}", fmt::join(hand, ",")));
        lives.push_back(left);
    }
    return fmt::format("round {} middle {},{},{} hands {} lives {} deck {}", t.Round, t.midCard1,
                       t.midCard2, t.midCard3, fmt::join(hands, " "), fmt::join(lives, ","),
                       fmt::join(deck, ","));
}

// These helpers accept a null object and then do nothing, or return an empty string, so callers
// can pass table slots that have no object.
void SetText(engine::Text* t, std::string_view s) {
    if (t) t->text = s;
}
std::string TextOf(const engine::Text* t) {
    return t ? t->text : std::string{};
}
// The round-end code hides and shows many objects by scale 0 or 1. Such an object stays active,
// unlike one switched off through SetActive.
void SetScale(engine::GameObject* o, float s) {
    if (o) o->transform().set_local_scale({s, s, s});
}
void SetScale(engine::Text* t, float s) {
    if (t) SetScale(&t->object(), s);
}
void SetActive(engine::GameObject* o, bool on) {
    if (o) o->set_active(on);
}
// Face up: half a turn about the vertical axis.
void FaceUp(engine::GameObject& c) {
    c.transform().set_local_euler({0, 180, 0});
}
} // namespace

// --- entry points ----------------------------------------------------------------------------

void main::EndRound(bool RPC) {
    // Only an announcement comes with the state it was valued over; a round end taken here
    // (the last player left alone) has none, and neither has one nested in it.
    const bool announced = std::exchange(announced_, false);
    try {
        // The turn markers, the emotes and the turn timer are cleared before any of the early
        // returns below, so this happens even on a peer that goes on to wait for the announcement.
        for (auto* m : OpponentTurnsImage)
            SetActive(m, false);
        SetText(PlayerTurnsText, "");
        SetActive(playerControll::StaticEmoteButton, false);
        SetActive(playerControll::staticEmoteMenue, false);
        playerControll::Timerstart = false;
        SetText(playerControll::AutomaticWipe, "");

        // roundOver_ makes an online round end run once: a second announcement or a late local
        // call stops here and takes no second life.
        if (OnlineGame && roundOver_) {
            Log().info("EndRound: this round has ended already");
            return;
        }
        if (OnlineGame && !RPC) {
            // Only the master announces; every peer then runs the round end on the same state.
            if (IsMasterClient) {
                // The state is sent and the seats in play are noted before the announcement goes
                // out. The master does not value the round here either; he does it when
                // EndroundRPC reaches him through RpcTarget::All.
                SyncData();
                NoteSeatsInPlay(OnlinePlayerLives);
                if (Net) Net->Rpc("EndroundRPC", RpcTarget::All, {});
            }
            return;
        }
        // Every peer values the round over the seats the announcing state had in play. A
        // departure it had not seen is taken after the round end, the sender's own included
        // (his part of the call runs before he hears of it); one it had seen is taken first,
        // and one seen here only is valued as the sender had it and taken out again after.
        if (OnlineGame) {
            // A seat is held when the announcing state had it in play and it has not departed
            // here. With seats in play 3, 2, -1, 1 and the second seat departed, the flags become
            // true, false, false, true.
            for (std::size_t u = 0; u < 4; ++u)
                departureHeld_[u] = seatsInPlay_[u] >= 0 && !departed_[u];
            Log().info("EndRound: valued over the seats in play {} {} {} {}, gone here {} {} {} {}",
                       seatsInPlay_[0], seatsInPlay_[1], seatsInPlay_[2], seatsInPlay_[3],
                       departed_[0], departed_[1], departed_[2], departed_[3]);
            if (Log().enabled(engine::LogLevel::Info))
                Log().info("EndRound: table {}", TableInWords(*this));
            // The connected players are compared with those expected to remain. With four in the
            // game and one known to be gone, three are expected; if only two are connected, a
            // departure has yet to be handled.
            if (Net && Net->PlayerCount() != PlayerInTheOnlineGame - NumberOfPlayerDisconnected)
                CheckWhoIsDisconnected();
        }
        // This has to be read before the flags are cleared on the next step, because it decides
        // whether departures are checked again once the round is valued.
        const bool held =
            std::find(departureHeld_.begin(), departureHeld_.end(), true) != departureHeld_.end();
        departureHeld_ = {};
        // The departure check above can end the round itself through a nested EndRound, so the
        // flag is tested again before anything is valued.
        if (OnlineGame && roundOver_) return;
        std::array<bool, 4> reinstated{};
        if (OnlineGame) {
            // Set before the valuing starts, so that a nested or repeated call finds the round
            // closed.
            roundOver_ = true;
            if (announced) reinstated = ReinstateForRoundEnd();
        }
        // Tested after the reinstatement, since seats put back for an announced round end decide
        // which of the two endings runs.
        if (OnlineGame && PlayerLived == 1) {
            LastPlayerStanding();
        } else {
            NormalRoundEnd();
        }
        // Seats that were put back only for the valuing leave again first; then the departures
        // held during it are looked at.
        TakeOutAgainAfterRoundEnd(reinstated);
        if (held) CheckWhoIsDisconnected();
    } catch (const std::exception& e) {
        // The error is logged and passed on, so the caller still sees the failure.
        Log().error("Endround:{}", e.what());
        throw;
    }
}

// Announces from whichever peer calls it, whereas EndRound(false) announces online only on the
// master. Offline there is nobody to tell and the round ends directly.
void main::EndroundToAll() {
    if (!OnlineGame) {
        EndRound(false);
        return;
    }
    SyncData();
    NoteSeatsInPlay(OnlinePlayerLives);
    if (Net) Net->Rpc("EndroundRPC", RpcTarget::All, {});
}

void main::EndroundRPC() {
    // EndRound takes this flag and clears it as its first step, so an EndRound nested inside it
    // does not count as announced.
    announced_ = true;
    EndRound(true);
    announced_ = false;
}

// --- the normal round end --------------------------------------------------------------------

void main::ResetRoundEndFlags() {
    // Has to run before the scoring: a life flag left from the last round would spare that seat in
    // the second pass of NormalRoundEnd, and an old lowest score above 20 would distort the
    // alternative rule. -1 stands for no such score.
    for (auto* line : PlatzText)
        SetText(line, "");
    Playerminuslive = false;
    KIminuslive.fill(false);
    spielermitdenniedrigstenüber20 = -1;
}

bool main::AlternativeRoundEnd() const {
    // The alternative rule has separate settings for online and offline games.
    return settings::is_on(Store(), OnlineGame ? settings::keys::MultiplayerPlayerGameEnd
                                               : settings::keys::SpezialPlayerLost);
}

bool& main::LostLifeFlag(int seat) {
    // Seat 0 is the offline human; seats 1 to 4 map to entries 0 to 3. Any other seat makes at()
    // throw.
    if (seat == 0) return Playerminuslive;
    return KIminuslive.at(static_cast<std::size_t>(seat - 1));
}

int main::LocalSeat() const {
    // Offline the local player is seat 0. Online he has one of the table seats, and playerControll
    // stands in when there is no network object.
    if (!OnlineGame) return 0;
    return Net ? Net->LocalSeat() : playerControll::Playernumber;
}

// Works in two passes. Writing the placing lines takes lives seat by seat through PlatzSchreiben;
// the second pass then catches those the lines cannot settle alone, such as seats tied for last.
// The life flags keep a seat from paying twice.
void main::NormalRoundEnd() {
    Scene().start(WaitMethode(), "WaitMethode");
    ResetRoundEndFlags();

    // Seat scores; a seat without cards scores 0.
    std::array<float, 5> score{};
    if (!OnlineGame) {
        score[0] = playerControll::GetPoints();
        for (int s = 1; s <= 4; ++s)
            if (const auto& p = Player[static_cast<std::size_t>(s - 1)])
                score[static_cast<std::size_t>(s)] = p->GetPoints();
    } else {
        // Entry 0 stays 0 online because nobody sits there. A computer seat is scored from its
        // PlayerKI, and only when its OnlinePlayerLives entry is -1 while its own Lives are not.
        for (int s = 1; s <= 4; ++s) {
            float v = 0;
            // Every seat is valued from the cards this table holds, the same on every peer;
            // "Points" is what each player says of himself.
            if (OnlinePlayerLives[static_cast<std::size_t>(s - 1)] != -1) {
                v = SeatHandValue(s);
            } else if (s == 3 && Player3isKI && Player[2] && Player[2]->Lives != -1) {
                v = Player[2]->GetPoints();
            } else if (s == 4 && Player4isKI && Player[3] && Player[3]->Lives != -1) {
                v = Player[3]->GetPoints();
            }
            score[static_cast<std::size_t>(s)] = v;
        }
    }

    // Finds the lowest score strictly above 20. Scores of 31, 24, 20 and 12 give 24; if nobody is
    // above 20 it stays -1.
    for (float v : score)
        if (v > 20 && (spielermitdenniedrigstenüber20 == -1 || v < spielermitdenniedrigstenüber20))
            spielermitdenniedrigstenüber20 = v;

    // Equal scores share a place; the places after them are skipped.
    std::array<int, 5> place{};
    // A place is one plus the number of higher scores. Scores of 31, 20, 31, 12 and 0 give places
    // 1, 3, 1, 4 and 5.
    for (std::size_t s = 0; s < 5; ++s) {
        place[s] = 1;
        for (float other : score)
            if (other > score[s]) ++place[s];
    }

    SetText(EndInfoTitel, Texts->RoundEnded.at(static_cast<std::size_t>(LanguageNumber)));

    // Asks about cards rather than lives, because a seat that has just lost its last life in this
    // round still holds its hand and belongs in the placing.
    auto holdsCards = [this](int s) {
        if (!OnlineGame)
            return Player[static_cast<std::size_t>(s - 1)] &&
                   Player[static_cast<std::size_t>(s - 1)]->Card1 != -1;
        const bool computer = (s == 3 && Player3isKI) || (s == 4 && Player4isKI);
        if (computer && Player[static_cast<std::size_t>(s - 1)]->Card1 != -1) return true;
        return OnlineCards(s)[0] != -1;
    };

    // Best first, ties in seat order; `last` ends as the place of the lowest seat holding cards.
    int Belegt = 0;
    int last = 5;
    for (int p = 1; p <= 5; ++p) {
        for (int s = 0; s <= 4; ++s) {
            if (place[static_cast<std::size_t>(s)] != p) continue;
            const float v = score[static_cast<std::size_t>(s)];
            if (s == 0) {
                // Skipped without raising Belegt, so online the first line goes to a real seat.
                if (OnlineGame) continue;
                PlatzSchreiben(p, 0, Belegt, v);
                last = p;
                ++Belegt;
                continue;
            }
            // Places are walked upwards, so the last assignment wins. Seats without cards score 0
            // and fall to the end, but do not move this value.
            if (holdsCards(s)) last = p;
            PlatzSchreiben(p, s, Belegt, v);
            ++Belegt;
        }
    }

    // The losing place for the second pass. For example, scores of 31, 25, 12 and 12 with four in
    // the game give places 1, 2, 3 and 3: the fourth line has already cost one of the tied seats a
    // life, and place 3 here makes the other pay as well.
    int L = last;
    // PlayerLived may have dropped while the lines were written, because TakeLife eliminates seats
    // at once.
    if (L > PlayerLived) L = PlayerLived;
    // A seat eliminated by its own line takes the losing place onto itself.
    if (!OnlineGame && Playerminuslive && playerControll::Lives == -1) L = place[0];
    // Without this, a seat in place 4 going out would lower PlayerLived from 4 to 3, the limit
    // above would move the losing place to 3, and the third seat would pay too. Setting it back to
    // the eliminated seat's own place prevents that.
    for (int s = 1; s <= 4; ++s)
        if (KIminuslive[static_cast<std::size_t>(s - 1)] && SeatLives(s) == -1)
            L = place[static_cast<std::size_t>(s)];

    if (!OnlineGame) {
        int n = 0;
        for (const auto& p : Player)
            if (p && p->Card1 != -1) ++n;
        const int firstCleared = n <= 1 ? 2 : n == 2 ? 3 : n == 3 ? 4 : 5;
        for (int i = firstCleared; i < 5; ++i)
            SetText(PlatzText[static_cast<std::size_t>(i)], "");
    }

    // The best hand is read back from the text of the first line. If that line ends in 33, every
    // seat not in first place loses a life, whatever its own place or the alternative rule.
    const std::string first = TextOf(PlatzText[0]);
    const bool threeAces = first.ends_with("33");
    const bool alternative = AlternativeRoundEnd();
    for (int s = OnlineGame ? 1 : 0; s <= 4; ++s) {
        const auto u = static_cast<std::size_t>(s);
        // First place never pays, and a seat already charged while its line was written is passed
        // over.
        if (place[u] == 1 || LostLifeFlag(s)) continue;
        if (threeAces) {
            TakeLife(s);
        } else if (place[u] == L) {
            // Under the alternative rule, scores of 20 or less and the lowest above 20 belong to
            // PlatzSchreiben, so what is left here is a losing place with another score above 20.
            if (!alternative || (score[u] >= 20 && score[u] != spielermitdenniedrigstenüber20))
                TakeLife(s);
        }
    }

    RoundEndTail();
}

void main::PlatzSchreiben(int Platz, int Spieler, int Belegt, float Punkte) {
    // A score of 0 means a seat without cards: it gets no line and loses no life here. The caller
    // still counts it in Belegt.
    if (Punkte == 0) return;
    const auto L = static_cast<std::size_t>(LanguageNumber);
    std::string name;
    if (Spieler == 0) {
        name = " " + Texts->You.at(L);
    } else if (Spieler >= 1 && Spieler <= 4) {
        name = " " + TextOf(OpponentLabel(Spieler));
    }
    // "{}" of a float is its shortest form: 21, 30.5.
    if (Belegt >= 0 && Belegt <= 4)
        SetText(PlatzText[static_cast<std::size_t>(Belegt)],
                fmt::format("{}.{}: {}", Platz, name, Punkte));

    // Belegt counts from 0, so with four in the game the line with Belegt 3 belongs to the last
    // one.
    const bool lastInGame = Belegt + 1 == PlayerLived;
    // The alternative rule can cost several seats a life in one round: with 31, 24, 18 and 12, all
    // but the first are hit.
    const bool alternativeHit =
        AlternativeRoundEnd() && (Punkte <= 20 || Punkte == spielermitdenniedrigstenüber20);
    if (Platz != 1 && (lastInGame || alternativeHit) && Spieler >= 0 && Spieler <= 4)
        TakeLife(Spieler);
}

// --- lives -------------------------------------------------------------------------------------

void main::TakeLife(int seat) {
    // Lives count the hearts left, so 0 still means in the game and -1 means out. Going from 1 to
    // 0 shrinks the last heart; the next loss, from 0 to -1, eliminates the seat. A seat already
    // at -1 is left alone.
    if (seat < 0 || seat > 4) return;
    if (!OnlineGame && seat == 0) {
        int& lives = playerControll::Lives;
        if (lives < 0) return;
        LostLifeFlag(0) = true;
        if (lives >= 1) {
            // Has to come before the decrement, because the animation picks its heart from the
            // lives still held.
            PlayLostLiveAnimation(0);
        } else {
            // The human going out ends an offline game at once. His place is the number still in
            // the game: with three left he finishes third.
            ShowGameEndTitle(PlayerLived);
            GameEnd = true;
        }
        --lives;
        return;
    }
    if (OnlineGame && seat == 0) return;

    // All opponents are computers offline, only seats 3 and 4 can be online. This decides whether
    // the lives are kept in PlayerKI or in OnlinePlayerLives.
    const bool computer = !OnlineGame || (seat == 3 && Player3isKI) || (seat == 4 && Player4isKI);
    int* counter = nullptr;
    if (computer) {
        auto& p = Player[static_cast<std::size_t>(seat - 1)];
        if (!p) return;
        counter = &p->Lives;
    } else {
        counter = &OnlinePlayerLives[static_cast<std::size_t>(seat - 1)];
    }
    if (*counter < 0) return;
    LostLifeFlag(seat) = true;
    if (*counter >= 1) {
        PlayLostLiveAnimation(seat);
    } else {
        // The rank has to be taken before EliminateSeat lowers PlayerLived; with three left, the
        // local player ranks third and not second.
        if (!computer && seat == LocalSeat()) ThisOnlinePlayerRank = PlayerLived;
        EliminateSeat(seat);
        if (PlayerLived == 1) {
            // Offline, the last opponent has just gone out, so the human is the one left and has
            // place 1. Online, each peer shows its own rank.
            ShowGameEndTitle(OnlineGame ? ThisOnlinePlayerRank : 1);
            GameEnd = true;
        }
    }
    *counter = std::max(-1, *counter - 1);
}

void main::EliminateSeat(int seat) {
    if (seat < 1 || seat > 4) return;
    const auto k = static_cast<std::size_t>(seat - 1);
    // Only the display, the count of seats and the mark for going out by play are changed here.
    // The life counter is lowered by TakeLife after this returns.
    SetScale(PlayerBox[k], 0);
    SetActive(PlayerBoxBackground[k], false);
    --PlayerLived;
    outByPlay_[k] = true;
}

std::string main::GameEndTitle(int place) const {
    return texts::GameEndTitle(*Texts, LanguageNumber, place);
}

void main::ShowGameEndTitle(int place) {
    SetText(EndInfoTitel, GameEndTitle(place));
    // The place is kept next to the title so that it can be read without parsing the text.
    GameEndPlace = place;
}

void main::PlayLostLiveAnimation(int Player_l) {
    try {
        const int seat = Player_l;
        const bool local = seat == LocalSeat();
        int h = 0;
        if (!OnlineGame && seat == 0) {
            // The lives are read before TakeLife lowers them, so h runs from 3 for the first loss
            // to 1 for the last heart.
            h = playerControll::Lives;
        } else if (OnlineGame && local) {
            h = OnlinePlayerLives.at(static_cast<std::size_t>(seat - 1));
        } else {
            h = SeatLives(seat);
        }
        // Any other count would point at a heart of another seat or outside the array.
        if (h < 1 || h > 3) throw std::out_of_range(fmt::format("no heart for {} lives", h));
        // The local player's hearts are 0 to 2, whatever his seat; seat s has three from 3*s on.
        // Seat 2 losing its first of three lives gives 3*2+3-3 = 6, and its last heart is 8.
        // RemoveLostHearts relies on the same layout.
        const int index = local ? 3 - h : 3 * seat + 3 - h;
        engine::GameObject* heart = Hearts.at(static_cast<std::size_t>(index));
        if (!heart) throw std::runtime_error(fmt::format("heart {} is not wired", index));

        auto* anim = heart->get<engine::Animation>();
        if (!anim) anim = &heart->add<engine::Animation>();
        // A heart may already carry a clip, so the old state is cleared before the new one is
        // added and played.
        anim->stop();
        anim->clear();
        anim->play_automatically = false;
        auto clip = std::make_shared<engine::AnimationClip>();
        clip->name = "LostLive";
        clip->wrap = engine::WrapMode::Once;
        const engine::Curve shrink({{0.0f, 0.25f}, {1.5f, 0.0f}});
        clip->set_curve(engine::AnimProperty::ScaleX, shrink);
        clip->set_curve(engine::AnimProperty::ScaleY, shrink);
        anim->add_clip(clip, clip->name);
        anim->play(clip->name);
        StarTimerToDelete(1520, anim, -1, -1, -1, -1, false, 0);
    } catch (const std::exception&) {
        Log().error("{}", Player_l);
        throw;
    }
}

// --- last player standing (online) -------------------------------------------------------------

bool main::PublicRoom() const {
    // Private rooms are named with "YES" or "NO" at the end.
    const std::string room = Net ? Net->RoomName() : std::string{};
    // With no network object the name is empty and the room counts as public. The result decides
    // whether an online game goes into the wins and games counters.
    return !room.ends_with("ES") && !room.ends_with("NO");
}

// Ends an online game in which only one seat is left before the round is valued. No hands are
// scored and no lives taken; and as RoundEndTail does not run, the win, the button and the
// observer calls are handled here.
void main::LastPlayerStanding() {
    Scene().start(WaitMethode(), "WaitMethode");
    const auto L = static_cast<std::size_t>(LanguageNumber);
    const int local = LocalSeat();
    // Only the peer still holding a seat gets the winner's title and the win; one that was
    // eliminated and kept watching gets neither.
    const bool inGame =
        local >= 1 && local <= 4 && OnlinePlayerLives[static_cast<std::size_t>(local - 1)] >= 0;
    if (inGame) ShowGameEndTitle(1);
    SetText(PlatzText[0], Texts->AllDisconnect.at(L));
    for (std::size_t i = 1; i < 5; ++i)
        SetText(PlatzText[i], "");
    GameEnd = true;
    if (inGame && PublicRoom()) {
        // The stored win is raised first, so it stays even if a report throws.
        const int wins = settings::increment(Store(), settings::keys::ONLINEWINSXXX);
        try {
            if (Services && settings::read(Store(), settings::keys::ConToGoogle) == 1) {
                Services->ReportScore(wins, Mirvalo::leaderboard_online_siege, IgnoreResult);
                Services->IncrementAchievement(Mirvalo::achievement_online_profi, 1, IgnoreResult);
                Services->IncrementAchievement(Mirvalo::achievement_online_experte, 1,
                                               IgnoreResult);
            }
        } catch (const std::exception& e) {
            Log().warning("game end reports: {}", e.what());
        }
    }
    // There is no countdown at a game end: the player leaves through the button, and
    // continue_Click sees GameEnd and returns to scene 0.
    SetScale(ContinueInText, 0);
    SetScale(Continue, 1);
    SetText(ContinueButtonText, Texts->To_menu.at(L));
    if (Observer) {
        Observer->OnRoundEnd(*this);
        Observer->OnGameEnd(*this);
    }
}

// --- the tail: game over, counting, continue
// -------------------------------------------------------

void main::RoundEndTail() {
    const auto L = static_cast<std::size_t>(LanguageNumber);
    if (GameEnd) {
        bool won = false;
        if (OnlineGame) {
            // TakeLife may have written a title already; online it is set again from this peer's
            // own rank.
            ShowGameEndTitle(ThisOnlinePlayerRank);
            SetScale(ContinueInText, 0);
            SetScale(Continue, 1);
            SetText(ContinueButtonText, Texts->To_menu.at(L));
            won = ThisOnlinePlayerRank == 1;
        } else {
            // The finished game's record is overwritten here, and the save further down is skipped
            // because GameEnd is set.
            settings::write(Store(), settings::keys::SaveGame, "");
            SetScale(Continue, 0);
            SetScale(AlternativButtons, 1.342282f);
            // The game ends offline with the human out or with the last opponent out.
            won = playerControll::Lives >= 0;
        }
        CountGameEnd(won);
    } else if (OnlineGame) {
        // A player who went out earlier keeps watching, so his title shows his rank while the
        // rounds go on.
        const int local = LocalSeat();
        if (local >= 1 && local <= 4 && OnlinePlayerLives[static_cast<std::size_t>(local - 1)] < 0)
            SetText(EndInfoTitel,
                    texts::EliminatedTitle(*Texts, LanguageNumber, ThisOnlinePlayerRank));
        SetScale(Continue, 0);
        StartContinueCountdown();
    }
    // Saved after the lives were taken, so that a resumed game starts from the result of this
    // round.
    if (!OnlineGame && !GameEnd) SaveGame(true);
    // The observer hears of the round end first and then, if it applies, of the game end.
    if (Observer) {
        Observer->OnRoundEnd(*this);
        if (GameEnd) Observer->OnGameEnd(*this);
    }
}

void main::StartContinueCountdown() {
    try {
        SetScale(ContinueInText, 1);
        SetText(ContinueInText, texts::ContinueCountdown(*Texts, LanguageNumber, 10));
        ContinueInSeconds = 10;
        // The deadline is 12000 ms ahead. Setting Timerstart hands over to FixedUpdate, which
        // updates the text and calls continue_Click when the time is up.
        TimerstartTime = Engine().now() + 12000;
        Timerstart = true;
    } catch (const std::exception& e) {
        Log().error("{}Bei Timer start", e.what());
        throw;
    }
}

void main::CountGameEnd(bool won) {
    auto& store = Store();
    // When this is true, Services is not null, which is why the calls under it do not test the
    // pointer again.
    const bool reports = Services && settings::read(store, settings::keys::ConToGoogle) == 1;
    if (won) {
        // A failing report skips the rest of the win's reports; the counting goes on.
        try {
            if (OnlineGame) {
                if (PublicRoom()) {
                    // Counted locally before any report, so a service failure does not cost the
                    // stored win.
                    const int wins = settings::increment(store, settings::keys::ONLINEWINSXXX);
                    if (reports) {
                        Services->ReportScore(wins, Mirvalo::leaderboard_online_siege,
                                              IgnoreResult);
                        Services->IncrementAchievement(Mirvalo::achievement_online_profi, 1,
                                                       IgnoreResult);
                        Services->IncrementAchievement(Mirvalo::achievement_online_experte, 1,
                                                       IgnoreResult);
                    }
                }
                const int local = LocalSeat();
                // Three lives at the end mean that none was lost. This report depends on being
                // signed in instead of on the setting behind the others, and it is also made for
                // private rooms.
                if (Services && Services->IsSignedIn() && local >= 1 && local <= 4 &&
                    OnlinePlayerLives[static_cast<std::size_t>(local - 1)] == 3)
                    Services->ReportProgress(Mirvalo::achievement_unbesiegbar, 100, IgnoreResult);
            } else {
                const int wins = settings::increment(store, settings::keys::WINSXXX);
                if (reports) {
                    Services->IncrementAchievement(Mirvalo::achievement_offline_experte, 1,
                                                   IgnoreResult);
                    Services->IncrementAchievement(Mirvalo::achievement_offline_profi, 1,
                                                   IgnoreResult);
                    if (playerControll::Lives == 3)
                        Services->ReportProgress(Mirvalo::achievement_unbesiegbar, 100,
                                                 IgnoreResult);
                    Services->ReportScore(wins, Mirvalo::leaderboard_offline_siege, IgnoreResult);
                }
            }
        } catch (const std::exception& e) {
            Log().warning("game end reports: {}", e.what());
        }
    }
    // A failing usage event or "Games" step skips the rest of the counting.
    try {
        if (Usage) Usage->CustomEvent("EndGame");
        settings::increment(store, settings::keys::Games);
        // The statistics page: games by kind (online as far as its wins are counted) and the
        // run of wins.
        if (!OnlineGame)
            settings::increment(store, settings::keys::OfflineGames);
        else if (PublicRoom())
            settings::increment(store, settings::keys::OnlineGames);
        // A win extends the run and a loss sets it to 0. The best run is written only when beaten:
        // with a best of 4, a fifth win in a row stores 5, while a loss compares 0 and changes
        // nothing.
        const int streak = won ? settings::increment(store, settings::keys::WinStreak) : 0;
        if (!won) settings::write(store, settings::keys::WinStreak, 0);
        if (streak > settings::read(store, settings::keys::BestWinStreak))
            settings::write(store, settings::keys::BestWinStreak, streak);
        if (reports) {
            Services->IncrementAchievement(Mirvalo::achievement_kenner, 1, IgnoreResult);
            Services->ReportProgress(Mirvalo::achievement_beginner, 100, IgnoreResult);
        }
    } catch (const std::exception& e) {
        Log().warning("game end counting: {}", e.what());
    }
}

// --- the hands and the hearts
// ----------------------------------------------------------------------

void main::ShowCards() {
    try {
        // Without a middle card there is no dealt round to show.
        if (midCard1 == -1) return;
        for (auto* icon : PlayerIcon)
            SetActive(icon, false);
        for (auto* label : OpponentObj)
            if (label) label->transform().set_local_position(kSeatLabelShowingHands);
        static constexpr float kShowX[3] = {3.29f, 4.61f, 5.93f};
        const int mids[3] = {midCard1, midCard2, midCard3};
        for (int i = 0; i < 3; ++i) {
            if (mids[i] < 0) continue;
            engine::GameObject* c = card(mids[i]);
            if (!c) continue;
            FaceUp(*c);
            c->transform().set_local_scale({20, 20, 1});
            c->transform().set_local_position({kShowX[i], 1, -2});
        }
        if (!OnlineGame) {
            // A computer that went out in this very round has -1 lives but still holds cards, so
            // its hand is shown as well. SetCardToShow skips the -1 cards of a seat without a
            // hand.
            for (const auto& p : Player)
                if (p && (p->Lives != -1 || p->Card1 != -1))
                    SetCardToShow(p->Card1, p->Card2, p->Card3);
            return;
        }
        const int local = LocalSeat();
        for (int s = 1; s <= 4; ++s) {
            // The local player's own cards are not laid out here.
            if (s == local) continue;
            const auto& h = OnlineCards(s);
            if (OnlinePlayerLives[static_cast<std::size_t>(s - 1)] >= 0 || h[0] != -1)
                SetCardToShow(h[0], h[1], h[2]);
        }
        if (Player3isKI && Player[2] && Player[2]->Lives != -1)
            SetCardToShow(Player[2]->Card1, Player[2]->Card2, Player[2]->Card3);
        if (Player4isKI && Player[3] && Player[3]->Lives != -1)
            SetCardToShow(Player[3]->Card1, Player[3]->Card2, Player[3]->Card3);
    } catch (const std::exception& e) {
        Log().error("{}", e.what());
        throw;
    }
}

void main::SetCardToShow(int Card1, int Card2, int Card3) {
    // The human's turn timer is stopped here as well, so it cannot run on while hands are on show.
    playerControll::Timerstart = false;
    static constexpr float kY[3] = {2.95f, 1.973f, 1.004f};
    static constexpr float kZ[3] = {-2.1f, -2.2f, -2.3f};
    const int cards[3] = {Card1, Card2, Card3};
    for (int i = 0; i < 3; ++i) {
        // A seat without cards has nothing to lay out.
        if (cards[i] < 0 || cards[i] > 31) continue;
        engine::GameObject* c = card(cards[i]);
        if (!c) continue;
        auto& tr = c->transform();
        // The x comes from where the card lies now; only height and depth are set, which stacks a
        // seat's three cards in a column.
        tr.set_local_position({tr.position().x, kY[i], kZ[i]});
        FaceUp(*c);
        tr.set_local_scale({23.7f, 23.7f, 23.7f});
    }
}

void main::RemoveLostHearts() {
    const int lives = playerControll::Lives;
    // Hearts go in the order in which PlayLostLiveAnimation shrinks them: with one life left,
    // hearts 0 and 1 are hidden and heart 2 stays.
    if (lives <= 2) SetActive(Hearts[0], false);
    if (lives <= 1) SetActive(Hearts[1], false);
    if (lives <= 0) SetActive(Hearts[2], false);
    if (lives == -1) EndRound(false);
    for (std::size_t k = 0; k < 4; ++k) {
        // An empty seat is treated like one that is out, so its hearts, box and background all
        // disappear. Index k is seat k + 1, whose hearts start at 3 * k + 3.
        const int l = Player[k] ? Player[k]->Lives : -1;
        if (l < 3) SetActive(Hearts[3 * k + 3], false);
        if (l < 2) SetActive(Hearts[3 * k + 4], false);
        if (l < 1) SetActive(Hearts[3 * k + 5], false);
        if (l < 0) {
            SetActive(PlayerBox[k], false);
            SetActive(PlayerBoxBackground[k], false);
        }
    }
}

// --- on to the next round
// ---------------------------------------------------------------------------

void main::continue_Click() {
    // Undoes what ShowCards changed: the icons come back and the seat labels return to their
    // places for play.
    for (auto* icon : PlayerIcon)
        SetActive(icon, true);
    for (auto* label : OpponentObj)
        if (label) label->transform().set_local_position(kSeatLabelPlaying);
    // After the game's end there is no next round; an online game leaves its room before the scene
    // changes.
    if (GameEnd) {
        if (OnlineGame && Net) Net->Disconnect();
        Engine().load_scene(0);
        return;
    }
    if (OnlineGame) SetActive(playerControll::StaticEmoteButton, true);
    Newround();
    SetScale(RoundEndGameObject, 0);
}

void main::Restart() {
    if (Usage) Usage->CustomEvent("StartGame");
    Engine().load_scene(1);
}

void main::FixedUpdate() {
    if (!Timerstart) {
        // Departures are polled only while no countdown runs.
        if (OnlineGame) DeparturePoll();
        return;
    }
    const std::int64_t left = TimerstartTime - Engine().now();
    // The seconds part of what is left, as a clock shows it: 11.98 s reads 11.
    const auto seconds = static_cast<int>((left / 1000) % 60);
    // Written when the seconds change, not at every fixed step.
    if (seconds != ContinueInSeconds) {
        SetText(ContinueInText, texts::ContinueCountdown(*Texts, LanguageNumber, seconds));
        ContinueInSeconds = seconds;
    }
    if (left <= 0) {
        // Cleared before the click is carried out, so the next fixed step does not start a second
        // round.
        Timerstart = false;
        continue_Click();
    }
}
