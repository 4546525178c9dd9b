// The game service over real HTTP: accounts, tokens, reports, boards, events and refusals.
#include "fixture.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>
#include <thread>

namespace services_test {
namespace {

using nlohmann::json;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class Service : public ServiceFixture {};

TEST_F(Service, HealthAndProjectNeedNoToken) {
    // Compares the whole body, so an additional field would fail as well.
    EXPECT_EQ(http_->get("/v1/health").json(), json({{"ok", true}}));
    const auto p = http_->get("/v1/project");
    ASSERT_EQ(p.status, 200);
    const auto j = p.json();
    // The sizes are asserted because the lines below index into the lists. Other tests rely on
    // this order too: achievement 1 is achievement_kenner and leaderboard 0 is the offline one.
    ASSERT_EQ(j["achievements"].size(), 7u);
    ASSERT_EQ(j["leaderboards"].size(), 2u);
    EXPECT_EQ(j["achievements"][1]["id"], "achievement_kenner");
    EXPECT_EQ(j["achievements"][1]["kind"], "incremental");
    EXPECT_EQ(j["achievements"][0]["kind"], "oneshot");
    EXPECT_EQ(j["leaderboards"][0]["name"]["de"], "Offline-Siege");
}

TEST_F(Service, AccountsAreCreatedOnceAndSignedInWithTheRightPassword) {
    const auto token = create("Jörg Müller");
    EXPECT_EQ(http_->get("/v1/me", token).json()["name"], "Jörg Müller");

    struct Case {
        const char* what;
        std::string name;
        std::string password;
        int status;
    };
    // The first name is taken already, and its capital spelling shows that Ö and Ü are compared
    // without regard to case as well. Names may have up to 24 letters: 25 are refused, 24
    // accepted. The picture is a valid four-byte character that names don't allow, while \xC3
    // opens a two-byte character that never ends.
    const Case creations[] = {
        {"the same name", "Jörg Müller", "password1", 409},
        {"another case", "JÖRG MÜLLER", "password1", 409},
        {"too short", "ab", "password1", 400},
        {"too long", std::string(25, 'a'), "password1", 400},
        {"leading space", " Anna", "password1", 400},
        {"trailing space", "Anna ", "password1", 400},
        {"a sign", "Anna;drop", "password1", 400},
        {"a picture", "Anna \xF0\x9F\x98\x80", "password1", 400},
        {"broken UTF-8", "Anna\xC3", "password1", 400},
        {"short password", "Anna", "short", 400},
        {"long password", "Anna", std::string(129, 'p'), 400},
        {"24 letters", std::string(24, 'b'), "password1", 201},
        {"umlauts and signs", "Zoë_the-2nd.", "password1", 201},
    };
    for (const auto& c : creations) {
        // Written by hand: a JSON library refuses to write the broken UTF-8 case.
        const auto r =
            http_->send("POST", "/v1/accounts",
                        R"({"name":")" + c.name + R"(","password":")" + c.password + R"("})", "");
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        if (c.status >= 400) {
            // A name that is taken is a conflict; one that breaks the rules is a bad request.
            EXPECT_EQ(r.json()["error"], c.status == 409 ? "conflict" : "bad_request") << c.what;
        }
    }

    struct SignIn {
        const char* what;
        std::string name;
        std::string password;
        int status;
    };
    // An unknown name and a wrong password get the same 401, so the status doesn't tell which
    // names exist.
    const SignIn sign_ins[] = {
        {"right", "Jörg Müller", "password1", 200},
        {"name in another case", "jörg müller", "password1", 200},
        {"wrong password", "Jörg Müller", "password2", 401},
        {"unknown name", "Nobody", "password1", 401},
        {"empty password", "Jörg Müller", "", 401},
    };
    for (const auto& c : sign_ins) {
        const auto r = http_->post("/v1/sessions", {{"name", c.name}, {"password", c.password}});
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        if (c.status == 200) {
            const auto j = r.json();
            // The answer gives the name as it was written at creation, whatever case was used to
            // sign in.
            EXPECT_EQ(j["name"], "Jörg Müller") << c.what;
            EXPECT_EQ(http_->get("/v1/me", j["token"]).status, 200) << c.what;
            EXPECT_NE(j["token"], token) << "each sign-in has its own token";
        }
    }
    // The password is kept only as an Argon2id hash.
    const auto account = service_->store().find_account("Jörg Müller");
    // Asserted because the next lines reach through the result.
    ASSERT_TRUE(account);
    // rfind with position 0 looks at the start alone, so this is a test for the prefix.
    EXPECT_EQ(account->password_hash.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(account->password_hash.find("password1"), std::string::npos);
}

TEST_F(Service, EveryPlayerEndpointWantsAValidToken) {
    const auto token = create("Anna");
    // No account was given this token.
    const std::string unknown(64, 'a');
    struct Endpoint {
        const char* method;
        const char* target;
        json body;
    };
    // The bodies are valid throughout, so a 401 can come from the header alone. A null body stands
    // for a request without one.
    const Endpoint endpoints[] = {
        {"GET", "/v1/me", nullptr},
        {"GET", "/v1/achievements", nullptr},
        {"GET", "/v1/leaderboards", nullptr},
        {"POST", "/v1/achievements/achievement_kenner/increment", {{"steps", 1}, {"key", "k1"}}},
        {"POST",
         "/v1/achievements/achievement_beginner/progress",
         {{"percent", 100}, {"key", "k2"}}},
        {"POST",
         "/v1/leaderboards/leaderboard_offline_siege/scores",
         {{"score", 3}, {"key", "k3"}}},
        {"POST",
         "/v1/events",
         {{"events", json::array({{{"name", "StartGame"}, {"time", 1}, {"key", "k4"}}})}}},
    };
    // An unknown token, one that doesn't look like a token, another scheme, and the valid token
    // with one letter too many.
    const std::string headers[] = {"Bearer " + unknown, "Bearer not-a-token", "Basic abc",
                                   "Bearer " + token + "x"};
    for (const auto& e : endpoints) {
        const auto body = e.body.is_null() ? std::string() : e.body.dump();
        for (const auto& h : headers) {
            const auto r = http_->send(e.method, e.target, body, h);
            EXPECT_EQ(r.status, 401) << e.target << " with " << h;
            EXPECT_EQ(r.json()["error"], "unauthorized");
        }
        // Events may come without an account, so a missing header is no error there. A wrong token
        // still is: the loop above expects 401 for events too, rather than taking them as sent
        // without an account.
        if (std::string_view(e.target) != "/v1/events") {
            EXPECT_EQ(http_->send(e.method, e.target, body, "").status, 401) << e.target;
        }
        // The same body and key are accepted with the right token, so the refusals before did not
        // use the key up.
        EXPECT_EQ(http_->send(e.method, e.target, body, "Bearer " + token).status, 200) << e.target;
    }
    // Tokens expire after 30 days.
    *clock_offset_ = 31 * 86400;
    // 31 days are just past the limit, and the token fails without a restart of the service.
    EXPECT_EQ(http_->get("/v1/me", token).status, 401);
    // The token has run out, not the account: signing in again works.
    EXPECT_EQ(http_->post("/v1/sessions", {{"name", "Anna"}, {"password", "password1"}}).status,
              200);
}

TEST_F(Service, ARepeatedKeyCountsOnce) {
    const auto token = create("Anna");
    // Sends one increment with a chosen key, so that the lines below can repeat a key on purpose.
    const auto inc = [&](const std::string& key, int steps) {
        return http_->post("/v1/achievements/achievement_kenner/increment",
                           {{"steps", steps}, {"key", key}}, token);
    };
    EXPECT_EQ(inc("a", 1).json()["current_steps"], 1);
    EXPECT_EQ(inc("a", 1).json()["current_steps"], 1);
    EXPECT_EQ(inc("b", 1).json()["current_steps"], 2);
    // The counter stands at 2 by now, so the 1 has to be the answer stored with the key "a".
    EXPECT_EQ(inc("a", 1).json()["current_steps"], 1) << "the first answer, not a new change";

    const auto score = [&](const std::string& key, std::int64_t value) {
        return http_
            ->post("/v1/leaderboards/leaderboard_online_siege/scores",
                   {{"score", value}, {"key", key}}, token)
            .json()["best"];
    };
    EXPECT_EQ(score("s1", 4), 4);
    EXPECT_EQ(score("s2", 9), 9);
    // The best is 9 here; the repeated key still answers 4, as it did before the 9 arrived.
    EXPECT_EQ(score("s1", 4), 4) << "a repeated score answers as it did the first time";
    // A new key, so this is a report of its own: it is accepted, and the best stays at 9.
    EXPECT_EQ(score("s3", 2), 9) << "a lower score keeps the best";

    const auto progress = [&](const std::string& key, double percent) {
        return http_
            ->post("/v1/achievements/achievement_offline_profi/progress",
                   {{"percent", percent}, {"key", key}}, token)
            .json();
    };
    // The achievement has ten steps, so 50 percent are 5.
    EXPECT_EQ(progress("p1", 50)["current_steps"], 5);
    // 30 percent would be 3 steps, less than the 5 already reached.
    EXPECT_EQ(progress("p2", 30)["current_steps"], 5) << "progress never lowers";
    EXPECT_EQ(progress("p3", 100)["unlocked"], true);

    // Keys belong to their account: the same key from another player is his own report.
    const auto other = create("Berta");
    EXPECT_EQ(http_
                  ->post("/v1/achievements/achievement_kenner/increment",
                         {{"steps", 1}, {"key", "a"}}, other)
                  .json()["current_steps"],
              1);
    // Survives a restart of the service.
    restart(config());
    EXPECT_EQ(inc("b", 1).json()["current_steps"], 2);
    EXPECT_EQ(inc("c", 1).json()["current_steps"], 3);
}

TEST_F(Service, AchievementsListEveryOneLockedOrNot) {
    const auto token = create("Anna");
    struct Report {
        const char* id;
        const char* kind;
        json body;
        std::int64_t steps;
        bool unlocked;
    };
    // Percents become whole steps, rounded down. 99.9 percent of a single step is 0, so it stays
    // locked, and 98 percent of 50 is 49, one short. The last row uses the other kind of report,
    // and the expected values hold both for the answer and for the list read later.
    const Report reports[] = {
        {"achievement_beginner", "progress", {{"percent", 100}}, 1, true},
        {"achievement_unbesiegbar", "progress", {{"percent", 99.9}}, 0, false},
        {"achievement_online_profi", "progress", {{"percent", 100}}, 10, true},
        {"achievement_online_experte", "progress", {{"percent", 98}}, 49, false},
        {"achievement_offline_profi", "increment", {{"steps", 1}}, 1, false},
    };
    for (const auto& r : reports) {
        auto body = r.body;
        // The table has no keys, so each report gets a new one here.
        body["key"] = random_key();
        const auto a =
            http_->post(std::string("/v1/achievements/") + r.id + "/" + r.kind, body, token);
        ASSERT_EQ(a.status, 200) << a.body;
        EXPECT_EQ(a.json()["current_steps"], r.steps) << r.id;
        EXPECT_EQ(a.json()["unlocked"], r.unlocked) << r.id;
    }
    const auto list = http_->get("/v1/achievements", token).json()["achievements"];
    ASSERT_EQ(list.size(), 7u);
    for (const auto& r : reports) {
        // The reports are in another order than the project, so the entry is looked up by its id.
        const auto it =
            std::find_if(list.begin(), list.end(), [&](const json& a) { return a["id"] == r.id; });
        // Must stop the test when nothing was found, as the next lines read through the iterator.
        ASSERT_NE(it, list.end()) << r.id;
        EXPECT_EQ((*it)["current_steps"], r.steps) << r.id;
        EXPECT_EQ((*it)["unlocked"], r.unlocked) << r.id;
    }
    EXPECT_EQ(list[1]["id"], "achievement_kenner");
    // Nothing was reported for this one; it is listed all the same, with 0 of its 50 steps.
    EXPECT_EQ(list[1]["current_steps"], 0);
    EXPECT_EQ(list[1]["steps"], 50);
    EXPECT_EQ(list[1]["name"]["de"], "Kenner");
    EXPECT_FALSE(list[1]["description"]["en"].get<std::string>().empty());

    // Returns just the status, as the refusals below differ in nothing else that matters here.
    const auto bad = [&](const std::string& target, const json& body) {
        return http_->post(target, body, token).status;
    };
    // An id the project doesn't know gives 404. A missing key or a percent above 100 gives 400, as
    // the target exists but the body is wrong.
    EXPECT_EQ(bad("/v1/achievements/achievement_nope/increment", {{"steps", 1}, {"key", "x"}}),
              404);
    EXPECT_EQ(bad("/v1/leaderboards/leaderboard_nope/scores", {{"score", 1}, {"key", "x"}}), 404);
    EXPECT_EQ(bad("/v1/achievements/achievement_kenner/increment", {{"steps", 1}}), 400);
    EXPECT_EQ(bad("/v1/achievements/achievement_kenner/progress", {{"percent", 101}, {"key", "x"}}),
              400);
}

TEST_F(Service, TwoClientsRacingIncrementsLoseNone) {
    const auto first = create("Anna");
    // A second sign-in to the same account. The first token stays valid beside it, and both are
    // used below.
    const auto second =
        http_->post("/v1/sessions", {{"name", "Anna"}, {"password", "password1"}}).json()["token"];
    constexpr int per_client = 12;
    std::atomic<int> failures{0};
    // The token is taken by value, so each thread works on its own copy. Failures are counted and
    // checked after the joins.
    const auto run = [&](std::string token) {
        // The fixture's client has one connection and one buffer, so the threads can't share it.
        HttpClient client(port_);
        for (int i = 0; i < per_client; ++i) {
            const auto r = client.post("/v1/achievements/achievement_kenner/increment",
                                       {{"steps", 1}, {"key", random_key()}}, token);
            if (r.status != 200) ++failures;
        }
    };
    // Four clients on two sessions of one account: 48 steps of the 50 that unlock it.
    std::vector<std::thread> threads;
    // Clients 1 and 3 use the first session, 0 and 2 the second. That one is still a json value
    // and has to be turned into a string.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(run, i % 2 ? first : second.get<std::string>());
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    const auto list = http_->get("/v1/achievements", first).json()["achievements"];
    // Staying below 50 matters: at the cap a lost or doubled step would not show. Two increments
    // that both read 7 and wrote 8 would leave 47 here.
    EXPECT_EQ(list[1]["current_steps"], 4 * per_client);
    EXPECT_EQ(list[1]["unlocked"], false);
}

TEST_F(Service, LeaderboardsKeepTheBestAndRankThePlayers) {
    struct Player {
        const char* name;
        std::vector<std::int64_t> scores;
        std::int64_t best;
    };
    // Anna's best comes first and Carl's last, so both orders are covered, and the two tie at 5.
    // Emil's 1000000 is the most this board accepts.
    const Player players[] = {
        {"Anna", {5, 3}, 5},
        {"Berta", {7}, 7},
        {"Carl", {2, 5}, 5},
        {"Dora", {1}, 1},
        {"Emil", {0, 1000000}, 1000000},
    };
    // In the order of the players, so tokens[3] below is Dora.
    std::vector<std::string> tokens;
    for (const auto& p : players) {
        tokens.push_back(create(p.name));
        for (const auto s : p.scores) {
            const auto r = http_->post("/v1/leaderboards/leaderboard_offline_siege/scores",
                                       {{"score", s}, {"key", random_key()}}, tokens.back());
            ASSERT_EQ(r.status, 200) << r.body;
        }
        // Read from the store itself, so that the best is checked apart from the ranking over
        // HTTP.
        EXPECT_EQ(service_->store()
                      .player_score("leaderboard_offline_siege",
                                    service_->store().find_account(p.name)->id)
                      ->score,
                  p.best);
    }
    const auto boards = http_->get("/v1/leaderboards", tokens[3]).json()["leaderboards"];
    ASSERT_EQ(boards.size(), 2u);
    const auto& offline = boards[0];
    EXPECT_EQ(offline["id"], "leaderboard_offline_siege");
    EXPECT_EQ(offline["name"]["en"], "Offline wins");
    // Equal scores share a rank and the next one is skipped: Anna and Carl are both 3, and Dora is
    // 5 because four players are above her.
    const json expected = json::array({
        {{"rank", 1}, {"name", "Emil"}, {"score", 1000000}},
        {{"rank", 2}, {"name", "Berta"}, {"score", 7}},
        {{"rank", 3}, {"name", "Anna"}, {"score", 5}},
        {{"rank", 3}, {"name", "Carl"}, {"score", 5}},
        {{"rank", 5}, {"name", "Dora"}, {"score", 1}},
    });
    EXPECT_EQ(offline["top"], expected);
    // The player's own entry has rank and score but no name.
    EXPECT_EQ(offline["me"], json({{"rank", 5}, {"score", 1}}));
    // Nobody has reported to the second board: the player's entry is null rather than a rank with
    // 0 points.
    EXPECT_TRUE(boards[1]["me"].is_null());
    EXPECT_TRUE(boards[1]["top"].empty());

    // Only the ten best are listed; a player below them still sees his own rank.
    for (int i = 0; i < 10; ++i) {
        // Their scores run from 100 to 109, which puts all ten between Emil and Berta.
        const auto t = create("Player" + std::to_string(i));
        http_->post("/v1/leaderboards/leaderboard_offline_siege/scores",
                    {{"score", 100 + i}, {"key", random_key()}}, t);
    }
    const auto again = http_->get("/v1/leaderboards", tokens[3]).json()["leaderboards"][0];
    // Fifteen players have a score now, and the list stops at ten: Emil and nine of the new ones.
    EXPECT_EQ(again["top"].size(), 10u);
    EXPECT_EQ(again["top"][0]["name"], "Emil");
    // Ten players have moved in above her, so rank 5 has become 15.
    EXPECT_EQ(again["me"], json({{"rank", 15}, {"score", 1}}));
    // A report answers with the best and the rank that hold after it. The 0 is accepted but
    // doesn't replace her 1.
    const auto mine = http_->post("/v1/leaderboards/leaderboard_offline_siege/scores",
                                  {{"score", 0}, {"key", random_key()}}, tokens[3]);
    EXPECT_EQ(mine.json(), json({{"best", 1}, {"rank", 15}}));
}

TEST_F(Service, NoRequestWritesAnotherPlayersProgress) {
    const auto anna = create("Anna");
    const auto berta = create("Berta");
    // Taken from the store, so the body and the paths below name an account that really exists.
    const auto berta_id = service_->store().find_account("Berta")->id;
    // Fields naming another player are ignored: a report is always the token's own.
    const json body = {
        {"steps", 1}, {"key", "k"}, {"account", berta_id}, {"name", "Berta"}, {"player", "Berta"}};
    EXPECT_EQ(http_->post("/v1/achievements/achievement_kenner/increment", body, anna).status, 200);
    EXPECT_EQ(http_
                  ->post("/v1/leaderboards/leaderboard_online_siege/scores",
                         {{"score", 9}, {"key", "s"}, {"account", berta_id}, {"name", "Berta"}},
                         anna)
                  .status,
              200);
    // Paths that try to name an account lead nowhere.
    const std::string paths[] = {
        "/v1/accounts/" + std::to_string(berta_id) + "/achievements/achievement_kenner/increment",
        "/v1/achievements/achievement_kenner/increment/" + std::to_string(berta_id),
        "/v1/me/achievements/achievement_kenner/increment",
        "/v1/achievements/Berta/achievement_kenner/increment",
    };
    // Anna's token is valid and the body is good, so the 404 can come from the path alone.
    for (const auto& p : paths)
        EXPECT_EQ(http_->post(p, body, anna).status, 404) << p;

    const auto list = http_->get("/v1/achievements", berta).json()["achievements"];
    EXPECT_EQ(list[1]["current_steps"], 0);
    const auto boards = http_->get("/v1/leaderboards", berta).json()["leaderboards"];
    // Berta has no score, and the 9 stands under Anna's name although the body named Berta twice.
    EXPECT_TRUE(boards[1]["me"].is_null());
    EXPECT_EQ(boards[1]["top"][0]["name"], "Anna");
    // One step, from the single accepted increment; the requests to the other paths added nothing.
    EXPECT_EQ(http_->get("/v1/achievements", anna).json()["achievements"][1]["current_steps"], 1);
}

TEST_F(Service, BadRequestsAreRefusedWhileOthersGoOn) {
    const auto anna = create("Anna");
    const auto berta = create("Berta");
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::atomic<int> wrong{0};
    // Berta's good reports run beside Anna's bad ones, on a connection of their own. The thread
    // just counts the results, which are checked after the join.
    std::thread good([&] {
        HttpClient client(port_);
        // 40 increments, below the 50 steps of this achievement.
        for (int i = 0; i < 40; ++i) {
            const auto r = client.post("/v1/achievements/achievement_online_experte/increment",
                                       {{"steps", 1}, {"key", random_key()}}, berta);
            (r.status == 200 ? answered : wrong)++;
        }
        done = true;
    });

    const std::string target = "/v1/achievements/achievement_kenner/increment";
    const std::string auth = "Bearer " + anna;
    // Ten thousand bytes are still within the size limit, so this has to be refused for its form,
    // with 400 and not 413. Five thousand levels would be a strain on a parser that calls itself
    // for each one.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    struct Bad {
        const char* what;
        std::string body;
        int status;
        const char* code;
    };
    // The number in "steps huge" is about 10^20 and fits no 64-bit integer, signed or unsigned.
    // Keys may have at most 64 characters, so 65 are too many. The binary body is given with its
    // length, because it begins with a zero byte, at which a plain C string would end.
    const Bad bad[] = {
        {"too large", "{\"steps\":1,\"key\":\"" + std::string(17 * 1024, 'x') + "\"}", 413,
         "too_large"},
        {"not JSON", "{\"steps\":", 400, "bad_request"},
        {"not an object", "[1,2]", 400, "bad_request"},
        {"nested deeply", deep, 400, "bad_request"},
        {"steps a text", R"({"steps":"1","key":"a"})", 400, "bad_request"},
        {"steps huge", R"({"steps":99999999999999999999,"key":"a"})", 400, "bad_request"},
        {"key a number", R"({"steps":1,"key":7})", 400, "bad_request"},
        {"key too long", "{\"steps\":1,\"key\":\"" + std::string(65, 'k') + "\"}", 400,
         "bad_request"},
        {"key with signs", R"({"steps":1,"key":"a b"})", 400, "bad_request"},
        {"binary", std::string("\x00\xff\xfe{", 4), 400, "bad_request"},
        {"empty", "", 400, "bad_request"},
    };
    // Going round three times shows that a refusal doesn't spoil the requests after it.
    for (int round = 0; round < 3; ++round)
        for (const auto& b : bad) {
            const auto r = http_->send("POST", target, b.body, auth);
            EXPECT_EQ(r.status, b.status) << b.what;
            EXPECT_EQ(r.json()["error"], b.code) << b.what;
        }
    // Requests no client library makes.
    const std::string raws[] = {
        "NOT HTTP AT ALL\r\n\r\n",
        "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Length: 999999\r\n\r\n{}",
        "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n",
        "GET /v1/health HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(20000, 'h') + "\r\n\r\n",
        "POST " + target + " HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
            "5000\r\n" + std::string(0x5000, 'c') + "\r\n0\r\n\r\n",
    };
    // In the order of the requests above. The second is refused for the length it declares, though
    // it sends two bytes. A negative length is malformed, hence 400. Headers that are too long
    // count as too large. The chunked body declares no total, so its 0x5000 (20480) bytes have to
    // be noticed while reading.
    const int expected[] = {400, 413, 400, 413, 413};
    for (std::size_t i = 0; i < std::size(raws); ++i)
        EXPECT_EQ(raw_request(port_, raws[i]).status, expected[i]) << "raw request " << i;

    // The counters are final once the thread has ended.
    good.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(answered, 40);
    // None of Anna's bad requests added a step.
    EXPECT_EQ(http_->get("/v1/achievements", anna).json()["achievements"][1]["current_steps"], 0);
    EXPECT_EQ(http_->get("/v1/health").status, 200);
    // An unknown path gives 404, while a known path with a method it doesn't have gives 405.
    EXPECT_EQ(http_->get("/v1/nothing").status, 404);
    EXPECT_EQ(http_->send("DELETE", "/v1/me", "", auth).status, 405);
}

TEST_F(Service, EventsAreStoredAndCountedByDay) {
    const auto token = create("Anna");
    // In UTC this is late in the evening, 22:13:20, so the days expected below hold for days
    // counted in UTC.
    const std::int64_t day1 = 1700000000; // 2023-11-14
    const std::int64_t day2 = day1 + 86400;
    // Makes a complete event, with values and device data. A value has to be a text: the "3"
    // passes, and a number is among the refused cases below.
    const auto event = [](const char* name, std::int64_t time, const std::string& key) {
        return json{
            {"name", name},
            {"time", time},
            {"key", key},
            {"values", {{"Games", "3"}}},
            {"device", {{"platform", "Linux"}, {"screen", "1280x720"}, {"language", "de"}}}};
    };
    // Two events on each day, one of them with an umlaut in its name, which has to come back
    // unharmed in the report.
    const auto batch = json{
        {"events", json::array({event("StartGame", day1, "e1"), event("StartGame", day1, "e2"),
                                event("FünzigGames", day2, "e3"), event("EndGame", day2, "e4")})}};
    EXPECT_EQ(http_->post("/v1/events", batch).json(), json({{"accepted", 4}}));
    // Resent after a lost answer: nothing new.
    EXPECT_EQ(http_->post("/v1/events", batch).json(), json({{"accepted", 4}}));
    // With a token they are the player's; without device statistics they are stored too.
    EXPECT_EQ(
        http_
            ->post("/v1/events",
                   {{"events",
                     json::array({{{"name", "BugFeedback"}, {"time", day2}, {"key", "e1"}}})}},
                   token)
            .status,
        200);
    // A batch with one bad event is refused whole.
    struct Bad {
        const char* what;
        json body;
    };
    // Each body breaks a different rule. The list of the last one is empty here and is filled in
    // the loop.
    const Bad bad[] = {
        {"unknown name", {{"events", json::array({event("Cheat", day1, "b1")})}}},
        {"no list", {{"events", "StartGame"}}},
        {"value a number",
         {{"events",
           json::array(
               {{{"name", "EndGame"}, {"time", day1}, {"key", "b2"}, {"values", {{"a", 1}}}}})}}},
        {"no key", {{"events", json::array({{{"name", "EndGame"}, {"time", day1}}})}}},
        {"101 events", {{"events", json::array()}}},
    };
    for (const auto& b : bad) {
        auto body = b.body;
        if (std::string_view(b.what) == "101 events")
            for (int i = 0; i < 101; ++i)
                body["events"].push_back(event("StartGame", day1, "m" + std::to_string(i)));
        // A good event is put behind the bad ones wherever there is a list. If the service stored
        // the good part of a batch, it would show up as a third StartGame on the first day.
        body["events"].is_array() ? body["events"].push_back(event("StartGame", day1, "ok"))
                                  : void();
        EXPECT_EQ(http_->post("/v1/events", body).status, 400) << b.what;
    }

    // The rows are ordered by day, then by name. StartGame stays at 2 although its batch was sent
    // twice. BugFeedback counts although its key e1 was used before: that was without a token, and
    // keys are kept apart by account.
    const json counts = json::array({
        {{"day", "2023-11-14"}, {"name", "StartGame"}, {"count", 2}},
        {{"day", "2023-11-15"}, {"name", "BugFeedback"}, {"count", 1}},
        {{"day", "2023-11-15"}, {"name", "EndGame"}, {"count", 1}},
        {{"day", "2023-11-15"}, {"name", "FünzigGames"}, {"count", 1}},
    });
    // The report endpoint wants the report token, not a player's.
    EXPECT_EQ(http_->get("/v1/report?days=3660").status, 403);
    // A player's valid token is refused like a missing one, with 403 and not 401.
    EXPECT_EQ(http_->get("/v1/report?days=3660", token).status, 403);
    // About ten years, a window wide enough for the fixed days in 2023.
    const auto report = http_->get("/v1/report?days=3660", "report-secret");
    ASSERT_EQ(report.status, 200);
    EXPECT_EQ(report.json()["days"], counts);
    EXPECT_EQ(http_->get("/v1/report?days=x", "report-secret").status, 400);
    // The same store asked for one day: the events of 2023 lie outside, and the answer is an empty
    // list, not an error.
    EXPECT_TRUE(http_->get("/v1/report?days=1", "report-secret").json()["days"].empty());

    // The program's --report prints the same from the file.
    const auto db = config().db;
    // The service is shut down before another process opens its file, the client's connection
    // first. The path was copied before and doesn't depend on the service.
    http_.reset();
    service_.reset();
    const auto out_file = dir_.path() / "report.txt";
    // The shell sends the output to a file. The paths are quoted, so a space in the name of the
    // scratch folder doesn't split them.
    const auto command = std::string(MIRVALO_SERVICES_PROGRAM) + " --report --days 3660 --db '" +
                         db + "' > '" + out_file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out_file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("2023-11-14  StartGame"), std::string::npos) << text;
    EXPECT_NE(text.find("2023-11-15  FünzigGames"), std::string::npos) << text;
    // Four rows of counts and one further line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
}

TEST_F(Service, RateLimitsPerAddressAndForSignIns) {
    auto cfg = config();
    // Five requests at once, then one a second. The limits' clock stands still in these tests, so
    // none comes back during the loop, however slow the machine is.
    cfg.api.address_rate = 1;
    cfg.api.address_burst = 5;
    cfg.api.auth_per_minute = 2;
    restart(cfg);
    int ok = 0;
    Reply last;
    for (int i = 0; i < 8; ++i) {
        last = http_->get("/v1/health");
        ok += last.status == 200;
    }
    // The first five of the eight pass. The last one is therefore a refusal, which the next lines
    // look at.
    EXPECT_EQ(ok, 5);
    EXPECT_EQ(last.status, 429);
    EXPECT_EQ(last.json()["error"], "rate_limited");
    EXPECT_FALSE(last.retry_after.empty());

    // With the limit per address off, a 429 below can come only from the one for signing in.
    cfg.api.address_rate = 0;
    restart(cfg);
    EXPECT_EQ(http_->post("/v1/accounts", {{"name", "Anna"}, {"password", "password1"}}).status,
              201);
    EXPECT_EQ(http_->post("/v1/sessions", {{"name", "Anna"}, {"password", "password1"}}).status,
              200);
    // Creating the account and the first sign-in have used up the two allowed in a minute. The
    // password is right, so the limit alone refuses this one.
    EXPECT_EQ(http_->post("/v1/sessions", {{"name", "Anna"}, {"password", "password1"}}).status,
              429);
}

TEST_F(Service, AReportPerAccountLimit) {
    auto cfg = config();
    cfg.api.account_rate = 1;
    // Three reports at once for each account; the one a second doesn't come back while the limits'
    // clock stands still.
    cfg.api.account_burst = 3;
    restart(cfg);
    const auto anna = create("Anna");
    const auto berta = create("Berta");
    std::vector<int> statuses;
    for (int i = 0; i < 5; ++i)
        statuses.push_back(http_
                               ->post("/v1/achievements/achievement_kenner/increment",
                                      {{"steps", 1}, {"key", random_key()}}, anna)
                               .status);
    // Exactly three pass, so creating the account took nothing from the allowance.
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 429, 429}));
    // Another player goes on.
    EXPECT_EQ(http_
                  ->post("/v1/achievements/achievement_kenner/increment",
                         {{"steps", 1}, {"key", random_key()}}, berta)
                  .status,
              200);
}

TEST_F(Service, StopAnswersRequestsInFlight) {
    const auto token = create("Anna");
    std::atomic<int> answered{0};
    std::atomic<int> broken{0};
    std::atomic<bool> go{true};
    std::vector<std::thread> clients;
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&] {
            HttpClient client(port_);
            while (go) {
                // When the connection is gone, the client tries once more on a new one with the
                // same key. After the stop that fails too, and the status is 0.
                const auto r = client.post("/v1/achievements/achievement_kenner/increment",
                                           {{"steps", 1}, {"key", random_key()}}, token);
                // Three results are told apart: an answered report, a refusal, which the test
                // forbids, and no answer, which is expected once the service has stopped and ends
                // the loop.
                if (r.status == 200)
                    ++answered;
                else if (r.status != 0)
                    ++broken; // an answer other than success
                else
                    break; // closed: the service has stopped
            }
        });
    // The stop should come in the middle of the traffic, so it waits until requests are being
    // answered.
    while (answered < 20)
        std::this_thread::yield();
    // stop() ends the serving but leaves the object alive, as its store is read below.
    service_->stop();
    go = false;
    for (auto& t : clients)
        t.join();
    EXPECT_EQ(broken, 0);
    const auto steps = service_->store().achievements(service_->store().find_account("Anna")->id);
    // The account reported to one achievement, so the store holds one row for it, unlike the list
    // over HTTP, which also shows those without steps.
    ASSERT_EQ(steps.size(), 1u);
    // Every answered increment is stored; capped at the achievement's 50 steps.
    EXPECT_EQ(steps[0].current_steps, std::min(50, answered.load()));
}

} // namespace
} // namespace services_test
