// Accounts against hostile clients: look-alike names, signing out, the sign-in limit per name.
#include "fixture.hpp"

namespace services_test {
namespace {

using nlohmann::json;

// Checks names, tokens and sign-in limits over HTTP against a running service. create() makes an
// account and returns its token, sign_in() opens a further session with a password, and http_
// carries each call. Requests in a test share one server state, so the order of steps and table
// rows is part of what is tested. restart() applies a changed config, or shows what outlives a
// stop, while the two offsets move time forward without waiting.
class Accounts : public ServiceFixture {};

Reply sign_in(HttpClient& http, const std::string& name, const std::string& password) {
    return http.post("/v1/sessions", {{"name", name}, {"password", password}});
}

TEST_F(Accounts, ANameThatLooksLikeATakenOneIsTaken) {
    for (const char* name : {"alice", "Olivia", "marco", "Zoë"})
        create(name);
    struct Case {
        const char* what;
        std::string name;
        int status;
    };
    const Case cases[] = {
        {"a Cyrillic a", "\u0430lice", 409}, {"a Cyrillic e", "alic\u0435", 409},
        {"capitals", "ALICE", 409},          {"Cyrillic capitals", "\u0410LIC\u0415", 409},
        {"a zero for an O", "0livia", 409},  {"a Greek omicron", "\u039Flivia", 409},
        {"r and n for an m", "rnarco", 409}, {"a Cyrillic e with its dots", "Zo\u0451", 409},
        {"another name", "alina", 201},      {"a digit more", "alice2", 201},
        {"e without dots", "Zoe", 201},
    };
    for (const auto& c : cases) {
        const auto r = http_->post("/v1/accounts", {{"name", c.name}, {"password", "password1"}});
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        if (c.status == 409) {
            EXPECT_EQ(r.json()["error"], "conflict") << c.what;
            EXPECT_NE(r.json()["message"].get<std::string>().find("taken"), std::string::npos);
        }
    }
    // A look-alike is not the account it looks like: it signs in to nothing.
    EXPECT_EQ(sign_in(*http_, "alice", "password1").status, 200);
    // Sign-in matches more narrowly than sign-up: this spelling was refused as taken above, yet
    // the right password for "alice" does not open that account through it.
    EXPECT_EQ(sign_in(*http_, "\u0430lice", "password1").status, 401);
    EXPECT_EQ(http_->post("/v1/accounts", {{"name", "alice"}, {"password", "password1"}}).status,
              409);
}

TEST_F(Accounts, SigningOutVoidsTheTokenAtOnce) {
    const auto first = create("Anna");
    const auto second = sign_in(*http_, "Anna", "password1").json()["token"].get<std::string>();
    // The token must work first, or the 401s below would prove nothing about signing out.
    ASSERT_EQ(http_->get("/v1/me", first).status, 200);

    const auto out = http_->send("DELETE", "/v1/sessions", "", "Bearer " + first);
    EXPECT_EQ(out.status, 200) << out.body;
    EXPECT_EQ(out.json(), json({{"ok", true}}));
    struct After {
        const char* method;
        const char* target;
        json body;
    };
    // nullptr marks a call without a body. The last row signs out a second time with the same
    // token, which gives 401 rather than another ok.
    const After after[] = {
        {"GET", "/v1/me", nullptr},
        {"GET", "/v1/achievements", nullptr},
        {"POST", "/v1/achievements/achievement_kenner/increment", {{"steps", 1}, {"key", "k"}}},
        {"POST", "/v1/leaderboards/leaderboard_online_siege/scores", {{"score", 1}, {"key", "s"}}},
        {"DELETE", "/v1/sessions", nullptr},
    };
    for (const auto& a : after) {
        const auto body = a.body.is_null() ? std::string() : a.body.dump();
        const auto r = http_->send(a.method, a.target, body, "Bearer " + first);
        EXPECT_EQ(r.status, 401) << a.method << " " << a.target;
        EXPECT_EQ(r.json()["error"], "unauthorized");
    }
    // The account's other session holds; so does the void token after a restart: it stays void.
    EXPECT_EQ(http_->get("/v1/me", second).status, 200);
    restart(config());
    EXPECT_EQ(http_->get("/v1/me", first).status, 401);
    EXPECT_EQ(http_->get("/v1/me", second).status, 200);

    // Signing out needs a token that holds.
    EXPECT_EQ(http_->send("DELETE", "/v1/sessions", "", "").status, 401);
    EXPECT_EQ(http_->send("DELETE", "/v1/sessions", "", "Bearer " + std::string(64, 'a')).status,
              401);
    *clock_offset_ = 31 * 86400;
    // This token still worked after the restart, so the 401 comes from the clock, now 31 days
    // ahead.
    EXPECT_EQ(http_->send("DELETE", "/v1/sessions", "", "Bearer " + second).status, 401);
    // The token has run out here too, yet the answer is 405 and not 401: the unsupported method
    // decides.
    EXPECT_EQ(http_->get("/v1/sessions", second).status, 405);
}

TEST_F(Accounts, SignInsAreLimitedPerNameFromAnyAddress) {
    auto cfg = config();
    cfg.api.account_auth_per_minute = 2;
    restart(cfg);
    create("Anna");
    create("Berta");
    struct Attempt {
        const char* what;
        std::string name;
        std::string password;
        int status;
    };
    // The address limit is off: what refuses is the name's own.
    const Attempt attempts[] = {
        {"right", "Anna", "password1", 200},
        {"wrong", "anna", "wrong-password", 401},
        {"right, but the name's limit is used up", "Anna", "password1", 429},
        {"another case of the name", "ANNA", "password1", 429},
        {"another name", "Berta", "password1", 200},
        {"an unknown name counts too", "Nobody", "password1", 401},
        {"an unknown name again", "Nobody", "password1", 401},
        {"an unknown name, used up", "Nobody", "password1", 429},
    };
    // Row order matters. Anna's right and wrong attempts use up both places, so the third is
    // refused despite its right password.
    for (const auto& a : attempts) {
        const auto r = sign_in(*http_, a.name, a.password);
        EXPECT_EQ(r.status, a.status) << a.what << ": " << r.body;
        if (a.status == 429) {
            EXPECT_EQ(r.json()["error"], "rate_limited") << a.what;
            // Two a minute means one place every 60 / 2 = 30 seconds.
            EXPECT_EQ(r.retry_after, "30") << a.what;
        }
    }
    // Two a minute: one more after half a minute, and not before.
    *limits_offset_ms_ = 29'000;
    // Being refused costs nothing: this attempt at 29 seconds does not delay the place that opens
    // at 30.
    EXPECT_EQ(sign_in(*http_, "Anna", "password1").status, 429);
    *limits_offset_ms_ = 30'000;
    EXPECT_EQ(sign_in(*http_, "Anna", "password1").status, 200);
    // Half a minute gives back one place, not both, and the line above took it.
    EXPECT_EQ(sign_in(*http_, "Anna", "password1").status, 429);
    // Making an account is limited per address only.
    EXPECT_EQ(http_->post("/v1/accounts", {{"name", "Carla"}, {"password", "password1"}}).status,
              201);
}

} // namespace
} // namespace services_test
