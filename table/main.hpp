#pragma once

#include "engine/animation.hpp"
#include "engine/engine.hpp"
#include "engine/object.hpp"
#include "engine/platform.hpp"
#include "engine/task.hpp"
#include "engine/widgets.hpp"
#include "players/levels/observation.hpp"
#include "table/table_net.hpp"
#include "texts/GameLanguageData.hpp"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class PlayerKI;
class GameServices;
class Analytics;

// Observes the table for tools and tests (the simulator's hand history); every hook is optional.
struct TableObserver {
    virtual ~TableObserver() = default;
    virtual void OnDeck(const main&) {}
    virtual void OnOpening(const main&) {}
    virtual void OnTurn(const main&, int /*seat*/) {}
    virtual void OnNewMid(const main&, bool /*reshuffled*/) {}
    virtual void OnMoveFinished(const main&, int /*card*/) {}
    virtual void OnRoundEnd(const main&) {}
    virtual void OnGameEnd(const main&) {}
    // A computer seat starts deciding its turn (on the table that plays it).
    virtual void OnComputerTurn(const main&, int /*seat*/) {}
    // A stand-in may play a seat itself (benchmarks and tests of the turn cycle): true when it
    // took the turn start, or the continuation after a finished move, so the seat's controller
    // is not called.
    virtual bool PlayTurn(main&, int /*seat*/) { return false; }
    virtual bool ContinueTurn(main&, int /*seat*/) { return false; }
};

// The table controller of the game scene: deck and piles, deal, turn cycle, card moves, round
// end and the saved game. Its public fields are wired by the scene builder.
class main : public engine::Component {
public:
    using GameObject = engine::GameObject;
    using Text = engine::Text;

    main();
    ~main() override;

    // --- wired by the scene ---------------------------------------------------------------
    std::array<GameObject*, 4> Rahmen{};
    std::array<GameObject*, 6> ActionButtons{};
    std::array<GameObject*, 3> Background1{};
    GameObject* Background2 = nullptr;
    GameObject* SettingsImage = nullptr;
    std::array<GameObject*, 15> Hearts_{};
    std::array<GameObject*, 15> Hearts{};
    std::array<GameObject*, 4> PlayerBox{};
    std::array<GameObject*, 4> PlayerBox_{};
    std::array<GameObject*, 4> PlayerBoxBackground{};
    std::array<GameObject*, 4> PlayerIcon{};
    // `Cards` and `Cards2` are one array: every shuffle rearranges it in place.
    std::array<GameObject*, 32> Cards2{};
    std::array<GameObject*, 32>* Cards = &Cards2;
    std::vector<GameObject*> Cards3;
    main* MainStapelforKI = nullptr;
    GameObject* Stapel = nullptr;
    std::array<GameObject*, 4> OpponentObj{}; // the name labels Opponent1..Opponent4
    // Where a seat's name label lies on its box: below it while the round is played, above it
    // while the hands are shown in a column under the box.
    static constexpr engine::Vec3 kSeatLabelPlaying{0, -1.25f, 3.6f};
    static constexpr engine::Vec3 kSeatLabelShowingHands{0, 1.36f, 3.6f};
    Text* Opponent1 = nullptr;
    Text* Opponent2 = nullptr;
    Text* Opponent3 = nullptr;
    Text* Opponent4 = nullptr;
    GameObject* Pfeil = nullptr;
    static thread_local GameObject* Pfeil_;
    GameObject* MixesText = nullptr;
    std::shared_ptr<const engine::AnimationClip> rotateClip_;
    std::shared_ptr<const engine::AnimationClip> rotateBackClip_;
    std::shared_ptr<const engine::AnimationClip> rotateClip;
    std::shared_ptr<const engine::AnimationClip> rotateBackClip;
    std::string KartenNehmen = "KartenNehmen";
    std::string knock = "knock";
    GameObject* Tapped = nullptr; // knock animation object
    GameObject* Push = nullptr;   // pass animation object
    GameObject* RoundEndGameObject = nullptr;
    GameObject* Continue = nullptr;
    GameObject* AlternativButtons = nullptr;
    Text* ContinueButtonText_ = nullptr;
    Text* ContinueButtonText = nullptr;
    Text* ContinueInText = nullptr;
    Text* EndInfoTitel = nullptr;
    std::array<Text*, 5> PlatzText{}; // Platz1Text .. Platz5Text
    Text* PlayerTurnsText = nullptr;
    std::array<GameObject*, 4> OpponentTurnsImage{}; // Opponent1TurnsImage .. Opponent4TurnsImage
    // Scene texts set from the language table at table start.
    Text* KnockAnimText = nullptr;
    Text* QuitText = nullptr;
    Text* YesBT = nullptr;
    Text* NoBT = nullptr;
    Text* InfoText = nullptr;
    Text* KnockBT = nullptr;
    Text* NewMixedText = nullptr;
    Text* ToMenuBT = nullptr;
    Text* ContinueB1T = nullptr;
    Text* ContinueB2T = nullptr;
    Text* GameEndToMenuBT = nullptr;
    // Sprite names of the older look.
    std::string OldAB = "OldAB";
    std::string OldMB = "OldMB";
    std::string OldRahmen = "OldRahmen";

    // Online seam; null offline. Also the optional collaborators of the round end.
    TableNetwork* Net = nullptr;
    GameServices* Services = nullptr;
    Analytics* Usage = nullptr;
    TableObserver* Observer = nullptr;

    // --- deck and piles ---------------------------------------------------------------------
    std::array<int, 32> CardTyp{};
    std::array<int, 32> CardColor{};
    std::array<int, 32> CardPoints{};
    std::array<int, 32> CardTyp2{};
    std::array<int, 32> CardColor2{};
    std::array<int, 32> CardPoints2{};
    std::vector<int> mixlist;
    int zwischenspeicher = -1;
    std::optional<engine::Random> RND;
    int Topcard = 31;
    int midCard1 = -1, midCard2 = -1, midCard3 = -1;
    std::vector<int> UsedCardMixlist;
    // The cards of this deal seen moving face up, the same for every seat (the computer levels
    // that remember them read it).
    ki::PublicRecord SeenCards;
    bool NewMidCardMixed = false;
    int newMidcardAnim = 0;

    // --- seats ---------------------------------------------------------------------------------
    std::array<std::unique_ptr<PlayerKI>, 4> Player;
    std::array<int, 3> OnlinePlayer1Cards{-1, -1, -1};
    std::array<int, 3> OnlinePlayer2Cards{-1, -1, -1};
    std::array<int, 3> OnlinePlayer3Cards{-1, -1, -1};
    std::array<int, 3> OnlinePlayer4Cards{-1, -1, -1};
    std::array<int, 4> OnlinePlayerLives{3, 3, 3, 3};

    // --- shared table state ------------------------------------------------------------------
    int countofPlayer = 3;
    int playerturnnumber = -1;
    int Playerstart = 0;
    int TappedPlayer = -1;
    int Playerinrowhaswipe = -1;
    int PlayerLived = 0;
    bool GameHasStarted = false;
    int Round = 0;
    bool OnlineGame = false;
    bool IsMasterClient = false;
    bool Player3isKI = false;
    bool Player4isKI = false;
    int PlayerInTheOnlineGame = 0;
    float AnimSpeed = 0.5f;
    int Playerready = 1;
    bool onlinestart = false;

    // --- online seats and departures ---------------------------------------------------------
    // The room player of each human seat 1..4; empty for a seat without one.
    PlayerHandle OnlinePlayer1, OnlinePlayer2, OnlinePlayer3, OnlinePlayer4;
    int NumberOfPlayerDisconnected = 0;
    int zähler = 0; // fixed steps of the departure poll
    // Player1IsDisconnectedText .. Player4IsDisconnectedText: shown by activating them.
    std::array<GameObject*, 4> PlayerIsDisconnectedText{};

    // --- round end -------------------------------------------------------------------------------
    bool Playerminuslive = false;
    std::array<bool, 4> KIminuslive{}; // KI1minuslive .. KI4minuslive
    float spielermitdenniedrigstenüber20 = -1;
    int ThisOnlinePlayerRank = -1;
    bool GameEnd = false;
    int GameEndPlace = 0; // the place the game-over title shows; 0 until it is shown
    bool Timerstart = false;
    std::int64_t TimerstartTime = 0; // engine ms
    int ContinueInSeconds = -1;      // the seconds ContinueInText says while the timer runs

    // --- saved game ------------------------------------------------------------------------------
    bool ResumGame = false;
    int ResumGamePlayerTurn = -1;

    // --- texts
    // -------------------------------------------------------------------------------------
    int LanguageNumber = 0;
    std::unique_ptr<texts::GameLanguageData> Texts; // the table's `GameLanguageData`

    // --- table start and dealing --------------------------------------------------------------
    void Awake();
    void Start();
    void Newround();
    void StarTimerToStart();
    engine::Task TimerToStart();
    engine::Task StartAusteilen();
    engine::Task Austeilen();
    void HideHearts();

    // --- deck
    // ----------------------------------------------------------------------------------------
    void Mix();
    void SetCardSVariablen(const std::vector<int>& CardOrder_, const std::vector<int>& cardTYP,
                           const std::vector<int>& cardCOLOR, const std::vector<int>& CardPOINTS);
    void UsedCardMix();
    void SetUsedCardSVariablen(const std::vector<int>& MixedCard);
    void newmidcard();

    // --- turn cycle
    // ----------------------------------------------------------------------------------
    void NextPlayer(bool FromRPC);
    // `drives`: this peer advances the turn and signals the next seat (offline, or the master's
    // own hand-over); the others only follow the master's.
    engine::Task TimerToNextPlayer(bool drives = true);
    void signalPlayer();
    void CheckPoints();
    engine::Task waitforPlayer();
    bool AllPlayerready() const;
    void ShowTurn();

    // --- card moves
    // ------------------------------------------------------------------------------------
    void PlayAnim(int player, bool toplayer, int movecard, int toposition, int mycardposition,
                  const std::string& starttimerString, bool RPC);
    engine::Task PlayCardSound(float waitTime);
    // `mover`: the seat whose move it is (PlayAnim's `player`); -1 for none. `serial`: the move's
    // own number on its card; `side`: nobody's turn goes on from its finish.
    engine::Task TimerToDeleteAnim(float starttimer, int movecard, float newx, float newy,
                                   float newRy, float newscale, int mover, std::uint64_t serial,
                                   bool side);
    void StartAnimPlay2(engine::Animation* anim, std::string name, float timer);
    engine::Task AnimPlay2(engine::GameObject* card, std::uint64_t serial, std::string name,
                           float timer);
    void StarTimerToDelete(int time, engine::Animation* anim, float Endx, float EndY, float EndRY,
                           int Card, bool Player_l, float EndScale, int mover = -1);
    engine::Task TimerToDelete(int time, engine::GameObject* animOwner, std::uint64_t serial,
                               float Endx, float EndY, float EndRY, int Card, bool Player_l,
                               float EndScale, int mover = -1, bool side = false);
    engine::Task WaitMethode();
    void ChooseFirstPlayer();

    // --- round end
    // ---------------------------------------------------------------------------------------
    void EndRound(bool RPC);
    void EndroundToAll();
    void EndroundRPC();
    void PlatzSchreiben(int Platz, int Spieler, int Belegt, float Punkte);
    void PlayLostLiveAnimation(int Player_l);
    void ShowCards();
    void SetCardToShow(int Card1, int Card2, int Card3);
    void RemoveLostHearts();
    void continue_Click();
    void Restart();
    void FixedUpdate();

    // --- saved game
    // ----------------------------------------------------------------------------------------
    void SaveGame(bool RoundEnd);
    void ReloadGamedata();
    void SetResumCarddata(const std::array<int, 32>& CardOrder);

    // --- online: what this table sends
    // ----------------------------------------------------------------------------------------
    void RPCGameHassarted();
    void SyncData();
    void setCradsdata();
    void Setvariablen();
    // The master's seats at table start: "PLN", names, handles, "Points", "SetOpponentName".
    void OnlineTableStart();

    // --- online: what this table receives
    // -------------------------------------------------------------------------------------
    // The first ten values of a state message, in their order on the wire.
    struct StateMessage {
        int Playerinrowhaswipe = -1;
        int TappedPlayer = -1;
        int Playerstart = 0;
        int playerturnnumber = -1;
        int Round = 0;
        std::array<int, 4> OnlinePlayerLives{};
        int Topcard = 31;
        int midCard1 = -1, midCard2 = -1, midCard3 = -1;
    };
    void SetOpponentName(const std::array<std::string, 4>& Names,
                         const std::array<PlayerHandle, 4>& Handles);
    void NextPlayerReady();
    void SetAllCardsdata(int MidCard1, int MidCard2, int Midcard3, int topCard,
                         const std::array<std::array<int, 3>, 4>& onlinePlayerCards);
    void SetData(const StateMessage& state, const std::array<int, 3>& KI3Cards,
                 const std::array<int, 3>& KI4Cards, int KI3Lives, int KI4Lives,
                 bool NewMidCardMixed_);
    void SetData2(const StateMessage& state, bool NewMidCardMixed_);
    // The seats the sender of a state message has in play; the round end he may announce next
    // is valued over them.
    void NoteSeatsInPlay(const std::array<int, 4>& lives) { seatsInPlay_ = lives; }
    void SetVariblen2(int playerinrowhaswipe, int tappedPlayer);
    void setOnlinePlayercards(int Player_, int card1, int card2, int card3, int MidCard1,
                              int MidCard2, int Midcard3);
    void SignalOnlinePlayer(int playerNumber);
    void SignalOnlinePlayerDoNext(int playerNumber);
    void setGamehasSatrtet(bool hasstarted);
    // "NextPlayer"(false) from the peer of `seat`: the master hands the turn on once.
    void NextPlayerFromSeat(int seat);

    // --- online: a connection lost and taken back
    // ---------------------------------------------------------------------------------------
    // The whole table as the master has it: what a player who takes his place back needs to
    // play on (the values the state messages carry, all at once).
    struct WholeTable {
        std::array<std::string, 4> names;
        std::array<PlayerHandle, 4> handles{};
        std::array<int, 32> order{}; // the card object ("Card<n>") at each place of the deck
        std::array<int, 32> typ{}, color{}, points{};
        std::array<std::array<int, 3>, 4> hands{};
        bool computer3 = false, computer4 = false;
        std::array<std::array<int, 3>, 2> computerHands{};
        std::array<int, 2> computerLives{};
        std::vector<int> used;
        StateMessage state;
        bool gameHasStarted = false;
        bool newMidCardMixed = false;
        bool roundOver = false;
        bool gameEnd = false;
        int playerLived = 0;
        int playersInGame = 0;
        std::array<bool, 4> out{}; // seats taken out: left, or lost by play
    };
    WholeTable WholeTableNow() const;
    // Why a whole table from the master cannot be this table; empty when it can.
    std::string CheckWholeTable(const WholeTable& w) const;
    // The master's table taken over after this peer's place was taken back: every card put
    // where it lies there, the turn and the lives as there.
    void SetWholeTable(const WholeTable& w);
    // This peer's connection is lost; its client takes the place back by itself meanwhile.
    void ConnectionInterrupted();
    // The place is back; the master's whole table is on its way.
    void ConnectionBack();
    // From the loss of the connection until the master's whole table has been taken over.
    bool AwaitingTable() const { return awaitingTable_; }
    // The master: a player has his place back and gets the whole table.
    // `atTurnStart`: from the start of a turn, whose state is the one to send.
    void SendWholeTable(PlayerHandle to, bool atTurnStart = false);
    // Another seat's connection is lost (`graceMs` the room keeps it), or back.
    void SeatReconnecting(PlayerHandle player, std::int64_t graceMs);
    void SeatBack(PlayerHandle player);
    // The text shown over the table while this peer's connection is being taken back.
    Text* ConnectionText = nullptr;

    // --- online: players leaving
    // ----------------------------------------------------------------------------------------
    void DeparturePoll();
    void CheckWhoIsDisconnected();
    // The service says the local player has left the room, or the connection is gone.
    void LeftRoom(bool connectionLost);
    PlayerHandle& OnlinePlayerHandle(int seat);
    const PlayerHandle& OnlinePlayerHandle(int seat) const;
    // The seat 1..4 of a room player by the handles the master handed out; -1 for none.
    int SeatOfPlayer(PlayerHandle player) const;
    // A seat's hand value from the cards this table holds for it (a computer's record, else the
    // seat's online hand); 0 for a seat without three cards.
    float SeatHandValue(int seat) const;

    // --- online: what a call from another peer must fit
    // ---------------------------------------------------------------------------------
    // A room is open to anyone and the protocol is open, so a call is a stranger's until it fits
    // the table. Who sent it, as this table knows him: the room's master, and the seat of the
    // handle the master gave him (-1 for none).
    struct CallFrom {
        bool master = false;
        int seat = -1;
    };
    // Each says why a call does not fit this table, empty when it does; the network seam drops
    // one that does not. The master is trusted with what he deals and moves; anybody else moves
    // only his own hand and the middle, in his own turn.
    std::string CheckMove(const CallFrom& from, int player, bool toplayer, int movecard,
                          int toposition, int mycardposition, const std::string& starttimer);
    std::string CheckHand(const CallFrom& from, int seat, const std::array<int, 3>& hand,
                          const std::array<int, 3>& mid);
    std::string CheckState(const CallFrom& from, const StateMessage& state) const;
    std::string CheckComputerHands(const StateMessage& state, const std::array<int, 3>& KI3Cards,
                                   const std::array<int, 3>& KI4Cards) const;
    std::string CheckDeal(int MidCard1, int MidCard2, int Midcard3, int topCard,
                          const std::array<std::array<int, 3>, 4>& onlinePlayerCards) const;
    std::string CheckVariablen(const CallFrom& from, int playerinrowhaswipe,
                               int tappedPlayer) const;
    std::string CheckRoundEnd(const CallFrom& from) const;
    std::string CheckGameHasStarted(const CallFrom& from, bool hasstarted) const;
    // The player whose turn it is on this table, in it still (not handed on).
    bool OnTurn(const CallFrom& from) const;
    // A player's call that comes after his turn is over here: the round has ended, or the master
    // hands the turn on (the last calls of a turn the master passed, or of a round just ended).
    bool LateCall(const CallFrom& from) const;
    // "NextPlayerReady" from a room player: the master waits for every one of them.
    void NextPlayerReadyFrom(PlayerHandle player);

    // No table waits for ever on one peer. The master passes a human seat's turn that has not
    // been handed on within the automatic pass and this grace, and goes on without the peers
    // that have not said they hold the deal within kPeerWaitMs; before the first round it takes
    // such a peer out of the game as if he had left.
    static constexpr std::int64_t kTurnGraceMs = 8000;
    static constexpr std::int64_t kPeerWaitMs = 30000;
    void SignalSeat(int seat);
    engine::Task WatchTurn(int seat, int turn, int watch);
    engine::Task WatchFirstRound();

    // --- helpers
    // -----------------------------------------------------------------------------------------------
    engine::GameObject* card(int index) const { return (*Cards)[static_cast<std::size_t>(index)]; }
    engine::Engine& Engine() const { return *engine_; }
    engine::Scene& Scene() const { return *scene_; }
    engine::SettingsStore& Store() const { return engine_->store(); }
    engine::Log& Log() const { return engine_->log(); }
    // The lives of a seat as the turn cycle reads them (offline seat 0 is the human).
    int SeatLives(int seat) const;
    std::array<int, 3>& OnlineCards(int seat);
    const std::array<int, 3>& OnlineCards(int seat) const;
    Text* OpponentLabel(int seat) const;
    // The deck tables as the table starts them.
    static void ResetDeckTables(std::array<int, 32>& typ, std::array<int, 32>& points,
                                std::array<int, 32>& color);
    // One hand's value by the hand rule, from this table's deck tables.
    float HandValue(int a, int b, int c) const;
    // Cards of the whole table in one place each: hands, middle, draw pile and used pile.
    bool CardsConsistent(std::string* why = nullptr) const;

    // A card move is under way (its clip or its finishing wait).
    bool CardsMoving() const;
    // Online: the master's hand-over of the turn has begun and not yet reached the next seat.
    bool HandOverPending() const { return handOverPending_; }

    // Table start with a fresh deal (also after a resume that failed).
    void StartFresh();
    void Bind(engine::Engine& engine, engine::Scene& scene);

private:
    void SetSceneTexts();
    void ClearComputerHands(); // every slot of every computer record to -1
    void ResetRoundEndFlags();
    void NormalRoundEnd();
    void LastPlayerStanding();
    void RoundEndTail();
    void TakeLife(int seat);
    void EliminateSeat(int seat);
    void CountGameEnd(bool won);
    std::string GameEndTitle(int place) const;
    void ShowGameEndTitle(int place); // the title, and GameEndPlace with it
    bool PublicRoom() const;
    bool AlternativeRoundEnd() const;
    bool& LostLifeFlag(int seat); // Playerminuslive for seat 0, KI1minuslive .. KI4minuslive
    int LocalSeat() const;        // offline 0, online the local player's "PLN"
    void StartContinueCountdown();

    void DecisionStep(int Card, int mover);
    // The master's first round once every present peer is ready.
    void TryStartFirstRound();
    // This peer has just become the room's master: take over the turn in progress.
    void TakeOverAsMaster();
    // `given`: turnsGiven_ when this peer became the master.
    engine::Task ResumeTurnAsMaster(int given);
    void ApplyState(const StateMessage& state);
    bool ValidCard(int c) const { return c >= -1 && c <= 31; }
    // The next PlayAnim is not a step of anybody's turn (a departed seat's cards): its finish
    // does not drive the turn cycle.
    bool sideMove_ = false;
    void PlaySideMove(int card, int toposition, const std::string& starttimer);
    // Each card's latest move, by deck index: who made it and where it goes.
    struct LastMove {
        int mover = -1;
        bool toplayer = false;
        int toposition = -1;
    };
    std::array<LastMove, 32> lastMove_{};
    // The middle cards a seat has moved in a turn the others never heard the end of go back to
    // the places the table gives them.
    void ReturnMiddle(int seat);
    // Online: everybody else has left; the game ends on this table.
    void EndGameLeftAlone();
    // The master's hand-over of this turn has begun and not yet given the next turn.
    bool handOverPending_ = false;
    int turnsGiven_ = 0;       // turns this peer has given as the master
    int handOversRunning_ = 0; // hand-overs under way on this table, driven or followed
    // Online: this round's end has run here; a second announcement of it (a new master
    // announcing what the old one already had) is not played again.
    bool roundOver_ = false;
    // Per seat: taken out here after its player left; out by losing (watching, if at all).
    // The master's state message may bring a departed seat's lives of -1 before this peer's
    // own check has seen the departure, so the lives alone cannot tell.
    std::array<bool, 4> departed_{};
    std::array<bool, 4> outByPlay_{};
    // The lives of the last state message, as its sender had them.
    std::array<int, 4> seatsInPlay_{-1, -1, -1, -1};
    // Departures that wait for the round end in progress.
    std::array<bool, 4> departureHeld_{};
    // The hand a seat held when its departure was taken here: a round end announced by a peer
    // that had not seen the departure yet values the seat over it, as that peer does.
    std::array<std::array<int, 3>, 4> departedHand_{};
    bool announced_ = false; // the round end running came with the announcer's state
    bool awaitingTable_ = false;
    // Per seat: when the room will give up the place of a player whose connection is lost; 0 for
    // none.
    std::array<std::int64_t, 4> reconnectingUntil_{};
    engine::Task ShowReconnecting(int seat);
    void EndReconnectingNotice(int seat);
    // The master's table does not come: the place is given up as a lost connection.
    engine::Task AwaitTable(int attempt);
    // Online: the place kept for a restarted app while the game lasts, then forgotten.
    engine::Task KeepPlaceWhilePlaying();
    static constexpr std::int64_t kKeepPlaceMs = 5000;
    int awaitAttempt_ = 0;
    static constexpr std::int64_t kTableWaitMs = 60000;
    void ParkCard(engine::GameObject* c);
    void ShowSeatsAsDealt();
    // The round-end panel of a round the master has left behind goes, as the continue button
    // takes it away.
    void CloseRoundEndPanel();
    // The master: players back between rounds, who get the table when the next turn starts.
    std::vector<PlayerHandle> wholeTableWaiting_;
    // Seats whose place was taken back and that have not been sent the whole table since:
    // only they get it, however often anybody asks (each table would ask his turn again).
    std::array<bool, 4> tableOwed_{};
    engine::Task AskForTable(int attempt);
    static constexpr std::int64_t kAskAgainMs = 5000;
    void SendWaitingWholeTables();
    void PlaceWholeTable();
    // Puts back for the round's valuation the seats the announcement had in play and this table
    // took out for departures since; returns them.
    std::array<bool, 4> ReinstateForRoundEnd();
    void TakeOutAgainAfterRoundEnd(const std::array<bool, 4>& reinstated);

    // The local human's online turn as this peer knows it. A new master that takes over asks
    // the seat again ("SignalOnlinePlayer"): a turn under way then finishes the steps whose
    // answers the old master may have taken with it, and a finished one asks for the hand-over
    // again.
    enum class LocalTurn { None, Playing, Ended };
    LocalTurn localTurn_ = LocalTurn::None;
    int localMovesStarted_ = 0;
    int localDoNexts_ = 0;
    bool selfDriven_ = false;
    engine::Task DriveLocalTurn();
    void ResetLocalTurn();

    void DestroyMoveAnimation(engine::GameObject* card, std::uint64_t serial);

    // The move animation each card object carries, by serial (0: none): a finishing wait destroys
    // only the animation of its own move. A flat list that keeps its entries (there are only the
    // cards and a few hearts), looked up first where the last lookup found its object: a move
    // asks for its card's serial several times in a row.
    std::vector<std::pair<engine::GameObject*, std::uint64_t>> moveAnimation_;
    std::size_t lastMoveAnimation_ = 0;
    std::string saveRecord_; // the saved game's text is written here before it is stored
    std::uint64_t& MoveSerial(engine::GameObject* card);
    std::uint64_t nextMoveSerial_ = 0;
    // Each card's move clip, set again for its next move once no animation holds it any more.
    std::array<std::shared_ptr<engine::AnimationClip>, 32> moveClips_;

    // Online, what the checks of other peers' calls count. A turn's number on this table: it
    // grows at every hand-over and round start, so that what a seat may do once a turn (an
    // exchange, six moves) is counted per turn.
    int turnSerial_ = 0;
    int watchSerial_ = 0;   // the turn watch that counts now
    int exchangeTurn_ = -1; // the turn in which the seat on turn has exchanged
    int movesTurn_ = -1;    // the turn whose moves movesInTurn_ counts
    int movesInTurn_ = 0;
    // The pass counter and the knocker when the turn began: a seat reports its turn against them.
    int turnStartWipe_ = -1;
    int turnStartTapped_ = -1;
    void MarkTurnStart();
    // The master's state hands the turn of `seat` on: a player who went on after his own word
    // that his turn was over (a modified client) has had calls taken here that the master did
    // not take. His hand is settled to the master's middle, and shown where it lies.
    void SettleHand(int seat, const std::array<int, 3>& before);
    // The same for this peer's own player: his turn is over here too.
    void AbandonLocalTurn();
    void PlaceSeatCards(int seat);
    // The round's first choice turns the middle face up; a first turn that ended without one
    // (its player left, or the master passed it) leaves that to the hand-over.
    void TurnMiddleFaceUp();
    // Seats the master has taken out though their players are still in the room (they never
    // said they were ready); on the other peers, seats the master's state says are out in play.
    std::array<bool, 4> silent_{};
    // The room players who have said "NextPlayerReady" since this table last dealt.
    std::vector<PlayerHandle> readyPlayers_;
    engine::Engine* engine_ = nullptr;
    engine::Scene* scene_ = nullptr;
};
