// The saved offline game: one comma-separated record under "SaveGame", written at every turn
// start (turn record) and after every round that does not end the game (round-end record), and
// the resume that rebuilds the table from it.
#include "table/main.hpp"
#include "table/save_record.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "settings/keys.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

using save_record::ReadRecord;
using save_record::SavedGame;

// Builds the record, which is written at every turn start: each field and its comma go straight
// into one buffer, grown only when a field might not fit, with no formatting machinery.
// Writes the fields into a buffer that is kept from one record to the next. The cursor is a
// plain pointer: the record is written at every turn start.
class RecordWriter {
public:
    explicit RecordWriter(std::string& buffer) : text_(buffer) {
        if (text_.size() < 1024) text_.resize(1024);
        out_ = text_.data();
        end_ = out_ + text_.size();
    }
    template <typename Int> void Number(Int v) {
        Room(24);
        if (v >= 0 && v <= 9) {
            // Most fields are a single digit (suits, lives, seats).
            *out_++ = static_cast<char>('0' + v);
        } else {
            out_ = std::to_chars(out_, end_, v).ptr;
        }
        *out_++ = ',';
    }
    void Text(std::string_view v) {
        Room(v.size() + 1);
        out_ = std::copy(v.begin(), v.end(), out_);
        *out_++ = ',';
    }
    void Char(char c) {
        Room(1);
        *out_++ = c;
    }
    // The record written so far.
    std::string_view Written() const {
        return {text_.data(), static_cast<std::size_t>(out_ - text_.data())};
    }

private:
    void Room(std::size_t n) {
        if (static_cast<std::size_t>(end_ - out_) >= n) return;
        const auto used = static_cast<std::size_t>(out_ - text_.data());
        text_.resize(std::max(text_.size() * 2, used + n));
        out_ = text_.data() + used;
        end_ = text_.data() + text_.size();
    }
    std::string& text_;
    char* out_;
    char* end_;
};

} // namespace

void main::SaveGame(bool RoundEnd) {
    auto& store = Store();
    RecordWriter r(saveRecord_);
    auto add = [&r](const auto& v) {
        if constexpr (std::is_integral_v<std::decay_t<decltype(v)>>) {
            r.Number(v);
        } else {
            r.Text(v);
        }
    };
    add(GameHasStarted ? 1 : 0);
    for (int v : CardTyp)
        add(v);
    for (int v : CardPoints)
        add(v);
    for (int v : CardColor)
        add(v);
    add(PlayerLived);
    add(Playerinrowhaswipe);
    add(TappedPlayer);
    add(Playerstart);
    add(countofPlayer);
    add(settings::read(store, settings::keys::SpezialPlayerLost));
    add(settings::read(store, settings::keys::FEUER));
    add(settings::read(store, settings::keys::SCHIEBEN));
    for (const auto& p : Player)
        add(p ? p->Lives : -1);
    add(playerControll::Lives);
    for (auto* c : Cards2)
        add(c ? std::string_view(c->tag()) : std::string_view{});
    add(Round);
    add(Topcard);
    add(playerturnnumber);
    add(GameHasStarted ? 1 : 0);
    if (RoundEnd) {
        r.Char('1');
    } else {
        // The kind "0" runs straight into the first computer's first card: "012", "0-1".
        r.Char('0');
        for (std::size_t k = 0; k < 4; ++k) {
            const auto& p = Player[k];
            add(p ? p->Card1 : -1);
            add(p ? p->Card2 : -1);
            add(p ? p->Card3 : -1);
        }
        add(playerControll::Card1);
        add(playerControll::Card2);
        add(playerControll::Card3);
        add(midCard1);
        add(midCard2);
        add(midCard3);
        add(NewMidCardMixed ? 1 : 0);
        add(UsedCardMixlist.size());
        for (int c : UsedCardMixlist)
            add(c);
    }
    settings::write(store, settings::keys::SaveGame, r.Written());
}

void main::SetResumCarddata(const std::array<int, 32>& CardOrder) {
    Cards3.assign(Cards2.begin(), Cards2.end());
    // Built aside and put in place whole: a missing object must not leave half a deck.
    std::array<engine::GameObject*, 32> ordered{};
    for (std::size_t i = 0; i < 32; ++i) {
        const std::string tag = std::to_string(CardOrder[i]);
        engine::GameObject* found = nullptr;
        for (auto* c : Cards3)
            if (c && c->tag() == tag) {
                found = c;
                break;
            }
        if (!found) throw std::invalid_argument(fmt::format("no card object is tagged {}", tag));
        ordered[i] = found;
    }
    *Cards = ordered;
}

void main::ReloadGamedata() {
    auto& store = Store();
    ResumGame = true;
    playerturnnumber = -1;
    SavedGame g;
    try {
        g = ReadRecord(settings::read(store, settings::keys::SaveGame));
        Cards = &Cards2;
        SetResumCarddata(g.order);
    } catch (const std::exception& e) {
        // The table is still as table start left it; start a fresh game instead.
        Log().error("SaveGame cannot be read, starting a new game: {}", e.what());
        settings::write(store, settings::keys::SaveGame, "");
        ResumGame = false;
        StartFresh();
        return;
    }

    GameHasStarted = g.gameHasStarted;
    CardTyp = g.typ;
    CardPoints = g.points;
    CardColor = g.color;
    PlayerLived = g.playerLived;
    Playerinrowhaswipe = g.playerinrowhaswipe;
    TappedPlayer = g.tappedPlayer;
    Playerstart = g.playerstart;
    countofPlayer = g.countofPlayer;
    // A resumed game plays with the rules it was started with.
    settings::write(store, settings::keys::SpezialPlayerLost, g.spezial);
    settings::write(store, settings::keys::FEUER, g.feuer);
    settings::write(store, settings::keys::SCHIEBEN, g.schieben);
    for (std::size_t k = 0; k < 4; ++k) {
        Player[k] = std::make_unique<PlayerKI>(MainStapelforKI);
        Player[k]->Lives = g.lives[k];
    }
    playerControll::Lives = g.humanLives;
    for (int k = 0; k < countofPlayer; ++k) {
        const auto u = static_cast<std::size_t>(k);
        Player[u]->Playernumber = k + 1;
        if (PlayerBox[u]) PlayerBox[u]->transform().set_local_scale({0.4f, 0.4f, 0.4f});
        if (PlayerBoxBackground[u]) PlayerBoxBackground[u]->set_active(true);
    }
    RemoveLostHearts();
    for (auto* c : Cards2) {
        if (!c) continue;
        c->transform().set_position({-7.33f, 1.0f, 0.0f});
        c->transform().set_local_rotation({0, 0, 0, 0});
    }
    Round = g.round;
    Topcard = g.topcard;
    ResumGamePlayerTurn = g.turn;

    if (g.roundEnd) {
        // The seat whose turn it was may have gone out in that round; the new round then opens
        // with the next seat still in the game, as a hand-over would.
        while (ResumGamePlayerTurn != 0 &&
               Player[static_cast<std::size_t>(ResumGamePlayerTurn - 1)]->Lives < 0)
            ResumGamePlayerTurn =
                ResumGamePlayerTurn == countofPlayer ? 0 : ResumGamePlayerTurn + 1;
        Newround();
        return;
    }

    // The restoring moves, 0.08 s apart: four computer hands, the human's hand, the middle. A
    // missing card makes no move but still takes its step.
    int step = 0;
    auto offset = [&step] { return fmt::format("{}", static_cast<float>(8 * step++) / 100.0f); };
    for (std::size_t k = 0; k < 4; ++k) {
        PlayerKI& p = *Player[k];
        int* slots[3] = {&p.Card1, &p.Card2, &p.Card3};
        for (std::size_t j = 0; j < 3; ++j) {
            *slots[j] = g.hands[k][j];
            PlayAnim(static_cast<int>(k) + 1, true, *slots[j], 2, -1, offset(), false);
        }
    }
    int* human[3] = {&playerControll::Card1, &playerControll::Card2, &playerControll::Card3};
    for (int j = 0; j < 3; ++j) {
        *human[j] = g.human[static_cast<std::size_t>(j)];
        PlayAnim(0, true, *human[j], 2, j, offset(), false);
    }
    // The middle is laid in reverse: the stored first card goes to the right-hand place.
    midCard3 = g.mid[0];
    PlayAnim(-1, false, midCard3, 2, -1, offset(), false);
    midCard2 = g.mid[1];
    PlayAnim(-1, false, midCard2, 1, -1, offset(), false);
    midCard1 = g.mid[2];
    PlayAnim(-1, false, midCard1, 0, -1, offset(), false);

    if (g.hasUsedPile) {
        NewMidCardMixed = g.mixed;
        UsedCardMixlist = g.used;
    }
}
