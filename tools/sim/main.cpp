// mirvalo-sim: plays offline games headless on the real game scene and the virtual clock, or
// online games among several scripted people through a room server, and prints one JSON
// summary line.
#include "tools/sim/online_runner.hpp"
#include "tools/sim/simulator.hpp"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

// A bar on stderr, redrawn at most ten times a second.
class Progress {
public:
    explicit Progress(bool on) : on_(on) {}
    // The online runner calls this under its mutex, also with several jobs, so the bar needs no
    // lock of its own.
    void operator()(int done, int total) {
        if (!on_) return;
        const auto now = std::chrono::steady_clock::now();
        // The last call is exempt from the throttle; otherwise a run ending within 100 ms of the
        // previous drawing would leave the bar unfinished and its line open.
        if (done != total && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        constexpr int kWidth = 40;
        // With 5 of 20 games done this gives 5 * 40 / 20 = 10 marks; a total of 0 counts as full,
        // which avoids the division by zero.
        const int filled = total > 0 ? done * kWidth / total : kWidth;
        // The carriage return puts each drawing over the one before, and the field is padded to
        // kWidth so that the closing bracket stays in place.
        std::fprintf(stderr, "\r[%-*s] %d/%d games", kWidth,
                     std::string(static_cast<std::size_t>(filled), '#').c_str(), done, total);
        // Ends the bar's line, so that the problems printed after the run start on a line of their
        // own.
        if (done == total) std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    bool on_;
    std::chrono::steady_clock::time_point last_{};
};

} // namespace

// Past the option parser, the exit code is 0 for a run whose summary is ok, 1 for a finished run
// whose summary is not, and 2 for refused options or an exception.
int main(int argc, char** argv) {
    sim::Options o;
    // These three stay plain text until the combinations of options have been checked; only then
    // are they parsed or copied into the options.
    std::string rules;
    std::string home;
    std::string levels;
    CLI::App app{
        "Plays Mirvalo games headless: offline, seat 0 by a scripted player tapping the game's "
        "buttons and the other seats by the computer players; online (--online), several "
        "scripted people, each a whole app, through a room server, their tables compared after "
        "every hand-over. Prints one JSON summary line; exits with 0 only when no game got "
        "stuck, no check failed and no tables disagreed."};
    app.add_option("--games", o.games, "number of games, one after another")
        ->check(CLI::Range(1, 100000000));
    app.add_option("--opponents", o.opponents, "computer players")->check(CLI::Range(1, 4));
    // Any game can be repeated alone: with --seed 100, game 7 is the one that --games 1 --seed 107
    // plays, given the same other options.
    app.add_option("--seed", o.seed, "seed of the first game; game g is dealt from seed+g");
    app.add_option("--speed", o.speed, "seconds per card move (the ANIMSPEED setting)")
        ->check(CLI::Range(0.01f, 10.0f));
    app.add_option("--rules", rules, "rule switches, e.g. FEUER=1,SCHIEBEN=1,SpezialPlayerLost=0");
    app.add_option("--levels", levels,
                   "level of every seat, seat 0 first: easy, normal or strong, e.g. "
                   "strong,normal,normal,normal,normal; seat 0 then plays as a computer player "
                   "instead of the scripted player, and the summary adds the levels and the "
                   "Strong decisions' times");
    app.add_option("--home", home, "keep the settings in this folder instead of in memory");
    app.add_option("--trace", o.trace,
                   "write the hand history (JSON lines) to FILE, or - for stdout");
    app.add_option("--peer-logs", o.peer_logs,
                   "online: write every peer's whole log to DIR/game<G>-<peer>.log (for a game "
                   "replayed alone)");
    app.add_option("--resume-every", o.resume_every,
                   "reload the game scene after every T-th turn start and check that the saved "
                   "game resumes")
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--resume", o.resume,
                 "with --home: the first game goes on with the game saved there (as the menu's "
                 "Resume game does), if there is one");
    app.add_flag("--online", o.online,
                 "play online: every person a whole app of its own, meeting in a private room");
    app.add_option("--peers", o.peers, "online: scripted people at the table")
        ->check(CLI::Range(2, 4));
    app.add_flag("--fill", o.fill, "online: computer players take the room's empty seats");
    // Online, the draw is made only while no departure is pending and at least two people are
    // still present, so the last one stays to finish the game. The leave follows within 4 virtual
    // seconds.
    app.add_option("--leave-rate", o.leave_rate,
                   "online: the chance at each turn that a person (the master too) leaves the "
                   "game a few seconds later")
        ->check(CLI::Range(0.0, 1.0));
    // The outage length follows the grace: with 60 s, three quarters of the outages last 0.1 to 60
    // s and the rest 60 to 120 s. For this draw a grace below one second counts as one second.
    app.add_option("--drop-rate", o.drop_rate,
                   "online, in process: the chance at each turn that a person's connection is "
                   "lost a moment later, for an outage mostly within the rejoin grace and in a "
                   "quarter of the cases beyond it, every reconnection refused meanwhile; the "
                   "client takes its place back by itself, or its app is out of the game")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--grace", o.grace,
                   "online: the rejoin grace of the run's own server in seconds (default the "
                   "server's, 60)")
        ->check(CLI::Range(0, 3600));
    app.add_option("--server", o.server,
                   "online: room server to meet at over sockets, e.g. ws://127.0.0.1:27031 "
                   "(default: the run's own in this process, each game's peers joined to it "
                   "through memory, deterministic). The peers step far faster than people play: "
                   "start it with a rate limit to match, e.g. mirvalo-server --rate 1000000 "
                   "--burst 1000000 --join-rate 0 --max-per-address 0");
    app.add_flag("--sockets", o.sockets,
                 "online: meet at a server of the run's own on a free port of 127.0.0.1 over "
                 "real sockets instead of in this process");
    // The online runner starts no more jobs than there are games: --jobs 8 with --games 3 makes
    // three workers. Traces and problems still come out in game order.
    app.add_option("--jobs", o.jobs, "online: games played side by side, one thread each")
        ->check(CLI::Range(1, 1024));
    std::string hostile;
    app.add_option("--hostile", hostile,
                   "online: the last person's app is a modified client: points (publishes 31 "
                   "points), seat (poses as the player on turn), hands (rewrites others' hands), "
                   "middle (a hand for a seat outside 1..4), moves (moves others' cards), garbage "
                   "(every call with bad arguments), silent-start (hangs from the table's start), "
                   "silent-turn (hangs at its first turn); the honest tables must agree, no game "
                   "may stop, and the summary's hostile_wins counts what its seat won");
    CLI11_PARSE(app, argc, argv);
    // --peers and --jobs are refused offline whenever they are given, whatever their value, while
    // the two rates count only above 0. The grace is optional, so --grace 0 counts as given but
    // --leave-rate 0 does not.
    if (!o.online && (app.count("--peers") || o.fill || o.leave_rate > 0 || o.drop_rate > 0 ||
                      o.grace || !o.server.empty() || o.sockets || app.count("--jobs"))) {
        std::cerr << "mirvalo-sim: --peers, --fill, --leave-rate, --drop-rate, --grace, --server, "
                     "--sockets and --jobs need --online\n";
        return 2;
    }
    // The online runner's constructor throws on the same combination; checking here reports it
    // before anything is set up.
    if (o.drop_rate > 0 && (o.sockets || !o.server.empty())) {
        std::cerr << "mirvalo-sim: --drop-rate plays in process only: there the server's grace "
                     "and the clients' retries run on the peers' virtual time\n";
        return 2;
    }
    // --sockets may go with --grace, because that server is also started from this run's own
    // configuration.
    if (o.grace && !o.server.empty()) {
        std::cerr << "mirvalo-sim: --grace sets the run's own server; --server names another\n";
        return 2;
    }
    // The test is on the text, so an explicit "none" goes through the checks below as well and
    // needs --online too.
    if (!hostile.empty()) {
        const auto h = sim::ParseHostile(hostile);
        if (!h) {
            std::cerr << "mirvalo-sim: --hostile: no such kind: " << hostile << "\n";
            return 2;
        }
        o.hostile = *h;
        // The first person to join the room is its master and the modified client joins last.
        // Ruling out departures and lost connections keeps the role from moving on to it.
        if (!o.online || o.leave_rate > 0 || o.drop_rate > 0) {
            std::cerr << "mirvalo-sim: --hostile needs --online and no --leave-rate or "
                         "--drop-rate (the modified client must never become the master, whom "
                         "every peer trusts)\n";
            return 2;
        }
    }
    // Without this check --server would win silently, since the runner looks at it first and then
    // starts no server of its own.
    if (o.sockets && !o.server.empty()) {
        std::cerr << "mirvalo-sim: --sockets starts a server of the run's own; --server names "
                     "another: one of them\n";
        return 2;
    }
    if (o.online && (o.resume_every > 0 || !home.empty() || !levels.empty())) {
        std::cerr << "mirvalo-sim: --resume-every, --home and --levels are for offline games\n";
        return 2;
    }

    // The parsers and the runners' constructors are inside the try block, so a bad rule text or a
    // server that fails to start ends with a message and code 2 if it throws.
    try {
        o.rules = sim::ParseRules(rules);
        // Seat 0 is counted besides the computer players: --opponents 4 makes five seats, hence
        // the five levels in the option's example.
        if (!levels.empty()) o.levels = sim::ParseLevels(levels, o.opponents + 1);
        if (!home.empty()) o.home = home;
        // The bar is drawn only on a terminal; a redirected stderr gets the problem lines without
        // carriage returns between them.
        Progress bar(isatty(STDERR_FILENO) == 1);
        if (o.online) {
            sim::OnlineRunner runner(o);
            const sim::OnlineSummary s =
                runner.Run([&bar](int done, int total) { bar(done, total); });
            // Problems go to stderr and the summary to stdout, so a script can read the JSON line
            // by itself, unless --trace - sends the hand history to stdout as well.
            for (const auto& p : runner.Problems())
                std::cerr << p << '\n';
            std::cout << s.ToJson().dump() << std::endl;
            return s.ok() ? 0 : 1;
        }
        sim::Simulator simulator(o);
        const sim::Summary s = simulator.Run([&bar](int done, int total) { bar(done, total); });
        for (const auto& p : simulator.Problems())
            std::cerr << p << '\n';
        std::cout << s.ToJson().dump() << std::endl;
        return s.ok() ? 0 : 1;
    } catch (const std::exception& e) {
        // A std::exception thrown while an online game is being played does not get this far: the
        // worker counts that game as stuck and goes on with the next, which shows in the summary
        // and gives code 1.
        std::cerr << "mirvalo-sim: " << e.what() << '\n';
        return 2;
    }
}
