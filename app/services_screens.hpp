#pragma once

#include "engine/object.hpp"
#include "engine/scene.hpp"
#include "engine/ui_layout.hpp"
#include "engine/widgets.hpp"
#include "menu/ServicesTexts.hpp"
#include "services/views.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GameServices;

// The game service's own screens, drawn by the app over the current scene: every achievement
// with its state and progress, and both leaderboards with their top entries and the player's
// own rank. What they show is loaded from the client each time a screen opens. The close
// buttons and the back key put them away.
class ServicesScreens : public engine::Component {
public:
    using GameObject = engine::GameObject;
    using Text = engine::Text;

    // Rows of the screens; the game has seven achievements and shows ten entries per board.
    static constexpr std::size_t AchievementSlots = 8;
    static constexpr std::size_t EntrySlots = 10;

    GameServices* Services = nullptr;
    // The language index of this moment (0 English, 1 German).
    std::function<int()> Language;

    GameObject* Overlay = nullptr; // by activation
    engine::Image* Frame = nullptr;
    engine::Image* CloseImage = nullptr;
    engine::Image* CloseXImage = nullptr;
    GameObject* AchievementsPage = nullptr;
    GameObject* LeaderboardsPage = nullptr;
    Text* Headline = nullptr;
    Text* Status = nullptr; // loading, or the service did not answer
    Text* CloseBT = nullptr;

    struct AchievementRow {
        GameObject* row = nullptr;
        engine::Image* background = nullptr;
        Text* mark = nullptr;
        Text* name = nullptr;
        Text* description = nullptr;
        Text* progress = nullptr;
        GameObject* bar = nullptr; // incremental ones only
        engine::RectTransform* barFill = nullptr;
    };
    std::vector<AchievementRow> AchievementRows;

    struct EntryRow {
        GameObject* row = nullptr;
        Text* rank = nullptr;
        Text* name = nullptr;
        Text* score = nullptr;
    };
    struct Board {
        GameObject* column = nullptr;
        Text* name = nullptr;
        std::vector<EntryRow> entries;
        Text* empty = nullptr; // no entries yet
        Text* meHead = nullptr;
        EntryRow me;
        Text* noScore = nullptr;
    };
    std::array<Board, 2> Boards;

    ServicesScreens();
    ~ServicesScreens() override;

    void Open(ServicesScreen screen);
    void Close();
    bool IsOpen() const;
    std::optional<ServicesScreen> Showing() const;
    // The back key: closes an open screen; true when it took the key.
    bool Back();

private:
    void ShowAchievements(const std::optional<std::vector<AchievementView>>& achievements);
    void ShowLeaderboards(const std::optional<std::vector<LeaderboardView>>& boards);
    void ShowEntry(EntryRow& row, const LeaderboardEntry& entry, bool own);
    void SetTexts();
    void SetLook();
    int L() const;
    const std::string& Tx(const texts::Text& t) const;

    menu_text::ServicesTexts texts_;
    ServicesScreen showing_ = ServicesScreen::Achievements;
    // An answer for a screen opened before the latest opening is not shown.
    std::uint64_t opening_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Adds the screens to a scene, hidden, above everything built before them.
ServicesScreens& BuildServicesScreens(engine::Scene& scene, GameServices* services,
                                      std::function<int()> language);
// The screens of a scene; null when it has none.
ServicesScreens* FindServicesScreens(engine::Scene& scene);
// Opens a screen over the scene; false when the scene has no screens.
bool OpenServicesScreen(engine::Scene& scene, ServicesScreen screen);
