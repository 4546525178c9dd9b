// Key-frame curves, clips and the legacy animation component.
#include "helpers.hpp"

#include "engine/animation.hpp"

#include <cstdint>
#include <memory>

using namespace engine;
using engine_test::load_scene;
using engine_test::quiet_options;

namespace {

// Between keys the value is interpolated: 0.25 lies halfway from 0 to 10 and gives 5, and 1.0 lies
// halfway from 10 to -10 and gives 0. Before the first key and after the last one the end values
// hold. The length is the time of the last key, not the span between the first and the last.
TEST(Curve, EvaluatesLinearlyAndHoldsItsEnds) {
    const Curve c({{0.5f, 10}, {0.0f, 0}, {1.5f, -10}}); // given out of order
    struct Case {
        float t, value;
    };
    const Case cases[] = {{-1, 0},   {0, 0},      {0.25f, 5}, {0.5f, 10},
                          {1.0f, 0}, {1.5f, -10}, {9, -10}};
    for (const auto& k : cases)
        EXPECT_FLOAT_EQ(c.evaluate(k.t), k.value) << k.t;
    EXPECT_FLOAT_EQ(c.length(), 1.5f);
}

// A curve without keys evaluates to 0 and has length 0. Keys added out of order are sorted in, so
// 0.75 falls between 8 at 0.5 and 4 at 1 and gives 6.
TEST(Curve, AddKeyKeepsTimeOrder) {
    Curve c;
    EXPECT_EQ(c.evaluate(3), 0.0f);
    EXPECT_EQ(c.length(), 0.0f);
    c.add_key(1, 4);
    c.add_key(0, 2);
    c.add_key(0.5f, 8);
    ASSERT_EQ(c.keys().size(), 3u);
    EXPECT_EQ(c.keys()[0].time, 0.0f);
    EXPECT_EQ(c.keys()[1].time, 0.5f);
    EXPECT_EQ(c.keys()[2].time, 1.0f);
    EXPECT_FLOAT_EQ(c.evaluate(0.75f), 6);
}

// The curve climbs to 1 just before the shared time and continues from 5 after it. The value
// exactly at the jump is left open here.
TEST(Curve, TwoKeysAtOneTimeJump) {
    const Curve c({{0, 0}, {1, 1}, {1, 5}, {2, 5}});
    EXPECT_FLOAT_EQ(c.evaluate(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(c.evaluate(1.5f), 5);
}

TEST(Clip, LengthIsItsLongestCurve) {
    AnimationClip clip;
    EXPECT_EQ(clip.length(), 0.0f);
    clip.set_curve(AnimProperty::PositionX, Curve::linear(0, 0, 0.63f, 1));
    clip.set_curve(AnimProperty::ScaleY, Curve::linear(0, 0, 1.5f, 1));
    EXPECT_FLOAT_EQ(clip.length(), 1.5f);
    // With ScaleY cut from 1.5 to 0.2 seconds, PositionX becomes the longest curve and the clip's
    // length falls to 0.63.
    clip.set_curve(AnimProperty::ScaleY, Curve::linear(0, 0, 0.2f, 1)); // replaces, not adds
    EXPECT_EQ(clip.curves.size(), 2u);
    EXPECT_FLOAT_EQ(clip.length(), 0.63f);
}

// Gives each test an engine with one card that carries an empty Animation component. card_ and
// anim_ point into the scene loaded in e_, so they are usable only while that scene is.
class AnimationTest : public ::testing::Test {
protected:
    AnimationTest() : e_(quiet_options()) {
        e_.set_target_frame_rate(30);
        load_scene(e_, [this](Scene& s) {
            card_ = &s.create("card");
            anim_ = &card_->add<Animation>();
        });
    }
    // Builds a clip with a single curve that plays once unless told otherwise. Tests that need
    // several curves in one clip build it themselves.
    static std::shared_ptr<AnimationClip> clip(AnimProperty p, Curve c,
                                               WrapMode wrap = WrapMode::Once) {
        auto k = std::make_shared<AnimationClip>();
        k->wrap = wrap;
        k->set_curve(p, std::move(c));
        return k;
    }
    Vec3 pos() const { return card_->transform().local_position(); }
    Vec3 scale() const { return card_->transform().local_scale(); }

    Engine e_;
    GameObject* card_ = nullptr;
    Animation* anim_ = nullptr;
};

// The clip lasts 630 ms: after 629 ms it must still be playing and short of its goal, and one
// millisecond later it must have ended. The end values are compared exactly, because a card left a
// rounding error away from its place would stay there.
TEST_F(AnimationTest, OnceLeavesExactlyTheLastKeyAtItsEnd) {
    // Values whose interpolation at the end would not land exactly on the key.
    auto k = std::make_shared<AnimationClip>();
    k->set_curve(AnimProperty::PositionX, Curve({{0, -7.33f}, {0.21f, 1.1f}, {0.63f, 3.29f}}));
    k->set_curve(AnimProperty::PositionY, Curve::linear(0, 1, 0.63f, 1.973f));
    k->set_curve(AnimProperty::ScaleX, Curve::linear(0, 40, 0.63f, 23.7f));
    anim_->add_clip(k, "deal");
    ASSERT_TRUE(anim_->play("deal"));
    EXPECT_EQ(pos().x, -7.33f); // the first key applies at once
    e_.run_for(629);
    EXPECT_TRUE(anim_->is_playing("deal"));
    EXPECT_NE(pos().x, 3.29f);
    e_.run_for(1);
    EXPECT_FALSE(anim_->is_playing());
    EXPECT_EQ(pos().x, 3.29f);
    EXPECT_EQ(pos().y, 1.973f);
    EXPECT_EQ(scale().x, 23.7f);
    // Nothing moves it afterwards.
    card_->transform().set_local_position({5, 5, 5});
    e_.run_for(1000);
    EXPECT_EQ(pos().x, 5.0f);
}

TEST_F(AnimationTest, StraightMoveLandsOnTheCurvesValuesBitForBit) {
    // A card move: every curve two keys at the same times, starting after a wait. Sampling it
    // must give exactly what the curves give, also while it waits and at its very end.
    auto k = std::make_shared<AnimationClip>();
    // The end is a float sum that need not equal 0.67f to the last bit. That is why the loop below
    // samples at k->length() from 670 ms on, and not at the milliseconds divided by 1000.
    const float t0 = 0.3f, t1 = 0.3f + 0.37f;
    k->set_curve(AnimProperty::PositionX, Curve::linear(t0, -7.33f, t1, 2.45f));
    k->set_curve(AnimProperty::PositionY, Curve::linear(t0, 1.0f, t1, -3.0f));
    k->set_curve(AnimProperty::ScaleX, Curve::linear(t0, 40, t1, 35));
    k->set_curve(AnimProperty::ScaleY, Curve::linear(t0, 40, t1, 35));
    card_->transform().set_local_position({0, 0, 4.5f});
    anim_->add_clip(k, "SetCard7");
    ASSERT_TRUE(anim_->play("SetCard7"));
    std::int64_t at = 0;
    // Times since play began, close together around the start of the move at 300 ms and its end at
    // 670 ms. run_for takes a duration, so each step runs only the difference from the time
    // before.
    for (std::int64_t ms : {0, 100, 299, 300, 301, 333, 500, 669, 670, 671, 900}) {
        e_.run_for(ms - at);
        at = ms;
        const float sampled = ms >= 670 ? k->length() : static_cast<float>(ms) / 1000.0f;
        SCOPED_TRACE(ms);
        // The indexes follow the order of the set_curve calls above, so those calls and these
        // lines must change together.
        EXPECT_EQ(pos().x, k->curves[0].second.evaluate(sampled));
        EXPECT_EQ(pos().y, k->curves[1].second.evaluate(sampled));
        EXPECT_EQ(pos().z, 4.5f); // no curve: left alone
        EXPECT_EQ(scale().x, k->curves[2].second.evaluate(sampled));
        EXPECT_EQ(scale().y, k->curves[3].second.evaluate(sampled));
    }
    EXPECT_FALSE(anim_->is_playing());
    EXPECT_EQ(pos().x, 2.45f);
}

// Halfway through a one-second move from 0 to 30 the card is at 15.
TEST_F(AnimationTest, ClipSampledMidwayOnFrames) {
    anim_->add_clip(clip(AnimProperty::PositionZ, Curve::linear(0, 0, 1, 30)), "m");
    anim_->play("m");
    e_.run_for(500);
    EXPECT_NEAR(pos().z, 15.0f, 1e-4f);
}

// After 1250 ms the one-second loop is a quarter into its second round, at 2.5. Another 4000 ms
// are four whole rounds and lead back to the same value.
TEST_F(AnimationTest, LoopWrapsAround) {
    anim_->add_clip(clip(AnimProperty::PositionX, Curve::linear(0, 0, 1, 10), WrapMode::Loop),
                    "spin");
    anim_->play("spin");
    e_.run_for(1250);
    EXPECT_NEAR(pos().x, 2.5f, 1e-4f);
    e_.run_for(4000);
    EXPECT_TRUE(anim_->is_playing("spin"));
    EXPECT_NEAR(pos().x, 2.5f, 1e-4f);
    EXPECT_FALSE(anim_->next_end()); // a loop has no end to wait for
}

// Each clip has its own layer, so starting the second leaves the first running and both reach
// their last key after one second.
TEST_F(AnimationTest, ClipsOnDifferentLayersPlayTogether) {
    anim_->add_clip(clip(AnimProperty::PositionX, Curve::linear(0, 0, 1, 10)), "move", 0);
    anim_->add_clip(clip(AnimProperty::ScaleY, Curve::linear(0, 1, 1, 3)), "grow", 1);
    anim_->play("move");
    anim_->play("grow");
    EXPECT_TRUE(anim_->is_playing("move"));
    EXPECT_TRUE(anim_->is_playing("grow"));
    e_.run_for(1000);
    EXPECT_EQ(pos().x, 10.0f);
    EXPECT_EQ(scale().y, 3.0f);
}

// Both clips use the default layer, so playing "lift" stops "move" halfway. Its x stays at 5,
// neither reset nor carried on to 10, while y runs its full second.
TEST_F(AnimationTest, SameLayerReplaces) {
    anim_->add_clip(clip(AnimProperty::PositionX, Curve::linear(0, 0, 1, 10)), "move");
    anim_->add_clip(clip(AnimProperty::PositionY, Curve::linear(0, 0, 1, 10)), "lift");
    anim_->play("move");
    e_.run_for(500);
    anim_->play("lift");
    EXPECT_FALSE(anim_->is_playing("move"));
    e_.run_for(1000);
    EXPECT_NEAR(pos().x, 5.0f, 1e-4f); // stopped where it was
    EXPECT_EQ(pos().y, 10.0f);
}

// A failed play returns false and leaves the card untouched, so x is still 0 after "Second". A
// successful one applies the clip's first key at once, with no frame in between: 1 for "first",
// then 7 for "second".
TEST_F(AnimationTest, PlayByNameAndUnknownName) {
    EXPECT_FALSE(anim_->play()); // no clips yet
    EXPECT_FALSE(anim_->play("x"));
    anim_->add_clip(clip(AnimProperty::PositionX, Curve::linear(0, 1, 1, 2)), "first");
    anim_->add_clip(clip(AnimProperty::PositionX, Curve::linear(0, 7, 1, 8)), "second");
    EXPECT_EQ(anim_->clip_count(), 2u);
    EXPECT_TRUE(anim_->has_clip("second"));
    EXPECT_FALSE(anim_->play("Second")); // names compare exactly
    EXPECT_FALSE(anim_->is_playing());
    EXPECT_EQ(pos().x, 0.0f);
    EXPECT_TRUE(anim_->play()); // the first clip added
    EXPECT_EQ(pos().x, 1.0f);
    EXPECT_TRUE(anim_->play("second"));
    EXPECT_EQ(pos().x, 7.0f);
    anim_->clear();
    EXPECT_EQ(anim_->clip_count(), 0u);
    EXPECT_FALSE(anim_->is_playing());
    EXPECT_FALSE(anim_->play("second"));
}

TEST_F(AnimationTest, HeartShrinksToNothing) {
    auto k = std::make_shared<AnimationClip>();
    const Curve shrink({{0, 0.25f}, {1.5f, 0}});
    k->set_curve(AnimProperty::ScaleX, shrink);
    k->set_curve(AnimProperty::ScaleY, shrink);
    anim_->play_automatically = false;
    anim_->add_clip(k, "heart");
    anim_->play("heart");
    EXPECT_EQ(scale().x, 0.25f);
    // Waits for the clip itself to end. The 3000 ms are only a limit, and the clock, which began
    // at 0, must then show exactly the clip's 1500 ms.
    EXPECT_TRUE(e_.run_until([&] { return !anim_->is_playing(); }, 3000));
    EXPECT_EQ(e_.now(), 1500);
    EXPECT_EQ(scale().x, 0.0f);
    EXPECT_EQ(scale().y, 0.0f);
    // No curve drives z, so it keeps its starting scale.
    EXPECT_EQ(scale().z, 1.0f);
}

TEST_F(AnimationTest, RotationCurveSetsEulerY) {
    anim_->add_clip(clip(AnimProperty::RotationY, Curve::linear(0, 0, 0.5f, 180)), "turn");
    anim_->play("turn");
    e_.run_for(500);
    EXPECT_EQ(card_->transform().local_euler().y, 180.0f);
}

// At 800 ms the card has come most of the way. Playing the same clip again puts it back on the
// first key, and next_end, a time on the engine's clock, moves from 1000 to 1800.
TEST_F(AnimationTest, ReplayingRestartsFromTheBeginning) {
    anim_->add_clip(clip(AnimProperty::PositionX, Curve::linear(0, 0, 1, 10)), "move");
    anim_->play("move");
    e_.run_for(800);
    anim_->play("move");
    EXPECT_EQ(pos().x, 0.0f);
    EXPECT_EQ(anim_->next_end(), e_.now() + 1000);
}

// Removing the component while its clip plays must also take it off the scene's list of running
// animations. Were it still sampled, x would reach 10 in the two seconds that follow.
TEST_F(AnimationTest, DestroyedComponentIsNoLongerSampled) {
    anim_->add_clip(clip(AnimProperty::PositionX, Curve::linear(0, 0, 1, 10)), "move");
    anim_->play("move");
    card_->remove(anim_);
    EXPECT_FALSE(e_.scene()->animating());
    e_.run_for(2000);
    EXPECT_EQ(pos().x, 0.0f);
}

} // namespace
