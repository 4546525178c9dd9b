// The per-user settings store on SQLite: kinds, exact keys, durability and damaged files.
#include "helpers.hpp"

#include "engine/settings_store.hpp"
#include "settings/keys.hpp"

#include <sqlite3.h>

#include <climits>
#include <fstream>
#include <iterator>

using namespace engine;
using engine_test::EnvVar;
using engine_test::TempDir;

namespace {

// The tests drive a SettingsStore through its public calls and compare what it reads back, either
// in memory or on settings.db in a temporary folder. The fixture supplies that folder and a
// captured log, and gtest builds a new fixture for each test. Tests of durability close one store
// and open another on the same folder; tests of damage write rows or raw bytes themselves before
// opening. The DataFolder tests at the end check how the folder itself is chosen.
class StoreTest : public ::testing::Test {
protected:
    StoreTest() {
        log_.set_stderr(false);
        log_.set_capture(true);
    }
    // Must name the same file that open() uses, because the damage tests write to this path
    // directly and expect the store to find it.
    std::filesystem::path file() const { return dir_.path() / "settings.db"; }
    // Each call gives a separate store on the same folder, so a test can hold two connections at
    // once or reset one and look at what is left on disk.
    std::unique_ptr<SettingsStore> open() { return SettingsStore::open_folder(dir_.path(), log_); }

    Log log_;
    TempDir dir_;
};

// Needs an empty store: the first checks expect defaults. Asking with a default must not create
// the key, which is why has() is still false after get_int().
void exercise_kinds(SettingsStore& s) {
    EXPECT_EQ(s.get_int("Player", 3), 3);
    EXPECT_EQ(s.get_float("ANIMSPEED", 0.5f), 0.5f);
    EXPECT_EQ(s.get_string("FEUER", "1"), "1");
    EXPECT_FALSE(s.has("Player"));

    EXPECT_TRUE(s.set_int("Player", 4));
    // The smallest int, written as a subtraction because 2147483648 does not fit an int and so
    // cannot simply be negated as one.
    EXPECT_TRUE(s.set_int("Games", -2147483647 - 1));
    EXPECT_TRUE(s.set_float("ANIMSPEED", 0.35f));
    EXPECT_TRUE(s.set_string("NICKNAME", "Jörg ♥"));
    EXPECT_EQ(s.get_int("Player", 3), 4);
    EXPECT_EQ(s.get_int("Games", 0), -2147483647 - 1);
    // Exact comparison is right here: a float widened to SQLite's double and narrowed again comes
    // back as the same float.
    EXPECT_EQ(s.get_float("ANIMSPEED", 0.5f), 0.35f);
    EXPECT_EQ(s.get_string("NICKNAME", ""), "Jörg ♥");
    EXPECT_TRUE(s.has("Player"));

    // Writing a key again replaces its value, also with another kind.
    EXPECT_TRUE(s.set_int("Player", 1));
    EXPECT_EQ(s.get_int("Player", 3), 1);
    EXPECT_TRUE(s.set_string("Player", "2"));
    EXPECT_EQ(s.get_string("Player", ""), "2");
    // The key now holds a string, so the int read gives its default 3, neither the text "2" parsed
    // nor the earlier 1.
    EXPECT_EQ(s.get_int("Player", 3), 3);
}

TEST_F(StoreTest, KindsWithDefaultsInMemory) {
    auto s = SettingsStore::in_memory(log_);
    EXPECT_TRUE(s->path().empty());
    exercise_kinds(*s);
}

TEST_F(StoreTest, KindsWithDefaultsOnFile) {
    auto s = open();
    EXPECT_EQ(s->path(), file());
    exercise_kinds(*s);
}

// A browser keeps the file only when told after writes: every write made counts, reads do not.
TEST_F(StoreTest, WritesAreCountedInMemoryAndOnFile) {
    for (const bool on_file : {false, true}) {
        auto s = on_file ? open() : SettingsStore::in_memory(log_);
        EXPECT_EQ(s->writes(), 0u) << on_file;
        ASSERT_TRUE(s->set_int("a", 1));
        ASSERT_TRUE(s->set_float("b", 2.5f));
        ASSERT_TRUE(s->set_string("c", "x"));
        ASSERT_TRUE(s->set_int("a", 1)); // the same value again is a write too
        (void)s->get_int("a", 0);
        (void)s->has("c");
        // Three first writes plus the repeated one make 4; the two reads add nothing.
        EXPECT_EQ(s->writes(), 4u) << on_file;
    }
}

TEST_F(StoreTest, KindMismatchGivesTheDefault) {
    auto s = SettingsStore::in_memory(log_);
    s->set_int("i", 7);
    s->set_float("f", 1.5f);
    // Digits on purpose: get_int below must give -1, not 12, since no kind is converted to another
    // on reading.
    s->set_string("s", "12");
    EXPECT_EQ(s->get_float("i", -1.0f), -1.0f);
    EXPECT_EQ(s->get_string("i", "none"), "none");
    EXPECT_EQ(s->get_int("f", -1), -1);
    EXPECT_EQ(s->get_string("f", "none"), "none");
    EXPECT_EQ(s->get_int("s", -1), -1);
    EXPECT_EQ(s->get_float("s", -1.0f), -1.0f);
}

// A file edited or damaged outside the game: a row whose value is not of its kind's type, or
// beyond the kind's range, reads as the default; a proper row still reads as it is.
TEST_F(StoreTest, DamagedRowsReadAsTheDefault) {
    // Opening once creates the file with its settings table, and closing it leaves the raw
    // connection below free to insert rows.
    open().reset();
    struct Row {
        const char* key;
        int kind;
        const char* value; // an SQL literal
    };
    // Kind 1 is read as int, 2 as float and 3 as string; 9 is none of them. 4294967297 is 2^32 +
    // 1, which would turn into 1 if it were merely cut to 32 bits, so a default of -1 proves a
    // range check. 1e300 fits a double but not a float.
    const Row rows[] = {
        {"int_text", 1, "'4'"},     {"int_real", 1, "2.5"},        {"int_big", 1, "4294967297"},
        {"int_blob", 1, "x'07'"},   {"int_top", 1, "2147483647"},  {"float_text", 2, "'fast'"},
        {"float_huge", 2, "1e300"}, {"float_int", 2, "2"},         {"string_int", 3, "7"},
        {"string_real", 3, "0.5"},  {"string_blob", 3, "x'4869'"}, {"kind_unknown", 9, "1"},
    };
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
    for (const auto& r : rows) {
        // The value goes in unquoted as an SQL literal, so that each row really has the text,
        // real, integer or blob type under test.
        const std::string sql = "INSERT INTO settings (key, kind, value) VALUES ('" +
                                std::string(r.key) + "', " + std::to_string(r.kind) + ", " +
                                r.value + ")";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    sqlite3_close(db);

    auto s = open();
    EXPECT_EQ(s->get_int("int_text", -1), -1);
    EXPECT_EQ(s->get_int("int_real", -1), -1);
    EXPECT_EQ(s->get_int("int_big", -1), -1);
    EXPECT_EQ(s->get_int("int_blob", -1), -1);
    // The limit itself is still in range; only values beyond it fall back.
    EXPECT_EQ(s->get_int("int_top", -1), INT_MAX);
    EXPECT_EQ(s->get_float("float_text", 0.5f), 0.5f);
    EXPECT_EQ(s->get_float("float_huge", 0.5f), 0.5f);
    // A whole number stored as an SQL integer is accepted for a float, so 2 reads as 2.0.
    EXPECT_EQ(s->get_float("float_int", 0.5f), 2.0f);
    EXPECT_EQ(s->get_string("string_int", "d"), "d");
    EXPECT_EQ(s->get_string("string_real", "d"), "d");
    // The bytes 48 and 69 in hex are "Hi": a string row may hold a blob, while the blob in an int
    // row above gives the default.
    EXPECT_EQ(s->get_string("string_blob", "d"), "Hi");
    EXPECT_EQ(s->get_int("kind_unknown", -1), -1);
    EXPECT_EQ(s->get_string("kind_unknown", "d"), "d");
    // has() asks only whether the row exists, so it can be true for a key whose every read gives
    // the default.
    EXPECT_TRUE(s->has("kind_unknown"));
}

// A counter at the top of an int (a damaged or very old store) stays there instead of
// overflowing.
TEST_F(StoreTest, CountersStopAtTheTop) {
    auto s = open();
    // The key carries its own default, so the first increment of a missing counter starts from 0
    // and gives 1.
    constexpr settings::IntKey counter{"Games", 0};
    EXPECT_EQ(settings::increment(*s, counter), 1);
    EXPECT_EQ(settings::increment(*s, counter), 2);
    s->set_int("Games", INT_MAX);
    EXPECT_EQ(settings::increment(*s, counter), INT_MAX);
    EXPECT_EQ(s->get_int("Games", 0), INT_MAX);
}

TEST_F(StoreTest, KeysCompareExactly) {
    auto s = SettingsStore::in_memory(log_);
    // Ö, ö and O are different bytes in UTF-8, so dropping the last letter, changing its case or
    // removing its dots each names another key.
    s->set_int("ONLINEWINSXXXÖ", 5);
    EXPECT_EQ(s->get_int("ONLINEWINSXXXÖ", 0), 5);
    EXPECT_EQ(s->get_int("ONLINEWINSXXX", 0), 0);
    EXPECT_EQ(s->get_int("ONLINEWINSXXXö", 0), 0);
    EXPECT_EQ(s->get_int("ONLINEWINSXXXO", 0), 0);
    s->set_int("ONLINEWINSXXX", 9);
    EXPECT_EQ(s->get_int("ONLINEWINSXXXÖ", 0), 5);
    s->set_string("ONLINEGAme", "1");
    EXPECT_EQ(s->get_string("ONLINEGAME", "0"), "0");
    EXPECT_EQ(s->get_string("onlinegame", "0"), "0");
    // A trailing space counts too; keys are not trimmed.
    EXPECT_EQ(s->get_string("ONLINEGAme ", "0"), "0");
}

TEST_F(StoreTest, EmptyStringIsAValue) {
    auto s = open();
    // The default differs from the empty string, so that a missing key and a stored empty value
    // can be told apart.
    EXPECT_EQ(s->get_string("SaveGame", "absent"), "absent");
    EXPECT_TRUE(s->set_string("SaveGame", ""));
    EXPECT_TRUE(s->has("SaveGame"));
    EXPECT_EQ(s->get_string("SaveGame", "absent"), "");
    s.reset();
    EXPECT_EQ(open()->get_string("SaveGame", "absent"), "");
}

TEST_F(StoreTest, EmptyKeyIsAKeyToo) {
    auto s = SettingsStore::in_memory(log_);
    s->set_int("", 3);
    EXPECT_EQ(s->get_int("", 0), 3);
}

TEST_F(StoreTest, WritesSurviveReopening) {
    {
        auto s = open();
        s->set_int("Games", 12);
        s->set_float("ANIMSPEED", 0.85f);
        s->set_string("SaveGame", "1;2;3");
        s->set_int("ONLINEWINSXXXÖ", 2);
    }
    auto s = open();
    EXPECT_EQ(s->get_int("Games", 0), 12);
    EXPECT_EQ(s->get_float("ANIMSPEED", 0.5f), 0.85f);
    EXPECT_EQ(s->get_string("SaveGame", ""), "1;2;3");
    EXPECT_EQ(s->get_int("ONLINEWINSXXXÖ", 0), 2);
    // Empty here means that a healthy file was opened as it was, with nothing moved aside.
    EXPECT_TRUE(s->recovered_from().empty());
}

TEST_F(StoreTest, EachWriteIsCommittedWhenItReturns) {
    // A second connection sees every write while the first is still open, reads in between
    // included: an app killed right after the write keeps it.
    auto writer = open();
    writer->set_int("Games", 1);
    EXPECT_EQ(writer->get_int("Games", 0), 1);
    writer->set_int("Games", 2);
    EXPECT_TRUE(writer->has("Games"));
    writer->set_string("SaveGame", "x");
    EXPECT_EQ(writer->get_string("SaveGame", ""), "x");
    writer->set_float("ANIMSPEED", 0.2f);
    auto reader = open();
    EXPECT_EQ(reader->get_int("Games", 0), 2);
    EXPECT_EQ(reader->get_string("SaveGame", ""), "x");
    EXPECT_EQ(reader->get_float("ANIMSPEED", 0.5f), 0.2f);
    // And the other way round.
    reader->set_int("Games", 3);
    // The writer has already read this key, so it would still see 2 if one of its earlier reads
    // had left a transaction open on an old snapshot.
    EXPECT_EQ(writer->get_int("Games", 0), 3);
}

TEST_F(StoreTest, WalAndFullSyncOnEveryOpen) {
    // The first pass creates the file and the second opens an existing one. SQLite keeps WAL mode
    // in the file, but the synchronous level belongs to the connection and has to be set on every
    // open.
    for (int i = 0; i < 2; ++i) {
        auto s = open();
        EXPECT_EQ(s->journal_mode(), "wal");
        EXPECT_EQ(s->synchronous(), 2); // FULL
        s->set_int("Games", i);
    }
}

// Replaces the whole file. The stream closes on return, so the bytes are written out before the
// caller opens a store on them.
void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

TEST_F(StoreTest, DamagedFileIsKeptAsideAndDefaultsStart) {
    // An SQLite file begins with a fixed header text, so a run of x cannot be taken for a
    // database.
    const std::string garbage(8192, 'x');
    write_file(file(), garbage);
    auto s = open();
    EXPECT_TRUE(log_.contains("cannot be used"));
    ASSERT_FALSE(s->recovered_from().empty());
    EXPECT_EQ(s->recovered_from().parent_path(), dir_.path());
    EXPECT_EQ(read_file(s->recovered_from()), garbage);
    EXPECT_EQ(s->path(), file());
    EXPECT_EQ(s->get_int("Games", 0), 0);
    EXPECT_TRUE(s->set_int("Games", 1));
    s.reset();
    // Recovery happens once: the second opening finds the fresh file, keeps its value and reports
    // nothing recovered.
    auto again = open();
    EXPECT_EQ(again->get_int("Games", 0), 1);
    EXPECT_TRUE(again->recovered_from().empty());
}

TEST_F(StoreTest, DamagedPagesFailTheCheck) {
    {
        auto s = open();
        for (int i = 0; i < 12; ++i)
            s->set_string(fmt::format("k{}", i), std::string(2000, 'v'));
    }
    // Fold the journal into the file, then scribble over the pages after the first.
    { auto s = open(); }
    std::string bytes = read_file(file());
    // Twelve values of 2000 bytes need about six pages of 4096, so there must be pages after the
    // first for the loop to damage.
    ASSERT_GT(bytes.size(), 3 * 4096u);
    // Starting at 4096 leaves the first page and its header intact, so the file still looks like a
    // database and only a check of its contents can find the damage.
    for (std::size_t i = 4096; i < bytes.size(); i += 7)
        bytes[i] = static_cast<char>(i * 31);
    // A leftover journal could supply good copies of the damaged pages. Removing a file that is
    // not there is no error.
    std::filesystem::remove(file().string() + "-wal");
    std::filesystem::remove(file().string() + "-shm");
    write_file(file(), bytes);
    auto s = open();
    EXPECT_TRUE(log_.contains("cannot be used"));
    EXPECT_FALSE(s->recovered_from().empty());
    EXPECT_EQ(s->get_string("k1", "default"), "default");
}

TEST_F(StoreTest, DamagedFilesAreNeverOverwritten) {
    write_file(file(), std::string(4096, 'a'));
    auto first = open()->recovered_from();
    // The first opening left a working store at this path; it is overwritten so that the second
    // opening has to set aside another file from the same folder.
    write_file(file(), std::string(4096, 'b'));
    auto second = open()->recovered_from();
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(read_file(first), std::string(4096, 'a'));
    EXPECT_EQ(read_file(second), std::string(4096, 'b'));
}

TEST_F(StoreTest, FolderIsMadeWhenMissing) {
    // Neither a nor b exists yet, so more than one level has to be made.
    auto s = SettingsStore::open_folder(dir_.path() / "a" / "b", log_);
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "a" / "b" / "settings.db"));
    EXPECT_TRUE(s->set_int("NEWS", 1));
}

TEST(DataFolder, FlagThenEnvironmentThenXdgThenHome) {
    struct Case {
        std::optional<std::filesystem::path> flag;
        const char* mirvalo_home;
        const char* xdg;
        const char* home;
        std::filesystem::path expected;
    };
    // Each row takes away the strongest source left. An empty flag or variable counts as not
    // given, like a missing one. The flag and MIRVALO_HOME are used as they stand, while
    // XDG_DATA_HOME gets /mirvalo added and HOME gets /.local/share/mirvalo.
    const Case cases[] = {
        {"/flag", "/mh", "/xdg", "/home/u", "/flag"},
        {std::nullopt, "/mh", "/xdg", "/home/u", "/mh"},
        {std::filesystem::path{}, "/mh", "/xdg", "/home/u", "/mh"},
        {std::nullopt, nullptr, "/xdg", "/home/u", "/xdg/mirvalo"},
        {std::nullopt, "", "/xdg", "/home/u", "/xdg/mirvalo"},
        {std::nullopt, nullptr, nullptr, "/home/u", "/home/u/.local/share/mirvalo"},
        {std::nullopt, nullptr, "", "/home/u", "/home/u/.local/share/mirvalo"},
    };
    for (const auto& c : cases) {
        // All three variables are given for every row, so the environment of the machine running
        // the test does not decide the result.
        EnvVar a("MIRVALO_HOME", c.mirvalo_home), b("XDG_DATA_HOME", c.xdg), h("HOME", c.home);
        EXPECT_EQ(Platform::data_folder(c.flag), c.expected) << c.expected;
    }
}

TEST(DataFolder, EngineOpensTheStoreThere) {
    TempDir dir;
    EnvVar a("MIRVALO_HOME", dir.path().c_str());
    EngineOptions o;
    o.log_stderr = false;
    o.memory_store = false;
    {
        Engine e(o);
        EXPECT_EQ(e.store().path(), dir.path() / "settings.db");
        e.store().set_int("Des", 0);
    }
    Engine e(o);
    // The default 1 differs from the stored 0, so this passes only if the second engine reads what
    // the first one wrote. The block above ends the first engine before this one opens the file.
    EXPECT_EQ(e.store().get_int("Des", 1), 0);
}

} // namespace
