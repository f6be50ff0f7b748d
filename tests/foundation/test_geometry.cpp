// Points, sizes and inclusive rectangles; three-float vectors.
#include "zyltest.h"
#include "cxrect.h"
#include "cxpoint.h"
#include "cxvector.h"

#include <gtest/gtest.h>

#include <cmath>

using zyltest::AssertWatch;
using zyltest::CapturedLog;

namespace {

// Compares the stored fields directly, not through Width or the operators, so these checks do not
// lean on the methods under test.
void ExpectRect(const CxRect& r, long l, long t, long rt, long b)
{
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rt);
    EXPECT_EQ(r.bottom, b);
}

const float kPi = 3.14159265f;

} // namespace

TEST(Rect, EmptyAndInclusiveSize)
{
    // Edges are inclusive, so width is right - left + 1 and an empty rectangle needs right one
    // below left: -1 - 0 + 1 = 0. Four zero fields would describe a 1 by 1 rectangle.
    CxRect empty;
    ExpectRect(empty, 0, 0, -1, -1);
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_EQ(empty.Height(), 0);
    EXPECT_TRUE(empty.IsEmpty());

    CxRect one(5, 5, 5, 5);
    EXPECT_EQ(one.Width(), 1);
    EXPECT_EQ(one.Height(), 1);
    EXPECT_FALSE(one.IsEmpty());
    EXPECT_TRUE(one.PtInRect(5, 5));
    CxSize s = CxRect(10, 20, 19, 49).GetSize();
    EXPECT_EQ(s.cx, 10);
    EXPECT_EQ(s.cy, 30);

    // The height is 101, yet one side of zero is enough to make the rectangle empty.
    CxRect thin(3, 0, 2, 100);           // width 0
    EXPECT_TRUE(thin.IsEmpty());
    one.SetEmpty();
    ExpectRect(one, 0, 0, -1, -1);

    RECT win = {0, 0, 640, 480};
    CxRect fromWin(&win);
    EXPECT_EQ(fromWin.Width(), 641);     // fields taken as they are
    EXPECT_EQ(fromWin.Height(), 481);
}

TEST(Rect, PointInsideOnAllEdges)
{
    CxRect r(10, 20, 30, 40);
    struct Case {
        long x, y;
        int inside;
    } cases[] = {
        {10, 20, 1}, {30, 20, 1}, {10, 40, 1}, {30, 40, 1}, {20, 30, 1},
        {9, 30, 0},  {31, 30, 0}, {20, 19, 0}, {20, 41, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.PtInRect(c.x, c.y), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(r.PtInRect(CxPoint(c.x, c.y)), c.inside) << c.x << "," << c.y;
    }
}

TEST(Rect, IntersectAndUnionTable)
{
    struct Case {
        CxRect a, b;
        // The larger left and top with the smaller right and bottom, stored even when nothing
        // overlaps: in the second row left is 10 and right is 9, a width of 0.
        CxRect inter;
        int overlaps;
        CxRect uni;
    } cases[] = {
        {CxRect(0, 0, 9, 9), CxRect(5, 5, 20, 20), CxRect(5, 5, 9, 9), 1, CxRect(0, 0, 20, 20)},
        {CxRect(0, 0, 9, 9), CxRect(10, 0, 19, 9), CxRect(10, 0, 9, 9), 0, CxRect(0, 0, 19, 9)},
        {CxRect(0, 0, 9, 9), CxRect(9, 9, 12, 12), CxRect(9, 9, 9, 9), 1, CxRect(0, 0, 12, 12)},
        {CxRect(0, 0, 9, 9), CxRect(), CxRect(0, 0, -1, -1), 0, CxRect(0, 0, 9, 9)},
        {CxRect(2, 2, 4, 4), CxRect(0, 0, 9, 9), CxRect(2, 2, 4, 4), 1, CxRect(0, 0, 9, 9)},
        {CxRect(-5, -5, -1, -1), CxRect(-3, -10, 3, -4), CxRect(-3, -5, -1, -4), 1, CxRect(-5, -10, 3, -1)},
    };
    for (const Case& c : cases) {
        CxRect r;
        EXPECT_EQ(r.Intersect(&c.a, &c.b), c.overlaps);
        ExpectRect(r, c.inter.left, c.inter.top, c.inter.right, c.inter.bottom);
        CxRect r2;
        EXPECT_EQ(r2.Intersects(&c.b, &c.a), c.overlaps);
        EXPECT_FALSE(r2 != r);
        CxRect u;
        u.Union(&c.a, &c.b);
        ExpectRect(u, c.uni.left, c.uni.top, c.uni.right, c.uni.bottom);
    }
    // Either operand may be the rectangle itself.
    CxRect self(0, 0, 9, 9);
    CxRect other(5, 5, 20, 20);
    EXPECT_TRUE(self.Intersect(&self, &other));
    ExpectRect(self, 5, 5, 9, 9);
    self.Union(&other, &self);
    ExpectRect(self, 5, 5, 20, 20);

    AssertWatch watch;
    CxRect keep(1, 2, 3, 4);
    // A null operand in either place asserts once and leaves the target as it was, hence two
    // asserts for two calls.
    EXPECT_FALSE(keep.Intersect(nullptr, &other));
    keep.Union(&other, nullptr);
    ExpectRect(keep, 1, 2, 3, 4);
    EXPECT_EQ(watch.Count(), 2);
}

TEST(Rect, OffsetsAndOperators)
{
    CxRect r(0, 0, 9, 9);
    r.Offset(5, -2);
    ExpectRect(r, 5, -2, 14, 7);
    r.Offset(CxPoint(-5, 2));
    ExpectRect(r, 0, 0, 9, 9);
    r += CxPoint(1, 1);
    ExpectRect(r, 1, 1, 10, 10);
    r -= CxPoint(1, 1);
    ExpectRect(r, 0, 0, 9, 9);
    CxRect moved = r + CxPoint(100, 200);
    ExpectRect(moved, 100, 200, 109, 209);
    ExpectRect(r, 0, 0, 9, 9);
    CxPoint p(3, 4);
    // Returns the very point passed in, not a copy and not the rectangle, so the reference lives
    // only as long as p.
    const CxPoint& back = r.OffsetRect(p);
    EXPECT_EQ(&back, &p);
    ExpectRect(r, 3, 4, 12, 13);
    EXPECT_TRUE(r != CxRect(3, 4, 12, 14));
    EXPECT_FALSE(r != CxRect(3, 4, 12, 13));
    EXPECT_TRUE(r == CxRect(3, 4, 12, 13));

    CxPoint tl = r.TopLeft();
    EXPECT_EQ(tl.x, 3);
    EXPECT_EQ(tl.y, 4);
    CxPoint got;
    r.GetTopLeft(got);
    EXPECT_EQ(got.x, 3);
    r.Set(1, 2, 3, 4);
    ExpectRect(r, 1, 2, 3, 4);
    CxRect copy;
    copy = r;
    ExpectRect(copy, 1, 2, 3, 4);
}

TEST(Point, OffsetAndDifference)
{
    CxPoint p(10, 20);
    // Offset returns the point itself, so the second call adds to the first: 10 + 5 + 1 = 16. With
    // a returned copy p.x would stop at 15.
    p.Offset(5, 5).Offset(1, 1);
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, 26);
    p.OffsetBack(6, 6);
    EXPECT_EQ(p.x, 10);
    CxPoint d = p - CxPoint(3, 30);
    EXPECT_EQ(d.x, 7);
    EXPECT_EQ(d.y, -10);
    EXPECT_EQ(p.x, 10);                  // unchanged
    CxPoint q;
    q.Set(p);
    EXPECT_TRUE(q == p);
    CxSize s(4, 5), t(s);
    EXPECT_EQ(t.cx, 4);
    EXPECT_EQ(t.cy, 5);
    EXPECT_EQ(CxSize().cx, 0);
}

TEST(Geometry, DeadObjectsAreNotChanged)
{
    alignas(CxRect) unsigned char storage[sizeof(CxRect)];
    CxRect* r = ::new (storage) CxRect(1, 2, 3, 4);
    r->~CxRect();
    AssertWatch watch;
    r->Offset(10, 10);
    r->Set(0, 0, 0, 0);
    // The fields still hold left 1 and right 3, which would give a width of 3, but a destroyed
    // object answers 0. Each of the four method calls asserts once; the direct field reads add
    // nothing to the count.
    EXPECT_EQ(r->Width(), 0);
    EXPECT_TRUE(r->IsEmpty());
    EXPECT_EQ(r->left, 1);
    EXPECT_EQ(r->right, 3);
    EXPECT_EQ(watch.Count(), 4);
}

// ---------------------------------------------------------------- CxVector

TEST(Vector, LengthUnitizeNormalize)
{
    CxVector v(3, 4, 0);
    EXPECT_FLOAT_EQ(v.Length(), 5.0f);
    v.Unitize();
    EXPECT_NEAR(v.x, 0.6f, 1e-6);
    EXPECT_NEAR(v.y, 0.8f, 1e-6);
    EXPECT_FLOAT_EQ(v.z, 0.0f);

    CxVector n(0, 0, 10);
    n.Normalize();
    EXPECT_FLOAT_EQ(n.z, 1.0f);

    CxVector zero;
    zero.Unitize();
    EXPECT_EQ(zero.x, 0.0f);
    // The watch starts after Unitize, so the one counted assert belongs to Normalize. Dividing by
    // the zero length would turn the parts into NaN.
    AssertWatch watch;
    zero.Normalize();
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_FALSE(std::isnan(zero.y));
    EXPECT_EQ(watch.Count(), 1);
}

TEST(Vector, ProductsAndOperators)
{
    CxVector a(1, 2, 3), b(4, 5, 6);
    EXPECT_FLOAT_EQ(a.DotProduct(b), 32.0f);
    CxVector c = a.CrossProduct(b);
    EXPECT_FLOAT_EQ(c.x, -3.0f);
    EXPECT_FLOAT_EQ(c.y, 6.0f);
    EXPECT_FLOAT_EQ(c.z, -3.0f);
    CxVector d = b - a;
    EXPECT_FLOAT_EQ(d.x, 3.0f);
    CxVector e = a * 2.0f;
    EXPECT_FLOAT_EQ(e.z, 6.0f);
    CxVector f = a + 1.0f;
    EXPECT_FLOAT_EQ(f.x, 2.0f);
    CxVector g = a - 1.0f;
    EXPECT_FLOAT_EQ(g.z, 2.0f);
    a += b;
    EXPECT_FLOAT_EQ(a.y, 7.0f);
    a -= b;
    a *= 3.0f;
    EXPECT_FLOAT_EQ(a.x, 3.0f);
    a /= 3.0f;
    // Here a is back at 1,2,3. Multiplying by a vector works part by part, 2 * 5 = 10, unlike
    // DotProduct.
    a *= b;
    EXPECT_FLOAT_EQ(a.y, 10.0f);
    a /= b;
    EXPECT_FLOAT_EQ(a.y, 2.0f);
    EXPECT_FLOAT_EQ(DistanceBetweenPoints(CxVector(1, 1, 0), CxVector(4, 5, 0)), 5.0f);
    CxVector s;
    s.SetVector(7, 8, 9);
    EXPECT_FLOAT_EQ(s.z, 9.0f);
}

TEST(Vector, AnglesAndHeadings)
{
    struct Case {
        CxVector v;
        // Heading 0 points along negative y and grows towards negative x, so -x reads a quarter
        // turn and +x three quarters.
        float heading;
    } cases[] = {
        {CxVector(0, -1, 0), 0.0f},
        {CxVector(1, 0, 0), 3 * kPi / 2},
        {CxVector(-1, 0, 0), kPi / 2},
        {CxVector(0, 1, 0), kPi},
        {CxVector(-1, -1, 0), kPi / 4},
        {CxVector(1, -1, 0), 7 * kPi / 4},
    };
    for (const Case& c : cases) {
        float a = c.v.Angle();
        EXPECT_NEAR(a, c.heading, 1e-4) << c.v.x << "," << c.v.y;
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 6.2831855f);
    }
    // Almost straight up from the left never rounds to a full turn.
    EXPECT_LT(CxVector(0.0005f, -1, 0).Angle(), 6.2831855f);

    CxVector v(2, 2, 0);
    EXPECT_EQ(v.AngleBetween(v), 0.0f);  // cosine rounded above 1 is clamped
    // A cosine above 1 has no real angle, and one just below 1 gives a small angle instead of 0,
    // so the exact comparison needs it to end at 1. Here the squares are near 9e14 and the small
    // part is lost in rounding.
    CxVector w(1e-3f, 3e7f, 0);
    EXPECT_EQ(w.AngleBetween(w), 0.0f);
    EXPECT_NEAR(CxVector(1, 0, 0).AngleBetween(CxVector(-1, 0, 0)), kPi, 1e-6);
    // A zero vector has no direction; the answer is 0, not the NaN that dividing by its length
    // would give.
    EXPECT_EQ(CxVector().AngleBetween(CxVector(1, 0, 0)), 0.0f);

    // Turning this vector by the positive angle reaches v: the angle counts the other way.
    EXPECT_NEAR(CxVector(1, 0, 0).RealAngle(CxVector(0, 1, 0)), 3 * kPi / 2, 1e-5);
    // Equals the heading of the argument less the heading of this vector, wrapped into one turn: 0
    // - 3*pi/2 becomes pi/2.
    EXPECT_NEAR(CxVector(1, 0, 0).RealAngle(CxVector(0, -1, 0)), kPi / 2, 1e-5);
    EXPECT_NEAR(CxVector(1, 0, 0).RealAngle(CxVector(-1, 0, 0)), kPi, 1e-5);
}

TEST(Vector, RotateAndReflect)
{
    CxVector v(1, 0, 5);
    // Turns in the x-y plane and leaves z alone. +x goes to +y here, the pair for which RealAngle
    // gives 3*pi/2, so the two count in opposite directions.
    v.Rotate(kPi / 2);
    EXPECT_NEAR(v.x, 0.0f, 1e-6);
    EXPECT_NEAR(v.y, 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(v.z, 5.0f);

    struct Case {
        // The expected value is v - 2 * (v . n) * n with n at unit length. In the second row the
        // normal -2,0,0 must first become -1,0,0: v . n = -3, so x = 3 + 6 * -1 = -3. Used at
        // length 2 it would give -21.
        CxVector v, normal, expected;
    } cases[] = {
        {CxVector(1, -1, 0), CxVector(0, 1, 0), CxVector(1, 1, 0)},
        {CxVector(3, 4, 0), CxVector(-2, 0, 0), CxVector(-3, 4, 0)},
        {CxVector(0, 5, 0), CxVector(0, -1, 0), CxVector(0, -5, 0)},
    };
    for (const Case& c : cases) {
        CxVector r(c.v);
        r.Reflect(c.normal);
        EXPECT_NEAR(r.x, c.expected.x, 1e-5);
        EXPECT_NEAR(r.y, c.expected.y, 1e-5);
        EXPECT_NEAR(r.z, c.expected.z, 1e-5);
        EXPECT_NEAR(r.Length(), c.v.Length(), 1e-5);
    }
}
