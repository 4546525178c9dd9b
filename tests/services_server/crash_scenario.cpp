// The crash of the service program during a burst, on any store.
#include "crash_scenario.hpp"

#include "fixture.hpp"
#include "program.hpp"

#include <signal.h>

#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace services_test {
namespace {

using nlohmann::json;

// The shipped project and one achievement of a million steps: each increment then answers
// with a number of its own, so an answered report can be recognised after the crash.
std::filesystem::path test_project(const std::filesystem::path& dir) {
    // The shipped file is read and left as it is; the added achievement goes into a copy in the
    // scratch folder.
    std::ifstream in(MIRVALO_PROJECT_FILE);
    auto j = json::parse(in);
    j["achievements"].push_back({{"id", "achievement_counter"},
                                 {"kind", "incremental"},
                                 {"steps", 1000000},
                                 {"name", {{"en", "Counter"}, {"de", "Zähler"}}},
                                 {"description", {{"en", "Counts."}, {"de", "Zählt."}}}});
    const auto file = dir / "project.json";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the program is given the path.
    std::ofstream(file) << j.dump();
    return file;
}

// Reads the counter as the service shows it to the token's player. It gives -1 when the list has
// no such achievement, which fails the comparisons with the number of answered reports.
std::int64_t counter_steps(HttpClient& http, const std::string& token) {
    const auto r = http.get("/v1/achievements", token);
    EXPECT_EQ(r.status, 200) << r.body;
    const auto list = r.json()["achievements"];
    for (const auto& a : list)
        if (a["id"] == "achievement_counter") return a["current_steps"].get<std::int64_t>();
    return -1;
}

// The report has one row per day and event name, so the total is the sum of the rows, whichever
// day the events fell on.
std::int64_t event_count(HttpClient& http) {
    std::int64_t n = 0;
    const auto days = http.get("/v1/report?days=2", "report-secret").json()["days"];
    for (const auto& d : days)
        n += d["count"].get<std::int64_t>();
    return n;
}

} // namespace

// Runs the program twice with the same arguments, and so on the same store. What the clients noted
// down in the first run is kept outside its block and is compared with what the second run holds.
void sigkill_during_a_burst(const std::string& db) {
    TempDir dir;
    // Port 0 lets the system choose, so the second run may listen elsewhere. The rates of 0 switch
    // the limits off, since a client ends its loop at the first answer other than 200. The report
    // token has to match the one in event_count().
    const std::vector<std::string> args = {
        "--listen",
        "127.0.0.1:0",
        "--db",
        db,
        "--project",
        test_project(dir.path()).string(),
        "--pwhash-limits",
        "min",
        "--address-rate",
        "0",
        "--account-rate",
        "0",
        "--auth-per-minute",
        "0",
        "--events-per-minute",
        "0",
        "--report-token",
        "report-secret",
        "--log-level",
        "warn",
    };
    std::string token;
    // Guards both containers below while the clients run. After the joins the main thread reads
    // them without it.
    std::mutex mutex;
    std::map<std::string, std::int64_t> answered; // key → the steps it answered with
    std::vector<std::string> answered_events;
    {
        Program service(args);
        HttpClient http(service.port());
        token = http.post("/v1/accounts", {{"name", "Anna"}, {"password", "password1"}})
                    .json()["token"];
        // A failed ASSERT returns at once, so it has to stand before the threads start: destroying
        // a thread that was not joined ends the process.
        ASSERT_FALSE(token.empty());
        std::atomic<bool> go{true};
        std::vector<std::thread> clients;
        for (int c = 0; c < 6; ++c)
            clients.emplace_back([&, c] {
                // Each thread has its own client, as one HttpClient holds a single connection and
                // buffer.
                HttpClient client(service.port());
                for (int i = 0; go; ++i) {
                    const auto key = random_key();
                    // Clients 2 and 5 send events; 0, 1, 3 and 4 send increments.
                    if (c % 3 == 2) {
                        const json batch = {{"events", json::array({{{"name", "EndGame"},
                                                                     {"time", std::time(nullptr)},
                                                                     {"key", key}}})}};
                        // After the kill the client gets status 0 and stops without noting the
                        // key. Such a report may have been stored or not, so the counts further
                        // down are compared with "at least".
                        if (client.post("/v1/events", batch).status != 200) break;
                        std::lock_guard lock(mutex);
                        answered_events.push_back(key);
                        continue;
                    }
                    const auto r = client.post("/v1/achievements/achievement_counter/increment",
                                               {{"steps", 1}, {"key", key}}, token);
                    if (r.status != 200) break;
                    std::lock_guard lock(mutex);
                    answered[key] = r.json()["current_steps"].get<std::int64_t>();
                }
            });
        for (;;) {
            {
                std::lock_guard lock(mutex);
                // The kill waits until both kinds of report have been answered many times.
                if (answered.size() >= 150 && answered_events.size() >= 50) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // The clients are still sending here, as `go` is cleared only afterwards. With SIGKILL
        // being 9, the expected value is 137.
        EXPECT_EQ(service.end(SIGKILL), 128 + SIGKILL);
        go = false;
        for (auto& t : clients)
            t.join();
    }

    Program service(args);
    HttpClient http(service.port());
    // Every answered increment has its own number of steps, and the counter holds them all.
    std::set<std::int64_t> numbers;
    for (const auto& [key, steps] : answered)
        numbers.insert(steps);
    // The set drops duplicates, so two increments that answered with the same number would make it
    // smaller than the map.
    EXPECT_EQ(numbers.size(), answered.size());
    const auto before = counter_steps(http, token);
    // With 150 answered and 2 more stored whose answers were lost, the counter stands at 152.
    EXPECT_GE(before, static_cast<std::int64_t>(answered.size()));
    EXPECT_GE(before, *numbers.rbegin());
    // Sent again (as a client does when it never saw the answer), each answers as before and
    // changes nothing: it is stored exactly once.
    for (const auto& [key, steps] : answered) {
        // The map is ordered by key, not by time, so the right number can't come from the
        // counter's present value; it has to be the one kept with the key.
        const auto r = http.post("/v1/achievements/achievement_counter/increment",
                                 {{"steps", 1}, {"key", key}}, token);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.json()["current_steps"], steps) << key;
    }
    EXPECT_EQ(counter_steps(http, token), before);

    const auto events_before = event_count(http);
    EXPECT_GE(events_before, static_cast<std::int64_t>(answered_events.size()));
    json batch = {{"events", json::array()}};
    for (std::size_t i = 0; i < answered_events.size(); ++i) {
        // The time is taken anew and may differ from the first sending, so the key alone must mark
        // the event as known.
        batch["events"].push_back(
            {{"name", "EndGame"}, {"time", std::time(nullptr)}, {"key", answered_events[i]}});
        // A full batch or the last event triggers the sending: 250 events go out as 100, 100 and
        // 50.
        if (batch["events"].size() == 100 || i + 1 == answered_events.size()) {
            EXPECT_EQ(http.post("/v1/events", batch).status, 200);
            batch["events"] = json::array();
        }
    }
    EXPECT_EQ(event_count(http), events_before);

    // SIGTERM: a clean end.
    EXPECT_EQ(service.end(SIGTERM), 0);
}

} // namespace services_test
