// Timings of the string, container and scrambler inner loops.
#include "cxstring.h"
#include "cxlist.h"
#include "cxbtree.h"
#include "zylstr.h"
#include "zylmisc.h"
#include "benchtime.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Runs f once, with no warm-up and no repeats, and returns seconds. Objects local to f are
// destroyed inside the timed span, so their clean-up counts too.
template <class F>
double Time(F f)
{
    double t0 = benchtime::Now();
    f();
    return benchtime::Now() - t0;
}

} // namespace

int main()
{
    // Has to stay the first measurement in main, since the later ones would leave the allocator's
    // table used. All 20000 blocks are live before the first is freed.
    double t0 = Time([] {
        static void* ps[20000];
        for (int i = 0; i < 20000; ++i)
            ps[i] = ZylAlloc(24, __FILE__, __LINE__, 0);
        for (int i = 0; i < 20000; ++i)
            ZylFree(ps[i], __FILE__, __LINE__);
    });
    std::printf("ZylAlloc + ZylFree of 24 bytes, 20000 each, fresh table: %.2f ms\n", t0 * 1e3);
    double t = Time([] {
        for (int n = 0; n < 1000; ++n) {
            // A new string for each 1000 appends, so every length from 1 to 1000 is passed through
            // again.
            CxString s;
            for (int i = 0; i < 1000; ++i)
                s += 'x';
        }
    });
    // One million appends in all: 0.05 s prints 50.0 ms and 50.0 ns each.
    std::printf("CxString: 1000 x 1000 one-character appends: %.1f ms (%.1f ns each)\n", t * 1e3, t * 1e9 / 1e6);

    t = Time([] {
        CxString s("$GAMEPATH\\images\\spr1.pcx");
        for (int i = 0; i < 100000; ++i) {
            // Copied afresh because the replacement uses up the marker. The text grows from 25 to
            // 32 characters.
            CxString c(s);
            c.ReplaceStr("$GAMEPATH", "C:\\Games\\Quibrel");
        }
    });
    std::printf("CxString: 100000 copies + ReplaceStr: %.1f ms\n", t * 1e3);

    // Only the second pattern fits the name, and only if letter case is ignored, so the printed
    // sum also shows whether matching worked.
    int hits = 0;
    t = Time([&] {
        for (int i = 0; i < 100000; ++i)
            hits += ZylFileWildcardMatch("*.bmp;*.pcx;*.tga", "SPRITE12.PCX");
    });
    std::printf("ZylFileWildcardMatch: 100000 matches of three alternatives: %.1f ms (%d hits)\n", t * 1e3, hits);

    // 16 MB, allocated and zeroed outside the timed call.
    std::vector<unsigned char> buf(16 << 20);
    t = Time([&] { ZylScrambleBuffer(buf.data(), (unsigned long)buf.size(), "password"); });
    std::printf("ZylScrambleBuffer: %.0f MB/s\n", 16.0 / t);

    t = Time([] {
        CxLinkedList<long> list;
        for (long i = 0; i < 20000; ++i)
            list.AddToTail(i);
        while (!list.IsEmpty())
            list.RemoveHead();
    });
    std::printf("CxLinkedList: 20000 adds and removes: %.2f ms\n", t * 1e3);

    t = Time([] {
        CxBinaryTree<long, long> tree;
        unsigned long x = 12345;
        for (long i = 0; i < 20000; ++i) {
            x = x * 1103515245u + 12345u;
            // The shift drops the low eight bits. With Windows' 32-bit unsigned long, keys lie
            // between 0 and 16777215 and are the same in each run.
            long k = (long)(x >> 8);
            tree.Insert(k, k);
        }
    });
    std::printf("CxBinaryTree: 20000 random inserts: %.2f ms\n", t * 1e3);
    // The first measurement again, now after the other tests have used the allocator.
    t = Time([] {
        static void* ps[20000];
        for (int i = 0; i < 20000; ++i)
            ps[i] = ZylAlloc(24, __FILE__, __LINE__, 0);
        for (int i = 0; i < 20000; ++i)
            ZylFree(ps[i], __FILE__, __LINE__);
    });
    std::printf("ZylAlloc + ZylFree of 24 bytes, 20000 each: %.2f ms (highest entry used %ld)\n", t * 1e3,
                ZylGetHighestSlot());
    t = Time([] {
        static void* ps[20000];
        // Plain heap calls in the same pattern, as a base for the ZylAlloc times.
        for (int i = 0; i < 20000; ++i)
            ps[i] = std::malloc(32);
        for (int i = 0; i < 20000; ++i)
            std::free(ps[i]);
    });
    std::printf("malloc + free of 32 bytes, 20000 each: %.2f ms\n", t * 1e3);
    return 0;
}
