// Online games per CPU second: four people, and two people with computer players in the empty
// seats, each in process and over loopback sockets, beside the offline simulator's games per CPU
// second on the same machine. Every figure is a whole run of the simulator's own runners.
#include "tools/sim/online_runner.hpp"
#include "tools/sim/simulator.hpp"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <string>

namespace {

// Each run of the simulator is reduced to one row of name, games, CPU seconds and verdict, so that
// unlike runs can be compared by their rate. main gathers the rows first, the offline one at the
// head, and only then prints them, as a table and as one JSON object. A row with problems is still
// printed, but it turns the exit status to 1.
struct Figure {
    std::string name;
    int games = 0;
    double cpu_seconds = 0;
    bool ok = true;
    // A run without measured CPU time gives 0 instead of a division by zero; 200 games in 4 CPU
    // seconds give 50.
    double per_cpu_second() const { return cpu_seconds > 0 ? games / cpu_seconds : 0; }
};

Figure Online(const std::string& name, int peers, bool fill, bool sockets, int games) {
    sim::Options o;
    o.online = true;
    o.peers = peers;
    o.fill = fill;
    o.sockets = sockets;
    o.games = games;
    o.seed = 1;
    sim::OnlineRunner runner(o);
    const auto s = runner.Run();
    return {name, s.base.games, s.base.cpu_seconds, s.ok()};
}

Figure Offline(int games) {
    sim::Options o;
    o.games = games;
    o.opponents = 4;
    o.seed = 1;
    sim::Simulator simulator(o);
    const auto s = simulator.Run();
    return {"offline, 4 computer players", s.games, s.cpu_seconds, s.ok()};
}

} // namespace

int main(int argc, char** argv) {
    int games = 200;
    int socket_games = 1;
    CLI::App app{"Online games per CPU second, in process and over sockets, beside the offline "
                 "simulator's. Prints a table and one JSON line."};
    app.add_option("--games", games,
                   "games of each in-process run (the offline run plays ten "
                   "times as many)")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--socket-games", socket_games,
                   "games of each run over sockets (0: none; they are slow by nature)")
        ->check(CLI::Range(0, 1000));
    CLI11_PARSE(app, argc, argv);

    std::vector<Figure> figures;
    // With the default of 200 this asks for 2000 offline games against 200 in each in-process
    // online run; the rows stay comparable because they are rates.
    figures.push_back(Offline(games * 10));
    figures.push_back(Online("online in process, 4 people", 4, false, false, games));
    figures.push_back(Online("online in process, 2 people + computers", 2, true, false, games));
    if (socket_games > 0) {
        figures.push_back(Online("online over sockets, 4 people", 4, false, true, socket_games));
        figures.push_back(
            Online("online over sockets, 2 people + computers", 2, true, true, socket_games));
    }
    // The ordered kind keeps the keys in the order of the table. The row names are the keys, so
    // they must differ, or a later row would replace an earlier one.
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    bool ok = true;
    for (const auto& f : figures) {
        fmt::print("{:<45} {:>7} games {:>9.3f} CPU s {:>10.2f} games per CPU second{}\n", f.name,
                   f.games, f.cpu_seconds, f.per_cpu_second(), f.ok ? "" : "  (problems found)");
        line[f.name] = {{"games", f.games},
                        {"cpu_seconds", f.cpu_seconds},
                        {"games_per_cpu_second", f.per_cpu_second()}};
        ok = ok && f.ok;
    }
    std::cout << line.dump() << std::endl;
    return ok ? 0 : 1;
}
