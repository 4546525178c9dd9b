#pragma once

#include "art/pictures.hpp"
#include "engine/animation.hpp"
#include "engine/engine.hpp"
#include "engine/object.hpp"
#include "engine/widgets.hpp"
#include "menu/MenuTexts.hpp"
#include "net/session.hpp"
#include "net/view.hpp"
#include "texts/LanguageData.hpp"
#include "texts/OnlineMessages.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Analytics;
class GameServices;
class SignInDialog;

// The menu scene's controller: the start steps that pick the page, the language and the options
// from the settings store, the handlers of every menu page, the rating prompt and the feedback
// page, the sign-in buttons, and online play from connecting to the waiting room's start of the
// game. Its public fields are wired by the scene builder; the handlers are bound to the scene's
// widgets. It hears the networking service itself while the menu scene lives.
class menue : public engine::Component, private net::Callbacks {
public:
    using GameObject = engine::GameObject;
    using Text = engine::Text;

    // Scale of a shown `Main` or `Settings`; a main page scaled above 1 is showing.
    static constexpr float ShownScale = 1.234568f;
    static constexpr int MenuSceneIndex = 0;
    static constexpr int GameSceneIndex = 1;
    // The feedback field takes this many characters (16-bit units), sent in pieces of 40.
    static constexpr std::size_t FeedbackLimit = 120;
    static constexpr std::size_t FeedbackPiece = 40;

    menue();
    ~menue() override;

    // --- collaborators; null ones are skipped ---------------------------------------------------
    Analytics* Usage = nullptr;
    GameServices* Services = nullptr;
    net::Session* Online = nullptr; // the networking service; null: no online play

    // --- pages ---------------------------------------------------------------------------------
    GameObject* Main = nullptr;            // by scale; also activated at start
    GameObject* Settings = nullptr;        // by scale
    GameObject* SetttingsPage2C = nullptr; // by activation, like all below unless told
    GameObject* Rules = nullptr;
    GameObject* RulesContent = nullptr; // scroll content; its height follows the language
    // The scene's layout sets the content's height; its width is left as it is.
    std::function<void(float height)> SetRulesContentHeight;
    GameObject* InfoObjcet = nullptr; // news page
    GameObject* PrivacyObject = nullptr;
    GameObject* LegalNotes = nullptr;
    GameObject* CloseTheApp = nullptr;
    GameObject* Bewertung = nullptr; // rating prompt, scale 1 or 0
    GameObject* FeedbackObject = nullptr;
    GameObject* Multiplayer = nullptr;
    GameObject* WaitRoom = nullptr;
    GameObject* Error = nullptr; // scale 1 or 0
    GameObject* Verbindet = nullptr;
    GameObject* ResumGameB = nullptr;
    // Shown beside it while the place of an online game left by a restart is kept.
    GameObject* RejoinGameB = nullptr;
    Text* RejoinGameText = nullptr;
    GameObject* FeedbackButton = nullptr;
    GameObject* PrivateobbyOptions = nullptr; // scale 1 or 0
    GameObject* SearchGame = nullptr;
    GameObject* FillWithKIText = nullptr;
    GameObject* ConnectToGoogleB = nullptr;
    GameObject* AchievementsB = nullptr;
    GameObject* LeaderBoardB = nullptr;
    GameObject* NicknameFromGoogle = nullptr;
    GameObject* Statistics = nullptr; // by activation, over a main page scaled to 0
    // The sign-in dialog for a client without a session; null: the client signs in directly.
    SignInDialog* AccountDialog = nullptr;
    // Layers over the pages (the sign-in dialog, the service's screens) take the back key
    // before the pages do; each answers whether it took it.
    std::vector<std::function<bool()>> BackLayers;

    // --- buttons, toggles, sliders, fields
    // ----------------------------------------------------------
    std::vector<engine::Button*> DesButtons; // index = value of "Des"
    engine::Button* GermanButton = nullptr;
    engine::Button* EnglishButton = nullptr;
    // The chosen look and language are the buttons that cannot be clicked; each such button's
    // mark (a frame and a tick) is shown exactly then, since the button itself is drawn dimmed.
    struct ChosenMark {
        engine::Button* button;
        GameObject* mark;
    };
    std::vector<ChosenMark> ChosenMarks;
    engine::Animation* Optionanimator = nullptr;
    engine::Toggle* UseAnalyticT = nullptr;
    engine::Button* ContinuePB = nullptr;
    engine::Toggle* LostTaggle = nullptr;
    engine::Toggle* FeuerTogle = nullptr;
    engine::Toggle* SchiebenTaggle = nullptr;
    engine::Toggle* SoundToggel = nullptr;
    engine::Toggle* EachPlayeAToggel = nullptr;
    engine::Toggle* UseGoogelImages = nullptr;
    engine::Toggle* HandValueToggel = nullptr;
    engine::Toggle* FullscreenToggel = nullptr;
    engine::Toggle* PrivateLobbyToggel = nullptr;
    engine::Toggle* FillWithKIToggel = nullptr;
    engine::Toggle* MultiplayerGameEndToggel = nullptr;
    engine::Slider* AnimSpeed = nullptr;        // whole values 1..5
    engine::Slider* NumberOfPlayerSL = nullptr; // whole values 1..4
    engine::Slider* KILevelSL = nullptr;        // whole values 1..3: Easy, Normal, Strong
    engine::InputField* Feedback = nullptr;
    engine::InputField* NickNameField = nullptr;
    engine::InputField* RoomNameField = nullptr;

    // --- labels ---------------------------------------------------------------------------------
    Text* AnimSpeedT = nullptr;
    Text* numberofPlayer = nullptr;
    Text* FeedbackCounter = nullptr;
    Text* Ergebniss = nullptr;
    Text* StartInText = nullptr;
    Text* ConnectText = nullptr;
    Text* ErrorText = nullptr;
    Text* RulesBT = nullptr;
    Text* OPtionsBT = nullptr;
    Text* OptionsHeadline = nullptr;
    Text* MultiplayerBT = nullptr;
    Text* SingelPlayerBT = nullptr;
    Text* FeedbackBT = nullptr;
    Text* SendInfoT = nullptr;
    Text* SendBT = nullptr;
    Text* EmailSendBT = nullptr;
    Text* FeedbackInfo = nullptr; // placeholder of the feedback field
    Text* FireHeadlineT = nullptr;
    Text* FireInfoT = nullptr;
    Text* PassHeadlineT = nullptr;
    Text* PassInfoT = nullptr;
    Text* AlternativeRoundEndHeadline = nullptr;
    Text* AlternativeRoundEndInfoT = nullptr;
    Text* SoundEffectsT = nullptr;
    Text* RulesText = nullptr;
    Text* LegalNotesBack = nullptr;
    Text* LegalNotesLinkT = nullptr; // the legal notes page's two links
    Text* PrivacyPolicyLinkT = nullptr;
    Text* OptionsBackBT = nullptr;
    Text* MultiplayerBackT = nullptr;
    Text* FeedbackBackBT = nullptr;
    Text* Rulesback = nullptr;
    Text* SToMenue = nullptr;
    Text* RateQuesttionT = nullptr;
    Text* RoundEndToggeltext = nullptr;
    Text* WantSartButton = nullptr;
    Text* MultiplayerOptionsInfo = nullptr;
    Text* RoomInfo = nullptr;
    Text* AIInfo = nullptr;
    Text* Yes = nullptr;
    Text* No = nullptr;
    std::array<Text*, 4> PlayerWantsartText{}; // Player1WantsartText .. Player4WantsartText
    Text* RateNotNowBR = nullptr;
    Text* RateNowBT = nullptr;
    Text* MinVersionT = nullptr;
    Text* LeaveRoomBT = nullptr;
    Text* WaitRoomHeadline = nullptr;
    Text* PrivateRoomInfo = nullptr;
    Text* PrivateRoomT = nullptr;
    Text* RoomNameT = nullptr;
    Text* RoomNamePlaceholder = nullptr;
    Text* NicknamePlaceHolder = nullptr;
    Text* NickNameText = nullptr;
    Text* SearchGameBT = nullptr;
    Text* FillWithAIText = nullptr;
    Text* NicknameFromGoogleBT = nullptr;
    Text* LanguageText = nullptr;
    Text* ResumGameText = nullptr;
    Text* ReallyClose = nullptr;
    Text* SNextB = nullptr;
    Text* SBackB = nullptr;
    Text* EachPlayerAColor = nullptr;
    Text* UseGoogleImagesT = nullptr;
    Text* GameSpeedT = nullptr;
    Text* RateOngooglePlayBT = nullptr;
    Text* PricavyPolicyText = nullptr;
    Text* PricavyPolicyInfoText = nullptr;
    Text* APricavyPolicyText = nullptr;
    Text* ContinueBT = nullptr;
    Text* AanalyticText = nullptr;
    Text* LookT = nullptr;
    std::vector<Text*> DesNames; // index = value of "Des"
    Text* HandValueT = nullptr;
    Text* FullscreenT = nullptr;
    Text* KILevelT = nullptr; // the computer players' level, named beside its slider
    Text* StatisticsBT = nullptr;

    // The statistics page's labels and values.
    struct StatisticsTexts {
        Text* Headline = nullptr;
        Text* OfflineHead = nullptr;
        Text* OnlineHead = nullptr;
        Text* GamesPlayed = nullptr;
        Text* Wins = nullptr;
        Text* WinRate = nullptr;
        Text* OnlineNote = nullptr;
        Text* CurrentStreak = nullptr;
        Text* BestStreak = nullptr;
        Text* SavedGame = nullptr;
        Text* Back = nullptr;
        Text* OfflineGames = nullptr;
        Text* OnlineGames = nullptr;
        Text* OfflineWins = nullptr;
        Text* OnlineWins = nullptr;
        Text* OfflineRate = nullptr;
        Text* OnlineRate = nullptr;
        Text* Streak = nullptr;
        Text* BestStreakValue = nullptr;
        Text* SavedGameValue = nullptr;
    } StatisticsT;

    // --- waiting room, seats 1..4 (filled by online play)
    // ---------------------------------------------
    std::array<GameObject*, 4> PlayerSymbol{};
    std::array<Text*, 4> PlayerName{};
    std::array<engine::Image*, 4> PlayerImage{};
    std::array<engine::Image*, 4> PlayerBackground{};
    std::array<Text*, 4> PlayerYouText{}; // shown on this player's own seat only
    std::string StandartUserIcon = art::pictures::emote(0);
    bool WaitingInRoom = false;
    int Zäler = 0;
    bool starttimerstarted = false;
    std::chrono::milliseconds TimerTime{10000};
    std::int64_t TimerstartTime = 0; // engine ms
    bool RandomEnd = false;
    bool RandomDicided = false;

    // --- texts
    // ------------------------------------------------------------------------------------
    int LanguageNumber = 0;
    std::unique_ptr<texts::LanguageData> languageData;
    menu_text::MenuTexts menuTexts;

    // --- start
    // ----------------------------------------------------------------------------------------
    void Bind(engine::Engine& engine, engine::Scene& scene);
    // Steps 2 to 5 of the menu start: analytics off, consent page, language, texts, sign-in.
    void Start();
    // Steps 6 to 16: looks, options, resume button, news page, fields, rating prompt.
    void StartOptions();
    void Update(); // the back key

    // --- texts
    // --------------------------------------------------------------------------------------
    void SetLanguage();
    void GermanClick();
    void EnglishClick();

    // --- main page and options
    // ----------------------------------------------------------------------
    void Playclick();
    void ContinueGame();
    // Takes the kept place of an online game back and goes on there.
    void RejoinGame();
    // The kept place, if the room still keeps it; shows or hides the offer.
    void ShowRejoinOffer();
    void SettingClick();
    void SettingsNextClick();
    void SettingsBacklick();
    void RuleClick();
    void BackClick();
    void ShowLegalNotes(bool _show);
    void OpenLink2(const std::string& _url);
    void privacypolicclick();
    void Accept(bool Value);
    void Continue();
    void SetDesign(int number);
    void AnimSpeedChange();
    void EachPlayerAColrToggelChange();
    void UseGoogleIconsToggel();
    void LostChange(bool YesNo);
    void Feuer(bool YesNo);
    void Schieben(bool YesNo);
    void Sound(bool YesNo);
    void newplyernumber();
    void OKClick();
    void YesClose();
    void NoClose();
    void HandValueChange(bool YesNo);
    void FullscreenChange(bool YesNo);
    // The level slider: stores "KILevel" and names the level.
    void KILevelChange();
    void ShowKILevel();
    // The statistics page: opened from the main page with the numbers of this moment; the back
    // button and the back key close it.
    void StatisticsClick();
    void StatisticsBackClick();
    void ShowStatistics();
    // Every chosen-button mark from its button's state.
    void ShowChosen();

    // --- rating prompt and feedback
    // ---------------------------------------------------------------------
    void Bewerten();
    void NichtBewerten();
    void FeedbackOpenClick();
    void FeedbackTextChange();
    void SendFeedback();
    void SendMail();
    void FeedbackBackClick();

    // --- online play ---------------------------------------------------------------------------
    // Only clients of the same version meet.
    static constexpr const char* GameVersion = "v1.7.3";
    // The menu's network view; the game scene's views are 2 (table) and 3 (players).
    static constexpr std::int32_t MenuViewId = 1;
    static constexpr std::int32_t TableViewId = 2;
    static constexpr std::int32_t PlayerViewId = 3;
    static constexpr int MaxRoomPlayers = 4;
    // The waiting room is updated on every this many fixed steps.
    static constexpr int UpdateEvery = 8;

    // At the scene's start: hears the service and makes the menu's network view. Nothing
    // without `Online`.
    void StartOnline();
    // A message from the game scene about an online game that ended early (lost connection).
    void ShowGameNotice();
    void PlayMultiplayer();
    void NickNamechange();
    void RoomnameChange();
    void PrivateLobbyToggelChange(bool Check);
    void PlaywithoutFill();
    void StartNow();
    void MultiplayerRoundEndchaneg(bool check);
    // Every fixed step while `WaitingInRoom`: the waiting room's update on every eighth.
    void FixedUpdate();
    // The waiting room runs, or may start at any moment: connected to the service.
    bool FixedStepsWanted() const;
    // The menu's remote calls, run on every peer of the room.
    void CheckOtherRoundEnd();
    void SetTimerTime();
    void SetResultText(const std::string& text);

    // Null without `Online` or before the scene started.
    std::unique_ptr<net::NetworkView> View;
    // The messages shown when a room cannot be joined or the connection ends.
    texts::OnlineMessages OnlineTexts;

    // --- game services
    // -------------------------------------------------------------------------------------
    void ConnectToGoogleClick();
    void OnConnectionReponse(bool authenticated);
    void ShowAAchievementsB();
    void ShowLeaderboard();
    void NickNameFromGoogle();

    // --- helpers
    // ---------------------------------------------------------------------------------------------
    engine::Engine& Engine() const { return *engine_; }
    engine::SettingsStore& Store() const { return engine_->store(); }
    const std::string& Tx(const texts::Text& text) const {
        return text[static_cast<std::size_t>(LanguageNumber)];
    }

private:
    void SwitchAnalyticsOn();
    void SendUsage(std::string_view event);
    void ShowMainPage();
    void AutomaticSignIn();
    void SignInFromButton();
    void SignInReport();
    void CloseFeedback();
    void UpdateSearchButton();

    // --- online play
    bool SearchAllowed() const;
    // Hides the connecting overlay, stops the waiting room and disconnects when the service is
    // connecting, in the lobby or in a room; the back button and the back key.
    void LeaveOnline();
    void StopWaitingRoom();
    void StopCountdown();
    void UpdateWaitingRoom();
    void ShowSeat(std::size_t seat, const net::Player* player);
    void StartOnlineGame();
    // The round-end vote over the room's players: the result text in this peer's language and
    // the decision; a tie follows the master's draw. `draw` lets the master draw it.
    struct Vote {
        std::string text;
        bool decision = false;
    };
    Vote CountVote(bool draw);
    void PublishDraw();
    void ShowOnlineMessage(const texts::Text& message, bool onlinePage);
    bool OnOnlinePages() const;

    // The service's callbacks.
    void on_connected() override;
    void on_connection_failed(const std::string& reason) override;
    void on_disconnected(net::DisconnectCause cause, const std::string& reason) override;
    void on_joined_lobby() override;
    void on_join_random_failed(net::ErrorCode code, const std::string& text) override;
    void on_create_room_failed(net::ErrorCode code, const std::string& text) override;
    void on_join_room_failed(net::ErrorCode code, const std::string& text) override;
    void on_joined_room() override;
    void on_left_room() override;
    void on_error(net::ErrorCode code, const std::string& text) override;
    void on_rejoined(std::int64_t missed) override;
    void on_rejoin_failed(net::ErrorCode code, const std::string& text) override;
    bool rejoining_ = false;

    net::Session::Listening listening_;
    std::optional<engine::Random> random_;
    bool connecting_ = false;
    bool joining_ = false;
    bool leaving_ = false; // this peer asked for the disconnect

    engine::Engine* engine_ = nullptr;
    engine::Scene* scene_ = nullptr;
    // Expires with the controller, so a late answer of a service finds nobody to tell.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
