#pragma once

#include <string>

namespace services_test {

// mirvalo-services as a program on the store at `db` (sqlite:PATH or postgresql://...): killed
// with SIGKILL during a burst of reports from several clients, then started again, it holds
// every report it answered exactly once; SIGTERM then ends it cleanly.
void sigkill_during_a_burst(const std::string& db);

} // namespace services_test
