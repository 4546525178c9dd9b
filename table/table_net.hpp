#pragma once

#include <string>
#include <variant>
#include <vector>

class main;

// The table's window on an online game. Offline the table has none; the online play code
// implements it over the networking client.
enum class RpcTarget { All, Others, OthersBuffered, MasterClient };

using RpcValue = std::variant<int, bool, std::string, std::vector<int>>;

class TableNetwork {
public:
    virtual ~TableNetwork() = default;
    // A named remote call over the table's network view.
    virtual void Rpc(const std::string& name, RpcTarget target, std::vector<RpcValue> params) = 0;
    virtual int PlayerCount() const = 0;
    // The state messages of an online table.
    virtual void SyncData(main& table) = 0;
    virtual void SyncAllCardsData(main& table) = 0;
    virtual void setCradsdata(main& table) = 0;
    virtual void Setvariablen(main& table) = 0;
    // The local player's "Points" property.
    virtual void SetPoints(float value) = 0;
    // The "Points" property of the player of a seat 1..4, as a number; -1 when no player sits there.
    virtual float SeatPoints(int seat) const = 0;
    virtual int LocalSeat() const = 0;
    // The room's name; private rooms end with "YES" or "NO".
    virtual std::string RoomName() const { return {}; }
    // Leaves the networking service (the way back to the menu after the game's end).
    virtual void Disconnect() {}
};
