// The waiting room: the room's seats, the wish to start, the round-end vote with its drawn tie,
// the start countdown every peer keeps by itself, and the start of the online game.
#include "menu/menue.hpp"

#include "services/Analytics.hpp"
#include "settings/keys.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace {
using engine::GameObject;

constexpr const char* kWantStart = "WantStart";
constexpr const char* kGameEndOption = "GameEndOption";
// The master's draw for a tie of the vote, published as soon as its countdown runs, so that a
// peer whose countdown ends first still plays the master's outcome.
constexpr const char* kRandomDicided = "RandomDicided";

constexpr engine::Color kGreen{0, 1, 0, 1};
constexpr engine::Color kWhite{1, 1, 1, 1};
// The player's own seat, while he does not yet ask to start.
constexpr engine::Color kOwn{0.72f, 0.87f, 1, 1};

void Activate(GameObject* o, bool on) {
    if (o) o->set_active(on);
}

bool EndsWith(const std::string& text, const std::string& end) {
    return !end.empty() && text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool WantsStart(const net::Player& p) {
    return p.property(kWantStart) == "1";
}

bool AllWantStart(const std::vector<net::Player>& players) {
    return std::all_of(players.begin(), players.end(), WantsStart);
}

int YesVotes(const std::vector<net::Player>& players) {
    return static_cast<int>(std::count_if(players.begin(), players.end(), [](const auto& p) {
        return p.property(kGameEndOption) == "1";
    }));
}
} // namespace

void menue::on_joined_room() {
    joining_ = false;
    auto& client = Online->client();
    // The game scene's calls from peers whose countdown ended first wait for this peer's table.
    client.hold_calls_for_view(TableViewId);
    client.hold_calls_for_view(PlayerViewId);
    // Nothing of an earlier game's vote survives into this room.
    settings::write(Store(), settings::keys::MultiplayerPlayerGameEnd, "0");
    // The app keeps running in the background on its own: nothing to switch here.
    TimerTime = std::chrono::seconds(10);
    if (StartInText) StartInText->text.clear();
    Activate(Multiplayer, false);
    Activate(WaitRoom, true);
    WaitingInRoom = true;
    if (WantSartButton) WantSartButton->text = Tx(languageData->startNow);
    if (MultiplayerGameEndToggel) MultiplayerGameEndToggel->set(false);
    client.set_local_properties({{kGameEndOption, "0"}});
    client.set_local_properties({{kWantStart, "0"}});
    View->rpc("CheckOtherRoundEnd", net::Target::All);
    View->rpc("SetTimerTime", net::Target::All);
}

void menue::StartNow() {
    if (!Online || !Online->client().in_room()) return;
    auto& client = Online->client();
    const net::Player* me = client.player(client.local_player());
    const bool wants = me && WantsStart(*me);
    client.set_local_properties({{kWantStart, wants ? "0" : "1"}});
    if (WantSartButton)
        WantSartButton->text = Tx(wants ? languageData->startNow : languageData->Wait);
}

void menue::MultiplayerRoundEndchaneg(bool check) {
    if (!Online || !Online->client().in_room()) return;
    Online->client().set_local_properties({{kGameEndOption, check ? "1" : "0"}});
    View->rpc("CheckOtherRoundEnd", net::Target::All);
}

void menue::CheckOtherRoundEnd() {
    if (!Online || !Ergebniss) return;
    const auto& players = Online->client().players();
    Ergebniss->text = fmt::format("{}\\{}", YesVotes(players), players.size());
}

void menue::SetTimerTime() {
    TimerTime = std::chrono::seconds(10);
    TimerstartTime = Engine().now() + 10'000;
    // Every join restarts the update's count as well, so that all peers update on the same
    // fixed steps and start and stop their countdowns from the same room state.
    Zäler = 0;
}

void menue::SetResultText(const std::string& text) {
    const auto& D = *languageData;
    const bool yes = EndsWith(text, D.Yes[texts::English]) || EndsWith(text, D.Yes[texts::German]);
    settings::write(Store(), settings::keys::MultiplayerPlayerGameEnd, yes ? "1" : "0");
    if (Ergebniss) Ergebniss->text = text;
}

bool menue::FixedStepsWanted() const {
    return WaitingInRoom || (Online && Online->client().connected());
}

void menue::FixedUpdate() {
    if (!WaitingInRoom) return;
    if (++Zäler < UpdateEvery) return;
    Zäler = 0;
    UpdateWaitingRoom();
}

void menue::StopCountdown() {
    starttimerstarted = false;
    if (StartInText) StartInText->text.clear();
}

void menue::ShowSeat(std::size_t seat, const net::Player* player) {
    Activate(PlayerSymbol[seat], player != nullptr);
    if (!player && PlayerImage[seat]) PlayerImage[seat]->image = StandartUserIcon;
    if (PlayerName[seat]) PlayerName[seat]->text = player ? player->nickname : std::string();
    const bool ready = player && WantsStart(*player);
    const bool own = player && player->is_local;
    if (PlayerWantsartText[seat]) Activate(&PlayerWantsartText[seat]->object(), ready);
    if (PlayerYouText[seat]) Activate(&PlayerYouText[seat]->object(), own);
    if (PlayerBackground[seat])
        PlayerBackground[seat]->color = ready ? kGreen : own ? kOwn : kWhite;
}

void menue::UpdateWaitingRoom() {
    if (!Online || !Online->client().in_room()) return;
    auto& client = Online->client();
    const auto& players = client.players();
    const std::int64_t now = Engine().now();
    auto at = [&players](std::size_t i) { return i < players.size() ? &players[i] : nullptr; };
    auto shown = [this](std::size_t i) {
        return PlayerSymbol[i] && PlayerSymbol[i]->active_self();
    };

    ShowSeat(0, at(0));
    // Somebody arriving in seats 2 to 4 or leaving seat 2 interrupts the countdown.
    if (shown(1) != (at(1) != nullptr)) StopCountdown();
    ShowSeat(1, at(1));
    if (!shown(2) && at(2)) StopCountdown();
    ShowSeat(2, at(2));
    if (const net::Player* fourth = at(3)) {
        if (!shown(3)) StopCountdown();
        // A full room starts even if nobody asks to.
        if (!starttimerstarted) {
            TimerTime = std::chrono::seconds(10);
            TimerstartTime = now + 10'000;
            starttimerstarted = true;
        }
        ShowSeat(3, fourth);
    } else {
        if (!AllWantStart(players)) {
            StopCountdown();
            TimerTime = std::chrono::seconds(10);
            TimerstartTime = now + 10'000;
        }
        ShowSeat(3, nullptr);
    }

    if (AllWantStart(players) && players.size() >= 2) {
        if (TimerTime >= std::chrono::seconds(6)) {
            TimerstartTime = now + 5'000;
            TimerTime = std::chrono::seconds(5);
        }
        starttimerstarted = true;
    }

    if (!starttimerstarted) {
        // The master mends a result text that still counts another number of players.
        const std::string count = std::to_string(players.size());
        if (client.is_master() && Ergebniss &&
            (Ergebniss->text.empty() || Ergebniss->text.back() != count.back()))
            View->rpc("CheckOtherRoundEnd", net::Target::All);
        return;
    }

    if (client.is_master()) {
        PublishDraw();
        const Vote vote = CountVote(true);
        if (Ergebniss) Ergebniss->text = vote.text;
        settings::write(Store(), settings::keys::MultiplayerPlayerGameEnd,
                        vote.decision ? "1" : "0");
        View->rpc("SetResultText", net::Target::All, {vote.text});
    }

    TimerTime = std::chrono::milliseconds(TimerstartTime - now);
    const auto seconds = TimerTime.count() / 1000;
    if (StartInText)
        StartInText->text =
            fmt::format("{}{}{}", Tx(languageData->StartIn), seconds, Tx(languageData->Sec));
    if (seconds <= 0) StartOnlineGame();
}

void menue::PublishDraw() {
    // Drawn once for the life of the menu scene, when the master's first countdown runs, and
    // told the room before any peer's countdown can end.
    if (!RandomEnd) {
        RandomEnd = true;
        // Taken only when needed: a seeded run that never draws keeps the table's shuffles.
        if (!random_) random_.emplace(Engine().platform().make_random());
        RandomDicided = random_->next_below(2) == 1;
    }
    auto& client = Online->client();
    const net::Player* me = client.player(client.local_player());
    const std::string draw = RandomDicided ? "1" : "0";
    if (me && me->property(kRandomDicided) != draw)
        client.set_local_properties({{kRandomDicided, draw}});
}

menue::Vote menue::CountVote(bool draw) {
    auto& client = Online->client();
    const auto& players = client.players();
    const int yes = YesVotes(players);
    const int all = static_cast<int>(players.size());
    const auto& D = *languageData;
    Vote v;
    v.text = fmt::format("{}\\{}", yes, all);
    if (all < 2 * yes) {
        v.decision = true;
        v.text += "->" + Tx(D.Yes);
    } else if (2 * yes < all) {
        v.decision = false;
        v.text += "->" + Tx(D.No);
    } else {
        if (draw) {
            v.decision = RandomDicided;
        } else {
            // The master's draw; before it is known, what the master last said.
            const net::Player* master = client.player(client.master());
            const std::string told = master ? master->property(kRandomDicided) : std::string();
            v.decision =
                told.empty()
                    ? settings::read(Store(), settings::keys::MultiplayerPlayerGameEnd) == "1"
                    : told == "1";
        }
        v.text += "(" + Tx(D.Random) + ")->" + Tx(v.decision ? D.Yes : D.No);
    }
    return v;
}

void menue::StartOnlineGame() {
    auto& store = Store();
    auto& client = Online->client();
    StopWaitingRoom();
    TimerTime = std::chrono::seconds(10);
    // Every peer plays the vote as the room stands now, the tie as the master drew it: a
    // result text still on its way cannot leave this peer with another rule.
    const Vote vote = CountVote(client.is_master());
    settings::write(store, settings::keys::MultiplayerPlayerGameEnd, vote.decision ? "1" : "0");
    settings::write(store, settings::keys::ONLINEGAme, "1");
    if (!Engine().platform().development_build()) {
        SendUsage("StartGame");
        const int games = settings::read(store, settings::keys::Games);
        if (games == 20) SendUsage("ZwanzigGames");
        if (games == 50) SendUsage("F\xC3\xBCnzigGames");
    }
    client.close_room();
    // Each peer enters the game when its own countdown ends, not when the master's does.
    Engine().load_scene(GameSceneIndex);
}
