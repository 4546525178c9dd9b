#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

// A throwaway PostgreSQL server for the tests of one test program: started by
// scripts/pg-temp.sh in a temporary folder the first time a test asks for it, stopped and
// removed when the program's tests end (and by the script's watcher should the program die).
class PgServer : public ::testing::Environment {
public:
    // Registers the one server with gtest; main calls it before RUN_ALL_TESTS.
    static void install();
    static PgServer& instance();

    // The connection string of a fresh, empty database: every table of the last test is gone.
    // Empty, with `skip_reason()` set, when no PostgreSQL server binaries are installed.
    // Fails the test (ADD_FAILURE) and answers empty when the server would not start.
    std::string fresh_database();
    const std::string& skip_reason() const { return skip_reason_; }

    // Closes every connection the service opened (application_name mirvalo-services) and waits
    // until they are gone, as a restart of the database server would.
    void drop_service_connections();

    // Runs statements of the test's own on the test database; answers the first error or "".
    std::string execute(std::initializer_list<const char*> statements);
    // The address of another database on the server.
    std::string address_of(const std::string& database) const;

    void TearDown() override;

private:
    PgServer() = default;
    bool start();

    static PgServer* instance_;

    bool tried_ = false;
    bool running_ = false;
    std::filesystem::path dir_;
    std::string conninfo_;
    std::string skip_reason_;
};
