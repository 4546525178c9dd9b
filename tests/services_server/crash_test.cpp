// mirvalo-services as a program: killed with SIGKILL during a burst of reports it loses no
// report it answered, and SIGTERM ends it cleanly.
#include "crash_scenario.hpp"
#include "fixture.hpp"

namespace services_test {
namespace {

TEST(ServiceProgram, SigkillDuringABurstLosesNoAnsweredReport) {
    TempDir dir;
    sigkill_during_a_burst("sqlite:" + (dir.path() / "services.db").string());
}

} // namespace
} // namespace services_test
