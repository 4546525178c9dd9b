// A web page's default server addresses: the page's host, the address's port and path.
#include "net/page_address.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PageAddress, TheDefaultMovesOntoThePagesHost) {
    struct Case {
        const char* url;
        const char* page_host;
        bool secure;
        const char* expected;
    };
    const Case cases[] = {
        {"ws://127.0.0.1:27031", "play.example.org", false, "ws://play.example.org:27031"},
        {"ws://127.0.0.1:27031", "play.example.org", true, "wss://play.example.org:27031"},
        {"wss://127.0.0.1:27031", "play.example.org", false, "wss://play.example.org:27031"},
        {"http://127.0.0.1:27032", "play.example.org", true, "https://play.example.org:27032"},
        {"http://127.0.0.1:27032/api", "10.0.0.7", false, "http://10.0.0.7:27032/api"},
        {"wss://rooms.example.org/rooms", "play.example.org", true, "wss://play.example.org/rooms"},
        {"ws://[::1]:27031", "[2001:db8::1]", false, "ws://[2001:db8::1]:27031"},
        {"ws://[::1]/x", "play.example.org", false, "ws://play.example.org/x"},
        // A page opened from a file has no host: the address stays.
        {"ws://127.0.0.1:27031", "", true, "ws://127.0.0.1:27031"},
        {"tcp://127.0.0.1:27031", "play.example.org", false, "tcp://127.0.0.1:27031"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::move_to_host(c.url, c.page_host, c.secure), c.expected)
            << c.url << " on " << c.page_host;
    // Off a page nothing moves.
    EXPECT_EQ(net::on_page_host("ws://127.0.0.1:27031"), "ws://127.0.0.1:27031");
}

} // namespace
