// mirvalo-services as a program on PostgreSQL: a SIGKILL during a burst loses no answered report.
#include "pg_server.hpp"

#include "crash_scenario.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PgServiceProgram, SigkillDuringABurstLosesNoAnsweredReport) {
    auto& server = PgServer::instance();
    const auto address = server.fresh_database();
    if (address.empty()) {
        if (!server.skip_reason().empty()) GTEST_SKIP() << server.skip_reason();
        FAIL();
    }
    services_test::sigkill_during_a_burst(address);
}

} // namespace
