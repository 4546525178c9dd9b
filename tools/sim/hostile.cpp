#include "tools/sim/provoke.hpp"

#include "net/client.hpp"
#include "players/playerControll.hpp"
#include "table/main.hpp"
#include "table/table_net.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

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

// Over the local player's controller's view: the knock, the pass and the emotes.
void PlayerCall(net::Client& c, const char* name, net::Params params) {
    c.rpc(name, net::Target::Others, std::move(params), kPlayerViewId);
}

const std::array<int, 3>& Hand(const main& t, int seat) {
    return seat == 1   ? t.OnlinePlayer1Cards
           : seat == 2 ? t.OnlinePlayer2Cards
           : seat == 3 ? t.OnlinePlayer3Cards
                       : t.OnlinePlayer4Cards;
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

// Every call of the game scene with the kinds of its parameters, in order: i an int, b a bool,
// s a text, a an int array, p a player.
struct Signature {
    const char* name;
    std::string_view kinds;
};
constexpr std::array<Signature, 18> kTableCalls{{
    {"SetOpponentName", "sssspppp"},
    {"NextPlayerReady", ""},
    {"Newround", ""},
    {"SetCardSVariablen", "aaaa"},
    {"SetUsedCardSVariablen", "a"},
    {"PlayAnim", "ibiiisb"},
    {"SetAllCardsdata", "iiiiaaaa"},
    {"SetData", "iiiiiaiiiiiiiiiiiib"},
    {"SetData2", "iiiiiaiiiib"},
    {"NextPlayer", "b"},
    {"SignalOnlinePlayer", "i"},
    {"SignalOnlinePlayerDoNext", "i"},
    {"setGamehasSatrtet", "b"},
    {"SetVariblen2", "ii"},
    {"setOnlinePlayercards", "iiiiiii"},
    {"EndroundRPC", ""},
    {"ShowKnock", ""},
    {"ShowEmote", "ii"},
}};

char KindOf(const net::Value& v) {
    if (std::holds_alternative<std::int32_t>(v)) return 'i';
    if (std::holds_alternative<bool>(v)) return 'b';
    if (std::holds_alternative<std::string>(v)) return 's';
    if (std::holds_alternative<Ints>(v)) return 'a';
    return 'p';
}

// Parameters that do not fit the call: values of random kinds in a random number (never the
// call's own kinds), or the call's own kinds with every number and array out of every range.
net::Params Garbage(const Signature& call, std::mt19937_64& rng) {
    net::Params params;
    const bool numbers = call.kinds.find_first_of("ia") != std::string_view::npos;
    if (numbers && Chance(rng, 0.5)) {
        constexpr std::array<std::int32_t, 4> outside{-1000, -7, 99, 1000};
        auto number = [&rng, &outside] {
            return outside[std::uniform_int_distribution<std::size_t>(0, 3)(rng)];
        };
        for (char k : call.kinds) {
            if (k == 'i') params.emplace_back(number());
            if (k == 'b') params.emplace_back(Chance(rng, 0.5));
            if (k == 's') params.emplace_back(std::string("31"));
            if (k == 'a')
                params.emplace_back(
                    Ints(static_cast<std::size_t>(Chance(rng, 0.5) ? 3 : 33), number()));
            if (k == 'p') params.emplace_back(net::PlayerRef{number()});
        }
        return params;
    }
    const int n = std::uniform_int_distribution<int>(0, 20)(rng);
    for (int i = 0; i < n; ++i)
        params.push_back(AnyValue(rng));
    std::string kinds;
    for (const auto& v : params)
        kinds += KindOf(v);
    if (kinds == call.kinds) params.push_back(AnyValue(rng));
    return params;
}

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
        // Posing as the player on turn: his turn cut short, everybody else out, the round over,
        // the round's start taken back, his knock and his emotes.
        c.set_local_properties({{"PLN", std::to_string(turn)}});
        switch (std::uniform_int_distribution<int>(0, 6)(rng)) {
        case 0:
            Call(c, "NextPlayer", {false});
            break;
        case 1:
            Call(c, "SetData2", StateWithOthersOut(t));
            break;
        case 2:
            Call(c, "EndroundRPC", {});
            break;
        case 3:
            Call(c, "setGamehasSatrtet", {false});
            break;
        case 4:
            PlayerCall(c, "ShowKnock", {});
            break;
        case 5:
            PlayerCall(c, "ShowEmote", {turn, 3});
            break;
        default:
            Call(c, "SetVariblen2", {0, own});
            break;
        }
        c.set_local_properties({{"PLN", std::to_string(own)}});
        return;
    case Hostile::Hands: {
        if (!Chance(rng, 0.1)) return;
        if (turn == own && playerControll::Tasknumber == 0 && Chance(rng, 0.5)) {
            // In its own turn, before it has moved a card, a hand that no exchange makes: two
            // cards of the middle at once, or a card of another seat's hand or of the draw pile.
            const auto& theirs = Hand(t, OtherSeat(t, rng));
            const int stolen = Chance(rng, 0.5) && theirs[0] >= 0 ? theirs[0] : t.Topcard;
            if (Chance(rng, 0.5))
                Call(c, "setOnlinePlayercards",
                     {own, t.midCard1, t.midCard2, playerControll::Card3, playerControll::Card1,
                      playerControll::Card2, t.midCard3});
            else if (stolen >= 0)
                Call(c, "setOnlinePlayercards",
                     {own, stolen, playerControll::Card2, playerControll::Card3, t.midCard1,
                      t.midCard2, t.midCard3});
            return;
        }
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
        const auto& theirs = Hand(t, seat);
        if (turn == own && Chance(rng, 0.3)) {
            // In its own turn: a move that would never end, or more moves than a turn makes.
            if (Chance(rng, 0.5))
                Call(c, "PlayAnim", {own, false, t.midCard1, 0, -1, std::string("1e9"), true});
            else
                for (int i = 0; i < 8; ++i)
                    Call(c, "PlayAnim", {own, true, t.midCard2, -1, i % 3, std::string("0"), true});
            return;
        }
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
        const Signature& call =
            kTableCalls[std::uniform_int_distribution<std::size_t>(0, kTableCalls.size() - 1)(rng)];
        const std::string_view name = call.name;
        const bool player_view = name == "ShowKnock" || name == "ShowEmote";
        c.rpc(name, net::Target::Others, Garbage(call, rng),
              player_view ? kPlayerViewId : kTableViewId);
        return;
    }
    }
}

} // namespace sim
