// Accounts against hostile clients: look-alike names.
#include "fixture.hpp"

namespace services_test {
namespace {

using nlohmann::json;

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
    EXPECT_EQ(sign_in(*http_, "\u0430lice", "password1").status, 401);
    EXPECT_EQ(http_->post("/v1/accounts", {{"name", "alice"}, {"password", "password1"}}).status,
              409);
}

} // namespace
} // namespace services_test
