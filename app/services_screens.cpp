/*
 * Builds a hidden overlay into a scene once and then reuses its widgets to show achievements or
 * leaderboards from the game service. BuildServicesScreens fills the widget pointers that the
 * component's methods use, mostly without null checks, so it has to run before Open. Open sets the
 * look and the texts, shows the overlay with a loading text and asks the service; the answer comes
 * through a callback that leads to ShowAchievements or ShowLeaderboards. The counter opening_ ties
 * an answer to the opening that asked for it. Later callers find the component again through the
 * overlay's name.
 */
#include "app/services_screens.hpp"

#include "app/scene_kit.hpp"

#include "art/pictures.hpp"
#include "engine/engine.hpp"
#include "engine/ui_layout.hpp"
#include "services/GameServices.hpp"
#include "settings/keys.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

namespace {

using engine::GameObject;
using engine::Text;
using engine::TextAlign;

constexpr const char* kName = "ServicesScreens";
constexpr engine::Color kDim{0, 0, 0, 0.7f};
constexpr engine::Color kBox{0.09f, 0.11f, 0.16f, 1};
constexpr engine::Color kGold{1, 0.78f, 0.2f, 1};
constexpr engine::Color kGrey{0.55f, 0.57f, 0.62f, 1};
constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kRowLocked{1, 1, 1, 0.05f};
constexpr engine::Color kRowUnlocked{1, 0.78f, 0.2f, 0.16f};
constexpr engine::Color kTrack{1, 1, 1, 0.18f};

constexpr float kBoxW = 1160, kBoxH = 680;
// Eight rows starting at 104 in steps of 64 put the last centre at 552 and its lower edge at 582,
// above the Close button's top at 680 - 44 - 26 = 610. A ninth row would reach 646 and run into
// the button.
constexpr float kRowW = 1080, kRowH = 60, kRowStep = 64, kFirstRow = 104;
constexpr float kBarW = 200, kBarH = 10;
// Ten entries have their centres from 150 to 474, which leaves room below for the own-rank heading
// at 532 and the player's own row at 568.
constexpr float kColumnW = 520, kEntryStep = 36, kFirstEntry = 150;

// The screens' rectangles are decoration, taking no taps, but for the buttons.
GameObject& Rect(engine::Scene& s, std::string name, GameObject* parent, float x, float y, float w,
                 float h) {
    return kit::Placed(s, std::move(name), parent, x, y, w, h, false);
}

Text* Label(engine::Scene& s, std::string name, GameObject* parent, float x, float y, float w,
            float h, float size, TextAlign align = TextAlign::Center, bool bold = false) {
    return &kit::Label(s, std::move(name), parent, x, y, w, h, size, align, bold);
}

// A button with its caption filling it; its picture is the look's, set when a screen opens.
std::pair<engine::Image*, Text*> Button(engine::Scene& s, std::string name, GameObject* parent,
                                        float x, float y, float w, float h,
                                        std::function<void()> handler) {
    // The name is copied, not moved, because the caption's name is still made from it on the next
    // line.
    GameObject& o = kit::Button(s, name, parent, x, y, w, h, std::move(handler));
    return {o.get<engine::Image>(), &kit::Caption(s, name + "Text", o, 0.6f)};
}

// Makes one leaderboard line, used both for the top entries and for the player's own row. In the
// 500 wide row the rank spans 5 to 75, the name 90 to 380 and the score 380 to 500, so name and
// score touch but do not overlap.
ServicesScreens::EntryRow Entry(engine::Scene& s, const std::string& name, GameObject* parent,
                                float y) {
    ServicesScreens::EntryRow e;
    e.row = &Rect(s, name, parent, kColumnW / 2, y, kColumnW - 20, 34);
    e.rank = Label(s, name + "Rank", e.row, 40, 17, 70, 34, 0.5f, TextAlign::Right);
    e.name = Label(s, name + "Name", e.row, 235, 17, 290, 34, 0.5f, TextAlign::Left);
    e.score = Label(s, name + "Score", e.row, 440, 17, 120, 34, 0.5f, TextAlign::Right);
    return e;
}

void Color(ServicesScreens::EntryRow& e, engine::Color c) {
    for (Text* t : {e.rank, e.name, e.score})
        t->color = c;
}

} // namespace

ServicesScreens::ServicesScreens() = default;
ServicesScreens::~ServicesScreens() = default;

// Folds whatever Language returns into 0 or 1: without a function, or for a value such as 2 or -1,
// the index is 0. Tx relies on this range when it indexes a text.
int ServicesScreens::L() const {
    const int language = Language ? Language() : 0;
    return language == 1 ? 1 : 0;
}

const std::string& ServicesScreens::Tx(const texts::Text& t) const {
    return t[static_cast<std::size_t>(L())];
}

bool ServicesScreens::IsOpen() const {
    return Overlay && Overlay->active_self();
}

// showing_ keeps its last value after closing, so it only counts while the overlay is active.
std::optional<ServicesScreen> ServicesScreens::Showing() const {
    if (!IsOpen()) return std::nullopt;
    return showing_;
}

bool ServicesScreens::Back() {
    if (!IsOpen()) return false;
    Close();
    return true;
}

void ServicesScreens::Close() {
    // Advancing the counter makes an answer still on its way stale, so it cannot fill the pages of
    // a closed screen.
    ++opening_;
    if (Overlay) Overlay->set_active(false);
}

void ServicesScreens::Open(ServicesScreen screen) {
    showing_ = screen;
    // This opening's own number, compared later by the callbacks. For example, open, close and
    // open again give 1, 2 and 3; an answer to the first request then finds 1 against 3 and is
    // dropped.
    const std::uint64_t opening = ++opening_;
    SetLook();
    SetTexts();
    const bool achievements = screen == ServicesScreen::Achievements;
    Headline->text = Tx(achievements ? texts_.Achievements : texts_.Leaderboards);
    // Both pages are hidden until an answer arrives, so the rows of an earlier opening do not show
    // behind the loading text.
    AchievementsPage->set_active(false);
    LeaderboardsPage->set_active(false);
    Status->text = Tx(texts_.Loading);
    Overlay->set_active(true);
    if (!Services) {
        Status->text = Tx(texts_.LoadFailed);
        return;
    }
    // The answer may come after the screen was closed or opened again, or the scene was left.
    auto current = [this, opening, alive = std::weak_ptr<bool>(alive_)] {
        // The order of the two tests matters: opening_ is read through this, which may only be
        // touched while alive_ still exists. Once the component is destroyed the weak pointer has
        // expired and the second test is not reached.
        return !alive.expired() && opening == opening_;
    };
    // This catches what is thrown while the request is being made. An exception from a callback
    // that runs after Open has returned does not pass through here.
    try {
        if (achievements)
            Services->LoadAchievements([this, current](auto list) {
                if (current()) ShowAchievements(list);
            });
        else
            Services->LoadLeaderboards([this, current](auto boards) {
                if (current()) ShowLeaderboards(boards);
            });
    } catch (const std::exception&) {
        Status->text = Tx(texts_.LoadFailed);
    }
}

// Fills the fixed rows from the answer. No value means the load failed and leaves the page hidden;
// an empty list is a valid answer and shows the page with its rows all hidden.
void ServicesScreens::ShowAchievements(
    const std::optional<std::vector<AchievementView>>& achievements) {
    if (!achievements) {
        Status->text = Tx(texts_.LoadFailed);
        return;
    }
    Status->text.clear();
    AchievementsPage->set_active(true);
    // Entries beyond the eight rows built are left out.
    const std::size_t shown = std::min(achievements->size(), AchievementRows.size());
    // The loop runs over the rows, not the answer, so that rows left from a longer earlier list
    // are hidden again.
    for (std::size_t i = 0; i < AchievementRows.size(); ++i) {
        AchievementRow& r = AchievementRows[i];
        r.row->set_active(i < shown);
        if (i >= shown) continue;
        const AchievementView& a = (*achievements)[i];
        r.background->color = a.unlocked ? kRowUnlocked : kRowLocked;
        r.mark->color = a.unlocked ? kGold : kGrey;
        r.name->text = Tx(a.name);
        r.name->color = a.unlocked ? kGold : kWhite;
        r.description->text = Tx(a.description);
        r.bar->set_active(a.incremental);
        if (a.incremental) {
            // At least one step keeps the division for the bar from dividing by zero, and the
            // clamp keeps the bar inside its track. 5 of 20 steps gives "5 / 20" and a width of
            // 200 * 5 / 20 = 50; 3 of 0 steps becomes "1 / 1" with a full bar.
            const int steps = std::max(a.steps, 1);
            const int current = std::clamp(a.current_steps, 0, steps);
            r.progress->text = fmt::format("{} / {}", current, steps);
            r.barFill->size.x = kBarW * static_cast<float>(current) / static_cast<float>(steps);
        } else {
            r.progress->text = Tx(a.unlocked ? texts_.Unlocked : texts_.Locked);
        }
        r.progress->color = a.unlocked ? kGold : kWhite;
    }
}

// Sets the row active as well as its texts, since an earlier answer may have hidden it.
void ServicesScreens::ShowEntry(EntryRow& row, const LeaderboardEntry& entry, bool own) {
    row.row->set_active(true);
    row.rank->text = fmt::format("{}.", entry.rank);
    row.name->text = entry.name;
    row.score->text = fmt::format("{}", entry.score);
    Color(row, own ? kGold : kWhite);
}

void ServicesScreens::ShowLeaderboards(const std::optional<std::vector<LeaderboardView>>& boards) {
    if (!boards) {
        Status->text = Tx(texts_.LoadFailed);
        return;
    }
    Status->text.clear();
    LeaderboardsPage->set_active(true);
    for (std::size_t b = 0; b < Boards.size(); ++b) {
        Board& col = Boards[b];
        // A column without a board in the answer is hidden, and boards beyond the two columns are
        // ignored.
        col.column->set_active(b < boards->size());
        if (b >= boards->size()) continue;
        const LeaderboardView& view = (*boards)[b];
        col.name->text = Tx(view.name);
        for (std::size_t i = 0; i < col.entries.size(); ++i) {
            EntryRow& row = col.entries[i];
            if (i >= view.top.size()) {
                row.row->set_active(false);
                continue;
            }
            const LeaderboardEntry& e = view.top[i];
            // The player's line among the top entries is recognised by rank and name together, so
            // another player sharing the rank stays white unless the name is equal too. view.me is
            // tested first because it may hold nothing.
            ShowEntry(row, e, view.me && view.me->rank == e.rank && view.me->name == e.name);
        }
        col.empty->object().set_active(view.top.empty());
        // The own row and this label lie at the same height, 568, so exactly one of them is shown.
        col.noScore->object().set_active(!view.me);
        if (view.me)
            ShowEntry(col.me, *view.me, true);
        else
            col.me.row->set_active(false);
    }
}

// Sets only the texts that do not depend on an answer. It runs at each opening, so a change of
// language while a screen is open reaches these labels at the next one.
void ServicesScreens::SetTexts() {
    CloseBT->text = Tx(texts_.Close);
    for (Board& b : Boards) {
        b.empty->text = Tx(texts_.NoEntries);
        b.meHead->text = Tx(texts_.YourRank);
        b.noScore->text = Tx(texts_.NoScoreYet);
    }
}

void ServicesScreens::SetLook() {
    // A stored 0 selects the old look and any other value the new one. The setting is read again
    // at each opening, so the component must already belong to a scene with an engine.
    const int look =
        settings::read(object().scene()->engine().store(), settings::keys::Des) == 0 ? 0 : 1;
    Frame->image = art::pictures::panel(look);
    CloseImage->image = art::pictures::menu_button(look);
    CloseXImage->image = art::pictures::button(look);
}

// Creates the widgets for both pages at once and returns the component, which stays attached to
// the overlay. The services pointer is kept as it is and may be null; Open then reports a failed
// load.
ServicesScreens& BuildServicesScreens(engine::Scene& scene, GameServices* services,
                                      std::function<int()> language) {
    // The dimmed overlay over the whole canvas takes every tap that misses the screen's buttons.
    GameObject& overlay = scene.create(kName);
    auto& r = overlay.add<engine::RectTransform>();
    r.fill = true;
    auto& dim = overlay.add<engine::Image>();
    dim.image = art::pictures::white;
    dim.color = kDim;
    overlay.set_active(false);
    auto& s = overlay.add<ServicesScreens>();
    s.Services = services;
    s.Language = std::move(language);
    s.Overlay = &overlay;

    GameObject& box = Rect(scene, "ServicesBox", &overlay, engine::kCanvasWidth / 2,
                           engine::kCanvasHeight / 2, kBoxW, kBoxH);
    // The filling stays inside the frame's rounded corners.
    kit::Ground(scene, "ServicesFill", box, kBoxW, kBoxH, 8, kBox);
    GameObject& frame = Rect(scene, "ServicesFrame", &box, kBoxW / 2, kBoxH / 2, kBoxW, kBoxH);
    s.Frame = &frame.add<engine::Image>();
    s.Headline = Label(scene, "ServicesHeadline", &box, kBoxW / 2, 46, 700, 56, 1.0f,
                       TextAlign::Center, true);
    // The handlers hold the component by reference. It sits on the overlay that is also the
    // ancestor of these buttons.
    auto [xImage, xText] =
        Button(scene, "ServicesCloseX", &box, kBoxW - 56, 46, 60, 50, [&s] { s.Close(); });
    s.CloseXImage = xImage;
    xText->text = "\xE2\x9C\x95"; // a cross
    auto [closeImage, closeText] =
        Button(scene, "ServicesClose", &box, kBoxW / 2, kBoxH - 44, 260, 52, [&s] { s.Close(); });
    s.CloseImage = closeImage;
    s.CloseBT = closeText;
    s.Status = Label(scene, "ServicesStatus", &box, kBoxW / 2, kBoxH / 2, 960, 80, 0.6f);

    // Achievements: one row each, a star, the name with its description, and the state.
    GameObject& ach = Rect(scene, "AchievementsPage", &box, kBoxW / 2, kBoxH / 2, kBoxW, kBoxH);
    s.AchievementsPage = &ach;
    ach.set_active(false);
    // The rows are made for the slots, before anything is known of the list; ShowAchievements
    // later picks how many are visible.
    for (std::size_t i = 0; i < ServicesScreens::AchievementSlots; ++i) {
        const std::string n = fmt::format("Achievement{}", i);
        ServicesScreens::AchievementRow row;
        row.row = &Rect(scene, n, &ach, kBoxW / 2, kFirstRow + kRowStep * static_cast<float>(i),
                        kRowW, kRowH);
        row.background = &row.row->add<engine::Image>();
        row.background->image = art::pictures::white;
        row.mark = Label(scene, n + "Mark", row.row, 36, kRowH / 2, 48, 48, 0.9f);
        row.mark->text = "\xE2\x98\x85"; // a star
        row.name =
            Label(scene, n + "Name", row.row, 450, 18, 760, 30, 0.55f, TextAlign::Left, true);
        row.description =
            Label(scene, n + "Description", row.row, 450, 44, 760, 26, 0.42f, TextAlign::Left);
        row.progress = Label(scene, n + "Progress", row.row, 950, 22, 220, 32, 0.55f);
        row.bar = &Rect(scene, n + "Bar", row.row, 950, 46, kBarW, kBarH);
        auto& track = row.bar->add<engine::Image>();
        track.image = art::pictures::white;
        track.color = kTrack;
        GameObject& fill = scene.create(n + "BarFill", row.bar);
        auto& fr = fill.add<engine::RectTransform>();
        // Anchor and pivot both lie at the left edge of the bar, so changing only size.x makes the
        // fill grow to the right. It starts with width 0.
        fr.anchor = {0, 0};
        fr.pivot = {0, 0};
        fr.size = {0, kBarH};
        fr.raycast = false;
        auto& fi = fill.add<engine::Image>();
        fi.image = art::pictures::white;
        fi.color = kGold;
        row.barFill = &fr;
        s.AchievementRows.push_back(row);
    }

    // Leaderboards: both side by side, the top entries, then the player's own rank.
    GameObject& boards = Rect(scene, "LeaderboardsPage", &box, kBoxW / 2, kBoxH / 2, kBoxW, kBoxH);
    s.LeaderboardsPage = &boards;
    boards.set_active(false);
    for (std::size_t b = 0; b < s.Boards.size(); ++b) {
        const std::string n = fmt::format("Board{}", b);
        ServicesScreens::Board& col = s.Boards[b];
        // The centres are 300 and 860, so the columns span 40 to 560 and 600 to 1120, with 40
        // between them and at both sides of the 1160 wide box.
        col.column =
            &Rect(scene, n, &boards, 300 + 560 * static_cast<float>(b), kBoxH / 2, kColumnW, kBoxH);
        col.name = Label(scene, n + "Name", col.column, kColumnW / 2, 104, kColumnW, 44, 0.7f,
                         TextAlign::Center, true);
        for (std::size_t i = 0; i < ServicesScreens::EntrySlots; ++i)
            col.entries.push_back(Entry(scene, fmt::format("{}Entry{}", n, i), col.column,
                                        kFirstEntry + kEntryStep * static_cast<float>(i)));
        col.empty = Label(scene, n + "Empty", col.column, kColumnW / 2, 250, kColumnW, 40, 0.5f);
        col.meHead = Label(scene, n + "YourRank", col.column, kColumnW / 2, 532, kColumnW, 34, 0.5f,
                           TextAlign::Center, true);
        col.me = Entry(scene, n + "Me", col.column, 568);
        col.noScore =
            Label(scene, n + "NoScore", col.column, kColumnW / 2, 568, kColumnW, 34, 0.5f);
    }
    return s;
}

ServicesScreens* FindServicesScreens(engine::Scene& scene) {
    // The lookup depends on kName being the name given to the overlay when it was built.
    GameObject* o = scene.find(kName);
    return o ? o->get<ServicesScreens>() : nullptr;
}

bool OpenServicesScreen(engine::Scene& scene, ServicesScreen screen) {
    ServicesScreens* s = FindServicesScreens(scene);
    if (!s) return false;
    s->Open(screen);
    return true;
}
