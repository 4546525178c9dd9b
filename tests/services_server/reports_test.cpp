// Reports and usage events against hostile clients: the project's bounds, keys given twice, the
// limit of events without an account, and how long events are kept.
#include "fixture.hpp"

#include "services_server/project.hpp"

#include <cstdint>
#include <limits>

namespace services_test {
namespace {

using nlohmann::json;

// Adds a direct look into the store and the service's own time to the fixture, so that a test can
// count what was kept and not just what was answered.
class Reports : public ServiceFixture {
protected:
    // Every event the store counts, over its whole time.
    std::int64_t stored_events() {
        // 36600 days are about a hundred years, so events stamped near 1970, such as those with
        // time 1, are counted too.
        std::int64_t n = 0;
        for (const auto& c : service_->store().event_counts(36600, now()))
            n += c.count;
        return n;
    }
    std::int64_t now() const { return config_clock_(); }

    // The keys are the prefix and a running number: "a" with 100 events gives a0 to a99. Batches
    // meant to count separately need different prefixes, or they would be taken as sent again.
    json event_batch(std::int64_t time, int count, const std::string& prefix) const {
        json events = json::array();
        for (int i = 0; i < count; ++i)
            events.push_back(
                {{"name", "StartGame"}, {"time", time}, {"key", prefix + std::to_string(i)}});
        return {{"events", events}};
    }

    void SetUp() override {
        ServiceFixture::SetUp();
        // This clock shares its offset with the service's, so now() follows `clock_offset_` and
        // stays right after a restart.
        config_clock_ = config().api.clock;
    }

private:
    std::function<std::int64_t()> config_clock_;
};

TEST_F(Reports, ScoresAndIncrementsStayWithinTheProjectsBounds) {
    const auto token = create("Anna");
    struct Case {
        const char* what;
        std::string target;
        json body;
        int status;
    };
    const std::string score = "/v1/leaderboards/leaderboard_offline_siege/scores";
    // This achievement takes 50 steps in all but one at a time, so even two steps are refused.
    const std::string increment = "/v1/achievements/achievement_kenner/increment";
    const std::string oneshot = "/v1/achievements/achievement_beginner/increment";
    const Case cases[] = {
        {"a negative score", score, {{"score", -1}}, 400},
        {"the largest 64-bit score",
         score,
         {{"score", std::numeric_limits<std::int64_t>::max()}},
         400},
        {"one above the board's most", score, {{"score", 1'000'001}}, 400},
        {"the board's most", score, {{"score", 1'000'000}}, 200},
        {"no score", score, {{"score", 0}}, 200},
        {"no steps", increment, {{"steps", 0}}, 400},
        {"a thousand steps", increment, {{"steps", 1000}}, 400},
        {"two steps", increment, {{"steps", 2}}, 400},
        {"negative steps", increment, {{"steps", -5}}, 400},
        {"one step", increment, {{"steps", 1}}, 200},
        {"two steps of a one-shot", oneshot, {{"steps", 2}}, 400},
        {"one step of a one-shot", oneshot, {{"steps", 1}}, 200},
    };
    for (const auto& c : cases) {
        auto body = c.body;
        // A new key for each case, so no answer can be the repeated one of an earlier case.
        body["key"] = random_key();
        const auto r = http_->post(c.target, body, token);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        if (c.status == 400) {
            EXPECT_EQ(r.json()["error"], "bad_request") << c.what;
            // The message has to name the field at fault, in its quotes.
            const auto field = c.body.contains("score") ? "\"score\"" : "\"steps\"";
            EXPECT_NE(r.json()["message"].get<std::string>().find(field), std::string::npos)
                << c.what << ": " << r.body;
        }
    }
    // Nothing refused was stored.
    const auto boards = http_->get("/v1/leaderboards", token).json()["leaderboards"];
    // Two scores were accepted, 1'000'000 and then 0; the later, lower one leaves the best as it
    // was.
    EXPECT_EQ(boards[0]["me"]["score"], 1'000'000);
    const auto list = http_->get("/v1/achievements", token).json()["achievements"];
    // Entry 1 is achievement_kenner, which had a single accepted step.
    EXPECT_EQ(list[1]["current_steps"], 1);
    // The bounds are part of the project the service shows.
    const auto project = http_->get("/v1/project").json();
    EXPECT_EQ(project["leaderboards"][0]["max_score"], 1'000'000);
    EXPECT_EQ(project["achievements"][1]["max_increment"], 1);
}

TEST_F(Reports, TheBoundsComeFromTheProjectOrTheirDefaults) {
    // Builds a small valid project and lays the case's fields over it. update() replaces fields of
    // the same name, so a case can also change the kind or the number of steps.
    const auto project = [](const json& achievement, const json& board) {
        json a = {{"id", "a"},
                  {"kind", "incremental"},
                  {"steps", 50},
                  {"name", {{"en", "A"}, {"de", "A"}}},
                  {"description", {{"en", "A"}, {"de", "A"}}}};
        a.update(achievement);
        json l = {{"id", "l"}, {"name", {{"en", "L"}, {"de", "L"}}}};
        l.update(board);
        return json{{"achievements", json::array({a})}, {"leaderboards", json::array({l})}}.dump();
    };
    struct Case {
        const char* what;
        json achievement;
        json board;
        std::int64_t max_increment; // 0: the project is refused
        std::int64_t max_score;
    };
    // Without a bound of its own an incremental achievement takes its steps, but at most 1000: 50
    // gives 50 and 100'000 gives 1000. A one-shot gets 1, even with the 50 steps set here. The
    // largest score allowed is 2^53 - 1, the end of the range in which a double holds every whole
    // number.
    const Case cases[] = {
        {"none given", json::object(), json::object(), 50, 1'000'000'000},
        {"many steps, none given", {{"steps", 100'000}}, json::object(), 1000, 1'000'000'000},
        {"one-shot, none given", {{"kind", "oneshot"}}, json::object(), 1, 1'000'000'000},
        {"both given", {{"max_increment", 5}}, {{"max_score", 300}}, 5, 300},
        {"the largest score JSON holds exactly",
         json::object(),
         {{"max_score", 9'007'199'254'740'991}},
         50,
         9'007'199'254'740'991},
        {"a score beyond it", json::object(), {{"max_score", 9'007'199'254'740'992}}, 0, 0},
        {"no increment", {{"max_increment", 0}}, json::object(), 0, 0},
        {"a negative score", json::object(), {{"max_score", -1}}, 0, 0},
        {"a text", {{"max_increment", "5"}}, json::object(), 0, 0},
        {"a fraction", json::object(), {{"max_score", 2.5}}, 0, 0},
    };
    for (const auto& c : cases) {
        const auto text = project(c.achievement, c.board);
        // 0 can stand for "refused" because a max_increment of 0 is itself refused.
        if (c.max_increment == 0) {
            EXPECT_THROW(services::parse_project(text), std::runtime_error) << c.what;
            continue;
        }
        const auto p = services::parse_project(text);
        EXPECT_EQ(p.achievements.at(0).max_increment, c.max_increment) << c.what;
        EXPECT_EQ(p.leaderboards.at(0).max_score, c.max_score) << c.what;
    }
}

TEST_F(Reports, ABodyWithAKeyTwiceIsRefused) {
    const auto token = create("Anna");
    const std::string increment = "/v1/achievements/achievement_kenner/increment";
    struct Case {
        const char* what;
        std::string target;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"steps twice", increment, R"({"steps":1,"key":"a1","steps":1})", 400},
        {"a key twice", increment, R"({"key":"a2","steps":1,"key":"a3"})", 400},
        {"written another way", increment, R"({"steps":1,"key":"a4","st\u0065ps":1})", 400},
        {"within an event", "/v1/events",
         R"({"events":[{"name":"StartGame","name":"EndGame","time":1,"key":"e1"}]})", 400},
        {"within an event's values", "/v1/events",
         R"({"events":[{"name":"EndGame","time":1,"key":"e2","values":{"a":"1","a":"2"}}]})", 400},
        {"the same key in two objects", "/v1/events",
         R"({"events":[{"name":"EndGame","time":1,"key":"e3"},)"
         R"({"name":"EndGame","time":1,"key":"e4"}]})",
         200},
        {"keys of one letter more", increment, R"({"steps":1,"key":"a5","steps2":1})", 200},
    };
    for (const auto& c : cases) {
        const auto r = http_->send("POST", c.target, c.body, "Bearer " + token);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        if (c.status == 400) {
            EXPECT_EQ(r.json()["error"], "bad_request") << c.what;
            EXPECT_NE(r.json()["message"].get<std::string>().find("twice"), std::string::npos)
                << c.what << ": " << r.body;
        }
    }
    // Only the two accepted ones changed anything.
    EXPECT_EQ(http_->get("/v1/achievements", token).json()["achievements"][1]["current_steps"], 1);
    // These are e3 and e4; the events of the refused bodies left nothing behind.
    EXPECT_EQ(stored_events(), 2);
    // Signing in too.
    EXPECT_EQ(http_
                  ->send("POST", "/v1/sessions",
                         R"({"name":"Anna","password":"password1","name":"Berta"})", "")
                  .status,
              400);
}

TEST_F(Reports, EventsWithoutAnAccountAreLimitedPerAddress) {
    auto cfg = config();
    cfg.api.events_per_minute = 60;
    // An address may send 150 events at once and regains 60 a minute, which is one a second. The
    // limits' clock stands still, so nothing comes back between the posts.
    cfg.api.events_burst = 150;
    restart(cfg);
    const auto token = create("Anna");
    const auto t = now();
    EXPECT_EQ(http_->post("/v1/events", event_batch(t, 100, "a")).status, 200);
    EXPECT_EQ(http_->post("/v1/events", event_batch(t, 50, "b")).status, 200);
    const auto refused = http_->post("/v1/events", event_batch(t, 1, "c"));
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.json()["error"], "rate_limited");
    // One event is missing at one a second, hence one second to wait.
    EXPECT_EQ(refused.retry_after, "1");
    EXPECT_EQ(stored_events(), 150);
    // With a token they are the account's reports, counted by its own limit.
    EXPECT_EQ(http_->post("/v1/events", event_batch(t, 100, "d"), token).status, 200);
    // A batch waits until its whole size has come back: one a second.
    *limits_offset_ms_ = 9'000;
    // Nine seconds give back nine, one too few for ten. The refusal takes nothing away, or the
    // same batch would fail again a second later.
    EXPECT_EQ(http_->post("/v1/events", event_batch(t, 10, "e")).status, 429);
    *limits_offset_ms_ = 10'000;
    EXPECT_EQ(http_->post("/v1/events", event_batch(t, 10, "e")).status, 200);
    // 150 before, 100 with the token and 10 after the wait.
    EXPECT_EQ(stored_events(), 260);
}

TEST_F(Reports, OldEventsAreDeletedAtStartAndOnceADay) {
    auto cfg = config();
    cfg.api.keep_events_days = 30;
    restart(cfg);
    constexpr std::int64_t hour = 3600;
    const auto t = now();
    // Hours before now; an event is kept for 30 days (720 hours).
    const std::int64_t ages[] = {45 * 24, 708, 20 * 24, 0};
    for (const auto age : ages)
        ASSERT_EQ(
            http_->post("/v1/events", event_batch(t - age * hour, 2, std::to_string(age))).status,
            200);

    struct Step {
        const char* what;
        std::int64_t offset_hours; // of the service's clock
        bool restart;
        std::int64_t kept;
    };
    // The offsets count from the start of the test, not from the step before. At 18 hours the
    // second pair is 726 hours old and past the 720, but the last deletion was at the start. At 30
    // hours it goes; at 264 the third pair is 744 hours old, and at 744 the newest pair is as
    // well.
    const Step steps[] = {
        {"the next request", 0, false, 8},
        {"a start", 0, true, 6},
        {"18 hours later: 708 hours old are too old, but a day has not passed", 18, false, 6},
        {"30 hours later", 30, false, 4},
        {"11 days later", 11 * 24, false, 2},
        {"31 days later", 31 * 24, false, 0},
    };
    for (const auto& s : steps) {
        *clock_offset_ = s.offset_hours * hour;
        if (s.restart) restart(cfg);
        EXPECT_EQ(http_->get("/v1/health").status, 200);
        EXPECT_EQ(stored_events(), s.kept) << s.what;
    }
}

TEST_F(Reports, EventsAreKeptForGoodWhenAskedTo) {
    auto cfg = config();
    // 0 switches the deletion off instead of keeping events for no time at all.
    cfg.api.keep_events_days = 0;
    restart(cfg);
    // These events date from 2001, far beyond any limit in days. The later clock and the restart
    // give both occasions for a deletion, the start and the passing of a day.
    ASSERT_EQ(http_->post("/v1/events", event_batch(1'000'000'000, 3, "old")).status, 200);
    *clock_offset_ = 3 * 86400;
    restart(cfg);
    EXPECT_EQ(http_->get("/v1/health").status, 200);
    EXPECT_EQ(stored_events(), 3);
}

} // namespace
} // namespace services_test
