// The frame loop on the virtual clock: frame rate, fixed steps, and skipping idle time.
#include "helpers.hpp"

#include "engine/animation.hpp"

#include <memory>
#include <vector>

using namespace engine;
using engine_test::load_scene;
using engine_test::quiet_options;

namespace {

using Times = std::vector<std::int64_t>;

TEST(Loop, ThirtyFramesPerSecondOfVirtualTime) {
    Engine e(quiet_options());
    e.set_target_frame_rate(30);
    Times frames;
    load_scene(e, [&](Scene& s) { s.on_frame([&] { frames.push_back(e.now()); }); });
    e.run_for(1000);
    ASSERT_EQ(frames.size(), 30u);
    // Frame k falls at k * 1000 / 30 ms rounded down: 33, 66, 100 and so on to 1000. There is no
    // frame at 0, and the one at the very end of the run still counts.
    EXPECT_EQ(frames.front(), 33);
    EXPECT_EQ(frames[1], 66);
    EXPECT_EQ(frames[2], 100);
    EXPECT_EQ(frames.back(), 1000);
    e.run_for(2000);
    EXPECT_EQ(frames.size(), 90u);
    EXPECT_EQ(e.now(), 3000);
}

TEST(Loop, FrameRateTable) {
    // Rates that do not divide 1000 show whether rounding adds up. At 144 the period is 6.94 ms; a
    // fixed 7 ms would give 714 frames in 5 s instead of 720.
    for (int fps : {1, 24, 30, 60, 144}) {
        Engine e(quiet_options());
        e.set_target_frame_rate(fps);
        int frames = 0;
        load_scene(e, [&](Scene& s) { s.on_frame([&] { ++frames; }); });
        e.run_for(5000);
        EXPECT_EQ(frames, 5 * fps) << fps;
    }
}

// A browser's frame callback, about 60 times a second: each turn runs what is due by the
// clock's time and nothing later; over a second the frames and fixed steps are those of run_for.
TEST(Loop, RunDueRunsWhatIsDueByNowOnly) {
    for (const int fps : {30, 60}) {
        Engine e(quiet_options());
        e.set_target_frame_rate(fps);
        Times frames;
        Times fixed;
        load_scene(e, [&](Scene& s) {
            s.on_frame([&] { frames.push_back(e.now()); });
            s.on_fixed([&] { fixed.push_back(e.now()); });
        });
        // At 10 ms nothing is due: the first fixed step comes at 20 ms, the first frame at 33 ms,
        // or at 16 ms for 60 frames a second.
        e.virtual_clock()->set(10);
        EXPECT_TRUE(e.run_due());
        EXPECT_TRUE(frames.empty()) << fps;
        EXPECT_TRUE(fixed.empty()) << fps;
        for (std::int64_t clock = 16; clock <= 1000; clock += 16) {
            e.virtual_clock()->set(clock);
            EXPECT_TRUE(e.run_due());
        }
        // The loop's last turn is at 992 ms, so this one is needed for the frame and the fixed
        // step due at exactly 1000 ms.
        e.virtual_clock()->set(1000);
        EXPECT_TRUE(e.run_due());
        EXPECT_EQ(frames.size(), static_cast<std::size_t>(fps)) << fps;
        EXPECT_EQ(fixed.size(), 50u) << fps;
        for (std::size_t i = 1; i < frames.size(); ++i)
            EXPECT_GT(frames[i], frames[i - 1]) << fps;
    }
}

Task quit_after(std::int64_t ms, Engine* e) {
    co_await wait_ms(ms);
    e->quit(4);
}

TEST(Loop, RunDueSaysWhenTheEngineQuits) {
    Engine e(quiet_options());
    // The wait starts with the load at time 0 and is due at 50 ms: the turn at 40 ms goes on, the
    // one at 60 ms runs the quit and returns false.
    load_scene(e, [&](Scene& s) { s.start(quit_after(50, &e)); });
    e.virtual_clock()->set(40);
    EXPECT_TRUE(e.run_due());
    e.virtual_clock()->set(60);
    EXPECT_FALSE(e.run_due());
    EXPECT_EQ(e.exit_status(), 4);
}

TEST(Loop, FixedStepEveryTwentyMilliseconds) {
    Engine e(quiet_options());
    e.set_target_frame_rate(30);
    Times fixed;
    load_scene(e, [&](Scene& s) { s.on_fixed([&] { fixed.push_back(e.now()); }); });
    e.run_for(1000);
    ASSERT_EQ(fixed.size(), 50u);
    // Steps fall at 20, 40 and so on to 1000 ms, whatever the frame rate of 30 does.
    for (std::size_t i = 0; i < fixed.size(); ++i)
        EXPECT_EQ(fixed[i], static_cast<std::int64_t>(20 * (i + 1)));
}

TEST(Loop, CallbackAddedWhileFramesRunIsSafe) {
    Engine e(quiet_options());
    struct Counts {
        int added = 0, runs = 0;
    } counts;
    load_scene(e, [&counts](Scene& s) {
        // Small enough to live inside the callback's own storage, which must not move under it.
        s.on_frame([sp = &s, c = &counts] {
            // One callback is added in each frame up to 40, so reaching 40 takes at least 40
            // frames within the second, at the engine's default rate.
            if (c->added < 40) {
                sp->on_frame([c] { ++c->runs; });
                ++c->added;
            }
        });
    });
    e.run_for(1000);
    EXPECT_EQ(counts.added, 40);
    EXPECT_GT(counts.runs, 0);
}

// The coroutine copies these parameters into its own frame, but what the pointers lead to belongs
// to the test and must live until the task has ended. The same holds for the other tasks here.
Task wait_and_record(std::int64_t ms, const Engine* e, Times* at) {
    co_await wait_ms(ms);
    at->push_back(e->now());
}

TEST(Loop, RunUntilStopsAtTheWatchdog) {
    Engine e(quiet_options());
    load_scene(e, [](Scene&) {});
    // The condition never holds, so the limit ends the run, with the clock at exactly 750 ms and
    // not at a frame nearby.
    EXPECT_FALSE(e.run_until([] { return false; }, 750));
    EXPECT_EQ(e.now(), 750);
}

TEST(Loop, WaitMeetsItsTimeThroughTheEngine) {
    Engine e(quiet_options());
    e.set_target_frame_rate(30);
    Times at;
    load_scene(e, [&](Scene& s) {
        s.on_start([&, sp = &s] { sp->start(wait_and_record(630, &e, &at)); });
    });
    // 630 ms lies between the frames at 600 and 633 ms. The wait must end at its own time, neither
    // a millisecond early nor at the next frame.
    e.run_for(629);
    EXPECT_TRUE(at.empty());
    e.run_for(1);
    EXPECT_EQ(at, (Times{630}));
}

// The loop must behave the same whether idle time is skipped or not.
class BothModes : public ::testing::TestWithParam<bool> {};

TEST_P(BothModes, WaitsAreMetExactly) {
    Engine e(quiet_options(GetParam()));
    e.set_target_frame_rate(30);
    Times at;
    load_scene(e, [&](Scene& s) {
        s.on_start([&, sp = &s] {
            // None of these times falls on a frame. All five waits start together, so they end in
            // rising order, each at its own length.
            for (std::int64_t ms : {1, 17, 630, 3690, 10007})
                sp->start(wait_and_record(ms, &e, &at));
        });
    });
    EXPECT_TRUE(e.run_until([&] { return at.size() == 5; }, 20000));
    EXPECT_EQ(at, (Times{1, 17, 630, 3690, 10007}));
    // run_until stops as soon as its condition holds, so the clock stays at the last wait's end.
    EXPECT_EQ(e.now(), 10007);
}

Task wait_then_next_frame(std::int64_t ms, const Engine* e, Times* at) {
    co_await wait_ms(ms);
    co_await next_frame();
    at->push_back(e->now());
    co_await next_frame();
    at->push_back(e->now());
}

// After 510 ms the next frames are at 533 and 566 ms. The wait of 500 ms ends at the time of a
// frame, and next_frame must then give the one at 533, not that same frame.
TEST_P(BothModes, NextFrameAfterAWaitIsTheFollowingFrame) {
    Engine e(quiet_options(GetParam()));
    e.set_target_frame_rate(30);
    Times off_grid, on_grid;
    load_scene(e, [&](Scene& s) {
        s.on_start([&, sp = &s] {
            sp->start(wait_then_next_frame(510, &e, &off_grid));
            sp->start(wait_then_next_frame(500, &e, &on_grid)); // 500 ms is itself a frame
        });
    });
    EXPECT_TRUE(e.run_until([&] { return off_grid.size() == 2 && on_grid.size() == 2; }, 2000));
    EXPECT_EQ(off_grid, (Times{533, 566}));
    EXPECT_EQ(on_grid, (Times{533, 566}));
}

Task set_at(std::int64_t ms, bool* flag, bool value) {
    co_await wait_ms(ms);
    *flag = value;
}

Task wait_for(const bool* flag, const Engine* e, Times* at) {
    // A named local is kept in the coroutine's frame, so the condition stays valid across every
    // suspension of the wait.
    auto holds = [flag] { return *flag; };
    co_await wait_until(holds);
    at->push_back(e->now());
}

Task wait_then_wait_for(std::int64_t ms, const bool* flag, const Engine* e, Times* at) {
    co_await wait_ms(ms);
    auto holds = [flag] { return *flag; };
    co_await wait_until(holds);
    at->push_back(e->now());
}

// A flag set between frames is noticed at the next one: set at 510 ms, seen at 533. The second
// waiter begins at 1990 ms, finds its flag still false at the frame at 2000, and goes on at 2033,
// after the change at 2010.
TEST_P(BothModes, ConditionsAreTestedOnFrames) {
    Engine e(quiet_options(GetParam()));
    e.set_target_frame_rate(30);
    bool flag = false, late = false;
    Times at, later;
    load_scene(e, [&](Scene& s) {
        s.on_start([&, sp = &s] {
            sp->start(wait_for(&flag, &e, &at));
            sp->start(set_at(510, &flag, true));
            sp->start(set_at(2010, &late, true));
            sp->start(wait_then_wait_for(1990, &late, &e, &later));
        });
    });
    EXPECT_TRUE(e.run_until([&] { return at.size() == 1 && later.size() == 1; }, 5000));
    EXPECT_EQ(at, (Times{533}));
    EXPECT_EQ(later, (Times{2033}));
}

TEST_P(BothModes, GatedFixedStepsKeepTheirGrid) {
    Engine e(quiet_options(GetParam()));
    e.set_target_frame_rate(30);
    bool armed = false;
    Times fixed, frames;
    load_scene(e, [&](Scene& s) {
        // The second function is the gate that says whether the callback is wanted. The callback
        // tests armed itself too, so the recorded times do not depend on whether a closed gate
        // really holds it back.
        s.on_fixed(
            [&] {
                if (armed) fixed.push_back(e.now());
            },
            [&] { return armed; });
        s.on_frame(
            [&] {
                if (armed) frames.push_back(e.now());
            },
            [&] { return armed; });
        s.on_start([&, sp = &s] {
            sp->start(set_at(510, &armed, true));
            sp->start(set_at(590, &armed, false));
        });
    });
    e.run_for(3000);
    // The gate is open from 510 to 590 ms. Steps stay on multiples of 20 from the start of the
    // run; counted from the opening they would come at 530, 550 and so on.
    EXPECT_EQ(fixed, (Times{520, 540, 560, 580}));
    EXPECT_EQ(frames, (Times{533, 566}));
}

Task play_later(std::int64_t ms, Animation* anim) {
    co_await wait_ms(ms);
    anim->play("move");
}

// The clip lasts 0.63 s and starts at 101 ms, so it ends at 731 ms, between the frames at 700 and
// 733. The position must then equal the curve's last value exactly, with no rounding left over
// from interpolation.
TEST_P(BothModes, AnimationEndIsMetExactly) {
    Engine e(quiet_options(GetParam()));
    e.set_target_frame_rate(30);
    Animation* anim = nullptr;
    load_scene(e, [&](Scene& s) {
        auto& card = s.create("card");
        anim = &card.add<Animation>();
        auto clip = std::make_shared<AnimationClip>();
        clip->set_curve(AnimProperty::PositionX, Curve::linear(0, -7.33f, 0.63f, 3.29f));
        anim->add_clip(clip, "move");
        s.on_start([&, sp = &s] { sp->start(play_later(101, anim)); });
    });
    EXPECT_TRUE(e.run_until([&] { return anim->is_playing(); }, 1000));
    EXPECT_EQ(e.now(), 101);
    EXPECT_TRUE(e.run_until([&] { return !anim->is_playing(); }, 2000));
    EXPECT_EQ(e.now(), 731);
    EXPECT_EQ(anim->object().transform().local_position().x, 3.29f);
}

// Runs each BothModes test twice and puts the mode into its name, so a failure shows which one
// broke.
INSTANTIATE_TEST_SUITE_P(Engine, BothModes, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "skip_idle" : "every_frame"; });

TEST(Loop, SkippingIdleTimeSkipsClosedFramesAndFixedSteps) {
    Engine e(quiet_options(true));
    e.set_target_frame_rate(30);
    int frame_calls = 0, fixed_calls = 0;
    bool armed = false;
    Times at;
    load_scene(e, [&](Scene& s) {
        s.on_frame([&] { ++frame_calls; }, [&] { return armed; });
        s.on_fixed([&] { ++fixed_calls; }, [&] { return armed; });
        s.on_start([&, sp = &s] { sp->start(wait_and_record(60000, &e, &at)); });
    });
    EXPECT_TRUE(e.run_until([&] { return !at.empty(); }, 70000));
    EXPECT_EQ(at, (Times{60000}));
    EXPECT_EQ(frame_calls, 0);
    EXPECT_EQ(fixed_calls, 0);
    // At 30 frames a second the minute would hold 1800 frames. With both gates closed throughout,
    // the engine must jump to the end of the wait instead.
    EXPECT_LE(e.frames(), 2u);
}

// Callbacks without a gate are wanted at all times, so skipping must not drop one of them: the
// counts are those of a full second.
TEST(Loop, SkippingIdleTimeStillRunsUngatedCallbacks) {
    Engine e(quiet_options(true));
    e.set_target_frame_rate(30);
    int frames = 0, fixed = 0;
    load_scene(e, [&](Scene& s) {
        s.on_frame([&] { ++frames; });
        s.on_fixed([&] { ++fixed; });
    });
    e.run_for(1000);
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(fixed, 50);
}

TEST(Loop, IdleWhenNothingIsPending) {
    Engine e(quiet_options(true));
    Times at;
    load_scene(e, [&](Scene& s) {
        s.on_start([&, sp = &s] { sp->start(wait_and_record(40, &e, &at)); });
    });
    EXPECT_FALSE(e.idle());
    // A single step jumps straight to the wait's end at 40 ms and finishes the task. After that
    // nothing is pending, and step returns false.
    EXPECT_TRUE(e.step());
    EXPECT_EQ(e.now(), 40);
    EXPECT_TRUE(e.idle());
    EXPECT_FALSE(e.step());
}

TEST(Loop, EnginesAreIndependent) {
    Engine a(quiet_options()), b(quiet_options());
    int fa = 0, fb = 0;
    load_scene(a, [&](Scene& s) { s.on_frame([&] { ++fa; }); });
    load_scene(b, [&](Scene& s) { s.on_frame([&] { ++fb; }); });
    // Set after the scene is loaded but before time runs, the rate still applies from the first
    // frame.
    a.set_target_frame_rate(30);
    a.run_for(1000);
    EXPECT_EQ(a.now(), 1000);
    EXPECT_EQ(b.now(), 0);
    EXPECT_EQ(fa, 30);
    EXPECT_EQ(fb, 0);
    a.store().set_int("Player", 4);
    // The 3 is the fallback handed to get_int: b's store has no such key, although a's has just
    // been given one.
    EXPECT_EQ(b.store().get_int("Player", 3), 3);
}

} // namespace
