// Leaving the vector unit clean after 256- and 512-bit code.
//
// Code that has written the AVX or AVX-512 registers leaves their upper halves dirty, and
// until VZEROUPPER clears them every plain-SSE instruction that runs afterwards, anywhere
// in the program, is slowed down (three to five times on the processors of these machines).
// So every kernel that uses wide registers clears them before control leaves it: before it
// returns and before it calls narrower code. The compiler's own insertion is not enough:
// it leaves them dirty where it believes a callee does not care.
//
// A ZylUpperGuard does it when its scope ends, on every way out. Declare one at the top of
// a kernel's wide part, in a block of its own when narrower code follows in the same
// function. It can only be declared in functions compiled for AVX or more (the compiler
// refuses to inline it elsewhere). scripts/check-upper-state.py checks the library's
// machine code for any function that leaves the registers dirty.
#ifndef ZYLVEC_H
#define ZYLVEC_H

#include <immintrin.h>

struct ZylUpperGuard {
    ZylUpperGuard() = default;
    ZylUpperGuard(const ZylUpperGuard&) = delete;
    ZylUpperGuard& operator=(const ZylUpperGuard&) = delete;
    __attribute__((target("avx"), always_inline)) inline ~ZylUpperGuard() { _mm256_zeroupper(); }
};

#endif
