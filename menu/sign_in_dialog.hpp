#pragma once

#include "engine/object.hpp"
#include "engine/widgets.hpp"
#include "menu/ServicesTexts.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class GameServices;

// The menu's sign-in dialog for the game-services account: a name, a password, and a choice
// between making a new account and signing in to one. It asks the client, waits with its
// buttons switched off, and says in the menu's language what went wrong. Its fields are wired
// by the scene builder, its handlers bound to the dialog's widgets.
class SignInDialog : public engine::Component {
public:
    using GameObject = engine::GameObject;
    using Text = engine::Text;

    // Names as the service takes them: 3..24 characters; passwords 8..128 bytes.
    static constexpr std::size_t MinName = 3, MaxName = 24;
    static constexpr std::size_t MinPassword = 8, MaxPassword = 128;
    // What the password field shows for each character typed.
    static constexpr std::string_view Dot = "\xE2\x80\xA2";

    GameServices* Services = nullptr;

    GameObject* Dialog = nullptr; // by activation
    engine::InputField* NameField = nullptr;
    engine::InputField* PasswordField = nullptr; // bound to PasswordChange
    engine::Button* CreateB = nullptr;
    engine::Button* SignInB = nullptr;
    engine::Button* CancelB = nullptr;
    Text* Headline = nullptr;
    Text* Info = nullptr;
    Text* NameT = nullptr;
    Text* PasswordT = nullptr;
    Text* NamePlaceholder = nullptr;
    Text* PasswordPlaceholder = nullptr;
    Text* CreateBT = nullptr;
    Text* SignInBT = nullptr;
    Text* CancelBT = nullptr;
    Text* Status = nullptr;         // the wait, or what went wrong
    Text* ConnectCaption = nullptr; // the menu's sign-in button

    int LanguageNumber = 0;
    menu_text::ServicesTexts Texts;

    SignInDialog();
    ~SignInDialog() override;

    void SetLanguage(int language);
    // Opens the dialog with an empty password. `signedIn` runs once an account was made or
    // signed in to, after the dialog closed.
    void Open(std::function<void()> signedIn);
    void Close();
    bool IsOpen() const;
    bool Busy() const { return busy_; }

    void CreateClick();
    void SignInClick();
    void CancelClick();
    // The password field's change: what it shows becomes dots, what was typed is kept here.
    void PasswordChange(const std::string& shown);
    // The back key while the dialog is open; true when the dialog took it. A request on its way
    // keeps the dialog open until the answer.
    bool Back();

    const std::string& Password() const { return password_; }
    // The status line's text of this moment, in both languages; null when it is empty.
    const texts::Text* StatusText() const { return status_; }

    static bool NameAllowed(std::string_view name);
    static bool PasswordAllowed(std::string_view password);

private:
    void Send(bool create);
    void Answer(bool ok, const std::string& error);
    void Show(const texts::Text* status, bool error);
    void SetBusy(bool busy);

    std::string password_;
    bool busy_ = false;
    const texts::Text* status_ = nullptr;
    bool statusIsError_ = false;
    std::function<void()> signedIn_;
    // Expires with the dialog, so a late answer finds nobody to tell.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
