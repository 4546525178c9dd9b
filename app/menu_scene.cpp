/*
 * Builds the widgets of the menu scene in code and hands them to one menue object, which holds the
 * pointers and does the work behind the clicks. BuildMenuScene makes that object first, gives it
 * its services, then runs one builder per group of pages; each builder creates objects through Ui
 * and stores them in the menu's fields. Pages are made once and start hidden, some inactive and
 * some scaled to zero. Handlers hold the menu by reference and look its fields up when they run,
 * so a button may refer to a page that is built later. At the end the scene's start, frame and
 * fixed-step callbacks are connected to the menu.
 */
#include "app/menu_scene.hpp"

#include "app/game_scene.hpp"
#include "app/online_pump.hpp"
#include "app/scene_kit.hpp"
#include "app/services_screens.hpp"
#include "engine/animation.hpp"
#include "engine/engine.hpp"
#include "engine/ui_layout.hpp"
#include "engine/widgets.hpp"
#include "menu/menue.hpp"
#include "menu/sign_in_dialog.hpp"
#include "menu/utf16.hpp"
#include "settings/keys.hpp"

#include <fmt/format.h>

// The menu class has scene numbers of its own. The build stops here if they differ from the app's,
// since a scene change by the wrong number would only show at run time.
static_assert(menue::GameSceneIndex == kGameSceneIndex && menue::MenuSceneIndex == kMenuSceneIndex);

namespace {
using engine::GameObject;
using engine::Text;
using engine::TextAlign;

// At an alpha of 0.65 about a third of the page below still shows through an overlay.
constexpr engine::Color kDim{0, 0, 0, 0.65f};
constexpr engine::Color kInk{0.1f, 0.1f, 0.12f, 1};
constexpr engine::Color kGold{1, 0.78f, 0.2f, 1};

// What a button builder returns: the object, for showing, hiding or reaching its Button component,
// and the label, for writing its text. It owns neither; both pointers are only passed on to the
// menu's fields.
struct Widget {
    GameObject* obj;
    Text* label;
};

// Places widgets on their parent's rectangle by centre point and size, in canvas pixels from
// the parent's top left corner.
class Ui {
public:
    explicit Ui(engine::Scene& s) : s_(s) {}

    GameObject& Obj(std::string name, GameObject* parent, float x, float y, float w, float h) {
        return kit::Placed(s_, std::move(name), parent, x, y, w, h);
    }

    // A page over the whole canvas, or centred with a size.
    GameObject& Page(std::string name, std::string image, float w = 0, float h = 0) {
        // The new object has no parent, so a page lies directly on the canvas and its place in the
        // drawing order comes from when it is created.
        GameObject& o = s_.create(std::move(name));
        auto& r = o.add<engine::RectTransform>();
        // Only the width decides: left at 0 it means the whole canvas, whatever the height says.
        r.fill = w == 0;
        r.size = {w, h};
        o.add<engine::Image>().image = std::move(image);
        return o;
    }
    // A page over the whole canvas that hides what lies under it: the menu's background picture
    // first, the page's panel on it. The panel alone lets the page below show through.
    GameObject& FullPage(std::string name) {
        // The name is copied here, not moved, because the panel's name is built from it on the
        // next line.
        GameObject& o = Page(name, "background_1");
        GameObject& panel = s_.create(name + "Panel", &o);
        auto& r = panel.add<engine::RectTransform>();
        r.fill = true;
        // The panel is there to be seen only; pointer hits go past it to the page's other
        // rectangles.
        r.raycast = false;
        panel.add<engine::Image>().image = "panel_1";
        return o;
    }
    GameObject& Overlay(std::string name) {
        // The plain white picture takes the colour set on it, so the tint alone makes the dark
        // veil.
        GameObject& o = Page(std::move(name), "white");
        o.get<engine::Image>()->color = kDim;
        return o;
    }
    // A dialog's own panel on its overlay: its question and buttons stand apart from the
    // dimmed page under it.
    void DialogBox(GameObject& overlay, float y, float h) {
        // The filling stays inside the frame's rounded corners.
        GameObject& box = kit::Fill(s_, overlay.name() + "Box", &overlay, 640, y, 984, h - 16,
                                    {0.09f, 0.11f, 0.16f, 1});
        // The frame is a child of the box, so its place counts from the box's corner, and it
        // stands out 8 pixels on each side. With h = 280 the box is 984 x 264, its centre is at
        // 492, 132, and the frame of 1000 x 280 is centred on that same point.
        kit::Placed(s_, overlay.name() + "Frame", &box, 492, h / 2 - 8, 1000, h, false)
            .add<engine::Image>()
            .image = "panel_1";
    }

    // Returns the text component rather than its object; code that wants to hide a label goes
    // through object(), as the waiting room does.
    Text* Label(std::string name, GameObject* parent, float x, float y, float w, float h,
                float size = 0.6f, TextAlign align = TextAlign::Center) {
        return &kit::Label(s_, std::move(name), parent, x, y, w, h, size, align);
    }

    // A label that fills its parent, for the text of a button or a field.
    Text* Caption(std::string name, GameObject& parent, float size, engine::Color color = kInk) {
        return &kit::Caption(s_, std::move(name), parent, size, color);
    }

    Widget Button(std::string name, GameObject* parent, float x, float y, float w, float h,
                  std::function<void()> handler, std::string image = "menu_button_1") {
        // The name is passed by copy because the caption's name is made from it below: "RulesB"
        // gets a caption called "RulesBText".
        GameObject& o =
            kit::Button(s_, name, parent, x, y, w, h, std::move(handler), std::move(image));
        return {&o, Caption(name + "Text", o, 0.6f, engine::Color::white())};
    }

    // A button for one of several choices, of which the chosen one cannot be clicked. Its
    // picture lies on a child: the button's own picture would be drawn dimmed, as if switched
    // off. A gold frame with a tick, shown by the menu for the chosen one, marks it.
    Widget Choice(menue& m, std::string name, GameObject* parent, float x, float y, float w,
                  float h, std::function<void()> handler, std::string image) {
        GameObject& o = Obj(name, parent, x, y, w, h);
        // Fully transparent, so the dimming of a button that cannot be clicked has nothing to show
        // on; the visible picture is the face below.
        o.add<engine::Image>().color = {0, 0, 0, 0};
        auto& button = o.add<engine::Button>();
        button.on_click = std::move(handler);
        GameObject& face = Obj(name + "Face", &o, w / 2, h / 2, w, h);
        // The face covers the whole button. If it took pointer hits, they would land on it instead
        // of on the button.
        face.get<engine::RectTransform>()->raycast = false;
        face.add<engine::Image>().image = std::move(image);
        // Larger than the button by 14 and centred on it, so the frame shows 7 pixels outside
        // every edge.
        GameObject& mark = Obj(name + "Chosen", &o, w / 2, h / 2, w + 14, h + 14);
        mark.get<engine::RectTransform>()->raycast = false;
        auto& frame = mark.add<engine::Image>();
        frame.image = "frame_1";
        frame.color = kGold;
        // Counted from the mark's corner, not the button's. For a button 112 wide the mark is 126
        // wide and the tick spans 103 to 133, so it hangs 7 pixels over the right edge, and 7 over
        // the top as well.
        GameObject& tick = Obj(name + "Tick", &mark, w + 6, 8, 30, 30);
        tick.get<engine::RectTransform>()->raycast = false;
        tick.add<engine::Image>().color = kGold;
        Caption(name + "TickText", tick, 0.55f, kInk)->text = "\xE2\x9C\x93"; // a tick
        mark.set_active(false);
        // Pairs the button with its mark for the menu, which needs both to move the marking from
        // one choice to another. The list grows in building order: the two languages first, then
        // the looks.
        m.ChosenMarks.push_back({&button, &mark});
        // The caption is made last, so it is drawn over the face and the mark. It stays empty
        // unless the caller writes to it; the look buttons leave it so and have their name in a
        // separate label.
        return {&o, Caption(name + "Text", o, 0.6f, engine::Color::white())};
    }

    engine::Toggle* Toggle(std::string name, GameObject* parent, float x, float y,
                           std::function<void(bool)> handler) {
        GameObject& o = Obj(std::move(name), parent, x, y, 44, 44);
        o.add<engine::Image>().image = "button_1";
        auto& t = o.add<engine::Toggle>();
        // The handler may be empty. A change is then not passed on from here, and whoever needs
        // the state must read it from the toggle.
        t.on_change = std::move(handler);
        return &t;
    }

    engine::Slider* Slider(std::string name, GameObject* parent, float x, float y, float w,
                           float min, float max, float value, std::function<void(float)> handler) {
        GameObject& o = Obj(std::move(name), parent, x, y, w, 30);
        o.add<engine::Image>().image = "frame_1";
        auto& sl = o.add<engine::Slider>();
        sl.min = min;
        sl.max = max;
        sl.value = value;
        sl.whole_numbers = true;
        // Attached only after the range and the start value are in place, so setting those cannot
        // call the menu while it is still being built.
        sl.on_change = std::move(handler);
        return &sl;
    }

    // An input field with its placeholder label.
    std::pair<engine::InputField*, Text*> Input(std::string name, GameObject* parent, float x,
                                                float y, float w, float h,
                                                std::function<void(const std::string&)> handler) {
        // The field's own white box: what is typed is dark and reads on it.
        GameObject& o = Obj(name, parent, x, y, w, h);
        auto& f = o.add<engine::InputField>();
        f.on_change = std::move(handler);
        Text* placeholder = Caption(name + "Placeholder", o, 0.5f, {0.4f, 0.4f, 0.45f, 1});
        return {&f, placeholder};
    }

    engine::Scene& scene() { return s_; }

private:
    engine::Scene& s_;
};

// Takes the object out by its active flag; set_active(true) brings it back. Not interchangeable
// with Shrink: an object hidden one way is not shown by undoing the other.
void Hide(GameObject* o) {
    o->set_active(false);
}
// Hides by scale while the object stays active. Used for the first options page, the private room
// options, the rating prompt and the error dialog; showing one of these means restoring its scale.
void Shrink(GameObject* o) {
    o->transform().set_local_scale({0, 0, 0});
}

// A slow swell of the options button that asks a first-time player to look there.
engine::Animation& AddAttention(GameObject& o) {
    auto clip = std::make_shared<engine::AnimationClip>();
    clip->name = "attention";
    clip->wrap = engine::WrapMode::Loop;
    // Grows from 1 to 1.08 in 0.6 seconds and back by 1.2. The first and last keys are equal, so
    // the loop closes without a jump, and both axes share the curve, which keeps the button's
    // proportions.
    const engine::Curve c({{0, 1}, {0.6f, 1.08f}, {1.2f, 1}});
    clip->set_curve(engine::AnimProperty::ScaleX, c);
    clip->set_curve(engine::AnimProperty::ScaleY, c);
    auto& a = o.add<engine::Animation>();
    // Adding the clip does not start it: the button stays still until the menu plays the animation
    // it holds as Optionanimator.
    a.play_automatically = false;
    a.add_clip(clip, clip->name);
    a.default_clip = clip->name;
    return a;
}

// The start page, 1036 x 583 in the middle of the canvas. Positions count from its own corner, so
// 518 is its centre line, and the side columns at 202 and 834 both lie 316 from it. The main
// buttons are 54 high at steps of 62, which leaves 8 between them; a hidden button leaves its row
// empty, nothing moves up.
void BuildMainPage(Ui& ui, menue& m) {
    GameObject& page = ui.Page("Main", "panel_1", 1036, 583);
    m.Main = &page;
    Hide(&page);
    ui.Label("Title", &page, 518, 62, 600, 80, 1.6f)->text = "Mirvalo";
    m.SingelPlayerBT =
        ui.Button("SingelPlayerB", &page, 518, 160, 360, 54, [&m] { m.Playclick(); }).label;
    auto resume = ui.Button("ResumGameB", &page, 518, 222, 360, 54, [&m] { m.ContinueGame(); });
    m.ResumGameB = resume.obj;
    m.ResumGameText = resume.label;
    Hide(resume.obj);
    // Has the same place and size as the resume button. Showing both would put this one, made
    // later, on top of the other, so at most one of the two should be active.
    auto rejoin = ui.Button("RejoinGameB", &page, 518, 222, 360, 54, [&m] { m.RejoinGame(); });
    m.RejoinGameB = rejoin.obj;
    m.RejoinGameText = rejoin.label;
    Hide(rejoin.obj);
    m.MultiplayerBT =
        ui.Button("MultiplayerB", &page, 518, 284, 360, 54, [&m] { m.PlayMultiplayer(); }).label;
    auto options = ui.Button("OptionsB", &page, 518, 346, 360, 54, [&m] { m.SettingClick(); });
    m.OPtionsBT = options.label;
    // The swell belongs to this button alone; the menu keeps the animation, not the button's
    // object.
    m.Optionanimator = &AddAttention(*options.obj);
    m.RulesBT = ui.Button("RulesB", &page, 518, 408, 360, 54, [&m] { m.RuleClick(); }).label;
    auto feedback =
        ui.Button("FeedbackButton", &page, 518, 470, 360, 54, [&m] { m.FeedbackOpenClick(); });
    m.FeedbackButton = feedback.obj;
    m.FeedbackBT = feedback.label;
    Hide(feedback.obj);

    // The side buttons stand inside the rounded table of the background, one column each side
    // of the page's buttons, clear of its edge; the statistics above the language.
    m.LanguageText = ui.Label("LanguageText", &page, 202, 243, 180, 40, 0.55f);
    auto de = ui.Choice(
        m, "GermanButton", &page, 202, 293, 112, 46, [&m] { m.GermanClick(); }, "button_1");
    // The two language names are fixed words, each in its own language, so they are written here
    // and need no later translation.
    de.label->text = "Deutsch";
    m.GermanButton = de.obj->get<engine::Button>();
    auto en = ui.Choice(
        m, "EnglishButton", &page, 202, 350, 112, 46, [&m] { m.EnglishClick(); }, "button_1");
    en.label->text = "English";
    m.EnglishButton = en.obj->get<engine::Button>();
    m.StatisticsBT =
        ui.Button(
              "StatisticsB", &page, 202, 160, 200, 50, [&m] { m.StatisticsClick(); }, "button_1")
            .label;

    auto connect = ui.Button(
        "ConnectToGoogleB", &page, 834, 243, 200, 50, [&m] { m.ConnectToGoogleClick(); },
        "button_1");
    m.ConnectToGoogleB = connect.obj;
    Hide(connect.obj);
    // This button and the next are 64 wide at 797 and 871, so the pair is centred on 834, below
    // the 200 wide button above them. All three start hidden and each has to be shown by itself.
    auto ach = ui.Button(
        "AchievementsB", &page, 797, 304, 64, 50, [&m] { m.ShowAAchievementsB(); }, "button_1");
    ach.label->text = "\xE2\x98\x85"; // a star
    m.AchievementsB = ach.obj;
    Hide(ach.obj);
    auto board = ui.Button(
        "LeaderBoardB", &page, 871, 304, 64, 50, [&m] { m.ShowLeaderboard(); }, "button_1");
    board.label->text = "\xE2\x98\xB0"; // a list
    m.LeaderBoardB = board.obj;
    Hide(board.obj);
    ui.Button(
          "LegalNotesB", &page, 797, 365, 64, 50, [&m] { m.ShowLegalNotes(true); }, "button_1")
        .label->text = "\xC2\xA7";
    // Asks first instead of quitting. The dialog is only built later, in BuildDialogs, so the
    // handler must look up CloseTheApp at the click; a copy of the pointer taken here would come
    // too early.
    ui.Button(
          "QuitButton", &page, 871, 365, 64, 50, [&m] { m.CloseTheApp->set_active(true); },
          "button_1")
        .label->text = "\xE2\x9C\x95";
}

// One rule option: its toggle, headline and description.
void RuleRow(Ui& ui, GameObject& page, const std::string& name, float y, engine::Toggle*& toggle,
             Text*& headline, Text*& info, std::function<void(bool)> handler) {
    // The toggle and both labels are references to pointers in the menu, so the assignments here
    // fill the menu's own fields.
    toggle = ui.Toggle(name, &page, 60, y, std::move(handler));
    // Labels are placed by their centre, so the two widths need different x values to share a left
    // edge: 356 - 260 and 554 - 458 are both 96, just right of the toggle, which ends at 82. The
    // description reaches down to y + 94; rows stand 135 apart, so the next toggle starts at y +
    // 113.
    headline = ui.Label(name + "Headline", &page, 356, y, 520, 40, 0.6f, TextAlign::Left);
    info = ui.Label(name + "Info", &page, 554, y + 58, 916, 72, 0.42f, TextAlign::Left);
}

// The two options pages: the rules of play on the smaller page, and a full page of sliders,
// switches and looks. They are hidden in different ways, the first by scale and the second by the
// active flag, so code that turns from one to the other has to treat each in its own way.
void BuildOptionPages(Ui& ui, menue& m) {
    GameObject& page = ui.Page("Settings", "panel_1", 1036, 583);
    m.Settings = &page;
    Shrink(&page);
    m.OptionsHeadline = ui.Label("OptionsHeadline", &page, 518, 40, 600, 50, 1.0f);
    RuleRow(ui, page, "FeuerTogle", 110, m.FeuerTogle, m.FireHeadlineT, m.FireInfoT,
            [&m](bool on) { m.Feuer(on); });
    RuleRow(ui, page, "SchiebenTaggle", 245, m.SchiebenTaggle, m.PassHeadlineT, m.PassInfoT,
            [&m](bool on) { m.Schieben(on); });
    RuleRow(ui, page, "LostTaggle", 380, m.LostTaggle, m.AlternativeRoundEndHeadline,
            m.AlternativeRoundEndInfoT, [&m](bool on) { m.LostChange(on); });
    m.OptionsBackBT =
        ui.Button("OptionsBack", &page, 150, 540, 220, 50, [&m] { m.BackClick(); }).label;
    m.SNextB = ui.Button("SNext", &page, 886, 540, 220, 50, [&m] { m.SettingsNextClick(); }).label;

    GameObject& p2 = ui.FullPage("SetttingsPage2C");
    m.SetttingsPage2C = &p2;
    Hide(&p2);
    m.GameSpeedT = ui.Label("GameSpeedT", &p2, 330, 90, 440, 40);
    // The handler drops the slider's value because the menu's method takes none; the method has to
    // read it from m.AnimSpeed. The player number and level sliders work the same way.
    m.AnimSpeed =
        ui.Slider("AnimSpeed", &p2, 330, 140, 420, 1, 5, 3, [&m](float) { m.AnimSpeedChange(); });
    m.AnimSpeedT = ui.Label("AnimSpeedT", &p2, 330, 186, 440, 36, 0.55f);
    m.numberofPlayer = ui.Label("numberofPlayer", &p2, 330, 262, 440, 40);
    m.NumberOfPlayerSL = ui.Slider("NumberOfPlayerSL", &p2, 330, 312, 420, 1, 4, 3,
                                   [&m](float) { m.newplyernumber(); });
    // The switches in one column, the look's choice below the sliders.
    m.SoundToggel = ui.Toggle("SoundToggel", &p2, 680, 110, [&m](bool on) { m.Sound(on); });
    m.SoundEffectsT = ui.Label("SoundEffectsT", &p2, 970, 110, 500, 44, 0.55f, TextAlign::Left);
    // Here too the new state is dropped, unlike with the sound switch above, so the menu's method
    // must look at the toggle itself.
    m.EachPlayeAToggel = ui.Toggle("EachPlayeAToggel", &p2, 680, 200,
                                   [&m](bool) { m.EachPlayerAColrToggelChange(); });
    m.EachPlayerAColor =
        ui.Label("EachPlayerAColor", &p2, 970, 200, 500, 60, 0.5f, TextAlign::Left);
    m.UseGoogelImages =
        ui.Toggle("UseGoogelImages", &p2, 680, 290, [&m](bool) { m.UseGoogleIconsToggel(); });
    m.UseGoogleImagesT =
        ui.Label("UseGoogleImagesT", &p2, 970, 290, 500, 60, 0.5f, TextAlign::Left);
    m.HandValueToggel =
        ui.Toggle("HandValueToggel", &p2, 680, 380, [&m](bool on) { m.HandValueChange(on); });
    m.HandValueT = ui.Label("HandValueT", &p2, 970, 380, 500, 60, 0.5f, TextAlign::Left);
    m.FullscreenToggel =
        ui.Toggle("FullscreenToggel", &p2, 680, 470, [&m](bool on) { m.FullscreenChange(on); });
    m.FullscreenT = ui.Label("FullscreenT", &p2, 970, 470, 500, 60, 0.5f, TextAlign::Left);
    // The computer players' level under the switches: a slider of three steps and its name.
    m.KILevelSL =
        ui.Slider("KILevelSL", &p2, 790, 560, 180, 1, 3, 2, [&m](float) { m.KILevelChange(); });
    m.KILevelT = ui.Label("KILevelT", &p2, 1065, 560, 310, 60, 0.5f, TextAlign::Left);
    m.LookT = ui.Label("LookT", &p2, 330, 374, 440, 40);
    // One button per look, each showing its table, with the look's name below it.
    for (int look = 0; look < 2; ++look) {
        // Gives 200 and 460, which centres the pair on 330, the column of the sliders. A third
        // look would land at 720 and, being 220 wide, run into the switches at 680.
        const float x = 200.0f + 260.0f * static_cast<float>(look);
        // The look is captured by value: the loop variable is gone by the time of a click. The
        // menu is captured by reference as everywhere else.
        auto b = ui.Choice(
            m, fmt::format("Des{}", look), &p2, x, 470, 220, 124, [&m, look] { m.SetDesign(look); },
            fmt::format("background_{}", look));
        // The position in DesButtons and DesNames is the look's number, so both lists must get
        // exactly one entry per pass, in this order.
        m.DesButtons.push_back(b.obj->get<engine::Button>());
        m.DesNames.push_back(ui.Label(fmt::format("DesName{}", look), &p2, x, 562, 240, 36, 0.5f));
    }
    m.SBackB = ui.Button("SBack", &p2, 200, 640, 240, 56, [&m] { m.SettingsBacklick(); }).label;
    // BackClick gets no word of where it was called from. The first options page, the rules, the
    // online page and the waiting room use it too, so it has to tell from the menu's own state
    // what to leave.
    m.SToMenue = ui.Button("SToMenueB", &p2, 1080, 640, 240, 56, [&m] { m.BackClick(); }).label;
}

// The rules page: a fixed window of 1100 x 540 with a ScrollView, and inside it a taller content
// object that carries the text. Only the content's height changes with the text; the window stays
// as it is.
void BuildRules(Ui& ui, menue& m) {
    GameObject& page = ui.FullPage("Rules");
    m.Rules = &page;
    Hide(&page);
    GameObject& view = ui.Obj("RulesScroll", &page, 640, 330, 1100, 540);
    view.add<engine::Image>().image = "frame_1";
    view.add<engine::ScrollView>();
    GameObject& content = ui.scene().create("RulesContent", &view);
    auto& r = content.add<engine::RectTransform>();
    // Anchor and pivot are both the middle of the top edge, so a change of height leaves the top
    // where it is and moves only the lower edge.
    r.anchor = {0.5f, 0};
    r.pivot = {0.5f, 0};
    // The height is just a start value, more than the 540 of the window, until the menu sets one
    // that suits the text.
    r.size = {1060, 700};
    m.RulesContent = &content;
    // Holds the content's rectangle by reference, so it may only be called while that object
    // exists. The text starts 12 below the top, and the height passed in must include those 12 or
    // the last line is cut short.
    m.SetRulesContentHeight = [&r](float height) { r.size.y = height; };
    // The text starts at the top of the content and grows downwards with its lines; filling
    // the content it would sit in its middle, below an empty stretch.
    GameObject& text = ui.scene().create("RulesText", &content);
    auto& tr = text.add<engine::RectTransform>();
    tr.anchor = {0.5f, 0};
    tr.pivot = {0.5f, 0};
    tr.offset = {0, 12};
    // 1036 in a content 1060 wide leaves a margin of 12 on both sides.
    tr.size = {1036, 40};
    tr.raycast = false;
    tr.align = TextAlign::Left;
    m.RulesText = &text.add<Text>();
    m.RulesText->size = 0.5f;
    m.Rulesback = ui.Button("Rulesback", &page, 640, 660, 260, 56, [&m] { m.BackClick(); }).label;
}

// Two full pages that stand apart from the main page: the version notice with its OK button, and
// the privacy page with a link, two toggles and a button to go on.
void BuildConsentAndNews(Ui& ui, menue& m) {
    GameObject& news = ui.FullPage("InfoObjcet");
    m.InfoObjcet = &news;
    Hide(&news);
    ui.Label("NewsTitle", &news, 640, 260, 900, 80, 1.2f)->text = "Mirvalo 1.7.3";
    ui.Button("OKButton", &news, 640, 460, 240, 60, [&m] { m.OKClick(); }).label->text = "OK";

    GameObject& page = ui.FullPage("PrivacyObject");
    m.PrivacyObject = &page;
    Hide(&page);
    m.PricavyPolicyText = ui.Button(
                                "PrivacyPolicyLink", &page, 640, 120, 560, 60,
                                [&m] { m.privacypolicclick(); }, "button_1")
                              .label;
    m.PricavyPolicyInfoText = ui.Label("PricavyPolicyInfoText", &page, 640, 210, 1000, 60, 0.55f);
    // The pointer to this toggle is not kept, so the menu learns of the acceptance only through
    // Accept.
    ui.Toggle("AcceptPrivacyToggle", &page, 330, 320, [&m](bool on) { m.Accept(on); });
    m.APricavyPolicyText =
        ui.Label("APricavyPolicyText", &page, 720, 320, 700, 44, 0.55f, TextAlign::Left);
    // Has no handler, in contrast to the toggle above: ticking it triggers nothing by itself, and
    // the choice has to be read from m.UseAnalyticT.
    m.UseAnalyticT = ui.Toggle("UseAnalyticT", &page, 330, 410, {});
    m.AanalyticText = ui.Label("AanalyticText", &page, 720, 410, 700, 44, 0.55f, TextAlign::Left);
    auto cont = ui.Button("ContinuePB", &page, 640, 560, 280, 60, [&m] { m.Continue(); });
    m.ContinuePB = cont.obj->get<engine::Button>();
    // Locked from the start, as nothing has been accepted yet. The menu holds the Button component
    // so that it can unlock it.
    m.ContinuePB->interactable = false;
    m.ContinueBT = cont.label;
}

void BuildLegalNotes(Ui& ui, menue& m) {
    GameObject& page = ui.FullPage("LegalNotes");
    m.LegalNotes = &page;
    Hide(&page);
    ui.Label("LegalNotesTitle", &page, 640, 120, 400, 80, 1.4f)->text = "\xC2\xA7";
    auto& store = ui.scene().engine().store();
    // Both addresses are read once, while the page is built, and copied into the handlers; a
    // setting changed afterwards is not seen until the scene is built again. The store page button
    // on the feedback page reads its address at the click instead.
    const std::string notes = settings::read(store, settings::keys::LegalNotesUrl);
    const std::string privacy = settings::read(store, settings::keys::PrivacyPolicyUrl);
    m.LegalNotesLinkT = ui.Button(
                              "LegalNotesLink", &page, 640, 260, 900, 54,
                              [&m, notes] { m.OpenLink2(notes); }, "button_1")
                            .label;
    m.PrivacyPolicyLinkT = ui.Button(
                                 "PrivacyPolicyLink2", &page, 640, 340, 900, 54,
                                 [&m, privacy] { m.OpenLink2(privacy); }, "button_1")
                               .label;
    // The counterpart of the main page's paragraph-sign button, which calls the same method with
    // true.
    m.LegalNotesBack = ui.Button("LegalNotesBack", &page, 640, 620, 260, 56, [&m] {
                             m.ShowLegalNotes(false);
                         }).label;
}

void BuildFeedback(Ui& ui, menue& m) {
    GameObject& page = ui.FullPage("FeedbackObject");
    m.FeedbackObject = &page;
    Hide(&page);
    auto [field, placeholder] =
        ui.Input("Feedback", &page, 640, 190, 1000, 150, [&m](const std::string& text) {
            // The field keeps at most 120 characters, counted as the counter counts them.
            if (menu_text::Utf16Length(text) > menue::FeedbackLimit) {
                // A text over the limit does not go on to FeedbackTextChange: it is cut back
                // first. The cut text is within the limit, so if the field reports it in turn,
                // that call takes the other path and does not cut again.
                m.Feedback->set(menu_text::Utf16Cut(text, menue::FeedbackLimit));
                return;
            }
            m.FeedbackTextChange();
        });
    // The handler above reaches the field through this pointer, not through a capture, because the
    // field did not exist yet when the handler was made.
    m.Feedback = field;
    m.FeedbackInfo = placeholder;
    m.FeedbackCounter =
        ui.Label("FeedbackCounter", &page, 1060, 290, 220, 36, 0.5f, TextAlign::Right);
    m.SendInfoT = ui.Label("SendInfoT", &page, 640, 350, 1000, 44, 0.5f);
    m.SendBT = ui.Button("SendB", &page, 400, 450, 280, 56, [&m] { m.SendFeedback(); }).label;
    m.EmailSendBT = ui.Button("EmailSendB", &page, 880, 450, 280, 56, [&m] { m.SendMail(); }).label;
    // The store page without the prompt's answer: opening it counts no game.
    m.RateOngooglePlayBT =
        ui.Button(
              "RateOngooglePlayB", &page, 640, 545, 560, 50,
              [&m] { m.OpenLink2(settings::read(m.Store(), settings::keys::StorePageUrl)); },
              "button_1")
            .label;
    m.FeedbackBackBT =
        ui.Button("FeedbackBackB", &page, 640, 645, 260, 56, [&m] { m.FeedbackBackClick(); }).label;
}

// The online page, where the player picks a name and a kind of room, and the waiting room with its
// four seats. They are separate full pages; the waiting room is made second and so lies over the
// first when both are active.
void BuildOnline(Ui& ui, menue& m) {
    GameObject& page = ui.FullPage("Multiplayer");
    m.Multiplayer = &page;
    Hide(&page);
    m.NickNameText = ui.Label("NickNameText", &page, 230, 100, 300, 44, 0.6f, TextAlign::Right);
    // Input returns the field and its placeholder as a pair, and tie writes both straight into the
    // menu's fields.
    std::tie(m.NickNameField, m.NicknamePlaceHolder) =
        ui.Input("NickNameField", &page, 660, 100, 520, 54,
                 [&m](const std::string&) { m.NickNamechange(); });
    auto fromGoogle = ui.Button(
        "NicknameFromGoogle", &page, 1090, 100, 300, 54, [&m] { m.NickNameFromGoogle(); },
        "button_1");
    m.NicknameFromGoogle = fromGoogle.obj;
    m.NicknameFromGoogleBT = fromGoogle.label;
    Hide(fromGoogle.obj);
    m.PrivateLobbyToggel = ui.Toggle("PrivateLobbyToggel", &page, 120, 190,
                                     [&m](bool on) { m.PrivateLobbyToggelChange(on); });
    m.PrivateRoomT = ui.Label("PrivateRoomT", &page, 400, 190, 480, 44, 0.6f, TextAlign::Left);

    // A bare rectangle without a picture, there to hold the private room's name, switch and note.
    // They are scaled with it, so one change of its scale shows or hides them together.
    GameObject& priv = ui.Obj("PrivateobbyOptions", &page, 640, 330, 1200, 200);
    m.PrivateobbyOptions = &priv;
    Shrink(&priv);
    m.RoomNameT = ui.Label("RoomNameT", &priv, 150, 30, 260, 44, 0.6f, TextAlign::Right);
    std::tie(m.RoomNameField, m.RoomNamePlaceholder) = ui.Input(
        "RoomNameField", &priv, 580, 30, 520, 54, [&m](const std::string&) { m.RoomnameChange(); });
    // No handler: the state is there to be read when a room is asked for.
    m.FillWithKIToggel = ui.Toggle("FillWithKIToggel", &priv, 100, 100, {});
    m.FillWithAIText = ui.Label("FillWithAIText", &priv, 390, 100, 480, 44, 0.55f, TextAlign::Left);
    m.PrivateRoomInfo = ui.Label("PrivateRoomInfo", &priv, 600, 166, 1160, 44, 0.45f);

    auto search = ui.Button("SearchGame", &page, 640, 480, 340, 60, [&m] { m.PlaywithoutFill(); });
    m.SearchGame = search.obj;
    m.SearchGameBT = search.label;
    Hide(search.obj);
    m.MultiplayerOptionsInfo = ui.Label("MultiplayerOptionsInfo", &page, 640, 555, 1100, 40, 0.5f);
    m.MinVersionT = ui.Label("MinVersionT", &page, 640, 600, 1100, 36, 0.42f);
    m.MultiplayerBackT =
        ui.Button("MultiplayerBack", &page, 160, 660, 240, 56, [&m] { m.BackClick(); }).label;

    GameObject& room = ui.FullPage("WaitRoom");
    m.WaitRoom = &room;
    Hide(&room);
    m.WaitRoomHeadline = ui.Label("WaitRoomHeadline", &room, 640, 50, 600, 56, 1.0f);
    m.RoomInfo = ui.Label("RoomInfo", &room, 640, 115, 1160, 44, 0.45f);
    for (int i = 0; i < 4; ++i) {
        const auto u = static_cast<std::size_t>(i);
        // Seats are centred at 200, 493, 786 and 1079. At a width of 250 that leaves 43 between
        // neighbours. Object names count from 1, the menu's arrays from 0.
        GameObject& seat = ui.Obj(fmt::format("Player{}Symbol", i + 1), &room,
                                  200.0f + 293.0f * static_cast<float>(i), 260, 250, 200);
        Hide(&seat);
        m.PlayerSymbol[u] = &seat;
        // Made before the seat's other parts, so that it lies under them. Its picture is plain
        // white, which lets the menu give a seat any ground colour through PlayerBackground.
        GameObject& bg =
            ui.Obj(fmt::format("Player{}Background", i + 1), &seat, 125, 100, 250, 200);
        m.PlayerBackground[u] = &bg.add<engine::Image>();
        m.PlayerBackground[u]->image = "white";
        GameObject& img = ui.Obj(fmt::format("Player{}Image", i + 1), &seat, 125, 70, 90, 90);
        m.PlayerImage[u] = &img.add<engine::Image>();
        m.PlayerImage[u]->image = m.StandartUserIcon;
        m.PlayerYouText[u] =
            ui.Label(fmt::format("Player{}You", i + 1), &seat, 205, 26, 80, 32, 0.45f);
        m.PlayerYouText[u]->color = kInk;
        // Hidden apart from the seat: activating the seat does not bring this mark up, and the
        // same goes for the start wish below.
        Hide(&m.PlayerYouText[u]->object());
        m.PlayerName[u] =
            ui.Label(fmt::format("Player{}Name", i + 1), &seat, 125, 148, 230, 36, 0.5f);
        m.PlayerName[u]->color = kInk;
        m.PlayerWantsartText[u] =
            ui.Label(fmt::format("Player{}WantsartText", i + 1), &seat, 125, 184, 230, 30, 0.45f);
        m.PlayerWantsartText[u]->color = kInk;
        Hide(&m.PlayerWantsartText[u]->object());
    }
    // An empty holder around the line of text. The menu switches the holder and writes to AIInfo,
    // two separate fields for one line on the screen.
    GameObject& fill = ui.Obj("FillWithKIText", &room, 640, 385, 1100, 40);
    m.FillWithKIText = &fill;
    Hide(&fill);
    m.AIInfo = ui.Caption("AIInfo", fill, 0.45f, engine::Color::white());
    m.WantSartButton =
        ui.Button("WantSart", &room, 640, 445, 320, 56, [&m] { m.StartNow(); }).label;
    m.MultiplayerGameEndToggel = ui.Toggle("MultiplayerGameEndToggel", &room, 330, 525,
                                           [&m](bool on) { m.MultiplayerRoundEndchaneg(on); });
    m.RoundEndToggeltext =
        ui.Label("RoundEndToggeltext", &room, 680, 525, 600, 44, 0.5f, TextAlign::Left);
    m.Ergebniss = ui.Label("Ergebniss", &room, 1110, 525, 220, 44, 0.55f);
    m.StartInText = ui.Label("StartInText", &room, 640, 595, 600, 44, 0.6f);
    m.LeaveRoomBT = ui.Button("LeaveRoom", &room, 160, 660, 260, 56, [&m] { m.BackClick(); }).label;
}

// The statistics page: a table of games, wins and win rate by offline and online, the runs of
// wins, and the saved game.
void BuildStatistics(Ui& ui, menue& m) {
    GameObject& page = ui.FullPage("Statistics");
    m.Statistics = &page;
    Hide(&page);
    // A reference, not a copy: the labels must end up in the menu's own struct.
    auto& T = m.StatisticsT;
    T.Headline = ui.Label("StatisticsHeadline", &page, 640, 60, 600, 60, 1.0f);
    constexpr float kName = 330, kOffline = 750, kOnline = 1000;
    T.OfflineHead = ui.Label("StatsOfflineHead", &page, kOffline, 140, 220, 44, 0.6f);
    T.OnlineHead = ui.Label("StatsOnlineHead", &page, kOnline, 140, 220, 44, 0.6f);
    using S = menue::StatisticsTexts;
    // A row names its three target fields by pointers to members, so that one loop can build all
    // nine labels of the table and still store each in a field with a name of its own.
    struct Row {
        const char* name;
        float y;
        Text* S::*label;
        Text* S::*offline;
        Text* S::*online;
    };
    const Row rows[] = {
        {"GamesPlayed", 200, &S::GamesPlayed, &S::OfflineGames, &S::OnlineGames},
        {"Wins", 256, &S::Wins, &S::OfflineWins, &S::OnlineWins},
        {"WinRate", 312, &S::WinRate, &S::OfflineRate, &S::OnlineRate},
    };
    for (const auto& r : rows) {
        const std::string n = r.name;
        // The member access binds tighter than the .* operator, so this reads T.*(r.label). The
        // row "Wins" makes StatsWins, StatsWinsOffline and StatsWinsOnline; code that finds labels
        // by name depends on this pattern.
        T.*r.label = ui.Label("Stats" + n, &page, kName, r.y, 440, 44, 0.55f, TextAlign::Right);
        T.*r.offline = ui.Label("Stats" + n + "Offline", &page, kOffline, r.y, 220, 44, 0.6f);
        T.*r.online = ui.Label("Stats" + n + "Online", &page, kOnline, r.y, 220, 44, 0.6f);
    }
    T.OnlineNote = ui.Label("StatsOnlineNote", &page, kOnline, 352, 380, 30, 0.4f);
    // The runs of wins have one value each, not one per kind of game. It stands in the offline
    // column only to line up with the figures above.
    T.CurrentStreak =
        ui.Label("StatsCurrentStreak", &page, kName, 410, 440, 44, 0.55f, TextAlign::Right);
    T.Streak = ui.Label("StatsCurrentStreakValue", &page, kOffline, 410, 220, 44, 0.6f);
    T.BestStreak = ui.Label("StatsBestStreak", &page, kName, 466, 440, 44, 0.55f, TextAlign::Right);
    T.BestStreakValue = ui.Label("StatsBestStreakValue", &page, kOffline, 466, 220, 44, 0.6f);
    T.SavedGame = ui.Label("StatsSavedGame", &page, kName, 548, 440, 44, 0.55f, TextAlign::Right);
    // Centred at 880 with a width of 620, the text starts at 570, 20 to the right of where the
    // right-aligned row names end (330 + 220 = 550).
    T.SavedGameValue =
        ui.Label("StatsSavedGameValue", &page, 880, 548, 620, 76, 0.5f, TextAlign::Left);
    T.Back = ui.Button("StatisticsBack", &page, 640, 660, 260, 56, [&m] {
                   m.StatisticsBackClick();
               }).label;
}

// The rating prompt, the error message, the connecting notice and the question before closing.
// Each is a dimmed overlay over the whole canvas with a box of its own, and its labels and buttons
// are children of the overlay, not of the box, so they are placed in canvas coordinates.
void BuildDialogs(Ui& ui, menue& m) {
    GameObject& rate = ui.Overlay("Bewertung");
    m.Bewertung = &rate;
    Shrink(&rate);
    ui.DialogBox(rate, 360, 280);
    m.RateQuesttionT = ui.Label("RateQuesttionT", &rate, 640, 300, 900, 60, 0.8f);
    m.RateNowBT = ui.Button("RateNowB", &rate, 480, 420, 260, 60, [&m] { m.Bewerten(); }).label;
    m.RateNotNowBR =
        ui.Button("RateNotNowB", &rate, 800, 420, 260, 60, [&m] { m.NichtBewerten(); }).label;

    GameObject& error = ui.Overlay("Error");
    m.Error = &error;
    Shrink(&error);
    ui.DialogBox(error, 380, 280);
    m.ErrorText = ui.Label("ErrorText", &error, 640, 320, 900, 60, 0.8f);
    ui.Button("ErrorOK", &error, 640, 440, 200, 56, [&m] {
          // Must undo what showing it did: the error dialog is switched by its scale, like the
          // rating prompt, while the two dialogs below use the active flag.
          m.Error->transform().set_local_scale({0, 0, 0});
      }).label->text = "OK";

    // Has no button, so the player cannot dismiss it here; the code that shows it has to take it
    // away again on success and on failure alike.
    GameObject& connecting = ui.Overlay("Verbindet");
    m.Verbindet = &connecting;
    Hide(&connecting);
    ui.DialogBox(connecting, 360, 160);
    m.ConnectText = ui.Label("ConnectText", &connecting, 640, 360, 900, 60, 0.9f);

    GameObject& quit = ui.Overlay("CloseTheApp");
    m.CloseTheApp = &quit;
    Hide(&quit);
    ui.DialogBox(quit, 360, 280);
    m.ReallyClose = ui.Label("ReallyClose", &quit, 640, 300, 900, 60, 0.8f);
    m.Yes = ui.Button("YesB", &quit, 480, 420, 220, 60, [&m] { m.YesClose(); }).label;
    m.No = ui.Button("NoB", &quit, 800, 420, 220, 60, [&m] { m.NoClose(); }).label;
}
// The game-services account's dialog: a name and a password, make an account or sign in.
void BuildSignInDialog(Ui& ui, menue& m) {
    GameObject& overlay = ui.Overlay("SignInDialog");
    Hide(&overlay);
    ui.DialogBox(overlay, 360, 480);
    // The dialog's logic is a component of the overlay it controls. The handlers below hold it by
    // reference and so depend on the overlay staying in the scene.
    auto& d = overlay.add<SignInDialog>();
    // Copied once, so m.Services must be set before this builder runs; a later change in the menu
    // would not reach the dialog.
    d.Services = m.Services;
    d.Dialog = &overlay;
    // Needs BuildMainPage to have run, and takes the first child of the connect button for its
    // caption. Another child put in front of the caption would break this.
    d.ConnectCaption = m.ConnectToGoogleB->children().front()->get<Text>();
    d.Headline = ui.Label("SignInHeadline", &overlay, 640, 166, 900, 54, 0.9f);
    d.Info = ui.Label("SignInInfo", &overlay, 640, 218, 900, 40, 0.5f);
    d.NameT = ui.Label("AccountNameT", &overlay, 290, 282, 220, 44, 0.6f, TextAlign::Right);
    // The name field reports nothing while it is typed in and is to be read at the click, whereas
    // each change of the password field goes to PasswordChange.
    std::tie(d.NameField, d.NamePlaceholder) =
        ui.Input("AccountNameField", &overlay, 690, 282, 540, 54, {});
    d.PasswordT = ui.Label("PasswordT", &overlay, 290, 350, 220, 44, 0.6f, TextAlign::Right);
    std::tie(d.PasswordField, d.PasswordPlaceholder) =
        ui.Input("PasswordField", &overlay, 690, 350, 540, 54,
                 [&d](const std::string& shown) { d.PasswordChange(shown); });
    d.Status = ui.Label("SignInStatus", &overlay, 640, 416, 900, 52, 0.5f);
    auto create =
        ui.Button("CreateAccountB", &overlay, 370, 500, 250, 56, [&d] { d.CreateClick(); });
    d.CreateB = create.obj->get<engine::Button>();
    d.CreateBT = create.label;
    auto signIn = ui.Button("SignInB", &overlay, 640, 500, 250, 56, [&d] { d.SignInClick(); });
    d.SignInB = signIn.obj->get<engine::Button>();
    d.SignInBT = signIn.label;
    auto cancel = ui.Button(
        "SignInCancelB", &overlay, 910, 500, 250, 56, [&d] { d.CancelClick(); }, "button_1");
    d.CancelB = cancel.obj->get<engine::Button>();
    d.CancelBT = cancel.label;
    m.AccountDialog = &d;
    // Lets the dialog answer the back key. It is appended here, and BuildMenuScene later puts the
    // services screens in front of it.
    m.BackLayers.push_back([&d] { return d.Back(); });
}
} // namespace

// Puts the whole scene together. The order matters: the menu object and its hooks come first
// because the builders store into it and copy from it, and the callbacks come last, when every
// field they use is filled.
void BuildMenuScene(engine::Scene& scene, const MenuSceneHooks& hooks) {
    Ui ui(scene);
    GameObject& background = ui.Page("MenuBackground", "background_1");
    // Only a backdrop, so it must not catch clicks.
    background.get<engine::RectTransform>()->raycast = false;

    GameObject& menuObj = scene.create("Menue");
    menue& m = menuObj.add<menue>();
    // The three pointers come from the caller and are not owned here. They are set before the
    // builders run, since the sign-in dialog takes its copy of Services while it is built.
    m.Usage = hooks.usage;
    m.Services = hooks.services;
    m.Online = hooks.online;
    m.Bind(scene.engine(), scene);

    // Later pages are drawn over earlier ones: the overlays come last.
    BuildMainPage(ui, m);
    BuildOptionPages(ui, m);
    BuildRules(ui, m);
    BuildOnline(ui, m);
    BuildLegalNotes(ui, m);
    BuildFeedback(ui, m);
    BuildStatistics(ui, m);
    BuildConsentAndNews(ui, m);
    BuildDialogs(ui, m);
    BuildSignInDialog(ui, m);
    // The service's own screens lie over everything and take the back key first.
    ServicesScreens& screens =
        BuildServicesScreens(scene, hooks.services, [&m] { return m.LanguageNumber; });
    m.BackLayers.insert(m.BackLayers.begin(), [&screens] { return screens.Back(); });

    engine::Engine& eng = scene.engine();
    // The menu's start methods run in this fixed order, and only once all the pages above have
    // been built.
    scene.on_start([&m] {
        m.StartOnline();
        m.Start();
        m.StartOptions();
        m.ShowGameNotice();
    });
    // The back key is read every frame; without input a skipping loop has nothing to run.
    scene.on_frame([&m] { m.Update(); }, [&eng] { return eng.back_pressed(); });
    // The waiting room counts fixed steps while it runs. A loop that skips idle time runs them
    // all along while connected: a step skipped before the room was joined would otherwise be
    // made up at the joining moment, and this peer's updates would fall one step out of phase
    // with the others'.
    scene.on_fixed([&m] { m.FixedUpdate(); }, [&m] { return m.FixedStepsWanted(); });
    PumpEachFrame(scene, hooks.online);
}

// Finds the menu by its object's name, which must stay the one used in BuildMenuScene. Gives null
// in a scene without such an object, so callers have to check the result.
menue* FindMenu(engine::Scene& scene) {
    auto* o = scene.find("Menue");
    return o ? o->get<menue>() : nullptr;
}
