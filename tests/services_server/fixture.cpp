/*
 * Gives a test its own service, run inside the test process on a free port with a SQLite file in a
 * scratch folder. SetUp() starts it through restart() with the settings from config(), and
 * create() then fetches a token over HTTP. The clocks in those settings read shared offsets, so a
 * test moves time while the service runs. Client and service are gone before the folder is
 * removed.
 */
#include "fixture.hpp"

#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdlib>

namespace services_test {

TempDir::TempDir() {
    auto pattern = (std::filesystem::temp_directory_path() / "mirvalo-services-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs the string's own buffer.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code reports failures without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(path_, ignored);
}

std::string random_key() {
    // A static is initialised once even when several client threads ask for keys together.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    // 16 bytes make 32 hex digits, plus the closing zero.
    std::array<char, 33> hex{};
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    return hex.data();
}

services::ServiceConfig ServiceFixture::config() {
    services::ServiceConfig cfg;
    cfg.port = 0;
    cfg.threads = 4;
    cfg.db = "sqlite:" + (dir_.path() / "services.db").string();
    cfg.project = MIRVALO_PROJECT_FILE;
    cfg.log_level = services::LogLevel::Warning;
    cfg.api.hash_limits = services::HashLimits::Minimum;
    cfg.api.address_rate = 0;
    cfg.api.account_rate = 0;
    cfg.api.auth_per_minute = 0;
    cfg.api.account_auth_per_minute = 0;
    cfg.api.events_per_minute = 0;
    cfg.api.report_token = "report-secret";
    // The lambda shares ownership of the offset, so later changes reach a running service.
    cfg.api.clock = [offset = clock_offset_] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count() +
               offset->load();
    };
    // The rate limits stand still unless a test moves them on.
    cfg.api.limits_clock = [start = services::RateLimiter::Clock::now(),
                            offset = limits_offset_ms_] {
        return start + std::chrono::milliseconds(offset->load());
    };
    return cfg;
}

void ServiceFixture::restart(services::ServiceConfig cfg) {
    // The old service must be gone before the new one opens the same file.
    http_.reset();
    service_.reset();
    service_ = std::make_unique<services::Service>(std::move(cfg));
    port_ = service_->start();
    http_ = std::make_unique<HttpClient>(port_);
}

void ServiceFixture::SetUp() {
    restart(config());
}

void ServiceFixture::TearDown() {
    http_.reset();
    service_.reset();
}

std::string ServiceFixture::create(const std::string& name, const std::string& password) {
    const auto r = http_->post("/v1/accounts", {{"name", name}, {"password", password}});
    EXPECT_EQ(r.status, 201) << r.body;
    const auto j = r.json();
    return j.is_object() && j.contains("token") ? j["token"].get<std::string>() : std::string();
}

} // namespace services_test
