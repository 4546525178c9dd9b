// The app's scenes with the game-services client, as mirvalo registers them: the menu signs in
// with the kept session, and whichever scene is loaded pumps the client, so reports reach the
// service; with the service down the menu and the game go on and the reports follow later.
#include "app/app_setup.hpp"
#include "app/game_scene.hpp"
#include "engine/engine.hpp"
#include "services/ServiceClient.hpp"
#include "services_server/service.hpp"
#include "settings/keys.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;
namespace keys = settings::keys;

namespace {

// The service, the app's engine and the client run in one process and share dir_, which holds the
// settings folder and the service's database. SetUp starts the service first because the client
// needs its port, and makes the engine before the client because the client works on the engine's
// store, clock and log.
class AppWithService : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("mirvalo-app-services-" + std::to_string(rd()));
        fs::create_directories(dir_ / "app");
        StartService();
        engine::EngineOptions o;
        o.log_stderr = false;
        o.memory_store = false;
        o.home = dir_ / "app";
        o.platform.seed = 5;
        engine_ = std::make_unique<engine::Engine>(o);
        auto& store = engine_->store();
        // A player who signed up before: the menu signs in by itself.
        settings::write(store, keys::Language, 0);
        settings::write(store, keys::A, 0);
        settings::write(store, keys::ConToGoogle, 1);
        ServiceOptions so;
        so.address = "http://127.0.0.1:" + std::to_string(port_);
        so.timeout = std::chrono::milliseconds(3000);
        client_ = std::make_unique<ServiceClient>(store, engine_->clock(), &engine_->log(), so);
        std::optional<bool> ok;
        client_->CreateAccount("Mara", "secret-words",
                               [&ok](bool success, std::string) { ok = success; });
        // The answer to CreateAccount arrives through pump(), so the loop waits and pumps in turn.
        // It also ends when wait() returns false; if no answer has come by then, the assertion
        // fails on the empty optional.
        while (!ok && client_->wait(std::chrono::seconds(5)))
            client_->pump();
        ASSERT_TRUE(ok && *ok);
    }

    void TearDown() override {
        engine_.reset();
        client_.reset();
        StopService();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The first start passes port 0 and keeps the port it was given in port_. A later start asks
    // for that same port, so the address the client holds stays right, and it opens the same
    // database file, so accounts outlive a restart.
    void StartService() {
        services::ServiceConfig config;
        config.port = port_;
        config.threads = 2;
        config.db = "sqlite:" + (dir_ / "services.db").string();
        config.project = fs::path(MIRVALO_SOURCE_DIR) / "services" / "project.json";
        config.log_level = services::LogLevel::Off;
        config.api.hash_limits = services::HashLimits::Minimum;
        config.api.auth_per_minute = 0;
        config.api.account_auth_per_minute = 0;
        config.api.events_per_minute = 0;
        service_ = std::make_unique<services::Service>(config);
        port_ = service_->start();
    }

    void StopService() {
        if (service_) service_->stop();
        service_.reset();
    }

    void Register() {
        RegisterMirvaloScenes(*engine_, &client_->analytics(), client_.get(), nullptr,
                              client_.get());
    }

    // Runs the app on its virtual clock until `done` holds; while a request is in flight its
    // answer is waited for in real time, bounded.
    template <class F> bool RunUntil(F done) {
        // The limit is ten real seconds, however much virtual time goes by. Each round moves the
        // app on by 20 ms before it asks done(), and the short wait while busy keeps the virtual
        // clock from running far ahead of an answer.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            engine_->run_for(20);
            if (done()) return true;
            if (client_->busy()) client_->wait(std::chrono::milliseconds(5));
        }
        return false;
    }

    // A missing object gives false just as an inactive one does.
    bool Active(const char* name) {
        auto* o = engine_->scene()->find(name);
        return o && o->active_self();
    }

    // Reads the service's own store, not what the client believes. The account must exist, which
    // SetUp sees to; an achievement without a record counts as 0.
    std::int64_t Steps(std::string_view achievement) {
        auto& store = service_->store();
        for (const auto& a : store.achievements(store.find_account("Mara")->id))
            if (a.id == achievement) return a.current_steps;
        return 0;
    }

    fs::path dir_;
    std::uint16_t port_ = 0;
    std::unique_ptr<services::Service> service_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<ServiceClient> client_;
};

TEST_F(AppWithService, BothScenesDeliverTheReportsOfASignedInPlayer) {
    Register();
    engine_->run_for(200);
    EXPECT_TRUE(Active("AchievementsB"));
    EXPECT_TRUE(Active("LeaderBoardB"));
    client_->IncrementAchievement("achievement_kenner", 1, IgnoreResult);
    // Both conditions are needed: the queue must be empty and no request may be in flight before
    // the service's store is read.
    ASSERT_TRUE(RunUntil([&] { return client_->queued_reports() == 0 && !client_->busy(); }));
    EXPECT_EQ(Steps("achievement_kenner"), 1);

    engine_->load_scene(kGameSceneIndex);
    engine_->run_for(200);
    ASSERT_EQ(engine_->scene_index(), kGameSceneIndex);
    client_->IncrementAchievement("achievement_kenner", 1, IgnoreResult);
    ASSERT_TRUE(RunUntil([&] { return client_->queued_reports() == 0 && !client_->busy(); }));
    EXPECT_EQ(Steps("achievement_kenner"), 2);
}

TEST_F(AppWithService, WithTheServiceDownTheAppGoesOnAndTheReportsFollowWhenItIsBack) {
    // The service goes away before the scenes first run, so the menu already starts without it.
    StopService();
    Register();
    engine_->run_for(200);
    EXPECT_EQ(engine_->scene_index(), kMenuSceneIndex);
    client_->IncrementAchievement("achievement_kenner", 1, IgnoreResult);
    client_->ReportScore(1, "leaderboard_offline_siege", IgnoreResult);
    engine_->load_scene(kGameSceneIndex);
    // A few attempts fail while the game runs.
    ASSERT_TRUE(RunUntil([&] { return engine_->now() > 10000; }));
    EXPECT_EQ(engine_->scene_index(), kGameSceneIndex);
    EXPECT_EQ(client_->queued_reports(), 2u);
    EXPECT_TRUE(client_->retry_at());

    StartService();
    ASSERT_TRUE(RunUntil([&] { return client_->queued_reports() == 0 && !client_->busy(); }));
    // The failed attempts added nothing: one increment was reported and one step stands.
    EXPECT_EQ(Steps("achievement_kenner"), 1);
    auto& store = service_->store();
    EXPECT_EQ(
        store.player_score("leaderboard_offline_siege", store.find_account("Mara")->id)->score, 1);
}

} // namespace
