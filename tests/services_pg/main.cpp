/*
 * Registers the PostgreSQL environment with gtest, then runs the tests.
 */
#include "pg_server.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    PgServer::install();
    return RUN_ALL_TESTS();
}
