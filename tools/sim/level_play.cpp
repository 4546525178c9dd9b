/*
 * Lets a seat decide at a chosen level and turns the results of a run into figures for the
 * summary. A level's choice is translated into the simulator's own action type, and the time of
 * each Strong decision can be collected on the way. Those times later come back as quantiles, next
 * to a confidence interval for each seat's wins. Nothing is kept between calls: the caller owns
 * the list of times.
 */
#include "tools/sim/level_play.hpp"

#include "players/levels/clock.hpp"
#include "players/levels/levels.hpp"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// Rounds to four decimals for the summary: 0.236593 becomes 0.2366.
double Round4(double x) {
    return std::round(x * 10000.0) / 10000.0;
}

} // namespace

// The levels get different input: Normal is given just the turn part of the observation, Easy and
// Strong the whole of it. The list of times may be null, and then the Strong time is dropped.
Choice LevelChoice(ki::Level level, const ki::Observation& o, std::vector<std::int64_t>* nanos) {
    ki::Choice c;
    switch (level) {
    case ki::Level::Easy:
        c = ki::EasyChoice(o);
        break;
    case ki::Level::Normal:
        c = ki::NormalChoice(o.Turn());
        break;
    case ki::Level::Strong: {
        const std::int64_t start = ki::ThreadCpuNanos();
        c = ki::StrongChoice(o);
        if (nanos) nanos->push_back(ki::ThreadCpuNanos() - start);
        break;
    }
    }
    switch (c.move) {
    case ki::Move::ThirtyOne:
        return {Action::ThirtyOne};
    case ki::Move::ExchangeAll:
        return {Action::ExchangeAll};
    case ki::Move::Exchange:
        return {Action::Exchange, c.own, c.mid};
    case ki::Move::Knock:
        // The knock button is gone once somebody has knocked.
        return {o.knocker == -1 ? Action::Knock : Action::Pass};
    case ki::Move::Pass:
        return {Action::Pass};
    }
    // Reached when the move has none of the values handled above; a pass is a move that changes no
    // cards.
    return {Action::Pass};
}

// With no games nothing is known, so the interval is the whole range from 0 to 1. For 5 wins in 10
// games the centre is 0.5 and the half width about 0.263, which gives 0.237 to 0.763. The final
// clamp keeps rounding errors from leaving the range of a probability.
std::pair<double, double> Wilson95(int wins, int games) {
    if (games <= 0) return {0.0, 1.0};
    constexpr double z = 1.959963984540054;
    const double n = games, p = wins / n;
    const double centre = (p + z * z / (2 * n)) / (1 + z * z / n);
    const double half = z * std::sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n);
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

// The values are taken by copy because nth_element reorders them. With four values and q = 0.5 the
// rank is 2, so the second smallest is returned; q = 0 gives the smallest and q = 1 the largest.
std::int64_t Quantile(std::vector<std::int64_t> values, double q) {
    if (values.empty()) return 0;
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    const std::size_t k = std::min(values.size() - 1, rank == 0 ? 0 : rank - 1);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k];
}

void AddLevelFigures(nlohmann::ordered_json& out, const std::vector<int>& wins, int games,
                     const std::vector<ki::Level>& levels,
                     const std::vector<std::int64_t>& strong_nanos) {
    auto ci = nlohmann::ordered_json::array();
    for (int w : wins) {
        const auto [lo, hi] = Wilson95(w, games);
        ci.push_back({Round4(lo), Round4(hi)});
    }
    out["wins_ci95"] = ci;
    // Without levels the summary ends here, so the two keys below are absent rather than empty.
    if (levels.empty()) return;
    auto names = nlohmann::ordered_json::array();
    for (ki::Level l : levels)
        names.push_back(ki::LevelName(l));
    out["levels"] = names;
    // Nanoseconds are rounded to whole microseconds and then shown as milliseconds with three
    // decimals: 1234567 becomes 1.235.
    const auto ms = [&strong_nanos](double q) {
        return std::round(static_cast<double>(Quantile(strong_nanos, q)) / 1000.0) / 1000.0;
    };
    out["strong_decision_ms"] = {
        {"decisions", strong_nanos.size()}, {"p50", ms(0.5)}, {"p99", ms(0.99)}, {"max", ms(1.0)}};
}

} // namespace sim
