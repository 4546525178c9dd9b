/*
 * Turns protocol messages into MessagePack bytes and back. A message is one array: the number of
 * its kind, then its fields in a fixed order without names, so an encode() branch and the matching
 * case of the decoder must agree on order and types. Encoding streams through a Writer into a
 * small buffer. Decoding first parses the bytes into msgpack objects, then a Reader walks them,
 * checking type and size field by field, and refusals are thrown as ProtocolError. Clients'
 * messages are held to exactly the fields known here, while extra fields at the end of a server's
 * are skipped.
 */
#include "net/wire.hpp"

#include <msgpack.hpp>

#include <array>
#include <cstring>

namespace net {

// The switch has no default, so a compiler can warn when a new code lacks its text. Numbers
// outside the enum do get here, since server_message() casts whatever integer it received; they
// fall through to "unknown error".
const char* to_string(ErrorCode code) {
    switch (code) {
    case ErrorCode::None:
        return "none";
    case ErrorCode::Malformed:
        return "malformed message";
    case ErrorCode::UnknownKind:
        return "unknown message kind";
    case ErrorCode::TooLarge:
        return "message too large";
    case ErrorCode::RateLimited:
        return "too many messages";
    case ErrorCode::ServerFull:
        return "server full";
    case ErrorCode::HelloFirst:
        return "hello expected first";
    case ErrorCode::NotAllowed:
        return "not allowed";
    case ErrorCode::InvalidOperation:
        return "invalid operation";
    case ErrorCode::NoRoomFound:
        return "no room found";
    case ErrorCode::RoomNotFound:
        return "room not found";
    case ErrorCode::RoomFull:
        return "room full";
    case ErrorCode::RoomClosed:
        return "room closed";
    case ErrorCode::NameTaken:
        return "room name taken";
    case ErrorCode::InvalidValue:
        return "invalid value";
    case ErrorCode::BufferFull:
        return "room buffer full";
    case ErrorCode::ShuttingDown:
        return "server shutting down";
    case ErrorCode::RejoinRefused:
        return "no place kept";
    case ErrorCode::PlaceTaken:
        return "place taken back elsewhere";
    case ErrorCode::DirectoryDown:
        return "room directory unavailable";
    case ErrorCode::RoomElsewhere:
        return "room on another server";
    }
    return "unknown error";
}

namespace wire {
namespace {

// Marks a player handle among the extension values. Writer and Reader share it, and the Reader
// refuses an extension of any other type.
constexpr std::int8_t player_ext_type = 1;

// The bytes of one message as they are packed: on the stack while they fit (a message is a few
// dozen bytes, seldom a few hundred), on the heap beyond. The message's own string is then made
// once, of its exact size: no allocation of a packing buffer per message, and nothing kept
// beyond the message's size for as long as a room keeps the message.
class PackBuffer {
public:
    PackBuffer() = default;
    // A Writer's packer keeps a pointer to its buffer, so a copy would go on writing into the
    // original.
    PackBuffer(const PackBuffer&) = delete;
    PackBuffer& operator=(const PackBuffer&) = delete;
    void write(const char* data, std::size_t size) {
        // An empty heap_ means that everything is still on the stack. With 500 bytes used, a write
        // of 20 would make 520, more than 512: the 500 move to heap_, the 20 follow, and from then
        // on all writes go there, even small ones that would fit. Testing heap_ first is what
        // keeps the bytes in order.
        if (heap_.empty() && used_ + size <= stack_.size()) {
            std::memcpy(stack_.data() + used_, data, size);
            used_ += size;
            return;
        }
        if (heap_.empty()) heap_.assign(stack_.data(), used_);
        heap_.append(data, size);
    }
    // Copies the bytes out and leaves the buffer as it is, so one buffer serves one message.
    Bytes take() {
        if (!heap_.empty()) return Bytes(heap_.data(), heap_.size()); // not its spare capacity
        return Bytes(stack_.data(), used_);
    }

private:
    // Left uninitialised, as only the first used_ bytes are ever read.
    std::array<char, 512> stack_;
    std::size_t used_ = 0;
    Bytes heap_;
};

using Packer = msgpack::packer<PackBuffer>;

// Builds one message as a chain of calls ending in take(). The array's length goes out first, so
// the calls that follow must add exactly `fields` items: options() adds three, while ints(),
// props(), player() and params() add one nested item each.
class Writer {
public:
    Writer(Kind kind, std::uint32_t fields) : pk_(&buf_) {
        // One more than the fields, for the kind in front.
        pk_.pack_array(fields + 1);
        pk_.pack_uint8(static_cast<std::uint8_t>(kind));
    }
    Writer& i32(std::int32_t v) {
        // msgpack picks the shortest form for the number: 5 takes one byte, 1000 takes three. The
        // reader therefore cannot count on a fixed width and goes by the value alone.
        pk_.pack_int32(v);
        return *this;
    }
    Writer& i64(std::int64_t v) {
        pk_.pack_int64(v);
        return *this;
    }
    Writer& ints(const std::vector<std::int32_t>& v) {
        pk_.pack_array(static_cast<std::uint32_t>(v.size()));
        for (auto n : v)
            i32(n);
        return *this;
    }
    Writer& boolean(bool v) {
        if (v)
            pk_.pack_true();
        else
            pk_.pack_false();
        return *this;
    }
    Writer& str(std::string_view s) {
        pk_.pack_str(static_cast<std::uint32_t>(s.size()));
        pk_.pack_str_body(s.data(), static_cast<std::uint32_t>(s.size()));
        return *this;
    }
    Writer& props(const Properties& p) {
        pk_.pack_map(static_cast<std::uint32_t>(p.size()));
        for (const auto& [k, v] : p) {
            str(k);
            str(v);
        }
        return *this;
    }
    // Three items laid directly into the message, not a nested array; the messages that carry
    // options count them one by one.
    Writer& options(const RoomOptions& o) {
        return i32(o.max_players).boolean(o.open).boolean(o.visible);
    }
    // A nested array of three without a kind in front, which is why Reader::player() starts
    // reading at position 0.
    Writer& player(const PlayerInfo& p) {
        pk_.pack_array(3);
        i32(p.actor).str(p.nickname).props(p.properties);
        return *this;
    }
    Writer& params(const Params& ps) {
        pk_.pack_array(static_cast<std::uint32_t>(ps.size()));
        for (const auto& v : ps)
            value(v);
        return *this;
    }
    Bytes take() { return buf_.take(); }

private:
    // Writes no tag of its own: the MessagePack type tells the reader which alternative it was, so
    // the alternatives must stay distinct on the wire. The last branch takes whatever the others
    // leave, today PlayerRef alone; a new alternative of Value needs its own branch before it.
    void value(const Value& v) {
        std::visit(
            [this](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::int32_t>) {
                    i32(x);
                } else if constexpr (std::is_same_v<T, bool>) {
                    boolean(x);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    str(x);
                } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
                    ints(x);
                } else {
                    // A player handle is an extension value: four bytes, big-endian actor.
                    auto u = static_cast<std::uint32_t>(x.actor);
                    // Actor 258 is 0x00000102 and goes out as the bytes 0, 0, 1, 2. Shifting the
                    // unsigned copy gives the same bytes on every machine.
                    const char body[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                                          static_cast<char>(u >> 8), static_cast<char>(u)};
                    pk_.pack_ext(4, player_ext_type);
                    pk_.pack_ext_body(body, 4);
                }
            },
            v);
    }

    PackBuffer buf_;
    Packer pk_;
};

// Being [[noreturn]], it can end a function that returns a value, as in as_i32(), without a return
// after it.
[[noreturn]] void malformed(const std::string& what) {
    throw ProtocolError(ErrorCode::Malformed, what);
}

// msgpack sorts integers by sign, not by width, so both types have to be accepted and checked
// against the 32-bit range. 2147483647 passes and 2147483648 is refused.
std::int32_t as_i32(const msgpack::object& o) {
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
        if (o.via.u64 > static_cast<std::uint64_t>(INT32_MAX)) malformed("integer out of range");
        return static_cast<std::int32_t>(o.via.u64);
    }
    if (o.type == msgpack::type::NEGATIVE_INTEGER) {
        if (o.via.i64 < INT32_MIN) malformed("integer out of range");
        return static_cast<std::int32_t>(o.via.i64);
    }
    malformed("integer expected");
}

std::int64_t as_i64(const msgpack::object& o) {
    if (o.type == msgpack::type::POSITIVE_INTEGER) {
        if (o.via.u64 > static_cast<std::uint64_t>(INT64_MAX)) malformed("integer out of range");
        return static_cast<std::int64_t>(o.via.u64);
    }
    // A negative integer is already held as an int64_t, so there is no range left to check.
    if (o.type == msgpack::type::NEGATIVE_INTEGER) return o.via.i64;
    malformed("integer expected");
}

// Texts from a client must be UTF-8; the server's are taken as they come, so that a client
// never leaves a server over a text it only shows.
enum class Text { Any, Utf8 };

// A wrong type is Malformed, but a text that is too long or not UTF-8 is an InvalidValue, which
// decode_client() ties to the operation it belonged to. The limit counts bytes, not letters: 64
// bytes hold only 32 letters of two bytes each. The length is checked before the text is copied.
std::string as_str(const msgpack::object& o, std::size_t max, const char* what, Text text) {
    if (o.type != msgpack::type::STR) malformed(std::string(what) + ": text expected");
    if (o.via.str.size > max)
        throw ProtocolError(ErrorCode::InvalidValue,
                            std::string(what) + " longer than " + std::to_string(max) + " bytes");
    std::string s(o.via.str.ptr, o.via.str.size);
    if (text == Text::Utf8 && !valid_utf8(s))
        throw ProtocolError(ErrorCode::InvalidValue, std::string(what) + " is not valid UTF-8");
    return s;
}

// Walks the items of one decoded array from front to back. It borrows them, so the Parsed they
// came from must outlive the reader, while the values it returns are copies of their own. The
// methods move the position on, so fields have to be read in the order they were written.
class Reader {
public:
    explicit Reader(const msgpack::object& array, Text text = Text::Any)
        : items_(array.via.array.ptr), size_(array.via.array.size), text_(text) {}

    std::int32_t i32() { return as_i32(next()); }
    std::int64_t i64() { return as_i64(next()); }
    // The announced size is checked before reserve(), so memory is set aside for at most `max`
    // integers.
    std::vector<std::int32_t> ints(std::size_t max, const char* what) {
        const auto& o = next();
        if (o.type != msgpack::type::ARRAY) malformed(std::string(what) + ": integers expected");
        if (o.via.array.size > max)
            throw ProtocolError(ErrorCode::InvalidValue, std::string(what) + ": too many");
        std::vector<std::int32_t> v;
        v.reserve(o.via.array.size);
        for (std::uint32_t i = 0; i < o.via.array.size; ++i)
            v.push_back(as_i32(o.via.array.ptr[i]));
        return v;
    }
    bool boolean() {
        const auto& o = next();
        if (o.type != msgpack::type::BOOLEAN) malformed("truth value expected");
        return o.via.boolean;
    }
    std::string str(std::size_t max, const char* what) { return as_str(next(), max, what, text_); }
    Properties props() {
        const auto& o = next();
        if (o.type != msgpack::type::MAP) malformed("properties expected");
        // Counts the entries as sent, before equal keys fall together in the map.
        if (o.via.map.size > limits::max_properties)
            throw ProtocolError(ErrorCode::InvalidValue, "too many properties");
        Properties p;
        for (std::uint32_t i = 0; i < o.via.map.size; ++i) {
            auto key = as_str(o.via.map.ptr[i].key, limits::max_key, "property key", text_);
            if (key.empty()) throw ProtocolError(ErrorCode::InvalidValue, "empty property key");
            // When a key comes twice, the later value wins. An empty value is accepted, an empty
            // key is not.
            p[std::move(key)] =
                as_str(o.via.map.ptr[i].val, limits::max_value, "property value", text_);
        }
        return p;
    }
    RoomOptions options() {
        RoomOptions o;
        o.max_players = i32();
        o.open = boolean();
        o.visible = boolean();
        // A room takes from 1 to 16 players; 0 and 17 are refused as InvalidValue, after all three
        // fields have been read.
        if (o.max_players < 1 || o.max_players > limits::max_players)
            throw ProtocolError(ErrorCode::InvalidValue, "maximum players out of range");
        return o;
    }
    PlayerInfo player() {
        const auto& o = next();
        if (o.type != msgpack::type::ARRAY || o.via.array.size != 3) malformed("player expected");
        Reader r(o, text_);
        // The constructor starts a reader past the kind, at position 1. A nested player has no
        // kind, so its first item is the actor and reading must begin at 0.
        r.pos_ = 0;
        PlayerInfo p;
        p.actor = r.i32();
        p.nickname = r.str(limits::max_nickname, "nickname");
        p.properties = r.props();
        return p;
    }
    // Up to 64 values of mixed kinds; an empty array gives an empty list. The limit is on the
    // number of parameters, while value() bounds the size of each.
    Params params() {
        const auto& o = next();
        if (o.type != msgpack::type::ARRAY) malformed("parameters expected");
        if (o.via.array.size > limits::max_params)
            throw ProtocolError(ErrorCode::InvalidValue, "too many parameters");
        Params ps;
        ps.reserve(o.via.array.size);
        for (std::uint32_t i = 0; i < o.via.array.size; ++i)
            ps.push_back(value(o.via.array.ptr[i]));
        return ps;
    }
    // Lets a decoder ask whether an optional field at the end was sent before it reads it, since
    // next() throws when nothing is left.
    std::size_t remaining() const { return size_ - pos_; }
    // The strict end of a message: a field left unread makes it malformed. skip_rest() is the
    // lenient one and satisfies this check as well.
    void done() const {
        if (pos_ != size_) malformed("unexpected fields");
    }
    void skip_rest() { pos_ = size_; }

private:
    // The fields are fetched here, so a message cut short ends in "missing field" instead of a
    // read beyond the array.
    const msgpack::object& next() {
        if (pos_ >= size_) malformed("missing field");
        return items_[pos_++];
    }
    // Finds the alternative of Value from the MessagePack type alone. An array is taken as a list
    // of integers, so an array holding a text fails in as_i32(), and an empty one becomes an empty
    // list. Types without an alternative, such as nil, maps and floats, are malformed.
    Value value(const msgpack::object& o) const {
        switch (o.type) {
        case msgpack::type::POSITIVE_INTEGER:
        case msgpack::type::NEGATIVE_INTEGER:
            return as_i32(o);
        case msgpack::type::BOOLEAN:
            return o.via.boolean;
        case msgpack::type::STR:
            return as_str(o, limits::max_string_param, "text parameter", text_);
        case msgpack::type::ARRAY: {
            if (o.via.array.size > limits::max_int_array)
                throw ProtocolError(ErrorCode::InvalidValue, "integer array too long");
            std::vector<std::int32_t> v;
            v.reserve(o.via.array.size);
            for (std::uint32_t i = 0; i < o.via.array.size; ++i)
                v.push_back(as_i32(o.via.array.ptr[i]));
            return v;
        }
        case msgpack::type::EXT: {
            // The size is checked before the four bytes below are read.
            if (o.via.ext.type() != player_ext_type || o.via.ext.size != 4)
                malformed("unknown parameter kind");
            // Read as unsigned bytes, so that one of 0x80 or more is not sign-extended into the
            // higher bits. The bytes 0, 0, 1, 2 give 258 again.
            const auto* b = reinterpret_cast<const unsigned char*>(o.via.ext.data());
            auto u = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                     (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
            return PlayerRef{static_cast<std::int32_t>(u)};
        }
        default:
            malformed("unknown parameter kind");
        }
    }

    const msgpack::object* items_;
    std::uint32_t size_;
    // Position 0 holds the kind, which parse_next() has already read.
    std::uint32_t pos_ = 1;
    Text text_;
};

// Parses one message into its top-level array; the handle owns the decoded objects.
struct Parsed {
    msgpack::object_handle handle;
    // Can be any number from 0 to 255, including one that names no message; the decoders' default
    // branches and known_server_kind() deal with those.
    Kind kind;
};

// The message that starts at `offset` of the frame; moves `offset` past it.
Parsed parse_next(std::string_view frame, std::size_t& offset) {
    // Bounds on container sizes and nesting, so a short frame cannot announce a huge array.
    const msgpack::unpack_limit limit(limits::max_int_array + 1, limits::max_properties + 1,
                                      limits::max_frame_bytes, 1, 8, 4);
    // A message decodes into a few hundred bytes: its zone starts with a chunk the allocator
    // keeps at hand, where msgpack's default of 8 KiB went past its caches at every message.
    constexpr std::size_t zone_chunk_bytes = 1024;
    // The array and map limits above lie one past what the Reader accepts. An array of 1025
    // integers still parses and is then refused as InvalidValue, which spoils one message only;
    // with 1026 the parser itself gives up and the frame is Malformed.
    Parsed p{};
    try {
        auto zone = std::make_unique<msgpack::zone>(zone_chunk_bytes);
        // Remembered because unpack() moves `offset`. If it has not moved, the handle stays empty
        // and the check for an array below refuses the frame.
        const std::size_t start = offset;
        const msgpack::object o =
            msgpack::unpack(*zone, frame.data(), frame.size(), offset, nullptr, nullptr, limit);
        // As unpack() with a zone of its own: no object unless something was read.
        if (offset != start) p.handle = msgpack::object_handle(o, std::move(zone));
    } catch (const std::exception& e) {
        malformed(std::string("undecodable frame: ") + e.what());
    }
    const auto& o = p.handle.get();
    // An empty array is refused as well, since the next line reads the kind from its first item.
    if (o.type != msgpack::type::ARRAY || o.via.array.size == 0) malformed("array expected");
    const auto& k = o.via.array.ptr[0];
    // Without this bound the cast would cut a large number down to some other kind. It holds for
    // server frames too: decode_server_frame() skips unknown kinds up to 255, but a higher number
    // makes it throw.
    if (k.type != msgpack::type::POSITIVE_INTEGER || k.via.u64 > 255)
        throw ProtocolError(ErrorCode::UnknownKind, "unknown message kind");
    p.kind = static_cast<Kind>(k.via.u64);
    return p;
}

// A frame of exactly one message.
Parsed parse(std::string_view frame) {
    if (frame.size() > limits::max_frame_bytes)
        throw ProtocolError(ErrorCode::TooLarge, "frame too large");
    std::size_t offset = 0;
    auto p = parse_next(frame, offset);
    // Bytes after the message refuse the whole frame. Only decode_server_frame() takes several
    // messages in a row.
    if (offset != frame.size()) malformed("trailing bytes");
    return p;
}

// Declared ahead because the public decoders call them before their definitions, which come in
// later blocks of the same unnamed namespace.
ServerMessage server_message(const Parsed& parsed);
ClientMessage client_message(const Parsed& parsed);

Target to_target(std::int32_t t) {
    // A range check is enough because the targets are numbered 0 to 4 without a gap. Player has to
    // stay the highest; a target numbered above it would be refused here until the bound moves.
    if (t < 0 || t > static_cast<std::int32_t>(Target::Player))
        throw ProtocolError(ErrorCode::InvalidValue, "unknown target");
    return static_cast<Target>(t);
}

// Joins one lambda per message type into a single visitor. std::visit needs a match for every
// alternative, so a message type without its lambda fails to compile instead of going unsent.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

Bytes encode(const ClientMessage& message) {
    return std::visit(
        Overloaded{
            [](const Hello& m) {
                // Without a level the first level's hello, which every server reads.
                if (m.level == 0)
                    return Writer(Kind::Hello, 2).str(m.version).str(m.nickname).take();
                // The level is a third field at the end, which client_message() finds through
                // remaining().
                return Writer(Kind::Hello, 3).str(m.version).str(m.nickname).i32(m.level).take();
            },
            [](const JoinLobby&) { return Writer(Kind::JoinLobby, 0).take(); },
            [](const LeaveLobby&) { return Writer(Kind::LeaveLobby, 0).take(); },
            [](const JoinRandom&) { return Writer(Kind::JoinRandom, 0).take(); },
            [](const CreateRoom& m) {
                // Four fields: the name and the three that options() writes.
                return Writer(Kind::CreateRoom, 4).str(m.name).options(m.options).take();
            },
            [](const JoinRoom& m) { return Writer(Kind::JoinRoom, 1).str(m.name).take(); },
            [](const JoinOrCreate& m) {
                return Writer(Kind::JoinOrCreate, 4).str(m.name).options(m.options).take();
            },
            [](const LeaveRoom&) { return Writer(Kind::LeaveRoom, 0).take(); },
            [](const SetNickname& m) {
                return Writer(Kind::SetNickname, 1).str(m.nickname).take();
            },
            [](const SetProperties& m) {
                return Writer(Kind::SetProperties, 2).i32(m.actor).props(m.properties).take();
            },
            [](const SetRoomFlags& m) {
                return Writer(Kind::SetRoomFlags, 2).boolean(m.open).boolean(m.visible).take();
            },
            [](const LoadScene& m) { return Writer(Kind::LoadScene, 1).i32(m.index).take(); },
            [](const Rpc& m) {
                // Only a call to one player carries `to`, as a fifth field after the parameters.
                // client_message() refuses the field with any other target, and its absence with
                // this one.
                const bool to_one = m.target == Target::Player;
                Writer w(Kind::Rpc, to_one ? 5 : 4);
                w.i32(m.view).str(m.name).i32(static_cast<std::int32_t>(m.target)).params(m.params);
                if (to_one) w.i32(m.to);
                return w.take();
            },
            [](const Ping& m) { return Writer(Kind::Ping, 1).i32(m.token).take(); },
            [](const RejoinRoom& m) {
                return Writer(Kind::RejoinRoom, 4)
                    .str(m.name)
                    .i32(m.actor)
                    .str(m.token)
                    .i64(m.received)
                    .take();
            },
        },
        message);
}

Bytes encode(const ServerMessage& message) {
    return std::visit(
        Overloaded{
            [](const Welcome& m) {
                // Mirrors the hello: level 0 is left out, and the client then keeps the default of
                // Welcome.
                if (m.level == 0) return Writer(Kind::Welcome, 0).take();
                return Writer(Kind::Welcome, 1).i32(m.level).take();
            },
            [](const JoinedLobby&) { return Writer(Kind::JoinedLobby, 0).take(); },
            [](const LeftLobby&) { return Writer(Kind::LeftLobby, 0).take(); },
            [](const OpFailed& m) {
                return Writer(Kind::OpFailed, 3)
                    .i32(static_cast<std::int32_t>(m.op))
                    .i32(static_cast<std::int32_t>(m.code))
                    .str(m.text)
                    .take();
            },
            [](const JoinedRoom& m) {
                // The seven fixed fields are the name, three options, local actor, master and
                // scene; then one item follows per player. With two players the count is 9, and
                // the array has 10 items with the kind.
                Writer w(Kind::JoinedRoom, 7 + static_cast<std::uint32_t>(m.players.size()));
                w.str(m.name).options(m.options).i32(m.local_actor).i32(m.master).i32(m.scene);
                for (const auto& p : m.players)
                    w.player(p);
                return w.take();
            },
            [](const LeftRoom&) { return Writer(Kind::LeftRoom, 0).take(); },
            [](const PlayerEntered& m) {
                return Writer(Kind::PlayerEntered, 1).player(m.player).take();
            },
            [](const PlayerLeft& m) { return Writer(Kind::PlayerLeft, 1).i32(m.actor).take(); },
            [](const MasterSwitched& m) {
                return Writer(Kind::MasterSwitched, 1).i32(m.actor).take();
            },
            [](const PropertiesChanged& m) {
                return Writer(Kind::PropertiesChanged, 2).i32(m.actor).props(m.properties).take();
            },
            [](const NicknameChanged& m) {
                return Writer(Kind::NicknameChanged, 2).i32(m.actor).str(m.nickname).take();
            },
            [](const RoomFlagsChanged& m) {
                return Writer(Kind::RoomFlagsChanged, 2).boolean(m.open).boolean(m.visible).take();
            },
            [](const SceneLoad& m) { return Writer(Kind::SceneLoad, 1).i32(m.index).take(); },
            [](const RpcEvent& m) {
                return Writer(Kind::RpcEvent, 4)
                    .i32(m.sender)
                    .i32(m.view)
                    .str(m.name)
                    .params(m.params)
                    .take();
            },
            [](const Pong& m) { return Writer(Kind::Pong, 1).i32(m.token).take(); },
            [](const Error& m) {
                return Writer(Kind::Error, 2)
                    .i32(static_cast<std::int32_t>(m.code))
                    .str(m.text)
                    .take();
            },
            [](const RoomTicket& m) {
                // Five fields, as the list of inactive players is one nested array however many it
                // holds.
                return Writer(Kind::RoomTicket, 5)
                    .str(m.token)
                    .boolean(m.rejoined)
                    .i64(m.calls_before)
                    .i32(m.grace_ms)
                    .ints(m.inactive)
                    .take();
            },
            [](const PlayerInactive& m) {
                return Writer(Kind::PlayerInactive, 1).i32(m.actor).take();
            },
            [](const PlayerActive& m) { return Writer(Kind::PlayerActive, 1).i32(m.actor).take(); },
            [](const Redirect& m) {
                return Writer(Kind::Redirect, 2)
                    .i32(static_cast<std::int32_t>(m.op))
                    .str(m.url)
                    .take();
            },
        },
        message);
}

ClientMessage decode_client(std::string_view frame) {
    // Parsed outside the try: when the frame itself cannot be read, there is no operation to name
    // and the error leaves with its `op` untouched.
    auto parsed = parse(frame);
    try {
        return client_message(parsed);
    } catch (ProtocolError& e) {
        // The frame was one whole message: a refused value refuses only that message.
        if (e.code == ErrorCode::InvalidValue) e.op = parsed.kind;
        throw;
    }
}

namespace {
// Each case reads its fields in wire order, and done() at the end insists that none is left. Texts
// must be valid UTF-8 here.
ClientMessage client_message(const Parsed& parsed) {
    Reader r(parsed.handle.get(), Text::Utf8);
    ClientMessage m;
    switch (parsed.kind) {
    case Kind::Hello: {
        Hello h;
        h.version = r.str(limits::max_version, "game version");
        h.nickname = r.str(limits::max_nickname, "nickname");
        if (r.remaining() > 0) {
            h.level = r.i32();
            // A level that is sent must be at least 1; level 0 is expressed by leaving the field
            // out, just as encode() does.
            if (h.level < 1) throw ProtocolError(ErrorCode::InvalidValue, "protocol level below 1");
        }
        // A later client's hello may say more than this build knows: the rest is skipped.
        r.skip_rest();
        m = std::move(h);
        break;
    }
    case Kind::JoinLobby:
        m = JoinLobby{};
        break;
    case Kind::LeaveLobby:
        m = LeaveLobby{};
        break;
    case Kind::JoinRandom:
        m = JoinRandom{};
        break;
    case Kind::CreateRoom: {
        // The name comes before the options on the wire, so it is taken from the reader first.
        auto name = r.str(limits::max_room_name, "room name");
        m = CreateRoom{std::move(name), r.options()};
        break;
    }
    case Kind::JoinRoom:
        m = JoinRoom{r.str(limits::max_room_name, "room name")};
        break;
    case Kind::JoinOrCreate: {
        auto name = r.str(limits::max_room_name, "room name");
        m = JoinOrCreate{std::move(name), r.options()};
        break;
    }
    case Kind::LeaveRoom:
        m = LeaveRoom{};
        break;
    case Kind::SetNickname:
        m = SetNickname{r.str(limits::max_nickname, "nickname")};
        break;
    case Kind::SetProperties: {
        auto actor = r.i32();
        m = SetProperties{actor, r.props()};
        break;
    }
    case Kind::SetRoomFlags: {
        auto open = r.boolean();
        m = SetRoomFlags{open, r.boolean()};
        break;
    }
    case Kind::LoadScene:
        m = LoadScene{r.i32()};
        break;
    case Kind::Rpc: {
        Rpc rpc;
        rpc.view = r.i32();
        rpc.name = r.str(limits::max_rpc_name, "call name");
        // Checked before the cast, so the comparisons with Target::Player below work on a known
        // target.
        rpc.target = to_target(r.i32());
        rpc.params = r.params();
        // The player a call to one player is for: that call has the field, no other has it.
        const bool names_one = r.remaining() > 0;
        if (names_one) rpc.to = r.i32();
        if (rpc.target == Target::Player && !names_one)
            throw ProtocolError(ErrorCode::InvalidValue, "a call to one player names no player");
        if (rpc.target != Target::Player && names_one)
            throw ProtocolError(ErrorCode::InvalidValue,
                                "only a call to one player names a player");
        m = std::move(rpc);
        break;
    }
    case Kind::Ping:
        m = Ping{r.i32()};
        break;
    case Kind::RejoinRoom: {
        RejoinRoom j;
        j.name = r.str(limits::max_room_name, "room name");
        j.actor = r.i32();
        j.token = r.str(limits::rejoin_token, "rejoin token");
        j.received = r.i64();
        // -1 is the lowest count accepted; whatever lies below is refused as a bad value, not as a
        // broken message.
        if (j.received < -1)
            throw ProtocolError(ErrorCode::InvalidValue, "calls received below -1");
        m = std::move(j);
        break;
    }
    default:
        // Also reached by the server's own kinds, which a client may not send.
        throw ProtocolError(ErrorCode::UnknownKind, "unknown message kind");
    }
    // Hello passes this because it has skipped its rest; in the other cases an extra field refuses
    // the message.
    r.done();
    return m;
}

// Relies on the server's kinds forming one unbroken run from Welcome to Redirect. A kind added
// beyond Redirect is skipped as unknown until this bound moves, and one inside the run needs its
// case in server_message(), or decoding throws.
bool known_server_kind(Kind kind) {
    return kind >= Kind::Welcome && kind <= Kind::Redirect;
}
} // namespace

// Takes exactly one message of at most 64 KiB and throws on an unknown kind. decode_server_frame()
// differs on all three: several messages, up to 256 KiB together, unknown kinds passed over.
ServerMessage decode_server(std::string_view frame) {
    return server_message(parse(frame));
}

// Returns the messages in the order they were packed. It is all or nothing: if the third is
// malformed, the first two are lost with the exception. A frame of unknown kinds alone gives an
// empty list.
std::vector<ServerMessage> decode_server_frame(std::string_view frame) {
    if (frame.size() > limits::max_server_frame_bytes)
        throw ProtocolError(ErrorCode::TooLarge, "frame too large");
    if (frame.empty()) malformed("empty frame");
    std::vector<ServerMessage> messages;
    std::size_t offset = 0;
    // Each round either moves `offset` forward or throws, so the loop ends. A skipped message has
    // been stepped over by then as well.
    while (offset < frame.size()) {
        auto parsed = parse_next(frame, offset);
        // A later server's message that this build has no use for.
        if (!known_server_kind(parsed.kind)) continue;
        messages.push_back(server_message(parsed));
    }
    return messages;
}

namespace {
// Reads texts as they come, with lengths still checked, and tolerates extra fields at the end. A
// missing or mistyped field throws here just as it does for a client's message.
ServerMessage server_message(const Parsed& parsed) {
    Reader r(parsed.handle.get());
    ServerMessage m;
    switch (parsed.kind) {
    case Kind::Welcome: {
        Welcome w;
        // A welcome without a level leaves the field at its default.
        if (r.remaining() > 0) w.level = r.i32();
        m = w;
        break;
    }
    case Kind::JoinedLobby:
        m = JoinedLobby{};
        break;
    case Kind::LeftLobby:
        m = LeftLobby{};
        break;
    case Kind::OpFailed: {
        OpFailed f;
        // Neither number is checked against its enum, so a newer server can send one this build
        // does not know. kind_name() and to_string() both have a fallback text for that.
        f.op = static_cast<Kind>(r.i32());
        f.code = static_cast<ErrorCode>(r.i32());
        f.text = r.str(1024, "error text");
        m = std::move(f);
        break;
    }
    case Kind::JoinedRoom: {
        JoinedRoom j;
        // Accepts up to 96 bytes, 32 more than a client may send as a room name.
        j.name = r.str(limits::max_room_name + 32, "room name");
        j.options = r.options();
        j.local_actor = r.i32();
        j.master = r.i32();
        j.scene = r.i32();
        // Takes everything up to the end as players, so this message cannot gain a field after
        // them: an older client would try to read it as a player and fail.
        while (r.remaining() > 0)
            j.players.push_back(r.player());
        m = std::move(j);
        break;
    }
    case Kind::LeftRoom:
        m = LeftRoom{};
        break;
    case Kind::PlayerEntered:
        m = PlayerEntered{r.player()};
        break;
    case Kind::PlayerLeft:
        m = PlayerLeft{r.i32()};
        break;
    case Kind::MasterSwitched:
        m = MasterSwitched{r.i32()};
        break;
    case Kind::PropertiesChanged: {
        auto actor = r.i32();
        m = PropertiesChanged{actor, r.props()};
        break;
    }
    case Kind::NicknameChanged: {
        auto actor = r.i32();
        m = NicknameChanged{actor, r.str(limits::max_nickname, "nickname")};
        break;
    }
    case Kind::RoomFlagsChanged: {
        auto open = r.boolean();
        m = RoomFlagsChanged{open, r.boolean()};
        break;
    }
    case Kind::SceneLoad:
        m = SceneLoad{r.i32()};
        break;
    case Kind::RpcEvent: {
        RpcEvent e;
        e.sender = r.i32();
        e.view = r.i32();
        e.name = r.str(limits::max_rpc_name, "call name");
        e.params = r.params();
        m = std::move(e);
        break;
    }
    case Kind::Pong:
        m = Pong{r.i32()};
        break;
    case Kind::Error: {
        auto code = static_cast<ErrorCode>(r.i32());
        m = Error{code, r.str(1024, "error text")};
        break;
    }
    case Kind::RoomTicket: {
        RoomTicket t;
        t.token = r.str(limits::rejoin_token, "rejoin token");
        t.rejoined = r.boolean();
        t.calls_before = r.i64();
        t.grace_ms = r.i32();
        // At most 16 actors, as many as a room can hold.
        t.inactive = r.ints(static_cast<std::size_t>(limits::max_players), "inactive players");
        m = std::move(t);
        break;
    }
    case Kind::PlayerInactive:
        m = PlayerInactive{r.i32()};
        break;
    case Kind::PlayerActive:
        m = PlayerActive{r.i32()};
        break;
    case Kind::Redirect: {
        Redirect d;
        d.op = static_cast<Kind>(r.i32());
        d.url = r.str(limits::max_url, "redirect address");
        m = std::move(d);
        break;
    }
    default:
        // Matters to decode_server(), which does not filter kinds beforehand.
        throw ProtocolError(ErrorCode::UnknownKind, "unknown message kind");
    }
    // Fields a later server added after the ones this build knows are skipped.
    r.skip_rest();
    return m;
}
} // namespace

// Decodes each character and accepts only well-formed UTF-8, refusing overlong forms, surrogates
// and values past U+10FFFF. An empty text is valid, and so is a zero byte inside one.
bool valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        std::ptrdiff_t more = 0;
        std::uint32_t cp = 0;
        std::uint32_t least = 0; // the smallest code point of this length: below it is overlong
        // The lead byte's high bits give the length and its low bits the start of the code point.
        // For C3 A9, one byte follows: 0x03 shifted by 6 is 0xC0, and with 0x29 from the second
        // byte it makes 0xE9.
        if ((lead & 0xE0) == 0xC0) {
            more = 1;
            cp = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2;
            cp = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3;
            cp = lead & 0x07;
            least = 0x10000;
        } else {
            return false; // a continuation byte first, or no lead byte at all
        }
        // The text ends inside the character. With E2 82 at the end, two bytes are left but three
        // are needed, so the loop below would read past the end.
        if (end - p <= more) return false;
        for (std::ptrdiff_t i = 1; i <= more; ++i) {
            // Every following byte must look like 10xxxxxx and adds six bits.
            if ((p[i] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3Fu);
        }
        // C0 AF decodes to 0x2F, below the 0x80 that a two-byte form starts from, so it is refused
        // as a second spelling of "/". F4 90 80 80 gives 0x110000, just past the last code point.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += more + 1;
    }
    return true;
}

// Names the operations a client can ask for. All other kinds, numbers without an enumerator
// included, share the default text, so the result is never null.
const char* kind_name(Kind kind) {
    switch (kind) {
    case Kind::Hello:
        return "hello";
    case Kind::JoinLobby:
        return "join lobby";
    case Kind::LeaveLobby:
        return "leave lobby";
    case Kind::JoinRandom:
        return "join random room";
    case Kind::CreateRoom:
        return "create room";
    case Kind::JoinRoom:
        return "join room";
    case Kind::JoinOrCreate:
        return "join or create room";
    case Kind::LeaveRoom:
        return "leave room";
    case Kind::SetNickname:
        return "set nickname";
    case Kind::SetProperties:
        return "set properties";
    case Kind::SetRoomFlags:
        return "set room flags";
    case Kind::LoadScene:
        return "load scene";
    case Kind::Rpc:
        return "remote call";
    case Kind::Ping:
        return "ping";
    case Kind::RejoinRoom:
        return "rejoin room";
    default:
        return "server message";
    }
}

} // namespace wire
} // namespace net
