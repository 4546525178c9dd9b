// Clients that mean harm: connections per address, room requests per connection, and the texts
// a client sends. Against the real server on real sockets, and the pieces on their own.
#include "harness.hpp"
#include "server/guard.hpp"
#include "server/session.hpp"

#include <boost/asio/ip/address.hpp>

namespace nettest {
namespace {

using namespace std::chrono_literals;
using net::ErrorCode;
namespace wire = net::wire;
using Clock = std::chrono::steady_clock;

// Taking the general message type lets a test pass a single message such as a Ping and have it
// converted before it is encoded.
std::string frame(const wire::ClientMessage& m) {
    return wire::encode(m);
}

// The next message of kind T the raw peer reads, past others; nothing once it is closed.
template <class T> std::optional<T> next_of(RawPeer& raw, int tries = 8) {
    // Messages of other kinds are consumed and lost on the way. With tries set to 1 the very next
    // message must be of kind T, which tests use to show that nothing else was sent in between.
    for (int i = 0; i < tries; ++i) {
        auto m = raw.next();
        if (!m) return std::nullopt;
        if (auto* t = std::get_if<T>(&*m)) return *t;
    }
    return std::nullopt;
}

// The connection still answers: outside a room a ping comes back at once.
bool answers(RawPeer& raw, std::int32_t token) {
    // The token ties the reply to this ping, so an older Pong does not count. The socket must also
    // still be open afterwards.
    raw.send(frame(wire::Ping{token}));
    const auto pong = next_of<wire::Pong>(raw);
    return pong && pong->token == token && !raw.closed();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// --- the pieces -------------------------------------------------------------------------------

TEST(Hardening, IsOnOutOfTheBox) {
    // Checks the defaults, since the fixtures below overwrite the settings they test. The join
    // limits are given as ranges, leaving room for tuning, while the name limits must equal those
    // of the protocol.
    const server::Config c;
    EXPECT_EQ(c.max_per_address, 32u);
    EXPECT_GT(c.join_rate_per_second, 0.0);
    EXPECT_LE(c.join_rate_per_second, 5.0);
    EXPECT_GE(c.join_burst, 2.0) << "the menu's search is a join and, failing that, a create";
    EXPECT_LE(c.join_burst, 10.0);
    EXPECT_EQ(c.max_nickname_bytes, net::limits::max_nickname);
    EXPECT_EQ(c.max_room_name_bytes, net::limits::max_room_name);
}

TEST(RateLimit, ABurstAtOnceThenOnePerIntervalAndNeverMoreThanTheBurst) {
    // The time is passed in, so the test needs no sleeping and gives the same result on a slow
    // machine.
    server::RateLimit limit(2, 3); // two a second, three at once
    const auto t0 = Clock::now();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(limit.take(t0)) << i;
    EXPECT_FALSE(limit.take(t0));
    // At two tokens a second, 250 ms bring half a token, which is not enough. The refused attempt
    // must not use up that half: at 500 ms it has grown to one whole token, which is taken once.
    EXPECT_FALSE(limit.take(t0 + 250ms)) << "half a token";
    EXPECT_TRUE(limit.take(t0 + 500ms));
    EXPECT_FALSE(limit.take(t0 + 500ms));
    // A long pause fills the bucket up to the burst, not beyond.
    const auto later = t0 + 1h;
    // An hour at this rate would bring 7200 tokens, but the bucket holds three. So three attempts
    // pass and the fourth is refused.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(limit.take(later)) << i;
    EXPECT_FALSE(limit.take(later));
}

TEST(AddressKey, IPv4AsItIsIPv6ByItsSlash64) {
    // The key decides which connections share one allowance. An IPv6 user commonly has a whole /64
    // to choose addresses from, so counting single addresses would not bound him.
    const auto key = [](const char* a) {
        return server::address_key(boost::asio::ip::make_address(a));
    };
    EXPECT_EQ(key("203.0.113.7"), "203.0.113.7");
    EXPECT_EQ(key("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(key("::ffff:203.0.113.7"), "203.0.113.7") << "dual-stack sockets see IPv4 so";
    EXPECT_EQ(key("2001:db8:1:2:aaaa:bbbb:cccc:dddd"), "2001:db8:1:2::/64");
    // The first four groups agree, so both fall under one key whatever follows. In the next check
    // the fourth group differs, and with it the key.
    EXPECT_EQ(key("2001:db8:1:2::1"), key("2001:db8:1:2:ffff::9"));
    EXPECT_NE(key("2001:db8:1:2::1"), key("2001:db8:1:3::1"));
}

TEST(AddressCount, CountsUpToTheCapPerAddressAndFollowsReleases) {
    // With a cap of two the third acquire fails and must leave the count alone: it reads 2
    // afterwards, and a single release is enough to let one more in.
    server::AddressCount count(2);
    EXPECT_TRUE(count.acquire("a"));
    EXPECT_TRUE(count.acquire("a"));
    EXPECT_FALSE(count.acquire("a"));
    EXPECT_TRUE(count.acquire("b")) << "another address has places of its own";
    EXPECT_EQ(count.open("a"), 2u);
    count.release("a");
    EXPECT_EQ(count.open("a"), 1u);
    EXPECT_TRUE(count.acquire("a"));
    EXPECT_FALSE(count.acquire("a"));

    // Zero switches the cap off instead of refusing everyone. As nothing is counted then, the
    // number open stays 0 after a hundred successes.
    server::AddressCount off(0);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(off.acquire("a"));
    EXPECT_EQ(off.open("a"), 0u) << "a cap of 0 counts nothing";
}

TEST(Utf8, WellFormedOnly) {
    // The last multi-byte sample is U+10FFFF, the highest code point there is, and its successor
    // is among the refused ones. The string with a NUL inside is given its length, or it would end
    // at the NUL.
    for (const std::string& ok :
         {std::string(), std::string("anna"), std::string("J\xC3\xBCrgen"),
          std::string("\xE6\x9D\xB1\xE4\xBA\xAC"), std::string("\xF0\x9F\x83\x8F"),
          std::string("\xF4\x8F\xBF\xBF"), std::string("a\0b", 3)})
        EXPECT_TRUE(wire::valid_utf8(ok)) << ok;
    // Overlong forms spell a character in more bytes than it needs. They have to be refused
    // because they give one character several spellings, so a comparison or filter on bytes could
    // miss it.
    for (const std::string& bad : {
             std::string("J\xFCrgen"),             // Latin-1
             std::string("\x80"),                  // a continuation byte first
             std::string("\xC3"),                  // cut short
             std::string("\xE6\x9D"),              // cut short
             std::string("\xC3\x28"),              // no continuation
             std::string("\xC0\xAF"),              // overlong '/'
             std::string("\xE0\x80\xAF"),          // overlong '/'
             std::string("\xF0\x82\x82\xAC"),      // overlong euro sign
             std::string("\xED\xA0\x80"),          // a surrogate
             std::string("\xF4\x90\x80\x80"),      // beyond U+10FFFF
             std::string("\xF8\x88\x80\x80\x80"),  // five bytes
             std::string("\xFF"),
         })
        EXPECT_FALSE(wire::valid_utf8(bad)) << ::testing::PrintToString(bad);
}

TEST(NameProblem, TooLongNotUtf8OrControlCharacters) {
    // The second byte of this letter is 0x96, which lies in the range of the C1 control codes. The
    // check therefore has to look at decoded characters, not at single bytes.
    EXPECT_FALSE(server::name_problem("Anna \xC3\x96", 64, "nickname"));
    // U+00A0 is the first character after the C1 controls. The literal is split because the "b"
    // that follows would otherwise be read as another hex digit of the escape.
    EXPECT_FALSE(server::name_problem("no\xC2\xA0" "break", 64, "nickname")) << "U+00A0 is text";
    // The limit is inclusive and counts bytes: eight pass a limit of eight, and nine do not. The
    // third argument is the word with which the message begins.
    EXPECT_FALSE(server::name_problem(std::string(8, 'n'), 8, "nickname"));
    EXPECT_EQ(server::name_problem(std::string(9, 'n'), 8, "nickname"),
              "nickname longer than 8 bytes");
    EXPECT_EQ(server::name_problem("\xFF", 8, "room name"), "room name is not valid UTF-8");
    // Covers the ASCII controls, DEL and one C1 control written in two bytes. The name ending in
    // NUL needs its explicit length to keep that last byte.
    for (const std::string& control : {std::string("an\nna"), std::string("tab\t"),
                                      std::string("del\x7F"), std::string("nel\xC2\x85"),
                                      std::string("nul\0", 4), std::string("\x1B[31m")})
        EXPECT_EQ(server::name_problem(control, 64, "nickname"),
                  "nickname holds control characters")
            << ::testing::PrintToString(control);
}

// --- connections per address --------------------------------------------------------------------

class PerAddress : public NetTest {
protected:
    // Static because it supplies the argument of the base class constructor, which runs before
    // this object's own part exists. The fixtures further down do the same.
    static server::Config capped() {
        auto c = quiet_config();
        c.max_per_address = 3;
        return c;
    }
    PerAddress() : NetTest(capped()) {}
    // A client that tries to connect, whatever the answer.
    Peer& newcomer(const std::string& nickname) {
        // Adds the peer to the fixture's list by hand, because the connection may be refused here.
        // connect() returns true even then: the refusal arrives later as an error, so callers look
        // at connected() and last_error after the settle.
        peers_.push_back(std::make_unique<Peer>());
        auto& p = *peers_.back();
        p.client.set_nickname(nickname);
        EXPECT_TRUE(p.client.connect(settings(), "v1.7.3"));
        EXPECT_TRUE(settle());
        return p;
    }
};

// All clients here come from the same machine and so share one count. The test fills the three
// places, has two more turned away, frees a place and fills it again.
TEST_F(PerAddress, TheConnectionBeyondTheCapIsRefusedAndTheCountFollowsConnectionsClosing) {
    auto& anna = peer("anna");
    peer("ben");
    auto& carl = peer("carl");

    auto& fourth = newcomer("dora");
    EXPECT_FALSE(fourth.client.connected());
    EXPECT_EQ(fourth.rec.last_error, ErrorCode::ServerFull);
    EXPECT_TRUE(contains(fourth.rec.last_text, "too many connections from your address"))
        << fourth.rec.last_text;
    {
        // One that does not speak the protocol at all is told and closed likewise.
        RawPeer raw(port_);
        const auto error = raw.until_closed();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, ErrorCode::ServerFull);
        EXPECT_TRUE(contains(error->text, "at most 3 at once")) << error->text;
        EXPECT_TRUE(raw.closed());
    }

    // The three let in play on.
    anna.client.create_room("table", {4, true, true});
    ASSERT_TRUE(settle());
    carl.client.join_room("table");
    ASSERT_TRUE(settle());
    EXPECT_EQ(anna.client.players().size(), 2u);

    // One leaves: his place is free for one newcomer, and for one only.
    carl.client.disconnect();
    // The server notices a closed connection a little later than the client. Without waiting for
    // its count to drop to two, the next client could arrive while the old place is still taken
    // and be refused.
    ASSERT_TRUE(settle_until([&] { return server_.connections() == 2; }));
    auto& eve = newcomer("eve");
    EXPECT_TRUE(eve.client.connected());
    eve.client.join_lobby();
    eve.client.join_room("table");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(eve.client.in_room());
    // The freed place was filled by the client before, so the count is back at three. Neither
    // refused connection may have left a trace in it, in either direction.
    auto& sixth = newcomer("fred");
    EXPECT_FALSE(sixth.client.connected());
    EXPECT_EQ(sixth.rec.last_error, ErrorCode::ServerFull);
}

class NoPerAddressCap : public NetTest {
protected:
    static server::Config uncapped() {
        auto c = quiet_config();
        c.max_per_address = 0;
        return c;
    }
    NoPerAddressCap() : NetTest(uncapped()) {}
};

TEST_F(NoPerAddressCap, ZeroLetsEveryConnectionOfOneAddressIn) {
    std::vector<std::unique_ptr<RawPeer>> raws;
    // Forty is above the default cap of 32, so the default would fail this test. The peers are
    // kept in the vector so that their connections are all open at the same time.
    for (int i = 0; i < 40; ++i) {
        raws.push_back(std::make_unique<RawPeer>(port_));
        raws.back()->hello();
    }
    for (auto& raw : raws)
        EXPECT_TRUE(next_of<wire::Welcome>(*raw));
    EXPECT_EQ(server_.connections(), 40u);
}

// --- room requests per connection ---------------------------------------------------------------

class JoinLimit : public NetTest {
protected:
    // The three tokens are all a connection gets during a test. At this rate the next whole one
    // would take a million seconds.
    static server::Config limited() {
        auto c = quiet_config();
        // Three at once, and so slow a refill that none comes back while the test runs: the
        // test sees the burst's boundary, not the clock.
        c.join_rate_per_second = 1e-6;
        c.join_burst = 3;
        return c;
    }
    JoinLimit() : NetTest(limited()) {}
};

TEST_F(JoinLimit, GuessesBeyondTheBurstAreRefusedAsFailedJoinsAndTheConnectionStays) {
    auto& anna = peer("anna");
    // The creator spends one of her own three tokens on this, which does not touch the allowance
    // of the client who guesses.
    anna.client.create_room("secret", {4, true, false});
    ASSERT_TRUE(settle());

    auto& guesser = peer("mallory");
    // Three wrong names use up the burst, and each is still answered honestly with RoomNotFound.
    // The limit is first felt on the request after them.
    for (const char* name : {"guess-1", "guess-2", "guess-3"}) {
        guesser.client.join_room(name);
        ASSERT_TRUE(settle());
        EXPECT_EQ(guesser.rec.last_error, ErrorCode::RoomNotFound) << name;
    }
    // The fourth names the room that is there, and is refused all the same.
    guesser.rec.events.clear();
    guesser.client.join_room("secret");
    ASSERT_TRUE(settle());
    // The refusal comes through the same event as a failed join, and just the code differs. It is
    // also given for a room that exists, so the answer does not tell whether the name was right.
    EXPECT_EQ(guesser.rec.events, std::vector<std::string>{"join failed"});
    EXPECT_EQ(guesser.rec.last_error, ErrorCode::RateLimited);
    EXPECT_TRUE(contains(guesser.rec.last_text, "too many room requests"))
        << guesser.rec.last_text;
    EXPECT_FALSE(guesser.client.in_room());
    EXPECT_EQ(anna.client.players().size(), 1u);

    // Every kind of join and look-up counts alike, each refused through its own answer.
    struct Case {
        const char* what;
        std::function<void()> ask;
        const char* event;
    };
    // No token is left at this point, so each request is refused whatever its arguments. A refused
    // join-or-create is reported as a failed join, not as a failed create.
    const std::vector<Case> cases = {
        {"join random", [&] { guesser.client.join_random_room(); }, "join random failed"},
        {"create", [&] { guesser.client.create_room("mine", {4, true, true}); }, "create failed"},
        {"create unnamed", [&] { guesser.client.create_room({}, {4, true, true}); },
         "create failed"},
        {"join or create", [&] { guesser.client.join_or_create_room("secret", {4, true, false}); },
         "join failed"},
    };
    for (const auto& c : cases) {
        guesser.rec.events.clear();
        c.ask();
        ASSERT_TRUE(settle()) << c.what;
        EXPECT_EQ(guesser.rec.events, std::vector<std::string>{c.event}) << c.what;
        EXPECT_EQ(guesser.rec.last_error, ErrorCode::RateLimited) << c.what;
    }
    EXPECT_EQ(server_.rooms(), 1u) << "nothing was created";

    // The connection stays, and what is no room request goes on.
    EXPECT_TRUE(guesser.client.connected());
    guesser.rec.events.clear();
    // Entering the lobby is not counted as a room request, so it works with an empty allowance.
    guesser.client.join_lobby();
    ASSERT_TRUE(settle());
    EXPECT_EQ(guesser.rec.events, std::vector<std::string>{"joined lobby"});

    // Another connection has an allowance of its own.
    auto& ben = peer("ben");
    ben.client.join_room("secret");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(ben.client.in_room());
}

// Sends the whole series without waiting for replies, which the client library's settle between
// requests would not show. The right name comes last, when the allowance is long spent.
TEST_F(JoinLimit, AHundredGuessesAtOnceGetThreeLookUpsAndTheConnectionAnswersAfter) {
    auto& anna = peer("anna");
    anna.client.create_room("secret", {4, true, false});
    ASSERT_TRUE(settle());

    RawPeer raw(port_);
    raw.hello();
    ASSERT_TRUE(next_of<wire::Welcome>(raw));
    for (int i = 0; i < 99; ++i)
        raw.send(frame(wire::JoinRoom{"guess-" + std::to_string(i)}));
    raw.send(frame(wire::JoinRoom{"secret"}));
    std::vector<ErrorCode> answers_seen;
    for (int i = 0; i < 100; ++i) {
        // Reading with a single try means that each request is answered by exactly one failure, in
        // order, with no other message in between.
        const auto failed = next_of<wire::OpFailed>(raw, 1);
        ASSERT_TRUE(failed) << "answer " << i;
        EXPECT_EQ(failed->op, wire::Kind::JoinRoom);
        answers_seen.push_back(failed->code);
    }
    // The first three places are the burst, and the other 97 are refused. The last of those is the
    // room that exists.
    std::vector<ErrorCode> expected(100, ErrorCode::RateLimited);
    expected[0] = expected[1] = expected[2] = ErrorCode::RoomNotFound;
    EXPECT_EQ(answers_seen, expected);
    EXPECT_TRUE(answers(raw, 7)) << "a refused request is no reason to cut the client off";
    ASSERT_TRUE(settle());
    EXPECT_EQ(anna.client.players().size(), 1u);
}

// --- the texts a client sends -------------------------------------------------------------------

class Names : public NetTest {
protected:
    // Both limits lie well below the protocol's 64 bytes, so a message tells by its number which
    // of the two bounds was hit.
    static server::Config bounded() {
        auto c = quiet_config();
        c.max_nickname_bytes = 8;
        c.max_room_name_bytes = 10;
        return c;
    }
    Names() : NetTest(bounded()) {}
};

TEST_F(Names, AGreetingWithABadNicknameOrVersionIsRefusedWithTheReasonAndClosed) {
    struct Case {
        const char* what;
        std::string version;
        std::string nickname;
        std::string expected;
    };
    // "ninebytes" has nine bytes and meets the server's limit of 8. The name of 65 bytes exceeds
    // both bounds, and the expected text names 64, so the protocol's bound is looked at first.
    const std::vector<Case> cases = {
        {"nickname not UTF-8", "v1.7.3", "J\xFCrgen", "nickname is not valid UTF-8"},
        {"nickname beyond the server's bound", "v1.7.3", "ninebytes",
         "nickname longer than 8 bytes"},
        {"nickname beyond the protocol's bound", "v1.7.3", std::string(65, 'n'),
         "nickname longer than 64 bytes"},
        {"nickname with a line break", "v1.7.3", "an\nna", "nickname holds control characters"},
        {"version not UTF-8", "v1.\xC0\xAE", "anna", "game version is not valid UTF-8"},
        {"version with an escape", "v1\x1B[2J", "anna", "game version holds control characters"},
    };
    for (const auto& c : cases) {
        // Each case needs a connection of its own, because a refused greeting ends it. Later
        // messages with bad text fail alone and leave the connection open.
        RawPeer raw(port_);
        raw.hello(c.version, c.nickname);
        const auto error = raw.until_closed();
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->code, ErrorCode::InvalidValue) << c.what;
        EXPECT_EQ(error->text, c.expected) << c.what;
        EXPECT_TRUE(raw.closed()) << c.what;
    }
    RawPeer fine(port_);
    // Six letters, but seven bytes, as one of them takes two. That still fits the limit of 8.
    fine.hello("v1.7.3", "J\xC3\xBCrgen"); // seven bytes
    EXPECT_TRUE(next_of<wire::Welcome>(fine));

    // The client library hears why its connection failed.
    peers_.push_back(std::make_unique<Peer>());
    auto& p = *peers_.back();
    p.client.set_nickname("J\xFCrgen");
    // Starting the connection succeeds, since the name is judged by the server. The reason reaches
    // the client after that and is found in the recorder.
    ASSERT_TRUE(p.client.connect(settings(), "v1.7.3"));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(p.client.connected());
    EXPECT_EQ(p.rec.last_error, ErrorCode::InvalidValue);
    EXPECT_EQ(p.rec.last_text, "nickname is not valid UTF-8");
}

// Names are refused through whatever answer the operation has. Joins and creates have a failure
// event of their own, while a nickname change has none, so it appears as a general error whose
// text begins with the operation.
TEST_F(Names, BadNamesAreRefusedAsTheOperationsFailureAndTheConnectionStays) {
    auto& anna = peer("anna");
    anna.client.create_room("table", {4, true, true});
    ASSERT_TRUE(settle());
    auto& ben = peer("ben");
    struct Case {
        const char* what;
        std::function<void()> send;
        const char* event;
        const char* text;
    };
    // The samples sit just past their limits: "elevenbytes" has 11 bytes against 10, "benjamin!"
    // has 9 against 8, and the long name has 65 against 64.
    const std::vector<Case> cases = {
        {"room name beyond the server's bound", [&] { ben.client.join_room("elevenbytes"); },
         "join failed", "room name longer than 10 bytes"},
        {"room name beyond the protocol's bound",
         [&] { ben.client.join_room(std::string(65, 'r')); }, "join failed",
         "room name longer than 64 bytes"},
        {"room name not UTF-8", [&] { ben.client.create_room("t\xE9te", {4, true, true}); },
         "create failed", "room name is not valid UTF-8"},
        {"room name with a tab", [&] { ben.client.create_room("a\tb", {4, true, true}); },
         "create failed", "room name holds control characters"},
        {"a surrogate", [&] { ben.client.join_or_create_room("\xED\xA0\x80", {4, true, true}); },
         "join failed", "room name is not valid UTF-8"},
        {"nickname not UTF-8", [&] { ben.client.set_nickname("b\xFF"); }, "error",
         "set nickname: nickname is not valid UTF-8"},
        {"nickname beyond the server's bound", [&] { ben.client.set_nickname("benjamin!"); },
         "error", "set nickname: nickname longer than 8 bytes"},
    };
    for (const auto& c : cases) {
        // Cleared for each case so that exactly one event must follow. A second one, such as a
        // lost connection, would make the comparison fail.
        ben.rec.events.clear();
        c.send();
        ASSERT_TRUE(settle()) << c.what;
        EXPECT_EQ(ben.rec.events, std::vector<std::string>{c.event}) << c.what;
        EXPECT_EQ(ben.rec.last_error, ErrorCode::InvalidValue) << c.what;
        EXPECT_EQ(ben.rec.last_text, c.text) << c.what;
        EXPECT_TRUE(ben.client.connected()) << c.what;
    }
    // The one room is the one created at the start, so none of the refused creates left a room
    // behind.
    EXPECT_EQ(server_.rooms(), 1u);
    ben.client.join_room("table");
    ASSERT_TRUE(settle());
    ASSERT_TRUE(ben.client.in_room());
    ASSERT_EQ(anna.client.players().size(), 2u);
    EXPECT_EQ(anna.client.players()[1].nickname, "ben") << "the refused nicknames never took";
}

TEST_F(Names, BadTextsInARoomAreRefusedAloneAndTheRoomPlaysOn) {
    auto& anna = peer("anna");
    anna.client.create_room("table", {4, true, true});
    ASSERT_TRUE(settle());
    auto& ben = peer("ben");
    ben.client.join_room("table");
    ASSERT_TRUE(settle());
    ASSERT_TRUE(ben.client.in_room());
    // Empties the other player's record after the join, so that at the end anything in it would
    // have come from a refused message.
    anna.rec.events.clear();
    anna.rec.calls.clear();

    using P = net::Properties;
    struct Case {
        const char* what;
        std::function<void()> send;
        const char* text;
    };
    // The long samples are one byte over each limit: 257 against 256, 33 against 32, 65 against 64
    // and 4097 against 4096. One call has a valid number before its broken text, so the check must
    // go past the first parameter.
    const std::vector<Case> cases = {
        {"property key", [&] { ben.client.set_local_properties(P{{"k\xFF", "1"}}); },
         "set properties: property key is not valid UTF-8"},
        {"property value", [&] { ben.client.set_local_properties(P{{"k", "\xC3\x28"}}); },
         "set properties: property value is not valid UTF-8"},
        {"long property value",
         [&] { ben.client.set_local_properties(P{{"k", std::string(257, 'v')}}); },
         "set properties: property value longer than 256 bytes"},
        {"long property key",
         [&] { ben.client.set_local_properties(P{{std::string(33, 'k'), "v"}}); },
         "set properties: property key longer than 32 bytes"},
        {"call name", [&] { ben.client.rpc("Play\xFF", net::Target::Others); },
         "remote call: call name is not valid UTF-8"},
        {"long call name", [&] { ben.client.rpc(std::string(65, 'n'), net::Target::Others); },
         "remote call: call name longer than 64 bytes"},
        {"text parameter",
         [&] { ben.client.rpc("PlayAnim", net::Target::Others, {1, std::string("\xE2\x82")}); },
         "remote call: text parameter is not valid UTF-8"},
        {"long text parameter",
         [&] { ben.client.rpc("PlayAnim", net::Target::Others, {std::string(4097, 'x')}); },
         "remote call: text parameter longer than 4096 bytes"},
    };
    for (const auto& c : cases) {
        ben.rec.events.clear();
        c.send();
        ASSERT_TRUE(settle()) << c.what;
        // The single error goes to the sender, who stays in the room. What the other player
        // received is checked once after the loop, which covers all the cases together.
        EXPECT_EQ(ben.rec.events, std::vector<std::string>{"error"}) << c.what;
        EXPECT_EQ(ben.rec.last_error, ErrorCode::InvalidValue) << c.what;
        EXPECT_EQ(ben.rec.last_text, c.text) << c.what;
        EXPECT_TRUE(ben.client.in_room()) << c.what;
    }
    EXPECT_TRUE(anna.rec.events.empty()) << anna.rec.events.front();
    EXPECT_TRUE(anna.rec.calls.empty()) << "no refused call reached the room";

    // Text that is UTF-8 passes as it is.
    const std::string greeting = "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x83\x8F";
    ben.client.rpc("PlayAnim", net::Target::Others, {greeting});
    ben.client.set_local_properties(P{{"Farbe", "Gr\xC3\xBCn"}});
    ASSERT_TRUE(settle());
    // The good call comes last and must be the sole one recorded, with its text unchanged byte for
    // byte. This also shows that the earlier refusals did not stop later messages from getting
    // through.
    ASSERT_EQ(anna.call_names(), std::vector<std::string>{"PlayAnim"});
    EXPECT_EQ(std::get<std::string>(anna.rec.calls[0].params.at(0)), greeting);
    EXPECT_EQ(anna.client.player(ben.client.local_player())->property("Farbe"), "Gr\xC3\xBCn");
}

// Speaks to the server without the client library, so the server's own checks answer. The texts
// come without the leading "set nickname:" or "remote call:" that the library adds, and the kind
// of the refused message is in op.
TEST_F(Names, ARawClientHearsWhichMessageWasRefusedAndGoesOn) {
    RawPeer raw(port_);
    raw.hello();
    ASSERT_TRUE(next_of<wire::Welcome>(raw));
    struct Case {
        wire::ClientMessage message;
        wire::Kind op;
        const char* text;
    };
    // This peer is in no room, yet the remote call is refused for its name and not for that. The
    // text is therefore checked before the server asks whether the call is possible at all.
    const std::vector<Case> cases = {
        {wire::JoinRoom{"\xFF"}, wire::Kind::JoinRoom, "room name is not valid UTF-8"},
        {wire::CreateRoom{std::string(65, 'r'), {}}, wire::Kind::CreateRoom,
         "room name longer than 64 bytes"},
        {wire::SetNickname{"\x01"}, wire::Kind::SetNickname, "nickname holds control characters"},
        {wire::Rpc{0, "\xC0\xAF", net::Target::Others, {}}, wire::Kind::Rpc,
         "call name is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        raw.send(frame(c.message));
        // A single try again: the refusal must be the very next message, so one bad message brings
        // one answer and the cases cannot slip against each other.
        const auto failed = next_of<wire::OpFailed>(raw, 1);
        ASSERT_TRUE(failed) << c.text;
        EXPECT_EQ(failed->op, c.op) << c.text;
        EXPECT_EQ(failed->code, ErrorCode::InvalidValue) << c.text;
        EXPECT_EQ(failed->text, c.text);
    }
    // After four refusals on one connection the server still replies, so they do not add up to a
    // disconnect here.
    EXPECT_TRUE(answers(raw, 11));
}

} // namespace
} // namespace nettest
