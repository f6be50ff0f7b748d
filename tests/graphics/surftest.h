// Helpers shared by the surface, drawing and blitting tests: reading and painting every
// pixel of a surface.
#ifndef SURFTEST_H
#define SURFTEST_H

#include <vector>

#include "cxsurf.h"

namespace surftest {

// Reads every pixel of the surface, row by row.
inline std::vector<long> Pixels(CxDrawSurface& s)
{
    std::vector<long> out;
    for (long y = 0; y < s.GetHeight(); ++y)
        for (long x = 0; x < s.GetWidth(); ++x)
            out.push_back(s.GetPixel(x, y));
    return out;
}

// A surface whose pixels come from f(x, y).
template <class F>
void Paint(CxDrawSurface& s, F f)
{
    for (long y = 0; y < s.GetHeight(); ++y)
        for (long x = 0; x < s.GetWidth(); ++x)
            s.PutPixel(x, y, f(x, y));
}

} // namespace surftest

#endif
