// A computer seat at the Easy or Strong level: it decides from what it could see at the table
// and plays its choice with the same moves and timings as the Normal procedure.
#include "players/PlayerKI.hpp"

#include "players/levels/clock.hpp"
#include "players/levels/levels.hpp"
#include "players/levels/observe.hpp"
#include "table/main.hpp"

void PlayerKI::PlayLevel() {
    const ki::Observation o = ki::Observe(*mainstapel, *this);
    const std::int64_t start = ki::ThreadCpuNanos();
    const ki::Choice c = Level == ki::Level::Easy ? ki::EasyChoice(o) : ki::StrongChoice(o);
    if (DecisionNanos && Level == ki::Level::Strong)
        DecisionNanos->push_back(ki::ThreadCpuNanos() - start);
    Play(c);
}

void PlayerKI::Play(const ki::Choice& c) {
    main& t = *mainstapel;
    if (!t.GameHasStarted) {
        // The round's first turn: take the other stack, or keep the cards.
        if (c.move == ki::Move::ExchangeAll) {
            t.GameHasStarted = true;
            if (t.OnlineGame) t.RPCGameHassarted();
            ExchangeAll();
        } else {
            hasExchangeAllCards = true;
            Tasknumber = 1;
            schieben();
        }
        return;
    }
    switch (c.move) {
    case ki::Move::ThirtyOne:
        t.EndRound(false);
        hasDosomething = true;
        return;
    case ki::Move::ExchangeAll:
        ExchangeAll();
        return;
    case ki::Move::Exchange:
        cardtoscwisch = c.mid == 0 ? t.midCard1 : c.mid == 1 ? t.midCard2 : t.midCard3;
        SingleExchange(c.own);
        return;
    case ki::Move::Knock:
        Klopfen();
        return;
    case ki::Move::Pass:
        schieben();
        return;
    }
}
