// Card moves: where a card goes, its clip, the finishing wait, and what the table does when a
// move has finished. The game advances only through these finishes.
#include "table/main.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {
// Rounds to the nearest millisecond instead of cutting off: 0.7f is slightly below 0.7 and still
// gives 700, where a plain cast would give 699. In the default rounding mode an exact half goes to
// the even number, so 0.0625 s gives 62.
std::int64_t RoundMs(float seconds) {
    return static_cast<std::int64_t>(std::nearbyint(static_cast<double>(seconds) * 1000.0));
}

// The whole text must be one finite number of zero or more: "0.5" passes, while "", "0.5s", " 0.5"
// and "inf" fail. from_chars ignores the locale, so the decimal point is a dot on every peer.
// After a false result out may already hold a value, as with "-1", and must not be used.
bool ParseSeconds(const std::string& text, float& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc{} && ptr == last && std::isfinite(out) && out >= 0;
}
} // namespace

// Works out the target, records the move and returns before the card has moved. The work goes on
// in TimerToDeleteAnim, which plays the clip, and then in TimerToDelete, which sets the final
// place and lets the game go on. RPC is true for a move that must not be sent to the other peers.
void main::PlayAnim(int player, bool toplayer, int movecard, int toposition, int mycardposition,
                    const std::string& starttimerString, bool RPC) {
    // Taken and cleared before any return or throw below, so that a side move without a card
    // cannot mark the next ordinary move as a side move.
    const bool side = std::exchange(sideMove_, false);
    // With -1 no wait is started, so no finish follows and newMidcardAnim is not lowered for this
    // call.
    if (movecard == -1) return;
    if (movecard < 0 || movecard > 31) {
        Log().error("PlayAnim: no card {}", movecard);
        throw std::out_of_range("PlayAnim: card out of range");
    }
    engine::GameObject* c = card(movecard);
    if (Log().enabled(engine::LogLevel::Info))
        Log().info("PlayAnim {} {}", c ? c->name() : "?", toplayer);
    float starttimer = 0;
    // Read before the pass timer, the move counter and the message are touched: a bad offset
    // throws without changing them and without reaching the other peers.
    if (!ParseSeconds(starttimerString, starttimer)) {
        Log().error("PlayAnim: start offset '{}' is not a number of seconds", starttimerString);
        throw std::invalid_argument("PlayAnim: unreadable start offset");
    }
    // A departed seat's cards going away are nobody's move: the automatic pass stays armed.
    if (OnlineGame && !side) {
        playerControll::Timerstart = false;
        if (playerControll::AutomaticWipe) playerControll::AutomaticWipe->text = "";
    }
    if (OnlineGame) {
        // Counts only moves that the local seat begins itself in its own turn; moves that came in
        // by message are left out.
        if (!RPC && Net && localTurn_ == LocalTurn::Playing && player == LocalSeat())
            ++localMovesStarted_;
        // The closing true becomes RPC at the receiver, which keeps it from sending the move round
        // again.
        if (!RPC && Net)
            Net->Rpc(
                "PlayAnim", RpcTarget::OthersBuffered,
                {player, toplayer, movecard, toposition, mycardposition, starttimerString, true});
    }
    Scene().start(PlayCardSound(starttimer), "PlayCardSound");

    float x = 0, y = 0, ry = 0, scale = 13;
    if (toplayer) {
        int seat = player;
        // The local seat is drawn as seat 0, the large hand at the bottom, whatever its number
        // online. Only the drawing changes: player keeps the real seat for the message and the
        // finish.
        if (OnlineGame && Net && player == Net->LocalSeat()) seat = 0;
        static constexpr float kSeatX[5] = {0, -4.22f, -2.212f, -0.24f, 1.76f};
        if (seat == 0) {
            static constexpr float kHandX[3] = {-3.0f, -0.26f, 2.45f};
            x = (mycardposition >= 0 && mycardposition <= 2) ? kHandX[mycardposition] : 0.0f;
            y = -3;
            ry = 180;
            scale = 35;
        } else {
            // The place depends on the seat alone, so all the cards of another seat land on the
            // same spot; mycardposition matters only for the hand at the bottom.
            x = (seat >= 1 && seat <= 4) ? kSeatX[seat] : 0.0f;
            y = 4;
            ry = 0;
            scale = 13;
        }
    } else {
        static constexpr float kMidX[4] = {-3, 1, 5, 13};
        y = 0.82f;
        scale = 40;
        x = (toposition >= 0 && toposition <= 3) ? kMidX[toposition] : 0.0f;
        // Only a move with player -1 before the game has started ends at angle 0.
        // TimerToDeleteAnim compares this target with the card's present angle to decide whether
        // it flips.
        ry = GameHasStarted ? 180.0f : (player == -1 ? 0.0f : 180.0f);
    }

    if (Log().enabled(engine::LogLevel::Info)) Log().info("Bewegtekarte {}", c ? c->name() : "?");
    // The card is this move's from now on: a move of it still under way gives way, so that two
    // moves never pull one card to two places.
    std::uint64_t serial = 0;
    if (c) {
        c->remove_all<engine::Animation>();
        // Raised before use, so the first move gets 1 and 0 stays free to mean that no move is
        // under way.
        serial = ++nextMoveSerial_;
        MoveSerial(c) = serial;
    }
    lastMove_[static_cast<std::size_t>(movecard)] = {player, toplayer, toposition};
    Scene().start(TimerToDeleteAnim(starttimer, movecard, x, y, ry, scale, player, serial, side),
                  "TimerToDeleteAnim");
}

// Sets the flag for the PlayAnim call right after it, which takes it back at once. RPC is true so
// that nothing is sent. The finish reports to the Observer but neither lowers newMidcardAnim nor
// takes a step in the turn.
void main::PlaySideMove(int card, int toposition, const std::string& starttimer) {
    sideMove_ = true;
    PlayAnim(-1, false, card, toposition, -1, starttimer, true);
}

engine::Task main::PlayCardSound(float waitTime) {
    co_await engine::wait_ms(RoundMs(waitTime));
    // Read after the wait, so switching the sound off during the delay still silences this card.
    if (settings::is_on(Store(), settings::keys::SOUND))
        Engine().audio().play(KartenNehmen, {0, 0, -1});
}

engine::Task main::TimerToDeleteAnim(float starttimer, int movecard, float newx, float newy,
                                     float newRy, float newscale, int mover, std::uint64_t serial,
                                     bool side) {
    // The card's place and size are read only after this wait, so the clip starts from where the
    // card is then.
    co_await engine::wait_ms(10);
    engine::GameObject* c = card(movecard);
    if (!c) co_return;
    // Start offset, travel time and 120 ms to spare, so that the finish normally finds the clip
    // ended. With an offset of 0.5 s and an AnimSpeed of 0.3 this is 500 + 300 + 120 = 920 ms.
    const int time = static_cast<int>(RoundMs(starttimer) + RoundMs(AnimSpeed) + 120);
    // Another move of the card began in these 10 ms: this one plays no clip, and its finish
    // only counts.
    if (MoveSerial(c) != serial) {
        Scene().start(TimerToDelete(time, c, serial, newx, newy, newRy, movecard, true, newscale,
                                    mover, side),
                      "TimerToDelete");
        co_return;
    }
    auto& tr = c->transform();
    const engine::Vec3 pos = tr.local_position();
    const engine::Vec3 sc = tr.local_scale();

    auto& clip = moveClips_[static_cast<std::size_t>(movecard)];
    // The card's clip is used again only when moveClips_ is its sole holder. If anything else
    // still holds it, new curves would change a clip in use, so a fresh one is made.
    if (!clip || clip.use_count() > 1) {
        clip = std::make_shared<engine::AnimationClip>();
        clip->name = "SetCard" + std::to_string(movecard);
        clip->wrap = engine::WrapMode::Once;
        clip->curves.reserve(5);
    }
    // The delay lies inside the clip: its keys run from starttimer to end, so it can be played at
    // once. The flip clips are shared and have no such delay, which is why they go through
    // StartAnimPlay2.
    const float end = starttimer + AnimSpeed;
    using engine::AnimProperty;
    clip->curve(AnimProperty::PositionX).set_linear(starttimer, pos.x, end, newx);
    clip->curve(AnimProperty::PositionY).set_linear(starttimer, pos.y, end, newy);
    clip->curve(AnimProperty::PositionZ).set_linear(starttimer, pos.z, end, pos.z);
    clip->curve(AnimProperty::ScaleX).set_linear(starttimer, sc.x, end, newscale);
    clip->curve(AnimProperty::ScaleY).set_linear(starttimer, sc.y, end, newscale);

    auto& anim = c->add<engine::Animation>();
    anim.play_automatically = false;
    anim.add_clip(clip, clip->name);

    const float ry = tr.local_euler().y;
    std::shared_ptr<const engine::AnimationClip> flip;
    // Exact comparison works on angles that a finish has set to exactly 0 or 180. A card already
    // at its target angle, or at one in between, gets no flip; TimerToDelete sets the angle at the
    // end.
    if (ry == 0.0f && newRy == 180.0f) flip = rotateClip;
    if (ry == 180.0f && newRy == 0.0f) flip = rotateBackClip;
    if (flip) {
        const std::string name = "rotate Crad" + std::to_string(movecard);
        // The flip clips never change, so every card shares them.
        anim.add_clip(std::move(flip), name, 1);
        StartAnimPlay2(&anim, name, starttimer);
    }
    anim.play(clip->name);
    Scene().start(
        TimerToDelete(time, c, serial, newx, newy, newRy, movecard, true, newscale, mover, side),
        "TimerToDelete");
}

// Passes on the card and its serial, not the Animation pointer: a later move may remove that
// component during the delay. AnimPlay2 fetches the component again after its wait.
void main::StartAnimPlay2(engine::Animation* anim, std::string name, float timer) {
    if (!anim) return;
    engine::GameObject* owner = &anim->object();
    const std::uint64_t serial = MoveSerial(owner);
    Scene().start(AnimPlay2(owner, serial, std::move(name), timer), "AnimPlay2");
}

engine::Task main::AnimPlay2(engine::GameObject* card, std::uint64_t serial, std::string name,
                             float timer) {
    co_await engine::wait_ms(RoundMs(timer));
    // A serial of 0 means that no numbered move was under way at the start, and then the clip is
    // played without this check.
    if (serial != 0 && MoveSerial(card) != serial) co_return;
    if (auto* anim = card->get<engine::Animation>()) anim->play(name);
}

// Starts a finish for a caller that holds the Animation itself. It takes over the card's current
// serial, so a later PlayAnim of the card overrules it. Without an Animation there is no card and
// the task only waits.
void main::StarTimerToDelete(int time, engine::Animation* anim, float Endx, float EndY, float EndRY,
                             int Card, bool Player_l, float EndScale, int mover) {
    engine::GameObject* owner = anim ? &anim->object() : nullptr;
    std::uint64_t serial = 0;
    if (owner) serial = MoveSerial(owner);
    Scene().start(
        TimerToDelete(time, owner, serial, Endx, EndY, EndRY, Card, Player_l, EndScale, mover),
        "TimerToDelete");
}

// Finds a card's serial by linear search, trying the last hit first. An unknown card gets an entry
// with 0, even when the caller only reads. Use the reference at once, since adding another card
// may move the entries.
std::uint64_t& main::MoveSerial(engine::GameObject* card) {
    if (lastMoveAnimation_ < moveAnimation_.size() &&
        moveAnimation_[lastMoveAnimation_].first == card)
        return moveAnimation_[lastMoveAnimation_].second;
    for (std::size_t i = 0; i < moveAnimation_.size(); ++i) {
        if (moveAnimation_[i].first == card) {
            lastMoveAnimation_ = i;
            return moveAnimation_[i].second;
        }
    }
    lastMoveAnimation_ = moveAnimation_.size();
    return moveAnimation_.emplace_back(card, 0).second;
}

void main::DestroyMoveAnimation(engine::GameObject* c, std::uint64_t serial) {
    std::uint64_t& current = MoveSerial(c);
    // A different serial means that the Animation belongs to a newer move and must stay. Clearing
    // the serial also stops a flip of this move that is still waiting in AnimPlay2.
    if (current == 0 || current != serial) return;
    current = 0;
    c->remove_all<engine::Animation>();
}

engine::Task main::TimerToDelete(int time, engine::GameObject* animOwner, std::uint64_t serial,
                                 float Endx, float EndY, float EndRY, int Card, bool Player_l,
                                 float EndScale, int mover, bool side) {
    co_await engine::wait_ms(time);
    // A wait without a card (a lost heart's) only waits.
    engine::GameObject* c = (Card >= 0 && Card <= 31) ? animOwner : nullptr;
    if (!c) co_return;
    // A later move of this card has taken it over: the card ends where that one ends, so this
    // one neither waits for it nor puts it anywhere, nor takes a step from it.
    bool own = MoveSerial(c) == serial;
    auto& tr = c->transform();
    // An Endx or EndY of -1 skips the waiting for arrival.
    if (own && Endx != -1 && EndY != -1) {
        // Up to 100 looks, 10 ms apart, give a late clip about one second more; the last look puts
        // the card in place by force.
        for (int i = 0; i < 100; ++i) {
            if (!(tr.position().x == Endx && tr.position().y == EndY &&
                  tr.local_euler().y == EndRY)) {
                Log().info("{} Again {} {}|{}|{} {}|{}|{}", Card, c->name(), tr.position().x,
                           tr.position().y, tr.local_euler().y, Endx, EndY, EndRY);
                co_await engine::wait_ms(10);
                // Checked after every wait, because a new move may have started meanwhile and this
                // task must then stop writing to the card.
                if (MoveSerial(c) != serial) {
                    own = false;
                    break;
                }
            }
            // The position alone ends the loop. A card in place with a wrong angle waits 10 ms
            // once and is turned below.
            if (tr.position().x == Endx && tr.position().y == EndY) break;
            if (i == 99) {
                tr.set_position({Endx, EndY, tr.position().z});
                tr.set_local_euler({0, EndRY, 0});
                Log().error("AnimFehler bei {}", c->name());
            }
        }
    }
    // The exact target is written even after a normal arrival: DecisionStep compares the position,
    // and the next move the angle, without any tolerance.
    if (own) {
        tr.set_local_scale({EndScale, EndScale, 1});
        tr.set_position({Endx, EndY, tr.position().z});
        tr.set_local_euler({0, EndRY, 0});
        DestroyMoveAnimation(c, serial);
    }
    if (side) {
        if (Observer) Observer->OnMoveFinished(*this, Card);
        co_return;
    }
    // Tested before the count goes down: a finish that finds newMidcardAnim at 1 lowers it to 0
    // but takes no step itself.
    if (own && Player_l && newMidcardAnim == 0) DecisionStep(Card, mover);
    // Every finish of a middle replacement counts, also one whose card a later move took over.
    if (newMidcardAnim > 0) {
        // When the count starts at 6, these are the first three finishes, which see 6, 5 and 4.
        const bool early = newMidcardAnim >= 4 && newMidcardAnim <= 6;
        // The size is made signed before the subtraction, so a list shorter than four gives a
        // negative number and not a huge one. With 11 entries this holds at Topcard 7.
        const bool reshuffleRound =
            !NewMidCardMixed || Topcard == static_cast<int>(UsedCardMixlist.size()) - 4;
        if (own && early && reshuffleRound && Card != midCard1 && Card != midCard2 &&
            Card != midCard3) {
            tr.set_position({-7.33f, 1.0f, 0.0f});
            tr.set_local_rotation({0, 0, 0, 0});
        }
        --newMidcardAnim;
    }
    if (Observer) Observer->OnMoveFinished(*this, Card);
}

// Decides what follows a finished move. While playerturnnumber is -1 it waits for the deal to end
// and opens the round; after that it asks the seat in turn to go on.
void main::DecisionStep(int Card, int mover) {
    if (playerturnnumber == -1) {
        engine::GameObject* c = card(Card);
        // The deal counts as finished when midCard1 lies on middle place 0. -3 and 0.82 are the
        // values PlayAnim uses for that place; change them only together, or the round does not
        // open.
        const bool lastOfDeal = Card == midCard1 && c && c->transform().position().x == -3.0f &&
                                c->transform().position().y == 0.82f;
        if (!lastOfDeal) return;
        if (ResumGame) {
            playerturnnumber = ResumGamePlayerTurn;
        } else {
            ChooseFirstPlayer();
        }
        ResumGame = false;
        if (Log().enabled(engine::LogLevel::Info)) {
            Log().info("Is Master {}", IsMasterClient);
            for (int k = 0; k < 4; ++k)
                if (Player[static_cast<std::size_t>(k)])
                    Log().info("KIpoints {}", Player[static_cast<std::size_t>(k)]->GetPoints());
            Log().info("KIpoints {}", playerControll::GetPoints());
        }
        if (Observer) Observer->OnOpening(*this);
        if (!OnlineGame) {
            CheckPoints();
        } else {
            Scene().start(waitforPlayer(), "waitforPlayer");
        }
        return;
    }
    // An Observer that returns true has taken over the step, and nothing more happens here.
    if (Observer && Observer->ContinueTurn(*this, playerturnnumber)) return;
    if (!OnlineGame) {
        if (playerturnnumber == 0) {
            playerControll::DoNext();
        } else if (playerturnnumber <= 4) {
            // Seats 1 to 4 are entries 0 to 3 of Player; seat 0 is the local player, handled
            // above.
            Player[static_cast<std::size_t>(playerturnnumber - 1)]->do_Next_Task();
        }
        return;
    }
    // Online the master alone drives the turn, so that one finished move, seen on every peer,
    // leads to one step.
    if (!IsMasterClient) return;
    // Only the seat whose turn it is goes on from its own move. A move of the turn before can
    // finish after the hand-over: the last moves of a seat whose player left in his turn.
    if (mover != playerturnnumber) {
        Log().info("a move of seat {} finished in the turn of seat {}", mover, playerturnnumber);
        return;
    }
    if (playerturnnumber == 4 && Player4isKI) {
        Player[3]->do_Next_Task();
    } else if (playerturnnumber == 3 && Player3isKI) {
        Player[2]->do_Next_Task();
    } else if (Net) {
        // Sent to All and not to Others because the seat in turn may be the master's own.
        Net->Rpc("SignalOnlinePlayerDoNext", RpcTarget::All, {playerturnnumber});
    }
}

// Sets who opens this round and moves Playerstart on to the seat that opens the next. Offline with
// countofPlayer 3, Playerstart 3 and nobody out, seat 3 opens; Playerstart becomes 4, passes the
// end and wraps to 0.
void main::ChooseFirstPlayer() {
    if (!OnlineGame) {
        auto takesPart = [this](int seat) {
            // A seat with 0 lives still plays; only a negative number takes it out.
            return Player[static_cast<std::size_t>(seat - 1)]->Lives >= 0;
        };
        int seat = 0;
        if (Playerstart != 0) {
            while (true) {
                // This must come before takesPart, which uses the seat as an index into Player.
                if (Playerstart >= countofPlayer + 1) {
                    Playerstart = 0;
                    seat = 0;
                    break;
                }
                if (takesPart(Playerstart)) {
                    seat = Playerstart;
                    break;
                }
                ++Playerstart;
            }
        }
        playerturnnumber = seat;
        Playerstart = seat + 1;
        while (true) {
            if (Playerstart >= countofPlayer + 1) {
                Playerstart = 0;
                break;
            }
            if (takesPart(Playerstart)) break;
            ++Playerstart;
        }
        return;
    }
    // The limit is one past the last seat: three online players without filling give 4, so seats 1
    // to 3 are searched.
    const int limit =
        settings::is_on(Store(), settings::keys::FILLwithKI) ? 5 : PlayerInTheOnlineGame + 1;
    // Past the last seat the search goes on from seat 1: a seat 1 that is out of the game
    // must not open the round.
    auto inGame = [this](int s) { return s >= 1 && s <= 4 && SeatLives(s) >= 0; };
    int seat = 1;
    // The guard ends the search when no seat has lives left; seat 1 then stands. It leaves room
    // for more than one full circle from any start.
    for (int guard = 0; guard < 2 * limit; ++guard) {
        if (Playerstart >= limit || Playerstart < 1) Playerstart = 1;
        if (inGame(Playerstart)) {
            seat = Playerstart;
            break;
        }
        ++Playerstart;
    }
    playerturnnumber = seat;
    // With limit 5 and seat 4 opening, Playerstart becomes 5 and wraps to 1, or goes on to 2 if
    // seat 1 is out.
    Playerstart = seat + 1;
    for (int guard = 0; guard < 2 * limit; ++guard) {
        if (Playerstart >= limit || Playerstart < 1) Playerstart = 1;
        if (inGame(Playerstart)) break;
        ++Playerstart;
    }
}

// Shows the cards and the round's end after a pause of one second. Offline this always follows;
// online only if the round is still over after the wait.
engine::Task main::WaitMethode() {
    co_await engine::wait_ms(1000);
    // A table taken over from the master meanwhile is in the next round already.
    if (OnlineGame && !roundOver_) co_return;
    ShowCards();
    if (RoundEndGameObject) RoundEndGameObject->transform().set_local_scale({1, 1, 1});
}
