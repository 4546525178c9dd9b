// Reports against hostile clients: the project's bounds and keys given twice.
#include "fixture.hpp"

#include "services/service/project.hpp"

#include <cstdint>
#include <limits>

namespace services_test {
namespace {

using nlohmann::json;

class Reports : public ServiceFixture {
protected:
    // Every event the store counts, over its whole time.
    std::int64_t stored_events() {
        std::int64_t n = 0;
        for (const auto& c : service_->store().event_counts(36600, now()))
            n += c.count;
        return n;
    }
    std::int64_t now() const { return config_clock_(); }

    json event_batch(std::int64_t time, int count, const std::string& prefix) const {
        json events = json::array();
        for (int i = 0; i < count; ++i)
            events.push_back(
                {{"name", "StartGame"}, {"time", time}, {"key", prefix + std::to_string(i)}});
        return {{"events", events}};
    }

    void SetUp() override {
        ServiceFixture::SetUp();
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
        body["key"] = random_key();
        const auto r = http_->post(c.target, body, token);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        if (c.status == 400) {
            EXPECT_EQ(r.json()["error"], "bad_request") << c.what;
            const auto field = c.body.contains("score") ? "\"score\"" : "\"steps\"";
            EXPECT_NE(r.json()["message"].get<std::string>().find(field), std::string::npos)
                << c.what << ": " << r.body;
        }
    }
    // Nothing refused was stored.
    const auto boards = http_->get("/v1/leaderboards", token).json()["leaderboards"];
    EXPECT_EQ(boards[0]["me"]["score"], 1'000'000);
    const auto list = http_->get("/v1/achievements", token).json()["achievements"];
    EXPECT_EQ(list[1]["current_steps"], 1);
    // The bounds are part of the project the service shows.
    const auto project = http_->get("/v1/project").json();
    EXPECT_EQ(project["leaderboards"][0]["max_score"], 1'000'000);
    EXPECT_EQ(project["achievements"][1]["max_increment"], 1);
}

TEST_F(Reports, TheBoundsComeFromTheProjectOrTheirDefaults) {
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
    EXPECT_EQ(stored_events(), 2);
    // Signing in too.
    EXPECT_EQ(http_
                  ->send("POST", "/v1/sessions",
                         R"({"name":"Anna","password":"password1","name":"Berta"})", "")
                  .status,
              400);
}

} // namespace
} // namespace services_test
