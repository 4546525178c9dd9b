// The encoder's bytes, pinned: every client and server build of the game reads these, so a
// change in how a message is packed must show here first.
#include "net/wire.hpp"

#include <gtest/gtest.h>

namespace nettest {
namespace {

namespace wire = net::wire;
using net::ErrorCode;

// Encodes sample messages, turns the resulting bytes into hex text and compares that with literals
// written out by hand. The first test runs a table of small server and client messages through
// this helper. The second takes one message of about four kilobytes, checks its size and opening
// bytes, then decodes it again.
std::string hex(const std::string& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string s;
    for (const auto b : bytes) {
        // Plain char may be signed, so a byte such as 0x92 could be negative and index before the
        // digits; as unsigned it gives 9, then 2.
        const auto u = static_cast<unsigned char>(b);
        s += digits[u >> 4];
        s += digits[u & 0xF];
    }
    return s;
}

TEST(WireBytes, EachMessageIsPackedAsBefore) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* expected;
    };
    // The bytes are MessagePack: an array header, the message's number, then its fields in order.
    // An absent level shortens the array, 92 40 02 against 91 40, while an empty parameter list
    // still takes its place as 90. Integers use the shortest form: -5 is fb, but -70000 needs d2
    // and four bytes.
    const std::vector<Case> cases = {
        {"welcome with a level", wire::encode(wire::ServerMessage{wire::Welcome{2}}), "924002"},
        {"welcome without", wire::encode(wire::ServerMessage{wire::Welcome{}}), "9140"},
        {"op failed",
         wire::encode(
             wire::ServerMessage{wire::OpFailed{wire::Kind::Rpc, ErrorCode::InvalidValue, "x"}}),
         "94430d0ea178"},
        {"player entered",
         wire::encode(wire::ServerMessage{wire::PlayerEntered{{5, "b", {{"a", "b"}, {"c", "d"}}}}}),
         "92469305a16282a161a162a163a164"},
        {"properties changed",
         wire::encode(wire::ServerMessage{wire::PropertiesChanged{2, {{"PLN", "2"}}}}),
         "93490281a3504c4ea132"},
        {"a call without parameters",
         wire::encode(wire::ServerMessage{wire::RpcEvent{3, 0, "X", {}}}), "954d0300a15890"},
        {"a call with each kind of parameter",
         wire::encode(wire::ServerMessage{wire::RpcEvent{
             1, 2, "Go", {-5, true, std::string("ab"), std::vector<std::int32_t>{1, -70000}}}}),
         "954d0102a2476f94fbc3a261629201d2fffeee90"},
        {"pong", wire::encode(wire::ServerMessage{wire::Pong{123456789}}), "924ece075bcd15"},
        {"error", wire::encode(wire::ServerMessage{wire::Error{ErrorCode::ServerFull, "busy"}}),
         "934f05a462757379"},
        {"hello of the second level", wire::encode(wire::ClientMessage{wire::Hello{"v1", "n", 2}}),
         "9401a27631a16e02"},
        {"a call to one player",
         wire::encode(wire::ClientMessage{wire::Rpc{1, "Call", net::Target::Player, {}, 4}}),
         "960d01a443616c6c049004"},
        {"rejoin", wire::encode(wire::ClientMessage{wire::RejoinRoom{"r", 2, "tok", -1}}),
         "950fa17202a3746f6bff"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex(c.bytes), c.expected) << c.what;
}

TEST(WireBytes, AMessageLargerThanThePackersStackComesOutWhole) {
    const wire::RpcEvent big{2, 7, "Big", {std::string(4000, 'n'), 1}};
    const auto bytes = wire::encode(wire::ServerMessage{big});
    // Twelve bytes come before the text, 4000 are the text, and one is the final 1.
    EXPECT_EQ(bytes.size(), 4013u);
    EXPECT_EQ(hex(bytes.substr(0, 12)), "954d0207a342696792da0fa0");
    // std::get throws if the bytes decode to another kind of message, which fails the test.
    const auto back = std::get<wire::RpcEvent>(wire::decode_server(bytes));
    EXPECT_EQ(back.name, "Big");
    EXPECT_EQ(back.params, big.params);
}

} // namespace
} // namespace nettest
