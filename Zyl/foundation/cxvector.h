// CxVector: a vector of three floats for moving display objects along paths. Angles are in
// radians; screen y grows downwards and a heading (Angle) is measured from the screen's up
// direction (0, -1, 0).
#ifndef CXVECTOR_H
#define CXVECTOR_H

#define ZYL_PI 3.14159265f
#define ZYL_TWO_PI 6.2831855f

class CxVector {
public:
    CxVector() : x(0.0f), y(0.0f), z(0.0f) {}
    CxVector(float px, float py, float pz) : x(px), y(py), z(pz) {}
    CxVector(const CxVector& v) : x(v.x), y(v.y), z(v.z) {}
    virtual ~CxVector() {}

    CxVector& operator=(const CxVector& v)
    {
        x = v.x;
        y = v.y;
        z = v.z;
        return *this;
    }
    void SetVector(float px, float py, float pz)
    {
        x = px;
        y = py;
        z = pz;
    }

    CxVector& operator+=(const CxVector& v);
    CxVector& operator-=(const CxVector& v);
    CxVector& operator*=(float s);
    CxVector& operator*=(const CxVector& v);
    CxVector& operator/=(float s);
    CxVector& operator/=(const CxVector& v);
    CxVector operator+(float s) const;
    CxVector operator-(float s) const;

    float Length() const;
    float DotProduct(const CxVector& v) const;
    CxVector CrossProduct(const CxVector& v) const;
    // 0 to pi; 0 when either vector has no length.
    float AngleBetween(const CxVector& v) const;
    // 0 to 2 pi, turning from this vector to v.
    float RealAngle(const CxVector& v) const;
    // The heading from up (0, -1, 0): 0 to 2 pi, never 2 pi.
    float Angle() const;

    void Unitize();
    void Normalize();
    void Rotate(float angle);
    void Reflect(const CxVector& normal);

    float x;
    float y;
    float z;
};

CxVector operator-(const CxVector& a, const CxVector& b);
CxVector operator*(const CxVector& v, float s);
float DistanceBetweenPoints(const CxVector& a, const CxVector& b);

#endif
