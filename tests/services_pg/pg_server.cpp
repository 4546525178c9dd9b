/*
 * Starts and stops one PostgreSQL server through a shell script and uses libpq to prepare its test
 * database. install has to come before instance is used; the first fresh_database then calls
 * start, which leaves a connection string with running_ set, a skip reason, or a recorded failure.
 * Later calls find tried_ set and reuse that outcome, each emptying the same database, so tests
 * have to take turns with it. TearDown undoes a start that succeeded.
 */
#include "pg_server.hpp"

#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct PipeClose {
    void operator()(FILE* f) const { pclose(f); }
};

// PQconnectdb hands out an object for a failed connection too, so the early return in admin also
// needs PQfinish.
struct ConnClose {
    void operator()(PGconn* c) const { PQfinish(c); }
};

struct ResultClear {
    void operator()(PGresult* r) const { PQclear(r); }
};

struct Ran {
    // Stays -1 for a command that could not be started or did not exit by itself, such as one
    // killed by a signal.
    int status = -1;
    std::string out;
};

// Runs a shell command line made only of our own paths and numbers; stderr is left to the
// test's output, so that a failing start explains itself.
Ran run(const std::string& command) {
    Ran ran;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return ran;
    std::array<char, 512> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0)
        ran.out.append(buf.data(), n);
    const int raw = pclose(pipe);
    ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // The newline that ends a printed line would otherwise become part of the connection string.
    while (!ran.out.empty() && (ran.out.back() == '\n' || ran.out.back() == '\r'))
        ran.out.pop_back();
    return ran;
}

std::string script() {
    return std::string("bash '") + MIRVALO_SOURCE_DIR + "/scripts/pg-temp.sh'";
}

// Runs each statement on its own connection to `conninfo`; answers the first error or "".
std::string admin(const std::string& conninfo, std::initializer_list<const char*> statements) {
    std::unique_ptr<PGconn, ConnClose> c(PQconnectdb(conninfo.c_str()));
    // The message belongs to the connection, so it is copied into the returned string before c
    // closes.
    if (PQstatus(c.get()) != CONNECTION_OK) return PQerrorMessage(c.get());
    // By default libpq prints notices to stderr, such as the one about what DROP SCHEMA ...
    // CASCADE took along.
    PQsetNoticeProcessor(
        c.get(), [](void*, const char*) {}, nullptr);
    for (const char* sql : statements) {
        std::unique_ptr<PGresult, ResultClear> r(
            PQexecParams(c.get(), sql, 0, nullptr, nullptr, nullptr, nullptr, 0));
        const auto status = PQresultStatus(r.get());
        // A SELECT that worked gives PGRES_TUPLES_OK, a statement without rows PGRES_COMMAND_OK.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            return PQresultErrorMessage(r.get());
    }
    return {};
}

} // namespace

PgServer* PgServer::instance_ = nullptr;

void PgServer::install() {
    // gtest owns its environments and deletes them after the last test.
    instance_ = new PgServer;
    ::testing::AddGlobalTestEnvironment(instance_);
}

PgServer& PgServer::instance() {
    return *instance_;
}

bool PgServer::start() {
    // Set before anything can fail, so that a failed start is not repeated for each test.
    tried_ = true;
    std::string pattern = (std::filesystem::temp_directory_path() / "mirvalo-pg-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "cannot make a temporary folder for PostgreSQL";
        return false;
    }
    dir_ = pattern;
    const auto ran =
        run(script() + " start '" + dir_.string() + "' --watch " + std::to_string(getpid()));
    if (ran.status == 3) {
        skip_reason_ = "PostgreSQL server binaries are not installed (Debian package postgresql; "
                       "scripts/install-deps.sh installs it): the PostgreSQL store is not tested";
        std::filesystem::remove_all(dir_);
        return false;
    }
    if (ran.status != 0 || ran.out.rfind("postgresql://", 0) != 0) {
        ADD_FAILURE() << "scripts/pg-temp.sh start failed (exit " << ran.status << ")";
        return false;
    }
    conninfo_ = ran.out;
    running_ = true;
    return true;
}

std::string PgServer::fresh_database() {
    if (!tried_) start();
    if (!running_) {
        if (skip_reason_.empty()) ADD_FAILURE() << "the PostgreSQL server did not start";
        return {};
    }
    // The store makes its schema itself: an empty public schema is a new database to it.
    const auto error = admin(conninfo_, {"DROP SCHEMA public CASCADE", "CREATE SCHEMA public"});
    if (!error.empty()) {
        ADD_FAILURE() << "cannot empty the test database: " << error;
        return {};
    }
    return conninfo_;
}

void PgServer::drop_service_connections() {
    // pg_terminate_backend with a timeout waits until each connection is really gone.
    const auto error = admin(conninfo_, {"SELECT pg_terminate_backend(pid, 10000) FROM "
                                         "pg_stat_activity WHERE application_name = "
                                         "'mirvalo-services'"});
    EXPECT_EQ(error, "");
}

std::string PgServer::execute(std::initializer_list<const char*> statements) {
    return admin(conninfo_, statements);
}

std::string PgServer::address_of(const std::string& database) const {
    return conninfo_.substr(0, conninfo_.rfind('/') + 1) + database;
}

void PgServer::TearDown() {
    // False when no test asked for the server or when it did not start.
    if (!running_) return;
    const auto ran = run(script() + " stop '" + dir_.string() + "'");
    EXPECT_EQ(ran.status, 0) << "scripts/pg-temp.sh stop failed";
    running_ = false;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}
