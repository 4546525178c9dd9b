#include "table/room_network.hpp"

#include "players/PlayerKI.hpp"
#include "players/playerControll.hpp"
#include "table/main.hpp"

#include <fmt/format.h>

#include "settings/keys.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

// With no default case, a compiler can warn about an enumerator added later without a mapping. The
// return after the switch covers values outside the enum.
net::Target ToTarget(RpcTarget t) {
    switch (t) {
    case RpcTarget::All:
        return net::Target::All;
    case RpcTarget::Others:
        return net::Target::Others;
    case RpcTarget::OthersBuffered:
        return net::Target::OthersBuffered;
    case RpcTarget::MasterClient:
        return net::Target::MasterClient;
    }
    return net::Target::Others;
}

// Converts each value to the exact kind that Args::Get asks for at the receiver. The list is taken
// by value, so strings can be moved out of it.
net::Params ToParams(std::vector<RpcValue> values) {
    net::Params out;
    out.reserve(values.size());
    for (auto& v : values) {
        std::visit(
            [&out](auto& x) {
                using T = std::decay_t<decltype(x)>;
                // The branches must be if constexpr: each one compiles only for its own type. A
                // handle travels as its actor number alone.
                if constexpr (std::is_same_v<T, PlayerHandle>)
                    out.emplace_back(net::PlayerRef{x.actor});
                else if constexpr (std::is_same_v<T, int>)
                    out.emplace_back(static_cast<std::int32_t>(x));
                else if constexpr (std::is_same_v<T, std::vector<int>>)
                    out.emplace_back(std::vector<std::int32_t>(x.begin(), x.end()));
                else
                    out.emplace_back(std::move(x));
            },
            v);
    }
    return out;
}

// The parameters of a call from another peer, read by position and kind. A call whose
// parameters do not match what its receiver takes is refused whole.
class Args {
public:
    // Get indexes the parameters without a bounds check, so this count must cover each index the
    // receiver reads: SetData, which reads up to 18, asks for 19.
    Args(const net::RpcCall& call, std::size_t count) : call_(call) {
        if (call.params.size() != count)
            throw std::invalid_argument(
                fmt::format("{} parameters instead of {}", call.params.size(), count));
    }
    int Int(std::size_t i) const { return Get<std::int32_t>(i); }
    bool Bool(std::size_t i) const { return Get<bool>(i); }
    const std::string& String(std::size_t i) const { return Get<std::string>(i); }
    std::vector<int> Ints(std::size_t i) const {
        const auto& v = Get<std::vector<std::int32_t>>(i);
        return {v.begin(), v.end()};
    }
    // For lists with a fixed length. A hand with four entries is refused here, before the copy
    // could run past the end of a three-card array.
    template <std::size_t N> std::array<int, N> Fixed(std::size_t i) const {
        const auto& v = Get<std::vector<std::int32_t>>(i);
        if (v.size() != N)
            throw std::invalid_argument(
                fmt::format("parameter {}: {} entries, not {}", i, v.size(), N));
        std::array<int, N> a{};
        std::copy(v.begin(), v.end(), a.begin());
        return a;
    }
    PlayerHandle Player(std::size_t i) const { return {Get<net::PlayerRef>(i).actor}; }

private:
    // The kind must match exactly and nothing is converted: an int where a bool is expected
    // throws. Receiver catches the exception and drops the call.
    template <class T> const T& Get(std::size_t i) const {
        const T* v = std::get_if<T>(&call_.params[i]);
        if (!v) throw std::invalid_argument(fmt::format("parameter {} is of another kind", i));
        return *v;
    }
    // Only a reference, so an Args object must not outlive the handler call it was built in.
    const net::RpcCall& call_;
};

// Uses positions 0 to 9, so what SetData and SetData2 add starts at 10. The order must stay the
// same as in StateValues; two swapped ints would not be noticed, because their kinds agree.
main::StateMessage ReadState(const Args& a) {
    main::StateMessage m;
    m.Playerinrowhaswipe = a.Int(0);
    m.TappedPlayer = a.Int(1);
    m.Playerstart = a.Int(2);
    m.playerturnnumber = a.Int(3);
    m.Round = a.Int(4);
    m.OnlinePlayerLives = a.Fixed<4>(5);
    m.Topcard = a.Int(6);
    m.midCard1 = a.Int(7);
    m.midCard2 = a.Int(8);
    m.midCard3 = a.Int(9);
    return m;
}

// The sending side of ReadState. The four lives form one list at position 5, which makes ten
// parameters out of thirteen numbers.
std::vector<RpcValue> StateValues(const main& t) {
    return {t.Playerinrowhaswipe,
            t.TappedPlayer,
            t.Playerstart,
            t.playerturnnumber,
            t.Round,
            std::vector<int>(t.OnlinePlayerLives.begin(), t.OnlinePlayerLives.end()),
            t.Topcard,
            t.midCard1,
            t.midCard2,
            t.midCard3};
}

std::vector<int> Hand(const std::array<int, 3>& h) {
    return {h.begin(), h.end()};
}

template <std::size_t N> std::vector<int> Ints(const std::array<int, N>& a) {
    return {a.begin(), a.end()};
}

// The whole table in one call, in this order: names, handles, the deck (order, kinds, suits,
// points), the four hands, the computer seats (flags, hands, lives), the used pile, the state
// message's ten values, then the round's flags and counts and the seats out.
std::vector<RpcValue> WholeTableValues(const main::WholeTable& w) {
    std::vector<RpcValue> v;
    for (const auto& n : w.names)
        v.emplace_back(n);
    for (const auto& h : w.handles)
        v.emplace_back(h);
    v.emplace_back(Ints(w.order));
    v.emplace_back(Ints(w.typ));
    v.emplace_back(Ints(w.color));
    v.emplace_back(Ints(w.points));
    for (const auto& h : w.hands)
        v.emplace_back(Hand(h));
    v.emplace_back(w.computer3);
    v.emplace_back(w.computer4);
    for (const auto& h : w.computerHands)
        v.emplace_back(Hand(h));
    v.emplace_back(Ints(w.computerLives));
    v.emplace_back(w.used);
    const main::StateMessage& m = w.state;
    for (int x : {m.Playerinrowhaswipe, m.TappedPlayer, m.Playerstart, m.playerturnnumber, m.Round})
        v.emplace_back(x);
    v.emplace_back(Ints(m.OnlinePlayerLives));
    for (int x : {m.Topcard, m.midCard1, m.midCard2, m.midCard3})
        v.emplace_back(x);
    v.emplace_back(w.gameHasStarted);
    v.emplace_back(w.newMidCardMixed);
    v.emplace_back(w.roundOver);
    v.emplace_back(w.gameEnd);
    v.emplace_back(w.playerLived);
    v.emplace_back(w.playersInGame);
    std::vector<int> out;
    for (bool o : w.out)
        out.push_back(o ? 1 : 0);
    v.emplace_back(std::move(out));
    return v;
}
constexpr std::size_t kWholeTableValues = 39;

main::WholeTable ReadWholeTable(const Args& a) {
    main::WholeTable w;
    std::size_t i = 0;
    for (auto& n : w.names)
        n = a.String(i++);
    for (auto& h : w.handles)
        h = a.Player(i++);
    w.order = a.Fixed<32>(i++);
    w.typ = a.Fixed<32>(i++);
    w.color = a.Fixed<32>(i++);
    w.points = a.Fixed<32>(i++);
    for (auto& h : w.hands)
        h = a.Fixed<3>(i++);
    w.computer3 = a.Bool(i++);
    w.computer4 = a.Bool(i++);
    for (auto& h : w.computerHands)
        h = a.Fixed<3>(i++);
    w.computerLives = a.Fixed<2>(i++);
    w.used = a.Ints(i++);
    main::StateMessage& m = w.state;
    m.Playerinrowhaswipe = a.Int(i++);
    m.TappedPlayer = a.Int(i++);
    m.Playerstart = a.Int(i++);
    m.playerturnnumber = a.Int(i++);
    m.Round = a.Int(i++);
    m.OnlinePlayerLives = a.Fixed<4>(i++);
    m.Topcard = a.Int(i++);
    m.midCard1 = a.Int(i++);
    m.midCard2 = a.Int(i++);
    m.midCard3 = a.Int(i++);
    w.gameHasStarted = a.Bool(i++);
    w.newMidCardMixed = a.Bool(i++);
    w.roundOver = a.Bool(i++);
    w.gameEnd = a.Bool(i++);
    w.playerLived = a.Int(i++);
    w.playersInGame = a.Int(i++);
    const auto out = a.Fixed<4>(i++);
    for (std::size_t k = 0; k < 4; ++k)
        w.out[k] = out[k] != 0;
    return w;
}

} // namespace

// The shortest text that reads back as the same float, with a point whatever the locale, which is
// the form PointsValue parses.
std::string PointsText(float value) {
    return fmt::format("{}", value);
}

// Session, table and player are held by reference and must outlive this object.
RoomNetwork::RoomNetwork(net::Session& session, main& table, playerControll& player)
    : session_(session), table_(table), player_(player) {}

RoomNetwork::~RoomNetwork() = default;

// The views have to exist before BindTable and BindPlayer, which register their receivers on them.
void RoomNetwork::Open() {
    listening_ = session_.listen(*this);
    auto& client = session_.client();
    tableView_ = std::make_unique<net::NetworkView>(client, kTableViewId);
    playerView_ = std::make_unique<net::NetworkView>(client, kPlayerViewId);
    BindTable();
    BindPlayer();
}

// Asks for the present state instead of waiting for a callback. LeftRoom gets true if the
// connection is gone too, false if only the room was left.
void RoomNetwork::CheckStillInRoom() {
    auto& client = session_.client();
    if (!client.in_room()) table_.LeftRoom(!client.connected());
}

namespace {
// A call of a turn that is over here (the round ended, the master hands the turn on) comes late,
// not from a modified client: it is dropped without a word in the log.
struct Late : std::runtime_error {
    using std::runtime_error::runtime_error;
};
void Require(const main& t, const main::CallFrom& from, const std::string& why) {
    if (why.empty()) return;
    if (t.LateCall(from)) throw Late(why);
    throw std::invalid_argument(why);
}
void RequireSeat(int seat) {
    if (seat < 1 || seat > 4) throw std::invalid_argument(fmt::format("no seat {}", seat));
}
} // namespace

// A call that does not fit, or whose handling fails, is dropped and the table goes on with the
// next one. Only the first of a sender's is logged: one who floods the room with calls that do
// not fit must not flood the log too.
net::NetworkView::Handler RoomNetwork::Receiver(std::string name,
                                                std::function<void(const net::RpcCall&)> f) {
    return [this, name = std::move(name), f = std::move(f)](const net::RpcCall& call) {
        // While this table waits for the master's whole table after its place was taken back,
        // what else arrives is older than that table (the calls the room kept meanwhile).
        if (table_.AwaitingTable() && name != "SetWholeTable") return;
        try {
            f(call);
        } catch (const Late&) {
        } catch (const std::exception& e) {
            const std::int32_t sender = call.sender.actor;
            if (std::find(refused_.begin(), refused_.end(), sender) != refused_.end()) return;
            refused_.push_back(sender);
            table_.Log().error("remote call \"{}\" from player {} refused: {} (what else of his "
                               "does not fit is dropped unlogged)",
                               name, sender, e.what());
        }
    };
}

main::CallFrom RoomNetwork::From(const net::RpcCall& call) const {
    return {call.sender == session_.client().master(), table_.SeatOfPlayer({call.sender.actor})};
}

void RoomNetwork::BindTable() {
    main& t = table_;
    auto bind = [&](const char* name, auto f) { tableView_->bind(name, Receiver(name, f)); };
    // What only the master sends (the seats, the deck, the deal, the turn) is taken from the
    // master only; everything else is checked against the table (call_checks.cpp).
    const net::Client& client = session_.client();
    auto fromMaster = [&client](const net::RpcCall& c) {
        if (c.sender != client.master())
            throw std::invalid_argument("only the room's master sends this");
    };
    // A call to all is run by its sender at once: what this peer itself sent is its own.
    auto own = [&client](const net::RpcCall& c) { return c.sender == client.local_player(); };

    bind("SetOpponentName", [&t, fromMaster](const net::RpcCall& c) {
        fromMaster(c);
        Args a(c, 8);
        const std::array<PlayerHandle, 4> handles{a.Player(4), a.Player(5), a.Player(6),
                                                  a.Player(7)};
        for (std::size_t i = 0; i < 4; ++i)
            for (std::size_t k = i + 1; k < 4; ++k)
                if (!handles[i].empty() && handles[i] == handles[k])
                    throw std::invalid_argument("one player in two seats");
        t.SetOpponentName({a.String(0), a.String(1), a.String(2), a.String(3)}, handles);
    });
    bind("NextPlayerReady", [&t](const net::RpcCall& c) {
        Args a(c, 0);
        t.NextPlayerReadyFrom({c.sender.actor});
    });
    bind("Newround", [&t, fromMaster](const net::RpcCall& c) {
        fromMaster(c);
        Args a(c, 0);
        t.Newround();
    });
    bind("SetCardSVariablen", [&t, fromMaster](const net::RpcCall& c) {
        fromMaster(c);
        Args a(c, 4);
        t.SetCardSVariablen(a.Ints(0), a.Ints(1), a.Ints(2), a.Ints(3));
    });
    bind("SetUsedCardSVariablen", [&t, fromMaster](const net::RpcCall& c) {
        fromMaster(c);
        Args a(c, 1);
        t.SetUsedCardSVariablen(a.Ints(0));
    });
    bind("PlayAnim", [this, &t](const net::RpcCall& c) {
        Args a(c, 7);
        const main::CallFrom from = From(c);
        Require(t, from,
                t.CheckMove(from, a.Int(0), a.Bool(1), a.Int(2), a.Int(3), a.Int(4), a.String(5)));
        t.PlayAnim(a.Int(0), a.Bool(1), a.Int(2), a.Int(3), a.Int(4), a.String(5), true);
    });
    bind("SetAllCardsdata", [&t, fromMaster](const net::RpcCall& c) {
        fromMaster(c);
        Args a(c, 8);
        const std::array<std::array<int, 3>, 4> hands{a.Fixed<3>(4), a.Fixed<3>(5), a.Fixed<3>(6),
                                                      a.Fixed<3>(7)};
        Require(t, {true, -1}, t.CheckDeal(a.Int(0), a.Int(1), a.Int(2), a.Int(3), hands));
        t.SetAllCardsdata(a.Int(0), a.Int(1), a.Int(2), a.Int(3), hands);
    });
    // A state message is the master's; another player sends his own when he takes the whole
    // middle, and only that middle is his to say. It comes again with his hand
    // ("setOnlinePlayercards") right after, where it is taken: alone it would leave his old
    // hand in two places.
    bind("SetData", [this, &t](const net::RpcCall& c) {
        Args a(c, 19);
        const main::CallFrom from = From(c);
        const main::StateMessage state = ReadState(a);
        Require(t, from, t.CheckState(from, state));
        if (!from.master) {
            t.NoteSeatsInPlay(state.OnlinePlayerLives);
            return;
        }
        const std::array<int, 3> ki3{a.Int(10), a.Int(11), a.Int(12)};
        const std::array<int, 3> ki4{a.Int(13), a.Int(14), a.Int(15)};
        Require(t, from, t.CheckComputerHands(state, ki3, ki4));
        t.SetData(state, ki3, ki4, a.Int(16), a.Int(17), a.Bool(18));
    });
    bind("SetData2", [this, &t](const net::RpcCall& c) {
        Args a(c, 11);
        const main::CallFrom from = From(c);
        const main::StateMessage state = ReadState(a);
        Require(t, from, t.CheckState(from, state));
        if (from.master)
            t.SetData2(state, a.Bool(10));
        else
            t.NoteSeatsInPlay(state.OnlinePlayerLives);
    });
    bind("NextPlayer", [this, &t, fromMaster](const net::RpcCall& c) {
        Args a(c, 1);
        if (a.Bool(0)) {
            fromMaster(c);
            t.NextPlayer(true);
            return;
        }
        const main::CallFrom from = From(c);
        if (from.seat < 1) throw std::invalid_argument("from a player without a seat");
        if (from.seat != t.playerturnnumber) Require(t, from, "not his turn to hand on");
        t.NextPlayerFromSeat(from.seat);
    });
    bind("SignalOnlinePlayer", [&t, fromMaster](const net::RpcCall& c) {
        fromMaster(c);
        Args a(c, 1);
        RequireSeat(a.Int(0));
        t.SignalOnlinePlayer(a.Int(0));
    });
    bind("SignalOnlinePlayerDoNext", [&t, fromMaster](const net::RpcCall& c) {
        fromMaster(c);
        Args a(c, 1);
        RequireSeat(a.Int(0));
        t.SignalOnlinePlayerDoNext(a.Int(0));
    });
    bind("setGamehasSatrtet", [this, &t](const net::RpcCall& c) {
        Args a(c, 1);
        const main::CallFrom from = From(c);
        // Every peer says "started" at its own hand-over, which this table takes itself.
        if (!from.master && !t.OnTurn(from) && a.Bool(0)) return;
        Require(t, from, t.CheckGameHasStarted(from, a.Bool(0)));
        t.setGamehasSatrtet(a.Bool(0));
    });
    bind("SetVariblen2", [this, &t, own](const net::RpcCall& c) {
        Args a(c, 2);
        // The master's own player reports to him through the room too, once his hand-over has
        // begun.
        if (!own(c)) Require(t, From(c), t.CheckVariablen(From(c), a.Int(0), a.Int(1)));
        t.SetVariblen2(a.Int(0), a.Int(1));
    });
    bind("setOnlinePlayercards", [this, &t, own](const net::RpcCall& c) {
        Args a(c, 7);
        const int seat = a.Int(0);
        const std::array<int, 3> hand{a.Int(1), a.Int(2), a.Int(3)};
        const std::array<int, 3> mid{a.Int(4), a.Int(5), a.Int(6)};
        if (!own(c)) Require(t, From(c), t.CheckHand(From(c), seat, hand, mid));
        t.setOnlinePlayercards(seat, hand[0], hand[1], hand[2], mid[0], mid[1], mid[2]);
    });
    bind("RequestWholeTable", [&t](const net::RpcCall& c) {
        Args a(c, 0);
        if (t.IsMasterClient) t.SendWholeTable({c.sender.actor});
    });
    // Only to a player who has just taken his place back, and only from the master.
    bind("SetWholeTable", [&t, &client](const net::RpcCall& c) {
        // One sent by a master who is no longer the master is out of date: the table is asked
        // for again.
        if (c.sender != client.master()) {
            t.Log().info("a whole table from player {}, not the master, is not taken",
                         c.sender.actor);
            return;
        }
        Args a(c, kWholeTableValues);
        t.SetWholeTable(ReadWholeTable(a));
    });
    bind("EndroundRPC", [this, &t, own](const net::RpcCall& c) {
        Args a(c, 0);
        if (!own(c)) Require(t, From(c), t.CheckRoundEnd(From(c)));
        t.EndroundRPC();
    });
}

void RoomNetwork::BindPlayer() {
    playerControll& p = player_;
    main& t = table_;
    const net::Client& client = session_.client();
    // The knock and the pass are shown for the player whose turn it is, or by the master for
    // the computers he plays.
    auto onTurn = [this, &t](const net::RpcCall& c) {
        const main::CallFrom from = From(c);
        if (!from.master && !t.OnTurn(from)) Require(t, from, "not in his turn");
    };
    playerView_->bind("ShowKnock", Receiver("ShowKnock", [&p, onTurn](const net::RpcCall& c) {
                          Args a(c, 0);
                          onTurn(c);
                          p.ShowKnock();
                      }));
    playerView_->bind("showWipe", Receiver("showWipe", [&p, onTurn](const net::RpcCall& c) {
                          Args a(c, 0);
                          onTurn(c);
                          p.showWipe();
                      }));
    playerView_->bind(
        "ShowEmote", Receiver("ShowEmote", [this, &p, &client](const net::RpcCall& c) {
            Args a(c, 2);
            // A player shows his emotes at his own seat.
            if (c.sender != client.local_player() && From(c).seat != a.Int(0))
                throw std::invalid_argument(fmt::format("an emote at seat {}", a.Int(0)));
            p.ShowEmote(a.Int(0), a.Int(1));
        }));
}

// --- sending -----------------------------------------------------------------------------------

void RoomNetwork::Rpc(const std::string& name, RpcTarget target, std::vector<RpcValue> params) {
    // What this table would say while its place is being taken back is stale by the time it is
    // back: the master's whole table replaces it.
    if (!tableView_ || table_.AwaitingTable()) return;
    tableView_->rpc(name, ToTarget(target), ToParams(std::move(params)));
}

void RoomNetwork::PlayerRpc(const std::string& name, RpcTarget target,
                            std::vector<RpcValue> params) {
    if (!playerView_ || table_.AwaitingTable()) return;
    playerView_->rpc(name, ToTarget(target), ToParams(std::move(params)));
}

// Sends the state in one of two forms. A failure is logged and then thrown on, so the caller must
// expect an exception.
void RoomNetwork::SyncData(main& t) {
    try {
        auto values = StateValues(t);
        // Player4isKI alone selects the long form, which needs records for both seat 3 and seat 4;
        // if one is missing it throws instead of reading through null.
        if (t.Player4isKI) {
            const PlayerKI* k3 = t.Player[2].get();
            const PlayerKI* k4 = t.Player[3].get();
            if (!k3 || !k4) throw std::logic_error("no computer records for seats 3 and 4");
            // The order is fixed by the receiver, which reads seat 3's hand at 10 to 12, seat 4's
            // at 13 to 15 and the lives at 16 and 17.
            for (int c : {k3->Card1, k3->Card2, k3->Card3, k4->Card1, k4->Card2, k4->Card3})
                values.emplace_back(c);
            values.emplace_back(k3->Lives);
            values.emplace_back(k4->Lives);
            values.emplace_back(t.NewMidCardMixed);
            Rpc("SetData", RpcTarget::Others, std::move(values));
        } else {
            values.emplace_back(t.NewMidCardMixed);
            Rpc("SetData2", RpcTarget::Others, std::move(values));
        }
    } catch (const std::exception& e) {
        t.Log().error("SyncData: {}", e.what());
        throw;
    }
}

// Each hand goes as a list of its own, so the message has eight parameters: four single cards and
// four lists.
void RoomNetwork::SyncAllCardsData(main& t) {
    Rpc("SetAllCardsdata", RpcTarget::Others,
        {t.midCard1, t.midCard2, t.midCard3, t.Topcard, Hand(t.OnlinePlayer1Cards),
         Hand(t.OnlinePlayer2Cards), Hand(t.OnlinePlayer3Cards), Hand(t.OnlinePlayer4Cards)});
}

// Sent to All, the sender included, so its own table stores the hand through the same receiver as
// the others.
void RoomNetwork::setCradsdata(main& t) {
    Rpc("setOnlinePlayercards", RpcTarget::All,
        {playerControll::Playernumber, playerControll::Card1, playerControll::Card2,
         playerControll::Card3, t.midCard1, t.midCard2, t.midCard3});
}

void RoomNetwork::Setvariablen(main& t) {
    Rpc("SetVariblen2", RpcTarget::MasterClient, {t.Playerinrowhaswipe, t.TappedPlayer});
}

void RoomNetwork::SendWholeTable(PlayerHandle to, const main& t) {
    if (!tableView_) return;
    if (!tableView_->rpc_to("SetWholeTable", net::PlayerRef{to.actor},
                            ToParams(WholeTableValues(t.WholeTableNow()))))
        t.Log().warning("the whole table cannot go to player {} alone", to.actor);
}

void RoomNetwork::RequestWholeTable() {
    // Past the guard of Rpc(): this is the one call a table waiting for the master's sends.
    if (tableView_) tableView_->rpc("RequestWholeTable", net::Target::MasterClient);
}

void RoomNetwork::KeepPlace() {
    const auto& client = session_.client();
    const auto& ticket = client.rejoin_ticket();
    if (!ticket || client.rejoin_grace().count() <= 0) return;
    // The room keeps the place for its grace after the last sign of life, which this is.
    const auto until = std::chrono::duration_cast<std::chrono::seconds>(
        (std::chrono::system_clock::now() + client.rejoin_grace()).time_since_epoch());
    settings::keep_rejoin_place(table_.Store(), ticket->server_url, ticket->room, ticket->actor,
                                ticket->token, until.count());
}

void RoomNetwork::ForgetPlace() {
    settings::forget_rejoin_place(table_.Store());
}

// --- the room ---------------------------------------------------------------------------------

void RoomNetwork::SetPoints(float value) {
    auto& c = session_.client();
    // Properties are set only inside a room; elsewhere the points are not published.
    if (c.in_room()) c.set_local_properties({{"Points", PointsText(value)}});
}

int RoomNetwork::SeatOf(PlayerHandle player) const {
    return table_.SeatOfPlayer(player);
}

// Until the property can be read, the number last stored in playerControll is used, which may
// itself be no valid seat yet.
int RoomNetwork::LocalSeat() const {
    const int seat = SeatOf(LocalPlayer());
    return seat == -1 ? playerControll::Playernumber : seat;
}

// Counts who is in the room now, not who was given a seat; TryStartFirstRound and
// ResumeTurnAsMaster rely on that difference.
int RoomNetwork::PlayerCount() const {
    return static_cast<int>(session_.client().players().size());
}

std::string RoomNetwork::RoomName() const {
    return session_.client().room().name;
}

void RoomNetwork::Disconnect() {
    // Released before the disconnect, so that leaving on purpose is not reported to the table as a
    // lost room.
    listening_.reset();
    session_.client().disconnect();
}

bool RoomNetwork::IsMaster() const {
    return session_.client().is_master();
}
bool RoomNetwork::InRoom() const {
    return session_.client().in_room();
}
PlayerHandle RoomNetwork::LocalPlayer() const {
    return {session_.client().local_player().actor};
}

// Keeps the order of the client's list, by which OnlineTableStart gives out the seats.
std::vector<PlayerHandle> RoomNetwork::Players() const {
    std::vector<PlayerHandle> out;
    for (const auto& p : session_.client().players())
        out.push_back({p.actor});
    return out;
}

// A player who is no longer in the room gives an empty name, not an error.
std::string RoomNetwork::Nickname(PlayerHandle player) const {
    const net::Player* p = session_.client().player({player.actor});
    return p ? p->nickname : std::string{};
}

std::string RoomNetwork::PlayerProperty(PlayerHandle player, std::string_view key) const {
    const net::Player* p = session_.client().player({player.actor});
    return p ? p->property(key) : std::string{};
}

// False outside a room; inside one, the result is whatever the client returns for the request.
bool RoomNetwork::SetPlayerProperty(PlayerHandle player, std::string key, std::string value) {
    auto& c = session_.client();
    if (!c.in_room()) return false;
    return c.set_player_properties({player.actor}, {{std::move(key), std::move(value)}});
}

// --- the service's callbacks --------------------------------------------------------------------

void RoomNetwork::on_left_room() {
    // A connection that ends leaves the room first: that is the lost connection.
    table_.LeftRoom(!session_.client().connected());
}

void RoomNetwork::on_disconnected(net::DisconnectCause cause, const std::string& reason) {
    // A disconnect this peer asked for is no loss and ends here. For other causes LeftRoom may
    // already have been called by on_left_room, so the table can hear of one lost connection
    // twice.
    if (cause == net::DisconnectCause::ClientRequest) return;
    table_.Log().warning("the connection to the room server is gone: {}", reason);
    table_.LeftRoom(true);
}

void RoomNetwork::on_reconnecting(const std::string& reason) {
    table_.Log().warning("the connection to the room server is lost: {}", reason);
    table_.ConnectionInterrupted();
}

void RoomNetwork::on_rejoined(std::int64_t missed) {
    table_.Log().info("the place in the room is back ({} calls came meanwhile)", missed);
    table_.ConnectionBack();
}

void RoomNetwork::on_player_inactive(const net::Player& player) {
    table_.SeatReconnecting({player.actor}, session_.client().rejoin_grace().count());
}

void RoomNetwork::on_player_active(const net::Player& player) {
    table_.SeatBack({player.actor});
    if (table_.IsMasterClient) table_.SendWholeTable({player.actor});
}

void RoomNetwork::on_master_switched(const net::Player& master) {
    // Each peer is told of the switch, but only the new master has something to take over.
    if (master.actor != session_.client().local_player().actor) return;
    // IsMasterClient may already be true: a hand-over request that arrives before this callback
    // makes NextPlayerFromSeat start the takeover, which must not begin twice.
    if (!table_.OnlineGame || table_.IsMasterClient) return;
    // The old master's departure is taken first, then the turn he left.
    table_.CheckWhoIsDisconnected();
}
