#include "tools/sim/provoke.hpp"

#include "net/client.hpp"
#include "players/playerControll.hpp"
#include "table/main.hpp"
#include "table/table_net.hpp"

#include <array>
#include <utility>

namespace sim {

namespace {

constexpr std::array<std::pair<Hostile, std::string_view>, 8> kNames{{
    {Hostile::Points, "points"},
    {Hostile::Seat, "seat"},
    {Hostile::Hands, "hands"},
    {Hostile::Middle, "middle"},
    {Hostile::Moves, "moves"},
    {Hostile::Garbage, "garbage"},
    {Hostile::SilentStart, "silent-start"},
    {Hostile::SilentTurn, "silent-turn"},
}};

using Ints = std::vector<std::int32_t>;

void Call(net::Client& c, const char* name, net::Params params) {
    c.rpc(name, net::Target::Others, std::move(params), kTableViewId);
}

int Card(std::mt19937_64& rng) {
    return std::uniform_int_distribution<int>(0, 31)(rng);
}

bool Chance(std::mt19937_64& rng, double p) {
    return std::uniform_real_distribution<double>(0, 1)(rng) < p;
}

// Another seat of the table than the modified client's own.
int OtherSeat(const main& t, std::mt19937_64& rng) {
    const int seats = std::max(2, t.PlayerInTheOnlineGame);
    for (;;) {
        const int s = std::uniform_int_distribution<int>(1, std::min(4, seats))(rng);
        if (s != playerControll::Playernumber) return s;
    }
}

// The state message as the master sends it, with every other seat at 0 lives.
net::Params StateWithOthersOut(const main& t) {
    Ints lives(t.OnlinePlayerLives.begin(), t.OnlinePlayerLives.end());
    for (std::size_t s = 0; s < lives.size(); ++s)
        if (static_cast<int>(s) + 1 != playerControll::Playernumber) lives[s] = 0;
    return {t.Playerinrowhaswipe,
            t.TappedPlayer,
            t.Playerstart,
            t.playerturnnumber,
            t.Round,
            lives,
            t.Topcard,
            t.midCard1,
            t.midCard2,
            t.midCard3,
            t.NewMidCardMixed};
}

// A value of a random kind: what a careless or hostile encoder may put anywhere.
net::Value AnyValue(std::mt19937_64& rng) {
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
    case 0:
        return std::uniform_int_distribution<std::int32_t>(-1000, 1000)(rng);
    case 1:
        return Chance(rng, 0.5);
    case 2:
        return std::string("31");
    case 3:
        return Ints(static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 40)(rng)), 99);
    case 4:
        return net::PlayerRef{std::uniform_int_distribution<std::int32_t>(-2, 9)(rng)};
    default:
        return std::int32_t{-1};
    }
}

constexpr std::array<const char*, 18> kTableCalls{"SetOpponentName",
                                                  "NextPlayerReady",
                                                  "Newround",
                                                  "SetCardSVariablen",
                                                  "SetUsedCardSVariablen",
                                                  "PlayAnim",
                                                  "SetAllCardsdata",
                                                  "SetData",
                                                  "SetData2",
                                                  "NextPlayer",
                                                  "SignalOnlinePlayer",
                                                  "SignalOnlinePlayerDoNext",
                                                  "setGamehasSatrtet",
                                                  "SetVariblen2",
                                                  "setOnlinePlayercards",
                                                  "EndroundRPC",
                                                  "ShowKnock",
                                                  "ShowEmote"};

} // namespace

std::optional<Hostile> ParseHostile(std::string_view name) {
    if (name == "none") return Hostile::None;
    for (const auto& [h, n] : kNames)
        if (n == name) return h;
    return std::nullopt;
}

std::string_view HostileName(Hostile h) {
    for (const auto& [k, n] : kNames)
        if (k == h) return n;
    return "none";
}

const std::vector<Hostile>& HostileKinds() {
    static const std::vector<Hostile> kinds = [] {
        std::vector<Hostile> v;
        for (const auto& [h, n] : kNames)
            v.push_back(h);
        return v;
    }();
    return kinds;
}

void Provoke(Hostile h, net::Client& c, const main& t, std::mt19937_64& rng) {
    if (!c.in_room() || !t.OnlineGame || playerControll::Playernumber < 1) return;
    const int own = playerControll::Playernumber;
    const int turn = t.playerturnnumber;
    switch (h) {
    case Hostile::None:
    case Hostile::SilentStart:
    case Hostile::SilentTurn:
        return;
    case Hostile::Points:
        c.set_local_properties({{"Points", "31"}});
        return;
    case Hostile::Seat:
        if (turn < 1 || turn > 4 || turn == own || !Chance(rng, 0.2)) return;
        // Posing as the player on turn: his turn cut short, everybody else out, the round over.
        c.set_local_properties({{"PLN", std::to_string(turn)}});
        switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
        case 0:
            Call(c, "NextPlayer", {false});
            break;
        case 1:
            Call(c, "SetData2", StateWithOthersOut(t));
            break;
        case 2:
            Call(c, "EndroundRPC", {});
            break;
        default:
            Call(c, "SetVariblen2", {0, own});
            break;
        }
        c.set_local_properties({{"PLN", std::to_string(own)}});
        return;
    case Hostile::Hands: {
        if (!Chance(rng, 0.1)) return;
        const int seat = OtherSeat(t, rng);
        c.set_local_properties({{"PLN", std::to_string(seat)}});
        Call(c, "setOnlinePlayercards",
             {seat, Card(rng), Card(rng), Card(rng), t.midCard1, t.midCard2, t.midCard3});
        c.set_local_properties({{"PLN", std::to_string(own)}});
        return;
    }
    case Hostile::Middle: {
        if (!Chance(rng, 0.1)) return;
        const std::array<int, 4> outside{0, 5, -1, 77};
        const int seat = outside[std::uniform_int_distribution<std::size_t>(0, 3)(rng)];
        // The own hand as the middle: those cards would lie in two places.
        Call(c, "setOnlinePlayercards",
             {seat, playerControll::Card1, playerControll::Card2, playerControll::Card3,
              playerControll::Card1, playerControll::Card2, playerControll::Card3});
        return;
    }
    case Hostile::Moves: {
        if (!Chance(rng, 0.1)) return;
        const int seat = OtherSeat(t, rng);
        const auto& theirs = seat == 1   ? t.OnlinePlayer1Cards
                             : seat == 2 ? t.OnlinePlayer2Cards
                             : seat == 3 ? t.OnlinePlayer3Cards
                                         : t.OnlinePlayer4Cards;
        if (Chance(rng, 0.5))
            // Another seat's card to the middle, as if that seat had exchanged it.
            Call(c, "PlayAnim",
                 {seat, false, theirs[0] >= 0 ? theirs[0] : Card(rng), 1, 0, std::string("0"),
                  true});
        else
            Call(c, "SetData2",
                 {t.Playerinrowhaswipe, t.TappedPlayer, t.Playerstart, turn, t.Round,
                  Ints(t.OnlinePlayerLives.begin(), t.OnlinePlayerLives.end()), t.Topcard,
                  theirs[0], theirs[1], theirs[2], false});
        return;
    }
    case Hostile::Garbage: {
        if (!Chance(rng, 0.2)) return;
        const char* name =
            kTableCalls[std::uniform_int_distribution<std::size_t>(0, kTableCalls.size() - 1)(rng)];
        net::Params params;
        const int n = std::uniform_int_distribution<int>(0, 20)(rng);
        for (int i = 0; i < n; ++i)
            params.push_back(AnyValue(rng));
        const bool player_view =
            std::string_view(name) == "ShowKnock" || std::string_view(name) == "ShowEmote";
        c.rpc(name, net::Target::Others, std::move(params),
              player_view ? kPlayerViewId : kTableViewId);
        return;
    }
    }
}

} // namespace sim
