// The sign-in dialog: a name and a password for the game-services account, checked here as the
// service checks them, then sent to the client to make an account or to sign in.
#include "menu/sign_in_dialog.hpp"

#include "services/GameServices.hpp"

#include <exception>
#include <utility>

namespace {

constexpr engine::Color kErrorInk{1.0f, 0.55f, 0.5f, 1};
constexpr engine::Color kStatusInk{1, 1, 1, 1};

void Put(engine::Text* t, const std::string& s) {
    if (t) t->text = s;
}

// Bytes of one UTF-8 character starting with `lead`.
std::size_t CharBytes(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}

std::size_t CodePoints(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += CharBytes(static_cast<unsigned char>(s[i])))
        ++n;
    return n;
}

// The first `n` characters of `s`.
std::string_view FirstChars(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (; i < s.size() && n > 0; --n)
        i += CharBytes(static_cast<unsigned char>(s[i]));
    return s.substr(0, std::min(i, s.size()));
}

std::string Dots(std::size_t n) {
    std::string out;
    out.reserve(n * SignInDialog::Dot.size());
    for (std::size_t i = 0; i < n; ++i)
        out += SignInDialog::Dot;
    return out;
}

} // namespace

SignInDialog::SignInDialog() = default;
SignInDialog::~SignInDialog() = default;

bool SignInDialog::NameAllowed(std::string_view name) {
    const std::size_t n = CodePoints(name);
    if (n < MinName || n > MaxName) return false;
    if (name.front() == ' ' || name.back() == ' ') return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        // Letters beyond ASCII (umlauts and the like) are the service's to judge.
        if (c >= 0x80) continue;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != ' ' && c != '_' && c != '-' && c != '.') return false;
    }
    return true;
}

bool SignInDialog::PasswordAllowed(std::string_view password) {
    return password.size() >= MinPassword && password.size() <= MaxPassword;
}

void SignInDialog::SetLanguage(int language) {
    LanguageNumber = language;
    const auto L = [this](const texts::Text& t) -> const std::string& {
        return t[static_cast<std::size_t>(LanguageNumber)];
    };
    Put(ConnectCaption, L(Texts.SignInButton));
    Put(Headline, L(Texts.DialogHeadline));
    Put(Info, L(Texts.DialogInfo));
    Put(NameT, L(Texts.Name));
    Put(PasswordT, L(Texts.Password));
    Put(NamePlaceholder, L(Texts.NamePlaceholder));
    Put(PasswordPlaceholder, L(Texts.PasswordPlaceholder));
    Put(CreateBT, L(Texts.CreateAccount));
    Put(SignInBT, L(Texts.SignIn));
    Put(CancelBT, L(Texts.Cancel));
    Show(status_, statusIsError_);
}

void SignInDialog::Open(std::function<void()> signedIn) {
    signedIn_ = std::move(signedIn);
    if (PasswordField) PasswordField->set({});
    password_.clear();
    SetBusy(false);
    Show(nullptr, false);
    if (Dialog) Dialog->set_active(true);
}

void SignInDialog::Close() {
    if (Dialog) Dialog->set_active(false);
    if (PasswordField) PasswordField->set({});
    password_.clear();
    signedIn_ = nullptr;
}

bool SignInDialog::IsOpen() const {
    return Dialog && Dialog->active_self();
}

void SignInDialog::CreateClick() {
    Send(true);
}

void SignInDialog::SignInClick() {
    Send(false);
}

void SignInDialog::CancelClick() {
    if (!busy_) Close();
}

bool SignInDialog::Back() {
    if (!IsOpen()) return false;
    CancelClick();
    return true;
}

void SignInDialog::PasswordChange(const std::string& shown) {
    // The field is typed into at its end and rubbed out from there: the dots still shown stand
    // for the first characters kept, anything after them is new. Text set from outside has no
    // dots and replaces the password.
    const std::string now = shown;
    std::size_t kept = 0, at = 0;
    while (now.compare(at, Dot.size(), Dot) == 0) {
        ++kept;
        at += Dot.size();
    }
    password_ = std::string(FirstChars(password_, kept)) + now.substr(at);
    if (PasswordField) PasswordField->set(Dots(CodePoints(password_)));
}

void SignInDialog::Send(bool create) {
    if (busy_ || !Services) return;
    // Spaces around a name are a slip of the keyboard, not part of it.
    std::string_view typed = NameField ? std::string_view(NameField->text) : std::string_view();
    while (!typed.empty() && typed.front() == ' ')
        typed.remove_prefix(1);
    while (!typed.empty() && typed.back() == ' ')
        typed.remove_suffix(1);
    const std::string name(typed);
    if (!NameAllowed(name)) {
        Show(&Texts.BadName, true);
        return;
    }
    if (!PasswordAllowed(password_)) {
        Show(&Texts.BadPassword, true);
        return;
    }
    SetBusy(true);
    Show(&Texts.Busy, false);
    auto answer = [this, alive = std::weak_ptr<bool>(alive_)](bool ok, std::string error) {
        if (alive.expired()) return;
        Answer(ok, error);
    };
    try {
        if (create)
            Services->CreateAccount(name, password_, std::move(answer));
        else
            Services->SignInWith(name, password_, std::move(answer));
    } catch (const std::exception&) {
        Answer(false, "unreachable");
    }
}

void SignInDialog::Answer(bool ok, const std::string& error) {
    SetBusy(false);
    if (!ok) {
        Show(&Texts.ForError(error), true);
        return;
    }
    auto signedIn = std::move(signedIn_);
    Close();
    if (signedIn) signedIn();
}

void SignInDialog::Show(const texts::Text* status, bool error) {
    status_ = status;
    statusIsError_ = error;
    if (!Status) return;
    Status->text = status ? (*status)[static_cast<std::size_t>(LanguageNumber)] : std::string();
    Status->color = error ? kErrorInk : kStatusInk;
}

void SignInDialog::SetBusy(bool busy) {
    busy_ = busy;
    for (engine::Button* b : {CreateB, SignInB, CancelB})
        if (b) b->interactable = !busy;
}
