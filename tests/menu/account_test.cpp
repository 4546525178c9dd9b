// The sign-in dialog in front of the sign-in button: making an account or signing in, what goes
// wrong said in the menu's language, the wait for the service, and putting the dialog away.
#include "menu_fixture.hpp"

#include "menu/ServicesTexts.hpp"
#include "menu/sign_in_dialog.hpp"
#include "services/Mirvalo.hpp"

#include <cctype>
#include <functional>
#include <optional>
#include <tuple>

namespace {
namespace keys = settings::keys;
using Lang = engine::SystemLanguage;

class Account : public MenuFixture {
protected:
    // A player who never signed in, with a few counted games, and a client without a session.
    void OpenFor(Lang language = Lang::English) {
        Make(language);
        settings::write(S(), keys::NEWS, 1);
        settings::write(S(), keys::WINSXXX, 2);
        settings::write(S(), keys::Games, 3);
        services_.needs_credentials = true;
        services_.accounts = {{"anna", "anna-secret"}};
        Open();
    }
    SignInDialog& D() { return *M().AccountDialog; }
    // Types into the dialog's fields as the window does: character by character at the end.
    void Type(const std::string& name, const std::string& password) {
        D().NameField->set(name);
        for (char c : password)
            D().PasswordField->set(D().PasswordField->text + c);
    }
    const std::string& Say(const texts::Text& t) {
        return t[static_cast<std::size_t>(M().LanguageNumber)];
    }
    const menu_text::ServicesTexts texts_;
};

TEST_F(Account, TheButtonOpensTheDialogForAPlayerWithoutASession) {
    OpenFor();
    EXPECT_EQ(TextOf("ConnectToGoogleBText"), "Sign in");
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    EXPECT_TRUE(Shown("SignInDialog"));
    EXPECT_TRUE(services_.Of("SignIn").empty()); // nothing is asked before the dialog has a name
    EXPECT_EQ(TextOf("SignInStatus"), "");
    EXPECT_EQ(D().PasswordField->text, "");
    EXPECT_FALSE(Active("AchievementsB"));
}

TEST_F(Account, AClientWithASessionSignsInWithoutTheDialog) {
    OpenFor();
    services_.needs_credentials = false;
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    EXPECT_FALSE(Active("SignInDialog"));
    EXPECT_EQ(services_.Of("SignIn").size(), 1u);
    EXPECT_EQ(settings::read(S(), keys::ConToGoogle), 1);
}

// Making an account and signing in to one end the same way: the dialog closes, the client signs
// in, the button goes, the service's buttons come, and what was counted is reported once.
struct SuccessCase {
    const char* button;
    const char* name;
    const char* password;
    const char* op;
};

class AccountSuccess : public Account, public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(AccountSuccess, SignsInAndReportsWhatWasCounted) {
    OpenFor();
    const auto& c = GetParam();
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    Type(c.name, c.password);
    ASSERT_TRUE(Click(c.button));
    ASSERT_EQ(services_.Of(c.op).size(), 1u);
    EXPECT_EQ(services_.Of(c.op)[0].id, c.name);
    EXPECT_FALSE(Active("SignInDialog"));
    EXPECT_EQ(services_.Of("SignIn").size(), 1u);
    EXPECT_EQ(settings::read(S(), keys::ConToGoogle), 1);
    EXPECT_FALSE(Active("ConnectToGoogleB"));
    EXPECT_TRUE(Active("AchievementsB"));
    EXPECT_TRUE(Active("LeaderBoardB"));
    EXPECT_TRUE(Active("NicknameFromGoogle"));
    EXPECT_EQ(services_.Of("ReportScore").size(), 2u);
    int kenner = 0;
    for (const auto& call : services_.Of("IncrementAchievement"))
        kenner += call.id == Mirvalo::achievement_kenner ? 1 : 0;
    EXPECT_EQ(kenner, 3);
    M().NickNameFromGoogle();
    EXPECT_EQ(settings::read(S(), keys::NICKNAME), c.name);
    // The password went to the client only: no label or field keeps it.
    for (const auto& o : E().scene()->objects())
        if (const auto* t = o->get<engine::Text>()) {
            EXPECT_EQ(t->text.find(c.password), std::string::npos);
        }
    EXPECT_EQ(D().Password(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Menu, AccountSuccess,
    ::testing::Values(SuccessCase{"CreateAccountB", "Greta M.", "greta-pass-1", "CreateAccount"},
                      SuccessCase{"SignInB", "Anna", "anna-secret", "SignInWith"},
                      // Names are the same whatever their case; spaces around are dropped.
                      SuccessCase{"SignInB", "ANNA", "anna-secret", "SignInWith"}),
    [](const auto& param) { return std::to_string(param.index) + "_" + param.param.op; });

TEST_F(Account, SpacesAroundTheNameAreDropped) {
    OpenFor();
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    Type("  Greta ", "greta-pass-1");
    ASSERT_TRUE(Click("CreateAccountB"));
    ASSERT_EQ(services_.Of("CreateAccount").size(), 1u);
    EXPECT_EQ(services_.Of("CreateAccount")[0].id, "Greta");
}

// What goes wrong, in both languages: the dialog stays open with the reason, nothing is stored,
// and the sign-in button stays.
struct ErrorCase {
    const char* what;
    const char* button;
    const char* name;
    const char* password;
    std::optional<std::string> serviceAnswer; // every account request answers this code
    texts::Text menu_text::ServicesTexts::*says;
    bool asked; // the request reached the client
};

class AccountErrors : public Account,
                      public ::testing::WithParamInterface<std::tuple<ErrorCase, Lang>> {};

TEST_P(AccountErrors, TheDialogSaysWhatWentWrong) {
    const auto& [c, language] = GetParam();
    OpenFor(language);
    services_.account_error = c.serviceAnswer;
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    Type(c.name, c.password);
    ASSERT_TRUE(Click(c.button));
    EXPECT_TRUE(Shown("SignInDialog"));
    EXPECT_EQ(TextOf("SignInStatus"), Say(texts_.*c.says));
    EXPECT_FALSE(Say(texts_.*c.says).empty());
    const std::size_t asked =
        services_.Of("CreateAccount").size() + services_.Of("SignInWith").size();
    EXPECT_EQ(asked, c.asked ? 1u : 0u);
    EXPECT_TRUE(services_.Of("SignIn").empty());
    EXPECT_FALSE(S().has("ConToGoogle"));
    EXPECT_TRUE(Active("ConnectToGoogleB"));
    EXPECT_FALSE(Active("AchievementsB"));
    // Not waiting any more: another try can be made.
    EXPECT_TRUE(Button("SignInB").interactable);
    EXPECT_TRUE(Button("CreateAccountB").interactable);
}

using T = menu_text::ServicesTexts;
INSTANTIATE_TEST_SUITE_P(
    Menu, AccountErrors,
    ::testing::Combine(
        ::testing::Values(
            ErrorCase{
                "name taken", "CreateAccountB", "anna", "another-pass", {}, &T::NameTaken, true},
            ErrorCase{
                "wrong password", "SignInB", "Anna", "not-her-pass", {}, &T::WrongPassword, true},
            ErrorCase{
                "no such name", "SignInB", "Nobody", "some-password", {}, &T::WrongPassword, true},
            ErrorCase{
                "name too short", "CreateAccountB", "ab", "long-enough", {}, &T::BadName, false},
            ErrorCase{"name too long",
                      "SignInB",
                      "abcdefghijklmnopqrstuvwxy",
                      "long-enough",
                      {},
                      &T::BadName,
                      false},
            ErrorCase{"name with a slash",
                      "CreateAccountB",
                      "a/b",
                      "long-enough",
                      {},
                      &T::BadName,
                      false},
            ErrorCase{
                "short password", "CreateAccountB", "Greta", "short", {}, &T::BadPassword, false},
            ErrorCase{"service refuses the name", "CreateAccountB", "Greta", "long-enough",
                      "bad_request", &T::BadName, true},
            ErrorCase{"service not reachable", "SignInB", "Anna", "anna-secret", "unreachable",
                      &T::Unreachable, true},
            ErrorCase{"too many tries", "SignInB", "Anna", "anna-secret", "rate_limited",
                      &T::TooManyTries, true},
            ErrorCase{"service failure", "CreateAccountB", "Greta", "long-enough", "internal",
                      &T::ServiceFailed, true}),
        ::testing::Values(Lang::English, Lang::German)),
    [](const auto& param) {
        std::string n = std::get<0>(param.param).what;
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n + (std::get<1>(param.param) == Lang::German ? "_de" : "_en");
    });

TEST_F(Account, AClientThatThrowsCountsAsNotReachable) {
    OpenFor();
    services_.fail_op = "CreateAccount";
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    Type("Greta", "greta-pass-1");
    ASSERT_TRUE(Click("CreateAccountB"));
    EXPECT_EQ(TextOf("SignInStatus"), Say(texts_.Unreachable));
    EXPECT_TRUE(Button("CreateAccountB").interactable);
}

TEST_F(Account, WhileWaitingTheButtonsAreOffAndTheDialogStays) {
    OpenFor();
    services_.answer_later = true;
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    Type("Anna", "anna-secret");
    ASSERT_TRUE(Click("SignInB"));
    EXPECT_TRUE(D().Busy());
    EXPECT_EQ(TextOf("SignInStatus"), Say(texts_.Busy));
    for (const char* b : {"SignInB", "CreateAccountB", "SignInCancelB"})
        EXPECT_FALSE(Click(b)) << b;
    Back();
    EXPECT_TRUE(Shown("SignInDialog"));
    EXPECT_FALSE(Active("CloseTheApp")); // the back key went to the dialog, not to the menu
    EXPECT_EQ(services_.Of("SignInWith").size(), 1u); // one request, however often tapped
    E().run_for(5000);
    EXPECT_TRUE(D().Busy());
    EXPECT_TRUE(services_.Of("SignIn").empty());

    ASSERT_TRUE(services_.AnswerPending());
    EXPECT_FALSE(D().Busy());
    EXPECT_FALSE(Active("SignInDialog"));
    EXPECT_EQ(settings::read(S(), keys::ConToGoogle), 1);
    EXPECT_TRUE(Active("AchievementsB"));
}

TEST_F(Account, AWrongAnswerAfterTheWaitLetsThePlayerTryAgain) {
    OpenFor();
    services_.answer_later = true;
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    Type("Anna", "wrong-password");
    ASSERT_TRUE(Click("SignInB"));
    ASSERT_TRUE(services_.AnswerPending());
    EXPECT_EQ(TextOf("SignInStatus"), Say(texts_.WrongPassword));
    // The password is typed again from the start.
    D().PasswordField->set("");
    Type("Anna", "anna-secret");
    ASSERT_TRUE(Click("SignInB"));
    EXPECT_EQ(TextOf("SignInStatus"), Say(texts_.Busy));
    ASSERT_TRUE(services_.AnswerPending());
    EXPECT_FALSE(Active("SignInDialog"));
    EXPECT_EQ(settings::read(S(), keys::ConToGoogle), 1);
}

// Cancelling changes nothing: the button stays for another time and the menu page stays.
struct CloseCase {
    const char* what;
    std::function<void(engine::Engine&)> close;
};

class AccountClose : public Account, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(AccountClose, PutsTheDialogAwayAndChangesNothing) {
    OpenFor();
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    Type("Anna", "anna-secret");
    GetParam().close(E());
    EXPECT_FALSE(Active("SignInDialog"));
    EXPECT_FALSE(Active("CloseTheApp"));
    EXPECT_TRUE(Shown("Main"));
    EXPECT_TRUE(services_.Of("SignInWith").empty());
    EXPECT_FALSE(S().has("ConToGoogle"));
    EXPECT_TRUE(Active("ConnectToGoogleB"));
    // Opened again, the password is gone; the next back key is the menu's again.
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    EXPECT_EQ(D().PasswordField->text, "");
    EXPECT_EQ(D().Password(), "");
    Back();
    Back();
    EXPECT_TRUE(Active("CloseTheApp"));
}

INSTANTIATE_TEST_SUITE_P(Menu, AccountClose,
                         ::testing::Values(CloseCase{"cancel",
                                                     [](engine::Engine& e) {
                                                         ASSERT_TRUE(e.click("SignInCancelB"));
                                                     }},
                                           CloseCase{"back",
                                                     [](engine::Engine& e) {
                                                         e.press_back();
                                                         e.run_for(100);
                                                     }}),
                         [](const auto& param) { return std::string(param.param.what); });

TEST_F(Account, ThePasswordFieldShowsDotsForWhatIsTyped) {
    OpenFor();
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    auto& field = *D().PasswordField;
    Type("Anna", "h\xC3\xA4llo12");
    EXPECT_EQ(D().Password(), "h\xC3\xA4llo12");
    const std::string dot(SignInDialog::Dot);
    std::string dots;
    for (int i = 0; i < 7; ++i)
        dots += dot;
    EXPECT_EQ(field.text, dots);
    // Rubbing out takes the last characters, typing on adds to them.
    field.set(dots.substr(0, dots.size() - 2 * dot.size()));
    EXPECT_EQ(D().Password(), "h\xC3\xA4llo");
    field.set(field.text + "X");
    EXPECT_EQ(D().Password(), "h\xC3\xA4lloX");
    EXPECT_EQ(field.text, dots.substr(0, dots.size() - dot.size()));
    // Pasted into an empty field, the whole text is the password.
    field.set("");
    field.set("pasted-password");
    EXPECT_EQ(D().Password(), "pasted-password");
}

TEST_F(Account, TheDialogFollowsTheMenuLanguage) {
    OpenFor(Lang::German);
    EXPECT_EQ(TextOf("ConnectToGoogleBText"), "Anmelden");
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    EXPECT_EQ(TextOf("SignInHeadline"), texts_.DialogHeadline[1]);
    EXPECT_EQ(TextOf("CreateAccountBText"), texts_.CreateAccount[1]);
    EXPECT_EQ(TextOf("SignInBText"), texts_.SignIn[1]);
    EXPECT_EQ(TextOf("SignInCancelBText"), texts_.Cancel[1]);
    EXPECT_EQ(TextOf("PasswordT"), texts_.Password[1]);
    Type("ab", "long-enough");
    ASSERT_TRUE(Click("CreateAccountB"));
    EXPECT_EQ(TextOf("SignInStatus"), texts_.BadName[1]);
    // A change of language while the dialog shows a reason says it in the new language.
    M().EnglishClick();
    EXPECT_EQ(TextOf("SignInStatus"), texts_.BadName[0]);
    EXPECT_EQ(TextOf("CreateAccountBText"), texts_.CreateAccount[0]);
    EXPECT_EQ(TextOf("ConnectToGoogleBText"), "Sign in");
}

TEST_F(Account, TheMenuLeftWhileWaitingHearsNoAnswer) {
    OpenFor();
    services_.answer_later = true;
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    Type("Anna", "anna-secret");
    ASSERT_TRUE(Click("SignInB"));
    E().load_scene_now(menue::GameSceneIndex);
    ASSERT_TRUE(services_.AnswerPending()); // nobody is left to tell: no crash, nothing stored
    EXPECT_FALSE(S().has("ConToGoogle"));
}

// A signed-up player whose session the service gave up: the automatic sign-in fails, and the
// button leads to the dialog again; signing in reports nothing a second time.
TEST_F(Account, ALostSessionBringsTheButtonBackWithoutASecondReport) {
    Make();
    settings::write(S(), keys::NEWS, 1);
    settings::write(S(), keys::ConToGoogle, 1);
    settings::write(S(), keys::WINSXXX, 4);
    settings::write(S(), keys::Games, 6);
    services_.needs_credentials = true;
    services_.sign_in_succeeds = false;
    services_.accounts = {{"anna", "anna-secret"}};
    Open();
    EXPECT_EQ(services_.Of("SignIn").size(), 1u);
    EXPECT_TRUE(Active("ConnectToGoogleB"));
    EXPECT_FALSE(Active("AchievementsB"));

    services_.sign_in_succeeds = true;
    ASSERT_TRUE(Click("ConnectToGoogleB"));
    Type("Anna", "anna-secret");
    ASSERT_TRUE(Click("SignInB"));
    EXPECT_FALSE(Active("ConnectToGoogleB"));
    EXPECT_TRUE(Active("AchievementsB"));
    EXPECT_TRUE(services_.Of("IncrementAchievement").empty());
    EXPECT_TRUE(services_.Of("ReportScore").empty());
}

TEST_F(Account, AnUnreachableServiceAtStartKeepsTheButtonHidden) {
    Make();
    settings::write(S(), keys::NEWS, 1);
    settings::write(S(), keys::ConToGoogle, 1);
    services_.sign_in_succeeds = false; // the session is kept, the service did not answer
    Open();
    EXPECT_FALSE(Active("ConnectToGoogleB"));
    EXPECT_FALSE(Active("AchievementsB"));
}

TEST(AccountRules, NamesAndPasswordsAsTheServiceTakesThem) {
    struct Case {
        const char* name;
        bool ok;
    };
    for (const auto& c : std::initializer_list<Case>{{"Ann", true},
                                                     {"J\xC3\xBCrgen", true},
                                                     {"a.b-c_d e", true},
                                                     {"abcdefghijklmnopqrstuvwx", true},
                                                     {"ab", false},
                                                     {"abcdefghijklmnopqrstuvwxy", false},
                                                     {" Ann", false},
                                                     {"Ann ", false},
                                                     {"An/n", false},
                                                     {"An\tn", false},
                                                     {"", false}})
        EXPECT_EQ(SignInDialog::NameAllowed(c.name), c.ok) << c.name;
    EXPECT_FALSE(SignInDialog::PasswordAllowed("1234567"));
    EXPECT_TRUE(SignInDialog::PasswordAllowed("12345678"));
    EXPECT_TRUE(SignInDialog::PasswordAllowed(std::string(128, 'x')));
    EXPECT_FALSE(SignInDialog::PasswordAllowed(std::string(129, 'x')));
}

} // namespace
