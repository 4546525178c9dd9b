// mirvalo-faults: connections that break the rules or the network, against a running
// mirvalo-server, round after round; prints one JSON line with how the server dealt with each.
#include "net/wire.hpp"

#include <CLI/CLI.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace wire = net::wire;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Ws = websocket::stream<tcp::socket>;

struct Options {
    std::uint16_t port = 27031;
    double seconds = 60;
    int clients = 200;       // per fault kind and round
    double drop_within = 30; // seconds the server has to drop a faulty connection
};

std::string client_frame(const wire::ClientMessage& m) {
    return wire::encode(m);
}

// A connection of the fault tool. Every socket work is blocking and short; the waits for the
// server's end use poll on the bare descriptor, which reads nothing.
struct Conn {
    asio::io_context& io;
    std::unique_ptr<Ws> ws;
    tcp::socket* raw = nullptr; // when no WebSocket was opened
    std::unique_ptr<tcp::socket> bare;
    int fd() const { return raw ? raw->native_handle() : ws->next_layer().native_handle(); }
};

tcp::endpoint endpoint(const Options& o) {
    return {asio::ip::make_address("127.0.0.1"), o.port};
}

void small_receive_buffer(tcp::socket& s) {
    // Set before connecting, so the window the server sees stays small: a slow phone on a
    // thin line, not a desktop with megabytes of socket buffer.
    int bytes = 4096;
    setsockopt(s.native_handle(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

std::unique_ptr<Conn> tcp_only(asio::io_context& io, const Options& o) {
    auto c = std::make_unique<Conn>(Conn{io, nullptr, nullptr, std::make_unique<tcp::socket>(io)});
    c->bare->connect(endpoint(o));
    c->raw = c->bare.get();
    return c;
}

std::unique_ptr<Conn> websocket_open(asio::io_context& io, const Options& o, bool small_buffer) {
    auto c = std::make_unique<Conn>(Conn{io, std::make_unique<Ws>(io), nullptr, nullptr});
    auto& s = c->ws->next_layer();
    s.open(tcp::v4());
    if (small_buffer) small_receive_buffer(s);
    s.connect(endpoint(o));
    c->ws->handshake("127.0.0.1", "/");
    c->ws->binary(true);
    return c;
}

void send(Conn& c, const std::string& frame) {
    c.ws->write(asio::buffer(frame));
}

// Reads until a message of kind T arrives; false if the connection ends first.
template <class T> bool read_until(Conn& c) {
    beast::flat_buffer buffer;
    for (;;) {
        beast::error_code ec;
        c.ws->read(buffer, ec);
        if (ec) return false;
        const auto data = buffer.cdata();
        const auto all = wire::decode_server_frame(
            std::string_view(static_cast<const char*>(data.data()), data.size()));
        buffer.clear();
        for (const auto& m : all)
            if (std::holds_alternative<T>(m)) return true;
    }
}

// Hello, then into the named room (four players at most, hidden).
std::unique_ptr<Conn> seated(asio::io_context& io, const Options& o, const std::string& room,
                             bool small_buffer = false) {
    auto c = websocket_open(io, o, small_buffer);
    send(*c, client_frame(wire::Hello{"faults-1", "fault"}));
    if (!read_until<wire::Welcome>(*c)) throw std::runtime_error("no welcome");
    send(*c, client_frame(wire::JoinOrCreate{room, {4, true, false}}));
    if (!read_until<wire::JoinedRoom>(*c)) throw std::runtime_error("no seat in " + room);
    return c;
}

// Ends the connection with a reset, as a phone that lost its network and whose socket the
// system then tore down: no WebSocket close, no FIN.
void reset(Conn& c) {
    linger l{1, 0};
    setsockopt(c.fd(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::shutdown(c.fd(), SHUT_RD);
    beast::error_code ignored;
    if (c.ws)
        c.ws->next_layer().close(ignored);
    else
        c.raw->close(ignored);
}

struct Outcome {
    int clients = 0;
    int dropped = 0; // by the server, within the time given
    double slowest_drop_s = 0;
};

// Waits until the server has ended every connection (a FIN or a reset reaches the socket),
// reading nothing: a slow reader stays slow.
Outcome await_drop(std::vector<std::unique_ptr<Conn>>& conns, double within) {
    Outcome out;
    out.clients = static_cast<int>(conns.size());
    const auto start = Clock::now();
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(within));
    std::vector<bool> gone(conns.size(), false);
    while (out.dropped < out.clients && Clock::now() < deadline) {
        std::vector<pollfd> fds;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < conns.size(); ++i)
            if (!gone[i]) {
                fds.push_back({conns[i]->fd(), POLLRDHUP, 0});
                which.push_back(i);
            }
        ::poll(fds.data(), fds.size(), 50);
        for (std::size_t k = 0; k < fds.size(); ++k)
            if (fds[k].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
                gone[which[k]] = true;
                ++out.dropped;
                out.slowest_drop_s = std::chrono::duration<double>(Clock::now() - start).count();
            }
    }
    return out;
}

void add(nlohmann::json& into, const Outcome& o) {
    into["clients"] = into.value("clients", 0) + o.clients;
    into["dropped"] = into.value("dropped", 0) + o.dropped;
    into["slowest_drop_s"] = std::max(into.value("slowest_drop_s", 0.0), o.slowest_drop_s);
}

std::string room_name(const char* kind, int round, int i) {
    return std::string("faults-") + kind + "-" + std::to_string(getpid()) + "-" +
           std::to_string(round) + "-" + std::to_string(i / 4);
}

// Players who vanish: in a room, a few calls, then a reset; some right after asking for a seat,
// while the server moves the connection to the room's thread.
Outcome vanish(asio::io_context& io, const Options& o, int round) {
    std::vector<std::unique_ptr<Conn>> conns;
    for (int i = 0; i < o.clients; ++i) {
        if (i % 2 == 0) {
            auto c = seated(io, o, room_name("vanish", round, i));
            for (int k = 0; k < 5; ++k)
                send(*c, client_frame(wire::Rpc{1, "PlayAnim", net::Target::OthersBuffered, {k}}));
            conns.push_back(std::move(c));
        } else {
            auto c = websocket_open(io, o, false);
            send(*c, client_frame(wire::Hello{"faults-1", "fault"}));
            send(*c,
                 client_frame(wire::JoinOrCreate{room_name("vanish", round, i), {4, true, false}}));
            conns.push_back(std::move(c));
        }
    }
    for (auto& c : conns)
        reset(*c);
    Outcome out;
    out.clients = static_cast<int>(conns.size());
    out.dropped = out.clients; // gone on this side; the server's count tells the rest
    return out;
}

// Connections left half-open: a bare TCP connection that never speaks, a WebSocket request cut
// short, an open WebSocket that stops in the middle of a frame, and a seated player who goes
// silent (neither reads nor answers pings).
Outcome half_open(asio::io_context& io, const Options& o, int round) {
    std::vector<std::unique_ptr<Conn>> conns;
    for (int i = 0; i < o.clients; ++i) {
        switch (i % 4) {
        case 0:
            conns.push_back(tcp_only(io, o));
            break;
        case 1: {
            auto c = tcp_only(io, o);
            const std::string partial =
                "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n";
            asio::write(*c->raw, asio::buffer(partial));
            conns.push_back(std::move(c));
            break;
        }
        case 2: {
            auto c = websocket_open(io, o, false);
            send(*c, client_frame(wire::Hello{"faults-1", "fault"}));
            // A binary frame announcing 200 masked bytes, of which 10 come.
            std::string head = {
                '\x82', static_cast<char>(0x80 | 126), '\x00', '\xc8', 'm', 'a', 's', 'k'};
            head += std::string(10, 'x');
            asio::write(c->ws->next_layer(), asio::buffer(head));
            conns.push_back(std::move(c));
            break;
        }
        default:
            conns.push_back(seated(io, o, room_name("silent", round, i)));
            break;
        }
    }
    return await_drop(conns, o.drop_within);
}

// Players who never read, in rooms where a partner sends big calls to them within the rate
// limit: the server must cut them off when their queue is full, tell the partner that they
// left, and keep the partner. (A slow reader itself may never see the end: the server's FIN
// waits behind the data its full window does not take.)
nlohmann::json slow_readers(asio::io_context& io, const Options& o, int round) {
    struct Partner {
        std::unique_ptr<Conn> conn;
        beast::flat_buffer buffer;
        bool reading = false;
        bool saw_leave = false;
        bool broken = false;
        bool counted = false;
        bool pong = false;
    };
    std::vector<std::unique_ptr<Conn>> slow;
    std::vector<Partner> partners;
    const int pairs = std::max(1, o.clients / 10);
    for (int i = 0; i < pairs; ++i) {
        const auto room = room_name("slow", round, 4 * i);
        slow.push_back(seated(io, o, room, true));
        partners.emplace_back().conn = seated(io, o, room);
    }
    // 16 KB calls, 50 a second per partner: about 800 KB a second towards each slow reader.
    const net::Params blobs(4, std::string(4000, 's'));
    const auto frame = client_frame(wire::Rpc{1, "SetResultText", net::Target::Others, blobs});
    const auto read_next = [](Partner& p) {
        p.reading = true;
        p.conn->ws->async_read(p.buffer, [&p](beast::error_code ec, std::size_t) {
            p.reading = false;
            if (ec) {
                p.broken = true;
                return;
            }
            const auto data = p.buffer.cdata();
            for (const auto& m : wire::decode_server_frame(
                     std::string_view(static_cast<const char*>(data.data()), data.size())))
                if (std::holds_alternative<wire::PlayerLeft>(m))
                    p.saw_leave = true;
                else if (std::holds_alternative<wire::Pong>(m))
                    p.pong = true;
            p.buffer.clear();
        });
    };
    const auto start = Clock::now();
    Outcome out;
    out.clients = pairs;
    const auto all_left = [&] {
        return std::all_of(partners.begin(), partners.end(),
                           [](const Partner& p) { return p.saw_leave || p.broken; });
    };
    for (int tick = 0;
         !all_left() && Clock::now() - start < std::chrono::duration<double>(o.drop_within);
         ++tick) {
        for (auto& p : partners) {
            if (p.broken) continue;
            if (!p.saw_leave) {
                beast::error_code ec;
                p.conn->ws->write(asio::buffer(frame), ec);
                if (ec) p.broken = true;
            }
            if (!p.reading && !p.broken) read_next(p);
        }
        io.poll();
        for (auto& p : partners)
            if (p.saw_leave && !p.counted) {
                p.counted = true;
                ++out.dropped;
                out.slowest_drop_s = std::chrono::duration<double>(Clock::now() - start).count();
            }
        std::this_thread::sleep_until(start + std::chrono::milliseconds(20) * (tick + 1));
    }
    // The partners played on: each is still connected and answers a ping.
    int partners_alive = 0;
    for (auto& p : partners) {
        beast::error_code ec;
        if (p.broken) continue;
        p.conn->ws->write(asio::buffer(client_frame(wire::Ping{7})), ec);
        const auto until = Clock::now() + std::chrono::seconds(5);
        while (!ec && !p.pong && !p.broken && Clock::now() < until) {
            if (!p.reading) read_next(p);
            io.run_for(std::chrono::milliseconds(20));
            io.restart();
        }
        if (p.pong) ++partners_alive;
        p.conn->ws->next_layer().close(ec);
        io.run_for(std::chrono::milliseconds(20));
        io.restart();
    }
    io.run_for(std::chrono::milliseconds(50));
    io.restart();
    nlohmann::json j = nlohmann::json::object();
    add(j, out);
    j["partners_alive"] = partners_alive;
    return j;
}

// Players alone in rooms of their own who send big buffered calls until the server refuses
// them: each room keeps its bound, all rooms together the server's, and the hoarders stay
// connected (a refused buffered call is no breach of the rules).
nlohmann::json hoarders(asio::io_context& io, const Options& o, int round) {
    const int n = std::max(1, o.clients / 10);
    const net::Params blobs(15, std::string(4000, 'h'));
    const auto frame =
        client_frame(wire::Rpc{1, "SetCardSVariablen", net::Target::OthersBuffered, blobs});
    int refused = 0, stayed = 0;
    std::vector<std::unique_ptr<Conn>> conns;
    for (int i = 0; i < n; ++i)
        conns.push_back(seated(io, o, room_name("hoard", round, 4 * i)));
    for (auto& c : conns) {
        for (int k = 0; k < 40; ++k)
            send(*c, frame);
        send(*c, client_frame(wire::Ping{9}));
        bool saw_refusal = false, pong = false;
        beast::flat_buffer buffer;
        while (!pong) {
            beast::error_code ec;
            c->ws->read(buffer, ec);
            if (ec) break;
            const auto data = buffer.cdata();
            for (const auto& m : wire::decode_server_frame(
                     std::string_view(static_cast<const char*>(data.data()), data.size()))) {
                if (auto* e = std::get_if<wire::Error>(&m))
                    saw_refusal = saw_refusal || e->code == net::ErrorCode::BufferFull;
                pong = pong || std::holds_alternative<wire::Pong>(m);
            }
            buffer.clear();
        }
        refused += saw_refusal ? 1 : 0;
        stayed += pong ? 1 : 0;
    }
    for (auto& c : conns) {
        beast::error_code ignored;
        c->ws->close(websocket::close_code::normal, ignored);
    }
    return {{"clients", n}, {"refused", refused}, {"stayed", stayed}};
}

// Many clients at once, each sending a burst of frames the server cannot take: each must get
// an error and be closed.
Outcome malformed(asio::io_context& io, const Options& o, int round) {
    std::vector<std::unique_ptr<Conn>> conns;
    std::mt19937 rng(static_cast<std::uint32_t>(round) * 977u + 13u);
    for (int i = 0; i < o.clients; ++i) {
        if (i % 3 == 0)
            conns.push_back(seated(io, o, room_name("malformed", round, i)));
        else {
            auto c = websocket_open(io, o, false);
            send(*c, client_frame(wire::Hello{"faults-1", "fault"}));
            conns.push_back(std::move(c));
        }
    }
    const auto good = client_frame(wire::Rpc{1, "PlayAnim", net::Target::Others, {1, 2, true}});
    for (std::size_t i = 0; i < conns.size(); ++i) {
        auto& c = *conns[i];
        beast::error_code ec;
        for (int k = 0; k < 8 && !ec; ++k) {
            std::string junk;
            switch ((i + static_cast<std::size_t>(k)) % 4) {
            case 0: // random bytes
                junk.resize(1 + rng() % 200);
                for (auto& ch : junk)
                    ch = static_cast<char>(rng());
                break;
            case 1: // a good message cut short
                junk = good.substr(0, 1 + rng() % (good.size() - 1));
                break;
            case 2: // a good message with a byte changed
                junk = good;
                junk[rng() % junk.size()] = static_cast<char>(rng());
                break;
            default: // an array that claims more than it holds
                junk = std::string("\xdd\x7f\xff\xff\xff\x0d", 6);
                break;
            }
            c.ws->write(asio::buffer(junk), ec);
        }
    }
    return await_drop(conns, o.drop_within);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    CLI::App app{"mirvalo-faults: connections that vanish, stay half-open, never read, send "
                 "malformed frames or hoard buffered calls, against a running mirvalo-server, "
                 "round after round; prints one JSON line"};
    app.add_option("--port", o.port, "the server's port on 127.0.0.1")->required();
    app.add_option("--seconds", o.seconds, "rounds start until this time has passed")
        ->check(CLI::Range(1.0, 3600.0))
        ->capture_default_str();
    app.add_option("--clients", o.clients, "connections per fault kind and round")
        ->check(CLI::Range(4, 4000))
        ->capture_default_str();
    app.add_option("--drop-within", o.drop_within,
                   "seconds the server has to end a faulty connection")
        ->capture_default_str();
    CLI11_PARSE(app, argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0) {
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }

    nlohmann::json kinds = {{"vanished", nlohmann::json::object()},
                            {"half_open", nlohmann::json::object()},
                            {"slow_readers", nlohmann::json::object()},
                            {"malformed", nlohmann::json::object()},
                            {"hoarders", nlohmann::json::object()}};
    int rounds = 0;
    int errors = 0;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(o.seconds));
    asio::io_context io;
    while (Clock::now() < end) {
        try {
            add(kinds["vanished"], vanish(io, o, rounds));
            add(kinds["half_open"], half_open(io, o, rounds));
            auto s = slow_readers(io, o, rounds);
            add(kinds["slow_readers"], Outcome{s["clients"], s["dropped"], s["slowest_drop_s"]});
            kinds["slow_readers"]["partners_alive"] =
                kinds["slow_readers"].value("partners_alive", 0) + s["partners_alive"].get<int>();
            add(kinds["malformed"], malformed(io, o, rounds));
            const auto h = hoarders(io, o, rounds);
            for (const char* key : {"clients", "refused", "stayed"})
                kinds["hoarders"][key] = kinds["hoarders"].value(key, 0) + h[key].get<int>();
        } catch (const std::exception& e) {
            std::cerr << "round " << rounds << ": " << e.what() << "\n";
            ++errors;
        }
        ++rounds;
    }
    nlohmann::json j;
    j["rounds"] = rounds;
    j["errors"] = errors;
    j["kinds"] = kinds;
    bool ok = errors == 0;
    for (auto& [name, k] : kinds.items())
        if (name != "hoarders") ok = ok && k.value("dropped", 0) == k.value("clients", 0);
    ok = ok && kinds["hoarders"].value("refused", 0) == kinds["hoarders"].value("clients", 0) &&
         kinds["hoarders"].value("stayed", 0) == kinds["hoarders"].value("clients", 0);
    ok = ok && kinds["slow_readers"].value("partners_alive", 0) ==
                   kinds["slow_readers"].value("clients", 0);
    j["ok"] = ok;
    std::cout << j.dump() << std::endl;
    return ok ? 0 : 3;
}
