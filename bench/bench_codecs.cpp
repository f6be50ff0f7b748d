// Throughput of the CRC-32 and of the two packers on 4 MB of text-like and random data.
#include <cstdio>
#include <vector>

#include "zylcore.h"
#include "zylcompr.h"
#include "zylcrc.h"

#include "benchtime.h"

namespace {


// Starts from a fixed seed, so each run and each packer works on the same bytes.
std::vector<unsigned char> Make(size_t n, int text)
{
    std::vector<unsigned char> v(n);
    unsigned long x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245UL + 12345UL;
        // Takes the higher bits because the low bits of such a generator repeat after short
        // periods. The string has 42 characters with its last space, so % 42 never picks the
        // terminator. Letters are drawn singly: the data has a small alphabet but no repeated
        // words.
        v[i] = text ? (unsigned char)("the quick brown fox jumps over a lazy dog "[(x >> 16) % 42])
                    : (unsigned char)(x >> 24);
    }
    return v;
}

// t covers all rounds together, and a MB here is 1e6 bytes: 20 rounds of 4194304 bytes in 0.5 s
// print 167.8.
void Report(const char* what, size_t bytes, int rounds, double t)
{
    std::printf("%-28s %8.1f MB/s\n", what, (double)bytes * rounds / t / 1e6);
}

} // namespace

int main()
{
    const size_t n = 4 << 20;
    for (int text = 1; text >= 0; --text) {
        // All three buffers are allocated and filled before the clock starts, which keeps page
        // faults of first use out of the times.
        std::vector<unsigned char> src = Make(n, text), packed(n), out(n);
        const char* kind = text ? "text" : "random";
        char label[64];
        double t = benchtime::Now();
        // Volatile, so that the compiler can't drop the CRC calls as unused.
        volatile unsigned long crc = 0;
        for (int r = 0; r < 20; ++r)
            crc = crc + ZylCrc(src.data(), (unsigned long)n, 0);
        std::snprintf(label, sizeof(label), "crc %s", kind);
        Report(label, n, 20, benchtime::Now() - t);
        for (unsigned char method : {COMPRESS_RLE, COMPRESS_LZW}) {
            const char* name = method == COMPRESS_RLE ? "rle" : "lzw";
            unsigned long len = 0;
            t = benchtime::Now();
            for (int r = 0; r < 3; ++r) {
                // len goes in as the room in packed and comes back as the packed size, so each
                // round must set it again.
                len = (unsigned long)n;
                ZylCompress(packed.data(), &len, src.data(), (unsigned long)n, method);
            }
            std::snprintf(label, sizeof(label), "%s pack %s (%.0f%%)", name, kind, 100.0 * len / n);
            Report(label, n, 3, benchtime::Now() - t);
            // Data that didn't shrink gets no unpack row. Unpack rates count the n bytes written,
            // not the len bytes read, so they compare directly with the pack rates.
            if (len < n) {
                t = benchtime::Now();
                for (int r = 0; r < 3; ++r)
                    ZylDecompress(out.data(), (unsigned long)n, packed.data(), len, method);
                std::snprintf(label, sizeof(label), "%s unpack %s", name, kind);
                Report(label, n, 3, benchtime::Now() - t);
            }
        }
    }
    return 0;
}
