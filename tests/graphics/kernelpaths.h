// The kernel paths of this processor for the tests that compare them: each path with the
// block copy that goes with it, and a scope that runs the blitters on one of them.
#ifndef KERNELPATHS_H
#define KERNELPATHS_H

#include <vector>

#include "cxsurf.h"
#include "cxsurfk.h"
#include "zylcopy.h"
#include "zylsys.h"

namespace kernelpaths {

struct MachinePath {
    const char* name;
    int kernel;
    int copy;
};

inline std::vector<MachinePath> MachinePaths()
{
    unsigned long caps = ZylGetVectorSupport();
    std::vector<MachinePath> out = {{"plain", ZYL_KERNEL_PLAIN, ZYL_COPY_PLAIN}};
    if (caps & ZYL_VEC_MMX)
        out.push_back({"mmx", ZYL_KERNEL_MMX, ZYL_COPY_MMX});
    if (caps & ZYL_VEC_SSE2)
        out.push_back({"sse2", ZYL_KERNEL_SSE2, ZYL_COPY_SSE2});
    if (caps & ZYL_VEC_AVX2)
        out.push_back({"avx2", ZYL_KERNEL_AVX2, ZYL_COPY_SSE2});
    if ((caps & ZYL_VEC_AVX2) && (caps & ZYL_VEC_AVX512))
        out.push_back({"avx512", ZYL_KERNEL_AVX512, ZYL_COPY_SSE2});
    return out;
}

class PathScope {
public:
    explicit PathScope(const MachinePath& p)
        : m_bOldMMX(CxDrawSurface::SetUseMMX(p.kernel != ZYL_KERNEL_PLAIN)),
          m_nOldLimit(ZylSetKernelPathLimit(p.kernel)), m_nOldCopy(ZylGetFastCopyPath())
    {
        ZylSetFastCopyPath(p.copy);
    }
    ~PathScope()
    {
        ZylSetFastCopyPath(m_nOldCopy);
        ZylSetKernelPathLimit(m_nOldLimit);
        CxDrawSurface::SetUseMMX(m_bOldMMX);
    }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

private:
    BOOL m_bOldMMX;
    int m_nOldLimit;
    int m_nOldCopy;
};

} // namespace kernelpaths

#endif
