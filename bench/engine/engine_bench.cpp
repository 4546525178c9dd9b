// Speed of the timed steps and of the loop on the virtual clock.
//   engine_bench [--benchmark_filter=...]
// Figures: resumes per second for the scheduler, virtual seconds per CPU second for the loop.
#include "engine/animation.hpp"
#include "engine/engine.hpp"

#include <benchmark/benchmark.h>

#include <memory>

using namespace engine;

namespace {

Task waiter(int rounds, std::int64_t step, std::uint64_t* resumes) {
    for (int i = 0; i < rounds; ++i) {
        co_await wait_ms(step);
        ++*resumes;
    }
}

// Many steps waiting at different times and resuming in order.
void BM_SchedulerWaits(benchmark::State& state) {
    const int steps = static_cast<int>(state.range(0));
    constexpr int kRounds = 20;
    std::uint64_t resumes = 0;
    for (auto _ : state) {
        Scheduler s;
        for (int i = 0; i < steps; ++i)
            s.start(waiter(kRounds, 1 + i % 37, &resumes));
        while (auto due = s.next_due())
            s.run_due(*due);
        benchmark::DoNotOptimize(s.live());
    }
    state.counters["resumes/s"] =
        benchmark::Counter(static_cast<double>(resumes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SchedulerWaits)->Arg(100)->Arg(1000)->Arg(10000);

Task child(std::uint64_t* n) {
    ++*n;
    co_await wait_ms(0);
}

Task parent(int children, std::uint64_t* n) {
    for (int i = 0; i < children; ++i)
        co_await child(n);
}

// A step awaiting children one after another, each waiting once.
void BM_SchedulerChildren(benchmark::State& state) {
    std::uint64_t n = 0;
    for (auto _ : state) {
        Scheduler s;
        s.start(parent(static_cast<int>(state.range(0)), &n));
        while (auto due = s.next_due())
            s.run_due(*due);
    }
    state.counters["children/s"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SchedulerChildren)->Arg(10000);

Task deal(Animation* anim, int moves, std::uint64_t* done) {
    for (int i = 0; i < moves; ++i) {
        anim->play("move");
        co_await wait_ms(630);
        ++*done;
    }
}

// One simulated minute of a table: 32 cards moving in turn, a frame and a fixed callback, at 30
// frames per second; with and without skipping idle frames.
void BM_LoopVirtualMinute(benchmark::State& state) {
    const bool skip = state.range(0) != 0;
    std::uint64_t moves = 0;
    std::int64_t virtual_ms = 0;
    for (auto _ : state) {
        EngineOptions o;
        o.log_stderr = false;
        o.skip_idle_frames = skip;
        Engine e(o);
        e.set_target_frame_rate(30);
        int frames = 0;
        e.register_scene(0, "game", [&](Scene& sc) {
            auto clip = std::make_shared<AnimationClip>();
            clip->set_curve(AnimProperty::PositionX, Curve::linear(0, -7.33f, 0.63f, 3.29f));
            clip->set_curve(AnimProperty::ScaleX, Curve::linear(0, 40, 0.63f, 23.7f));
            for (int c = 0; c < 32; ++c) {
                auto& card = sc.create("Card" + std::to_string(c));
                auto& anim = card.add<Animation>();
                anim.add_clip(clip, "move");
                sc.start(deal(&anim, 1000, &moves));
            }
            sc.on_frame([&frames] { ++frames; }, [] { return false; });
            sc.on_fixed([] {}, [] { return false; });
        });
        e.load_scene_now(0);
        e.run_for(60000);
        virtual_ms += 60000;
        benchmark::DoNotOptimize(frames);
    }
    state.counters["moves/s"] =
        benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
    state.counters["virtual_s/s"] =
        benchmark::Counter(static_cast<double>(virtual_ms) / 1000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoopVirtualMinute)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("skip_idle")
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
