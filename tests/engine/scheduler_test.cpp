// Timed steps on the virtual clock: waits, conditions, frames, children, errors, cancellation.
#include "helpers.hpp"

#include "engine/scheduler.hpp"
#include "engine/widgets.hpp"

#include <stdexcept>
#include <string>
#include <vector>

using namespace engine;
using engine_test::load_scene;
using engine_test::quiet_options;

namespace {

using Trace = std::vector<std::string>;

Task mark_after(std::int64_t ms, bool* done) {
    co_await wait_ms(ms);
    *done = true;
}

// Reads the clock on resuming, so a test sees the time at which the step really ran on and not
// just that it did.
Task mark_after_seconds(double seconds, const Scheduler* s, std::int64_t* at) {
    co_await wait_seconds(seconds);
    *at = s->now();
}

Task record_after(std::int64_t ms, std::string name, Trace* trace) {
    co_await wait_ms(ms);
    trace->push_back(name);
}

Task record_twice(std::int64_t first, std::int64_t second, std::string name, Trace* trace) {
    co_await wait_ms(first);
    trace->push_back(name + "1");
    co_await wait_ms(second);
    trace->push_back(name + "2");
}

TEST(Scheduler, WaitResumesExactlyAtItsDueTime) {
    Scheduler s;
    bool done = false;
    s.start(mark_after(630, &done));
    // One millisecond early nothing may happen; the due time itself counts as due. A finished step
    // no longer counts as live.
    s.run_due(629);
    EXPECT_FALSE(done);
    s.run_due(630);
    EXPECT_TRUE(done);
    EXPECT_EQ(s.live(), 0u);
}

TEST(Scheduler, WaitIsCountedFromWhenItIsCreated) {
    Scheduler s;
    // With the clock already at 1000, a wait of 630 is due at 1630. Counting from zero would make
    // it overdue at once.
    s.set_now(1000);
    bool done = false;
    s.start(mark_after(630, &done));
    s.run_due(1629);
    EXPECT_FALSE(done);
    s.run_due(1630);
    EXPECT_TRUE(done);
}

TEST(Scheduler, WaitSecondsRoundsToWholeMillisecondsTiesToEven) {
    struct Case {
        double seconds;
        std::int64_t ms;
    };
    // The half-way rows show the rounding: 0.5 ms goes to 0, 1.5 and 2.5 both go to 2, and 3.5
    // goes to 4. The product 1.4 * 0.5 stands for a computed length whose floating-point error
    // must not cost a millisecond.
    const Case cases[] = {{0.63, 630}, {0.7, 700},       {0.0005, 0},   {0.0015, 2},   {0.0025, 2},
                          {0.0035, 4}, {1.4 * 0.5, 700}, {0.6304, 630}, {0.6306, 631}, {0.0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(wait_seconds(c.seconds).ms, c.ms) << c.seconds;
        Scheduler s;
        std::int64_t at = -1;
        s.start(mark_after_seconds(c.seconds, &s, &at));
        // A wait of zero has no earlier moment to check, so only longer ones are tested a
        // millisecond before they are due.
        if (c.ms > 0) {
            s.run_due(c.ms - 1);
            EXPECT_EQ(at, -1) << c.seconds;
        }
        s.run_due(c.ms);
        EXPECT_EQ(at, c.ms) << c.seconds;
    }
}

TEST(Scheduler, WaitSecondsOfNonsenseDoesNotWaitForever) {
    EXPECT_EQ(wait_seconds(-1.0).ms, 0);
    EXPECT_EQ(wait_seconds(std::numeric_limits<double>::quiet_NaN()).ms, 0);
    // This many milliseconds do not fit in 64 bits; the result must stay positive and not wrap
    // round or fall to zero.
    EXPECT_GT(wait_seconds(1e30).ms, 0);
}

TEST(Scheduler, ResumesInDueOrderThenStartOrder) {
    Scheduler s;
    Trace trace;
    s.start(record_after(100, "a", &trace));
    s.start(record_after(50, "b", &trace));
    s.start(record_after(100, "c", &trace));
    s.start(record_after(50, "d", &trace));
    s.start(record_twice(50, 50, "e", &trace)); // its second wait is made at 50, due at 100
    s.run_due(1000);
    // At 50 the steps resume in the order they were started: b, d, e. The second wait of e is made
    // only then, after a and c were already waiting for 100, so it comes last although its due
    // time is the same.
    EXPECT_EQ(trace, (Trace{"b", "d", "e1", "a", "c", "e2"}));
}

TEST(Scheduler, EachWaitResumesAtItsOwnTimeWithinOneRun) {
    Scheduler s;
    std::vector<std::int64_t> seen;
    // A static function takes what it needs as parameters, which are copied into the coroutine's
    // frame. Captures of a lambda would stay in the lambda object, which can be gone by the time
    // the step resumes.
    struct Probe {
        static Task run(const Scheduler* sc, std::vector<std::int64_t>* out) {
            co_await wait_ms(10);
            out->push_back(sc->now());
            co_await wait_ms(0);
            out->push_back(sc->now());
            co_await wait_ms(25);
            out->push_back(sc->now());
        }
    };
    s.start(Probe::run(&s, &seen));
    s.run_due(500);
    // Within one run the clock stops at each due time. The zero wait resumes still at 10, the last
    // at 10 + 25 = 35, and only then does the clock move on to 500.
    EXPECT_EQ(seen, (std::vector<std::int64_t>{10, 10, 35}));
    EXPECT_EQ(s.now(), 500);
}

Task wait_for_flag(const bool* flag, int* tests, const Scheduler* s, std::int64_t* at) {
    // Counts its own calls, so a test can tell how often the scheduler asked and not only when the
    // step went on.
    auto holds = [flag, tests] {
        ++*tests;
        return *flag;
    };
    co_await wait_until(holds);
    *at = s->now();
}

TEST(Scheduler, ConditionIsTestedOncePerFrameOnly) {
    Scheduler s;
    bool flag = false;
    int tests = 0;
    std::int64_t at = -1;
    s.start(wait_for_flag(&flag, &tests, &s, &at));
    EXPECT_EQ(tests, 1); // tested once when the step starts to wait
    s.run_due(100);
    EXPECT_EQ(tests, 1); // time passing alone tests nothing
    s.run_frame();
    s.run_frame();
    EXPECT_EQ(tests, 3);
    flag = true;
    // The flag is true by now, yet moving the clock to 200 does not notice it. The next frame
    // does, with the clock still at 200, and that is the fourth test.
    s.run_due(200);
    EXPECT_EQ(at, -1);
    s.run_frame();
    EXPECT_EQ(at, 200);
    EXPECT_EQ(tests, 4);
}

TEST(Scheduler, ConditionAlreadyTrueDoesNotWait) {
    Scheduler s;
    bool flag = true;
    int tests = 0;
    std::int64_t at = -1;
    s.start(wait_for_flag(&flag, &tests, &s, &at));
    // The step did not suspend at all: it ran to its end inside start, with the clock still at 0.
    EXPECT_EQ(at, 0);
    EXPECT_EQ(s.live(), 0u);
}

Task count_frames(int n, int* frames) {
    for (int i = 0; i < n; ++i) {
        co_await next_frame();
        ++*frames;
    }
}

TEST(Scheduler, NextFrameResumesOncePerFrame) {
    Scheduler s;
    int frames = 0;
    s.start(count_frames(3, &frames));
    // Time alone does not count as a frame, however far the clock moves.
    s.run_due(1000);
    EXPECT_EQ(frames, 0);
    for (int i = 1; i <= 3; ++i) {
        s.run_frame();
        EXPECT_EQ(frames, i);
    }
    // A frame more than the step asked for finds it finished and changes nothing.
    s.run_frame();
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(s.live(), 0u);
}

Task child_step(std::int64_t ms, std::string name, Trace* trace) {
    trace->push_back(name + " begins");
    co_await wait_ms(ms);
    trace->push_back(name + " ends");
}

Task starts_child(Scheduler* s, Trace* trace) {
    // Starting runs the child at once up to its first wait, so its first line is recorded before
    // the parent's. The parent then goes on without waiting for it.
    s->start(child_step(100, "child", trace));
    trace->push_back("parent goes on");
    co_await wait_ms(10);
    trace->push_back("parent ends");
}

TEST(Scheduler, StepStartsAnotherWithoutWaitingForIt) {
    Scheduler s;
    Trace trace;
    s.start(starts_child(&s, &trace));
    EXPECT_EQ(trace, (Trace{"child begins", "parent goes on"}));
    // Both count as live, since the child is a step of its own that outlasts the parent: one ends
    // at 10, the other at 100.
    EXPECT_EQ(s.live(), 2u);
    s.run_due(10);
    EXPECT_EQ(trace.back(), "parent ends");
    s.run_due(100);
    EXPECT_EQ(trace.back(), "child ends");
    EXPECT_EQ(s.live(), 0u);
}

Task awaits_child(const Scheduler* s, Trace* trace, std::int64_t* at) {
    // Awaiting the child directly, without start, holds the parent here until the child is done.
    co_await child_step(200, "child", trace);
    trace->push_back("parent after child");
    *at = s->now();
}

TEST(Scheduler, StepAwaitsChildUntilItFinishes) {
    Scheduler s;
    Trace trace;
    std::int64_t at = -1;
    s.start(awaits_child(&s, &trace, &at));
    EXPECT_EQ(trace, (Trace{"child begins"}));
    s.run_due(199);
    EXPECT_EQ(at, -1);
    s.run_due(200);
    // The parent resumes in the same run and at the same time as the child's end, without needing
    // another frame or run.
    EXPECT_EQ(trace, (Trace{"child begins", "child ends", "parent after child"}));
    EXPECT_EQ(at, 200);
    EXPECT_EQ(s.live(), 0u);
}

Task finishes_at_once(int* count) {
    ++*count;
    co_return;
}

Task awaits_many(int n, int* count) {
    for (int i = 0; i < n; ++i)
        co_await finishes_at_once(count);
}

TEST(Scheduler, ManyChildrenThatFinishAtOnceDoNotGrowTheStack) {
    Scheduler s;
    int count = 0;
    // Each child is done without waiting, so control passes back to the parent 200000 times within
    // this one call. If each pass added a stack frame, the stack would run out.
    s.start(awaits_many(200000, &count));
    EXPECT_EQ(count, 200000);
    EXPECT_EQ(s.live(), 0u);
}

Task nested(int depth, const Scheduler* s, std::int64_t* at) {
    if (depth == 0) {
        co_await wait_ms(5);
        *at = s->now();
        co_return;
    }
    co_await nested(depth - 1, s, at);
}

TEST(Scheduler, NestedChildrenResumeTheirParentsInTurn) {
    Scheduler s;
    std::int64_t at = -1;
    s.start(nested(50, &s, &at));
    // Parents waiting for a child count as live too: depths 50 down to 0 make 51.
    EXPECT_EQ(s.live(), 51u);
    // Only the innermost task waits for time. Its end lets the whole chain of parents finish
    // within the same run.
    s.run_due(5);
    EXPECT_EQ(at, 5);
    EXPECT_EQ(s.live(), 0u);
}

Task throws_after(std::int64_t ms) {
    co_await wait_ms(ms);
    throw std::runtime_error("the deck fell off the table");
}

TEST(Scheduler, ExceptionIsLoggedAndEndsThatStepOnly) {
    Log log;
    log.set_stderr(false);
    log.set_capture(true);
    Scheduler s(&log);
    bool other = false;
    // The returned handle lets the test ask about this step alone, and the name given here has to
    // turn up in the log next to the error's text.
    const auto bad = s.start(throws_after(10), "shuffle");
    s.start(mark_after(20, &other));
    s.run_due(10);
    EXPECT_FALSE(s.running(bad));
    EXPECT_EQ(s.live(), 1u);
    EXPECT_TRUE(log.contains("the deck fell off the table"));
    EXPECT_TRUE(log.contains("shuffle"));
    s.run_due(20);
    EXPECT_TRUE(other);
}

Task awaits_failing_child(Trace* trace) {
    co_await throws_after(10);
    trace->push_back("parent goes on");
}

TEST(Scheduler, ExceptionInAwaitedChildEndsTheChildAndIsLogged) {
    Log log;
    log.set_stderr(false);
    log.set_capture(true);
    Scheduler s(&log);
    Trace trace;
    s.start(awaits_failing_child(&trace));
    s.run_due(10);
    EXPECT_TRUE(log.contains("the deck fell off the table"));
    // The child's exception is not passed on at the await: it is logged, and the parent continues
    // as if the child had ended normally. A parent therefore cannot catch a child's failure by
    // wrapping the await in a try block.
    EXPECT_EQ(trace, (Trace{"parent goes on"}));
    EXPECT_EQ(s.live(), 0u);
}

TEST(Scheduler, ExceptionBeforeTheFirstWaitIsLoggedToo) {
    Log log;
    log.set_stderr(false);
    log.set_capture(true);
    Scheduler s(&log);
    struct Bad {
        static Task run() {
            throw std::logic_error("no cards");
            // Not reached, but its presence makes the function a coroutine. The exception is then
            // thrown inside the step once it is started, not by the plain call that creates it.
            co_return;
        }
    };
    s.start(Bad::run());
    EXPECT_TRUE(log.contains("no cards"));
    EXPECT_EQ(s.live(), 0u);
}

// Counts its own destruction, as a step's local would.
struct Guard {
    int* destroyed;
    explicit Guard(int* d) : destroyed(d) {}
    // A copy would have its own destructor call, and one local would be counted more than once.
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { ++*destroyed; }
};

Task holds_guard(int* destroyed, bool* ran_on) {
    Guard g(destroyed);
    co_await wait_ms(1000);
    *ran_on = true;
}

TEST(Scheduler, ClearCancelsEveryStepAndRunsItsDestructors) {
    Scheduler s;
    int destroyed = 0;
    bool ran_on = false;
    s.start(holds_guard(&destroyed, &ran_on));
    s.start(holds_guard(&destroyed, &ran_on));
    // Both steps are suspended in a wait of 1000. Cancelling destroys their frames, which runs the
    // destructors of their locals without running the rest of their bodies.
    s.clear();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(s.live(), 0u);
    EXPECT_FALSE(s.next_due());
    // Neither time nor a frame may bring a cancelled step back, even well past the moment it was
    // due.
    s.run_due(5000);
    s.run_frame();
    EXPECT_FALSE(ran_on);
}

TEST(Scheduler, DestroyingTheSchedulerCancelsItsSteps) {
    int destroyed = 0;
    bool ran_on = false;
    {
        // The counters are declared outside this scope because the guard writes to them while the
        // scheduler is being destroyed.
        Scheduler s;
        s.start(holds_guard(&destroyed, &ran_on));
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(ran_on);
}

// Calling the coroutine only creates it. The guard is a local of the body, so it is not even
// constructed until the task is started or awaited.
TEST(Scheduler, TaskNeverStartedIsDestroyedWithoutRunning) {
    int destroyed = 0;
    bool ran_on = false;
    { Task t = holds_guard(&destroyed, &ran_on); }
    EXPECT_EQ(destroyed, 0); // its body never began
    EXPECT_FALSE(ran_on);
}

// --- Steps of a scene, run by the engine ---

Task guarded_wait_in_scene(int* destroyed, bool* ran_on) {
    Guard g(destroyed);
    co_await wait_ms(1000);
    *ran_on = true;
}

Task switch_scene_then_go_on(Engine* e, Trace* trace) {
    co_await wait_ms(100);
    // This only asks for the switch: the step runs on in scene 0 up to its next wait. The switch
    // then cancels it there, so the last line is not recorded.
    e->load_scene(1);
    trace->push_back("after request, scene " + std::to_string(e->scene_index()));
    co_await wait_ms(1);
    trace->push_back("never");
}

TEST(SceneSteps, UnloadCancelsStepsAndSwitchesAtTheEndOfTheStep) {
    Engine e(quiet_options());
    int destroyed = 0;
    bool ran_on = false;
    Trace trace;
    e.register_scene(1, "menu", [&trace](Scene&) { trace.push_back("menu built"); });
    load_scene(e, [&](Scene& s) {
        s.on_start([&, sp = &s] {
            sp->start(guarded_wait_in_scene(&destroyed, &ran_on));
            sp->start(switch_scene_then_go_on(&e, &trace));
        });
    });
    // Loading has already run the start callbacks, so both steps are waiting before the engine
    // runs at all.
    ASSERT_EQ(e.scene()->scheduler().live(), 2u);
    EXPECT_TRUE(e.run_until([&] { return e.scene_index() == 1; }, 500));
    // The switch happens at the time of the request, not at a later frame.
    EXPECT_EQ(e.now(), 100);
    EXPECT_EQ(trace, (Trace{"after request, scene 0", "menu built"}));
    // The guarded step was due at 1000 but is cancelled when its scene unloads at 100, which runs
    // its destructor once.
    EXPECT_EQ(destroyed, 1);
    e.run_for(2000);
    EXPECT_FALSE(ran_on);
    EXPECT_EQ(trace.size(), 2u);
    EXPECT_EQ(e.scene()->scheduler().live(), 0u);
}

TEST(SceneSteps, SceneSwitchFromAButtonHandlerWaitsForTheHandlerToReturn) {
    Engine e(quiet_options());
    Trace trace;
    e.register_scene(1, "menu", [](Scene&) {});
    load_scene(e, [&](Scene& s) {
        auto& b = s.create("ToMenuB").add<Button>();
        b.on_click = [&e, &trace] {
            e.load_scene(1);
            trace.push_back("handler sees scene " + std::to_string(e.scene_index()));
        };
    });
    EXPECT_TRUE(e.click("ToMenuB"));
    // The old scene is still in place when the click returns. Switching inside the handler would
    // destroy the button, and with it the very function that is running; the change comes with the
    // next run instead.
    EXPECT_EQ(trace, (Trace{"handler sees scene 0"}));
    EXPECT_TRUE(e.run_until([&] { return e.scene_index() == 1; }, 100));
    EXPECT_EQ(e.scene_loads(), 2u);
}

Task starts_in_destructor(Scheduler* s, bool* ran) {
    struct StartsOnExit {
        Scheduler* s;
        bool* ran;
        // Runs while the scheduler is destroying this step, and so asks for a new step in the
        // middle of the cancelling.
        ~StartsOnExit() { s->start(mark_after(0, ran)); }
    } on_exit{s, ran};
    co_await wait_ms(1000);
}

TEST(SceneSteps, NothingStartedWhileCancellingRuns) {
    bool ran = false;
    {
        Scheduler s;
        s.start(starts_in_destructor(&s, &ran));
        s.clear();
        EXPECT_EQ(s.live(), 0u);
        // Had the step started by the destructor survived, its zero wait would be due here and
        // would set the flag.
        s.run_due(10);
    }
    EXPECT_FALSE(ran);
}

} // namespace
