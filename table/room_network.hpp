#pragma once

#include "engine/object.hpp"
#include "net/session.hpp"
#include "net/view.hpp"
#include "table/main.hpp"
#include "table/table_net.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class main;
class playerControll;

// The table's network seam over a room of the networking service: the table controller's and
// the local player's network views with every remote call of the game bound to its receiver,
// the room's players and their properties, and the service's callbacks while the game scene
// lives (players leaving, the master changing, the connection lost).
class RoomNetwork final : public engine::Component, public TableNetwork, public net::Callbacks {
public:
    RoomNetwork(net::Session& session, main& table, playerControll& player);
    ~RoomNetwork() override;

    // Creates the views and binds the calls. Until then the client holds the calls that reach
    // them; the table must have started first, so that no call lands on a table still empty.
    void Open();
    // A peer that lost its room or its connection before its game scene was up goes back.
    void CheckStillInRoom();

    // --- TableNetwork
    void Rpc(const std::string& name, RpcTarget target, std::vector<RpcValue> params) override;
    void PlayerRpc(const std::string& name, RpcTarget target,
                   std::vector<RpcValue> params) override;
    int PlayerCount() const override;
    void SyncData(main& table) override;
    void SyncAllCardsData(main& table) override;
    void setCradsdata(main& table) override;
    void Setvariablen(main& table) override;
    void SetPoints(float value) override;
    int LocalSeat() const override;
    std::string RoomName() const override;
    void Disconnect() override;
    void SendWholeTable(PlayerHandle to, const main& table) override;
    void KeepPlace() override;
    void RequestWholeTable() override;
    void ForgetPlace() override;
    bool IsMaster() const override;
    bool InRoom() const override;
    PlayerHandle LocalPlayer() const override;
    std::vector<PlayerHandle> Players() const override;
    std::string Nickname(PlayerHandle player) const override;
    std::string PlayerProperty(PlayerHandle player, std::string_view key) const override;
    bool SetPlayerProperty(PlayerHandle player, std::string key, std::string value) override;

    // The seat of a room player, 1..4, by the handles the master handed out ("SetOpponentName");
    // -1 for anybody else. "PLN" is not read: every player may set his own.
    int SeatOf(PlayerHandle player) const;

private:
    void BindTable();
    void BindPlayer();
    net::NetworkView::Handler Receiver(std::string name,
                                       std::function<void(const net::RpcCall&)> f);
    main::CallFrom From(const net::RpcCall& call) const;
    void on_left_room() override;
    void on_disconnected(net::DisconnectCause cause, const std::string& reason) override;
    void on_master_switched(const net::Player& master) override;
    void on_reconnecting(const std::string& reason) override;
    void on_rejoined(std::int64_t missed) override;
    void on_player_inactive(const net::Player& player) override;
    void on_player_active(const net::Player& player) override;

    net::Session& session_;
    main& table_;
    playerControll& player_;
    net::Session::Listening listening_;
    std::unique_ptr<net::NetworkView> tableView_;
    std::unique_ptr<net::NetworkView> playerView_;
    std::vector<std::int32_t> refused_; // the senders whose refused call has been logged
};

// The decimal text of a hand value as "Points" carries it: the shortest text that reads back to
// the same float.
std::string PointsText(float value);
