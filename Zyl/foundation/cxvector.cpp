/*
 * Does arithmetic on three-component float vectors, plus lengths, angles in radians and
 * reflection. The compound operators, Unitize, Normalize, Rotate and Reflect change the vector in
 * place, while the other operations return a result and leave their operands alone. Angle builds
 * on RealAngle, which builds on AngleBetween and Rotate.
 */
#include "cxvector.h"
#include "zylcore.h"

#include <cmath>

CxVector& CxVector::operator+=(const CxVector& v)
{
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

CxVector& CxVector::operator-=(const CxVector& v)
{
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}

CxVector& CxVector::operator*=(float s)
{
    x *= s;
    y *= s;
    z *= s;
    return *this;
}

CxVector& CxVector::operator*=(const CxVector& v)
{
    x *= v.x;
    y *= v.y;
    z *= v.z;
    return *this;
}

CxVector& CxVector::operator/=(float s)
{
    x /= s;
    y /= s;
    z /= s;
    return *this;
}

CxVector& CxVector::operator/=(const CxVector& v)
{
    x /= v.x;
    y /= v.y;
    z /= v.z;
    return *this;
}

CxVector CxVector::operator+(float s) const { return CxVector(x + s, y + s, z + s); }

CxVector CxVector::operator-(float s) const { return CxVector(x - s, y - s, z - s); }

CxVector operator-(const CxVector& a, const CxVector& b) { return CxVector(a.x - b.x, a.y - b.y, a.z - b.z); }

CxVector operator*(const CxVector& v, float s) { return CxVector(v.x * s, v.y * s, v.z * s); }

float CxVector::Length() const { return std::sqrt(x * x + y * y + z * z); }

float CxVector::DotProduct(const CxVector& v) const { return x * v.x + y * v.y + z * v.z; }

CxVector CxVector::CrossProduct(const CxVector& v) const
{
    return CxVector(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
}

float DistanceBetweenPoints(const CxVector& a, const CxVector& b) { return (a - b).Length(); }

// The result lies between 0 and pi and carries no direction of turn.
float CxVector::AngleBetween(const CxVector& v) const
{
    float lengths = Length() * v.Length();
    if (!(lengths > 0.0f))
        return 0.0f;            // a vector without length has no direction
    // Rounding can push the quotient just past 1 or -1, where acos would give NaN.
    float c = DotProduct(v) / lengths;
    if (c > 1.0f)
        c = 1.0f;
    else if (c < -1.0f)
        c = -1.0f;
    return std::acos(c);
}

// Turns a copy by the unsigned angle: if it lands on v (within 0.001 radians), the result is the
// rest of the full circle. From (0,-1,0), (-1,0,0) gives pi/2 and (1,0,0) gives 3*pi/2.
float CxVector::RealAngle(const CxVector& v) const
{
    float a = AngleBetween(v);
    if (a != 0.0f) {
        CxVector turned(*this);
        turned.Rotate(a);
        float b = turned.AngleBetween(v);
        if ((long)(b * 1000.0f) == 0)
            return ZYL_TWO_PI - a;
    }
    return a;
}

float CxVector::Angle() const
{
    CxVector up(0.0f, -1.0f, 0.0f);
    float a = up.RealAngle(*this);
    if (a < 0.0f)
        a += ZYL_TWO_PI;
    if (!ZYL_CHECK(a >= 0.0f && a < ZYL_TWO_PI)) {
        if (a >= ZYL_TWO_PI)
            a -= ZYL_TWO_PI;
        // Written negated so that NaN also ends up as 0.
        if (!(a >= 0.0f && a < ZYL_TWO_PI))
            a = 0.0f;
    }
    return a;
}

// A zero vector stays unchanged.
void CxVector::Unitize()
{
    float sq = x * x + y * y + z * z;
    if (!(sq > 0.0f))
        return;
    float f = std::sqrt(1.0f / sq);
    x *= f;
    y *= f;
    z *= f;
}

void CxVector::Normalize()
{
    float len = Length();
    if (!ZYL_CHECK(len != 0.0f))
        return;
    x /= len;
    y /= len;
    z /= len;
}

// Turns about the z axis; z is kept. Both results are computed before x is overwritten, as each
// needs the old x and y.
void CxVector::Rotate(float angle)
{
    float c = std::cos(angle);
    float s = std::sin(angle);
    float nx = c * x - s * y;
    float ny = s * x + c * y;
    x = nx;
    y = ny;
}

// Mirrors the direction at unit length, then restores the length: (3,-4,0) with normal (0,1,0)
// becomes (3,4,0).
void CxVector::Reflect(const CxVector& normal)
{
    float len = Length();
    CxVector n(normal);
    Unitize();
    n.Unitize();
    float a = AngleBetween(n);
    CxVector r = (*this - n * (std::cos(a) * 2.0f)) * len;
    *this = r;
}
