// ZylFastCopy: the block copy behind every bulk move of pixel memory (blit rows, whole
// surfaces, row swaps of flips and scrolls, palettes).
//
// The result is exactly that of a plain forward byte copy. The two areas must not overlap;
// callers that move overlapping rows use memmove. A count of 0 copies nothing.
//
// The routine aligns the destination, moves 32-byte blocks with wide loads and stores while
// touching the source one cache line ahead, and finishes with 32-bit and single-byte moves.
// The widest path the processor offers is chosen once, at the first call:
//   ZYL_COPY_SSE2   16-byte vector moves (always on x86_64; on i686 when CPUID says so), and
//                   the processor's fast string move for blocks of 2 KB and more
//   ZYL_COPY_MMX    8-byte MMX moves (i686 processors with MMX but without SSE2)
//   ZYL_COPY_PLAIN  8-byte integer moves, no vector unit
#ifndef ZYLCOPY_H
#define ZYLCOPY_H

#include "zylsys.h"   // ZylGetVectorSupport: which paths the processor runs

enum ZYL_COPY_PATH {
    ZYL_COPY_PLAIN = 0,
    ZYL_COPY_MMX = 1,
    ZYL_COPY_SSE2 = 2,
};

void ZylFastCopy(void* dest, const void* src, unsigned long count);

// The path in use (detected at the first call of either function).
int ZylGetFastCopyPath();
// Forces a path (tests and benchmarks compare them); a path the processor cannot run is
// lowered to the best one it can. Returns the path now in use.
int ZylSetFastCopyPath(int path);

#endif
