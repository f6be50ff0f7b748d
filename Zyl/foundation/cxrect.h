// CxRect: a rectangle given by its inclusive corners left, top, right and bottom.
//
// A rectangle whose right is left - 1 has width 0; the empty rectangle is (0, 0, -1, -1).
#ifndef CXRECT_H
#define CXRECT_H

#include "zylcore.h"
#include "cxpoint.h"

class CxRect : public CxObject {
public:
    CxRect() : left(0), top(0), right(-1), bottom(-1) {}
    CxRect(long l, long t, long r, long b) : left(l), top(t), right(r), bottom(b) {}
    CxRect(const CxRect& r) : CxObject(), left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
    // Takes the four fields of a Windows RECT as they are (its exclusive right and bottom
    // edges are not converted).
    explicit CxRect(const RECT* r) : left(0), top(0), right(-1), bottom(-1)
    {
        if (ZYL_CHECK(r != nullptr)) {
            left = r->left;
            top = r->top;
            right = r->right;
            bottom = r->bottom;
        }
    }
    virtual ~CxRect() {}

    CxRect& operator=(const CxRect& r)
    {
        left = r.left;
        top = r.top;
        right = r.right;
        bottom = r.bottom;
        return *this;
    }
    void Set(long l, long t, long r, long b)
    {
        ZYL_VALIDATE_VOID();
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetEmpty()
    {
        ZYL_VALIDATE_VOID();
        left = 0;
        top = 0;
        right = -1;
        bottom = -1;
        ZYL_ASSERT(IsEmpty());
    }

    long Width() const
    {
        ZYL_VALIDATE_RET(0);
        return right - left + 1;
    }
    long Height() const
    {
        ZYL_VALIDATE_RET(0);
        return bottom - top + 1;
    }
    int IsEmpty() const
    {
        ZYL_VALIDATE_RET(1);
        return (long long)right - left + 1 < 1 || (long long)bottom - top + 1 < 1;
    }
    CxSize GetSize() const
    {
        ZYL_VALIDATE_RET(CxSize());
        return CxSize(right - left + 1, bottom - top + 1);
    }
    CxPoint TopLeft() const
    {
        ZYL_VALIDATE_RET(CxPoint());
        return CxPoint(left, top);
    }
    void GetTopLeft(CxPoint& p) const
    {
        p.x = left;
        p.y = top;
    }

    int PtInRect(long x, long y) const
    {
        ZYL_VALIDATE_RET(0);
        return left <= x && x <= right && top <= y && y <= bottom;
    }
    int PtInRect(const CxPoint& p) const { return PtInRect(p.x, p.y); }

    int operator==(const CxRect& r) const
    {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    int operator!=(const CxRect& r) const
    {
        ZYL_VALIDATE_RET(0);
        return left != r.left || top != r.top || right != r.right || bottom != r.bottom;
    }

    CxRect& Offset(long dx, long dy)
    {
        ZYL_VALIDATE_RET(*this);
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    void Offset(const CxPoint& p) { Offset(p.x, p.y); }
    const CxPoint& OffsetRect(const CxPoint& p)
    {
        Offset(p.x, p.y);
        return p;
    }
    CxRect& operator+=(const CxPoint& p) { return Offset(p.x, p.y); }
    CxRect& operator-=(const CxPoint& p) { return Offset(-p.x, -p.y); }
    CxRect operator+(const CxPoint& p) const
    {
        CxRect r(*this);
        r.Offset(p.x, p.y);
        return r;
    }

    // This rectangle becomes the overlap of a and b (a negative width or height when they
    // do not overlap); true when the overlap is not empty. a or b may be this rectangle.
    int Intersect(const CxRect* a, const CxRect* b)
    {
        ZYL_VALIDATE_RET(0);
        if (!ZYL_CHECK(a != nullptr && b != nullptr))
            return 0;
        long l = a->left > b->left ? a->left : b->left;
        long t = a->top > b->top ? a->top : b->top;
        long r = a->right < b->right ? a->right : b->right;
        long bt = a->bottom < b->bottom ? a->bottom : b->bottom;
        left = l;
        top = t;
        right = r;
        bottom = bt;
        return (long long)r - l + 1 >= 1 && (long long)bt - t + 1 >= 1;
    }
    int Intersects(const CxRect* a, const CxRect* b) { return Intersect(a, b); }
    // This rectangle becomes the bounding rectangle of a and b, also when one is empty.
    void Union(const CxRect* a, const CxRect* b)
    {
        ZYL_VALIDATE_VOID();
        if (!ZYL_CHECK(a != nullptr && b != nullptr))
            return;
        long l = a->left < b->left ? a->left : b->left;
        long t = a->top < b->top ? a->top : b->top;
        long r = a->right > b->right ? a->right : b->right;
        long bt = a->bottom > b->bottom ? a->bottom : b->bottom;
        left = l;
        top = t;
        right = r;
        bottom = bt;
    }

    long left;
    long top;
    long right;
    long bottom;
};

#endif
