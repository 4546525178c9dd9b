// The client library's decoder on any bytes: a frame from the server decodes to messages or
// throws ProtocolError (the only exception the client catches), and every message it accepts
// encodes to bytes that decode and encode to the same bytes again. The server's decoder of
// client frames is held to the same.
#include "fuzz_check.hpp"
#include "net/wire.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

namespace wire = net::wire;

void server_round_trip(const wire::ServerMessage& m) {
    const auto bytes = wire::encode(m);
    const auto again = wire::decode_server_frame(bytes);
    FUZZ_CHECK(again.size() == 1);
    FUZZ_CHECK(wire::encode(again.front()) == bytes);
}

void client_round_trip(const wire::ClientMessage& m) {
    const auto bytes = wire::encode(m);
    FUZZ_CHECK(wire::encode(wire::decode_client(bytes)) == bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view frame(reinterpret_cast<const char*>(data), size);
    try {
        for (const auto& m : wire::decode_server_frame(frame))
            server_round_trip(m);
    } catch (const wire::ProtocolError&) {
    }
    try {
        server_round_trip(wire::decode_server(frame));
    } catch (const wire::ProtocolError&) {
    }
    try {
        client_round_trip(wire::decode_client(frame));
    } catch (const wire::ProtocolError&) {
    }
    return 0;
}
