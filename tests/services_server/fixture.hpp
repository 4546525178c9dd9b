#pragma once

#include "http_client.hpp"
#include "services_server/service.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace services_test {

// A scratch folder, removed again at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A 128-bit random hex key, as the client makes one per report.
std::string random_key();

// The service in-process on 127.0.0.1 with a free port and a fresh SQLite file; cheap password
// hashes and no rate limits unless a test asks for them. Its clock can be moved forward, and so
// can the rate limits' clock, which stands still otherwise.
class ServiceFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    services::ServiceConfig config();
    // Stops the running service (if any) and starts one with `cfg` on the same file.
    void restart(services::ServiceConfig cfg);

    // Creates an account and returns its token.
    std::string create(const std::string& name, const std::string& password = "password1");

    TempDir dir_;
    std::unique_ptr<services::Service> service_;
    std::uint16_t port_ = 0;
    std::unique_ptr<HttpClient> http_;
    std::shared_ptr<std::atomic<std::int64_t>> clock_offset_ =
        std::make_shared<std::atomic<std::int64_t>>(0);
    std::shared_ptr<std::atomic<std::int64_t>> limits_offset_ms_ =
        std::make_shared<std::atomic<std::int64_t>>(0);
};

} // namespace services_test
