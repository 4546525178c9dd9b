#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class main;

// The table's window on an online game. Offline the table has none; online it is the room of
// the networking service (RoomNetwork), and the tests give it stand-ins of their own.
enum class RpcTarget { All, Others, OthersBuffered, MasterClient };

// A room player, named the same way on every peer; empty (0) for a seat without one.
struct PlayerHandle {
    std::int32_t actor = 0;
    bool empty() const { return actor == 0; }
    auto operator<=>(const PlayerHandle&) const = default;
};

using RpcValue = std::variant<int, bool, std::string, std::vector<int>, PlayerHandle>;

// The ids of the game scene's two network views, the same on every peer: the table
// controller's and the local player's controller's. The menu's view is 1.
inline constexpr std::int32_t kTableViewId = 2;
inline constexpr std::int32_t kPlayerViewId = 3;

class TableNetwork {
public:
    virtual ~TableNetwork() = default;
    // A named remote call over the table's network view.
    virtual void Rpc(const std::string& name, RpcTarget target, std::vector<RpcValue> params) = 0;
    // The same over the local player's controller's view ("ShowKnock", "showWipe", "ShowEmote").
    virtual void PlayerRpc(const std::string& name, RpcTarget target,
                           std::vector<RpcValue> params) {
        Rpc(name, target, std::move(params));
    }
    virtual int PlayerCount() const = 0;
    // The state messages of an online table.
    virtual void SyncData(main& table) = 0;
    virtual void SyncAllCardsData(main& table) = 0;
    virtual void setCradsdata(main& table) = 0;
    virtual void Setvariablen(main& table) = 0;
    // The local player's "Points" property: published for the other peers' screens, never read
    // back for a result (anybody may write his own).
    virtual void SetPoints(float value) = 0;
    virtual int LocalSeat() const = 0;
    // The room's name; private rooms end with "YES" or "NO".
    virtual std::string RoomName() const { return {}; }
    // Leaves the networking service (the way back to the menu after the game's end).
    virtual void Disconnect() {}
    // The master's whole table to one player only, who has just taken his place back.
    virtual void SendWholeTable(PlayerHandle /*to*/, const main& /*table*/) {}
    // Keeps this player's place where a restarted app finds it (the room keeps it a while after
    // the app is gone), or forgets it once the game is over for him.
    virtual void KeepPlace() {}
    // A player back in his place asks the master for the whole table (he sends nothing else
    // until it is here).
    virtual void RequestWholeTable() {}
    virtual void ForgetPlace() {}

    // The room as the service sees it now.
    virtual bool IsMaster() const { return false; }
    virtual bool InRoom() const { return true; }
    virtual PlayerHandle LocalPlayer() const { return {}; }
    virtual std::vector<PlayerHandle> Players() const { return {}; } // join order
    virtual std::string Nickname(PlayerHandle) const { return {}; }
    // A player's property; empty when absent. The master may set anybody's, others their own.
    virtual std::string PlayerProperty(PlayerHandle, std::string_view /*key*/) const { return {}; }
    virtual bool SetPlayerProperty(PlayerHandle, std::string /*key*/, std::string /*value*/) {
        return false;
    }
};
