// Object transforms: world and local position with parents, rotations, Euler helpers, scale.
#include "helpers.hpp"

#include "engine/object.hpp"

using namespace engine;

namespace {

// The tests set local or world values on objects in short parent chains and read the other side
// back. Each chain applies scale, then rotation, then the parent's position, so the expected
// numbers can be worked out by hand. Positions computed through a parent are compared per axis
// within eps, since they pick up rounding; values that must come back as written, and angles that
// snap to whole degrees, are compared exactly.
void expect_near(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Transform, WithoutParentWorldIsLocal) {
    GameObject o("card");
    o.transform().set_position({-7.33f, 1, 0});
    EXPECT_EQ(o.transform().local_position(), (Vec3{-7.33f, 1, 0}));
    EXPECT_EQ(o.transform().position(), (Vec3{-7.33f, 1, 0}));
}

// The child's (1, 0, 0) doubles to (2, 0, 0), the quarter turn about y takes it to (0, 0, -2), and
// adding the parent's (1, 2, 3) gives (1, 2, 1). Another order of the steps would give another
// point.
TEST(Transform, ChildFollowsParentMoveRotationAndScale) {
    GameObject parent("seat"), child("card");
    child.set_parent(&parent);
    parent.transform().set_local_position({1, 2, 3});
    parent.transform().set_local_euler({0, 90, 0});
    parent.transform().set_local_scale({2, 2, 2});
    child.transform().set_local_position({1, 0, 0});
    expect_near(child.transform().position(), {1, 2, 1});
    EXPECT_EQ(parent.children().size(), 1u);
}

// Setting a world position has to undo the parent's move, rotation and scale in reverse order.
// Turns about all three axes and a different scale on each expose a wrong order that a simpler
// parent would hide.
TEST(Transform, SetWorldPositionUnderAParentReadsBack) {
    GameObject parent("seat"), child("card");
    child.set_parent(&parent);
    parent.transform().set_local_position({4, -1, 2});
    parent.transform().set_local_euler({10, 30, 45});
    parent.transform().set_local_scale({2, 0.5f, 3});
    child.transform().set_position({3.29f, 1, -2});
    expect_near(child.transform().position(), {3.29f, 1, -2});
}

// The grandparent doubles everything below it: the parent's 1 becomes 2 and the child's 1 + 1
// becomes 4. Backwards, world 10 is 10 / 2 - 1 = 4 in the child's local space.
TEST(Transform, GrandparentScaleCounts) {
    GameObject grand("table"), parent("seat"), child("card");
    parent.set_parent(&grand);
    child.set_parent(&parent);
    grand.transform().set_local_scale({2, 2, 2});
    parent.transform().set_local_position({1, 0, 0});
    child.transform().set_local_position({1, 0, 0});
    expect_near(parent.transform().position(), {2, 0, 0});
    expect_near(child.transform().position(), {4, 0, 0});
    child.transform().set_position({10, 0, 0});
    expect_near(child.transform().local_position(), {4, 0, 0});
}

// Exact equality is asked even of angles that a trip through a quaternion would blur or, as with
// 90 about x, leave ambiguous.
TEST(Transform, EulerSetAsAnglesReadsBackExactly) {
    const Vec3 cases[] = {{0, 180, 0}, {0, 0, 0}, {90, 0, 0}, {0, 270, 0}, {12.5f, 33, 7}};
    for (const auto& deg : cases) {
        GameObject o("card");
        o.transform().set_local_euler(deg);
        EXPECT_EQ(o.transform().local_euler(), deg);
        EXPECT_EQ(o.transform().euler(), deg);
    }
}

// Here only the quaternion is given, so the angles must be derived. Rounding noise has to vanish,
// and a negative turn comes back as its positive equal: -90 reads as 270.
TEST(Transform, EulerFromQuaternionSnapsToWholeDegrees) {
    GameObject o("card");
    o.transform().set_local_rotation(Quat::from_euler({0, 180, 0}));
    EXPECT_EQ(o.transform().local_euler(), (Vec3{0, 180, 0}));
    o.transform().set_local_rotation(Quat::from_euler({0, -90, 0}));
    EXPECT_EQ(o.transform().local_euler(), (Vec3{0, 270, 0}));
}

// Four zeros have no direction, and normalising them would divide by zero. They count as the
// identity, so the child is merely shifted: -7.33 + 1 = -6.33, 1 + 2 = 3, 0 + 3 = 3.
TEST(Transform, AllZeroQuaternionIsNoRotation) {
    GameObject parent("deck"), child("card");
    child.set_parent(&parent);
    parent.transform().set_local_position({-7.33f, 1, 0});
    parent.transform().set_local_rotation({0, 0, 0, 0});
    EXPECT_EQ(parent.transform().local_euler(), (Vec3{0, 0, 0}));
    child.transform().set_local_position({1, 2, 3});
    expect_near(child.transform().position(), {-6.33f, 3, 3});
}

// Divided by its length 180 this is (0, 1, 0, 0), a half turn about y, which takes x from 1 to -1.
// Used without normalising, the product q v q* would stretch the vector by 180 squared.
TEST(Transform, UnnormalisedQuaternionIsItsDirection) {
    // Face up is written as x 0, y 180, z 0, w 0.
    GameObject parent("mid"), child("card");
    child.set_parent(&parent);
    parent.transform().set_local_rotation({0, 180, 0, 0});
    EXPECT_EQ(parent.transform().local_euler(), (Vec3{0, 180, 0}));
    child.transform().set_local_position({1, 0, 0});
    expect_near(child.transform().position(), {-1, 0, 0});
    expect_near(Quat{0, 180, 0, 0}.rotate({1, 0, 0}), {-1, 0, 0});
}

// The world angle is converted on the way in: 180 in the world under a parent turned by 90 leaves
// 90 as the local angle.
TEST(Transform, WorldEulerUnderARotatedParent) {
    GameObject parent("seat"), child("card");
    child.set_parent(&parent);
    parent.transform().set_local_euler({0, 90, 0});
    child.transform().set_euler({0, 180, 0});
    EXPECT_EQ(child.transform().euler(), (Vec3{0, 180, 0}));
    EXPECT_EQ(child.transform().local_euler(), (Vec3{0, 90, 0}));
}

TEST(Transform, ScaleIsLocal) {
    GameObject o("card");
    EXPECT_EQ(o.transform().local_scale(), (Vec3{1, 1, 1}));
    o.transform().set_local_scale({40, 40, 40});
    EXPECT_EQ(o.transform().local_scale(), (Vec3{40, 40, 40}));
}

// Switching the parent off hides the child without changing the child's own flag, so switching the
// parent on again can restore it.
TEST(Object, ActiveNeedsEveryParentActive) {
    GameObject parent("panel"), child("button");
    child.set_parent(&parent);
    EXPECT_TRUE(child.active());
    parent.set_active(false);
    EXPECT_FALSE(child.active());
    EXPECT_TRUE(child.active_self());
}

// The inner block destroys the parent first. Both the object's and the transform's parent must
// become null, or they would point at a dead object.
TEST(Object, DestroyedParentLeavesChildAtTheRoot) {
    GameObject child("card");
    {
        GameObject parent("seat");
        child.set_parent(&parent);
    }
    EXPECT_EQ(child.parent(), nullptr);
    EXPECT_EQ(child.transform().parent(), nullptr);
}

// An object is in one child list at most: joining b takes it out of a, and a null parent takes it
// out of b without adding it elsewhere.
TEST(Object, ReparentingMovesBetweenChildLists) {
    GameObject a("a"), b("b"), c("card");
    c.set_parent(&a);
    c.set_parent(&b);
    EXPECT_TRUE(a.children().empty());
    ASSERT_EQ(b.children().size(), 1u);
    c.set_parent(nullptr);
    EXPECT_TRUE(b.children().empty());
}

} // namespace
