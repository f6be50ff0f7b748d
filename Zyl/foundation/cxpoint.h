// CxPoint (x, y) and CxSize (cx, cy): small value classes of screen geometry.
#ifndef CXPOINT_H
#define CXPOINT_H

#include "zylcore.h"

// Holds a position as x and y and, in the class after it, an extent as cx and cy, with open fields
// that start at zero and are copied and compared by value. Offset and OffsetBack move a point in
// place and return the point itself, so calls can be chained, while operator- leaves its operands
// alone and builds a new point.
class CxPoint : public CxObject {
public:
    CxPoint() : x(0), y(0) {}
    CxPoint(long px, long py) : x(px), y(py) {}
    CxPoint(const CxPoint& p) : CxObject(), x(p.x), y(p.y) {}
    virtual ~CxPoint() {}

    CxPoint& operator=(const CxPoint& p)
    {
        x = p.x;
        y = p.y;
        return *this;
    }
    void Set(const CxPoint& p)
    {
        ZYL_VALIDATE_VOID();
        x = p.x;
        y = p.y;
    }
    void Set(long px, long py)
    {
        ZYL_VALIDATE_VOID();
        x = px;
        y = py;
    }
    CxPoint& Offset(long dx, long dy)
    {
        ZYL_VALIDATE_RET(*this);
        x += dx;
        y += dy;
        return *this;
    }
    // Undoes an Offset with the same arguments: (10, 20) moved back by (3, 5) becomes (7, 15).
    CxPoint& OffsetBack(long dx, long dy)
    {
        ZYL_VALIDATE_RET(*this);
        x -= dx;
        y -= dy;
        return *this;
    }
    // A new point at (x - d.x, y - d.y); this point is unchanged.
    CxPoint operator-(const CxPoint& d) const
    {
        // A failed validation gives an unshifted copy, as if d were (0, 0).
        ZYL_VALIDATE_RET(CxPoint(x, y));
        return CxPoint(x - d.x, y - d.y);
    }
    int operator==(const CxPoint& p) const { return x == p.x && y == p.y; }
    int operator!=(const CxPoint& p) const { return x != p.x || y != p.y; }

    long x;
    long y;
};

class CxSize : public CxObject {
public:
    CxSize() : cx(0), cy(0) {}
    CxSize(long w, long h) : cx(w), cy(h) {}
    CxSize(const CxSize& s) : CxObject(), cx(s.cx), cy(s.cy) {}
    virtual ~CxSize() {}

    CxSize& operator=(const CxSize& s)
    {
        cx = s.cx;
        cy = s.cy;
        return *this;
    }
    // Both fields must match, so 3 by 4 differs from 4 by 3.
    int operator==(const CxSize& s) const { return cx == s.cx && cy == s.cy; }
    int operator!=(const CxSize& s) const { return cx != s.cx || cy != s.cy; }

    long cx;
    long cy;
};

#endif
