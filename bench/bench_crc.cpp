// The CRC-32 and the read of a record of a data file, each as a ratio in one run:
//   - ZylCrc of 256 KB and of 4 KB on each path against a memcpy of the same bytes, and the
//     path chosen for this processor against the table path (target: at least 4 times
//     faster) and against one table step per byte;
//   - the read of one unpacked 256 KB record against fread of the same bytes (target: at
//     most 2 times as long), on the path chosen and on the table path.
//   - a 640 x 480 16-bit half blend and a 565-to-555 copy (plain SSE code) timed before any
//     CRC, then right after a CRC of 4 KB (what the ZYL reader computes for a 64 x 64
//     bitmap) on each path, and the PCLMULQDQ CRC before and after the wide one, as ratios
//     to the time before (target: at most 1.1): a CRC kernel that leaves the upper halves
//     of the vector registers dirty slows every later SSE instruction down.
// Run by hand (scripts/bench.sh).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cxdata.h"
#include "cxsurf.h"
#include "zylcrc.h"
#include "zylsys.h"

#include "benchtime.h"

namespace {

using benchtime::QuietHandler;

// The fastest single call, in microseconds (pure computation: the scheduler only adds).
template <class F>
double Fastest(F f, int calls = 100, int rounds = 15)
{
    return benchtime::Measure(f, calls, rounds);
}

struct Row {
    std::string name;
    double us;
    double ratio;
};

void Print(const char* title, const char* against, const std::vector<Row>& rows)
{
    std::printf("\n%s\n%-56s %10s %8s  (ratio to %s)\n", title, "case", "us/call", "ratio", against);
    for (const Row& r : rows)
        std::printf("%-56s %10.2f %8.2f\n", r.name.c_str(), r.us, r.ratio);
}

std::string PathName(int path)
{
    switch (path) {
    case ZYL_CRC_CLMUL: return "PCLMULQDQ";
    case ZYL_CRC_CLMUL_WIDE: return "VPCLMULQDQ, AVX-512";
    default: return "table";
    }
}

const char* UpperState()
{
    switch (ZylUpperStateInUse()) {
    case 0: return "clean";
    case 1: return "DIRTY";
    default: return "not told";
    }
}

// Plain SSE code (two blits and the narrow CRC) before any CRC, then right after a CRC on
// each path. The times are the fastest calls of rounds spread out over a second or so, the
// cases of a round one after the other, so that the load of other processes, which comes
// and goes, weighs on all cases alike. The first round runs the code before any CRC has
// used a wide register; later ones start each case from cleared registers, as they were.
void SseAfterCrc(const std::vector<unsigned char>& data, volatile unsigned long& sink)
{
    const long W = 640, H = 480;
    CxDrawSurface src(W, H, 16, nullptr, 2), dst(W, H, 16, nullptr, 2), dst555(W, H, 16, nullptr, 1);
    unsigned seed = 4711;
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x) {
            seed = seed * 1103515245u + 12345u;
            src.PutPixel(x, y, (long)(seed >> 16));
        }
    dst.FillRect(nullptr, 0x1234);
    const BLIT_PARAMS half = {BLIT_HALF, 0, 0, 0};
    const unsigned long big = 256 * 1024, bitmap = 64 * 64;   // a 64 x 64 ZYL bitmap's CRC

    // What is timed: the blend, the copy, or the narrow CRC (which runs on its own path).
    enum { kBlend, kCopy, kNarrow };
    std::function<void()> code[3] = {
        [&] { src.Blit(&dst, 0, 0, nullptr, -1, &half); },
        [&] { src.Blit(&dst555, 0, 0, nullptr, -1); },
        [&] { sink = sink + ZylCrc(data.data(), big, 0); },
    };
    struct Case {
        std::string name;
        int kind;
        int crcPath;   // the CRC run right before, -1 for none (before any CRC)
        double us;
        const char* state;
    };
    const bool narrow = ZylSetCrcPath(ZYL_CRC_CLMUL) == ZYL_CRC_CLMUL;
    std::vector<Case> cases = {
        {"640x480 16-bit half blend, before any CRC", kBlend, -1, 1e30, ""},
        {"640x480 565-to-555 copy, before any CRC", kCopy, -1, 1e30, ""},
    };
    if (narrow)
        cases.push_back({"PCLMULQDQ CRC of 256 KB, before any wide CRC", kNarrow, -1, 1e30, ""});
    for (int path : {ZYL_CRC_TABLE, ZYL_CRC_CLMUL, ZYL_CRC_CLMUL_WIDE}) {
        if (ZylSetCrcPath(path) != path)
            continue;
        cases.push_back({"half blend after a 4 KB CRC, " + PathName(path), kBlend, path, 1e30, ""});
        cases.push_back({"565-to-555 copy after a 4 KB CRC, " + PathName(path), kCopy, path, 1e30, ""});
        if (path == ZYL_CRC_CLMUL_WIDE && narrow)
            cases.push_back({"PCLMULQDQ CRC of 256 KB after a wide one", kNarrow, path, 1e30, ""});
    }
    for (int round = 0; round < 40; ++round) {
        for (Case& c : cases) {
            // Each case starts from clean registers, the first ones of the first round from
            // registers that nothing has used yet.
            if (round > 0 || c.crcPath >= 0)
                ZylClearUpperState();
            if (c.crcPath < 0) {
                if (round == 0)
                    c.state = UpperState();
            } else {
                ZylSetCrcPath(c.crcPath);
                sink = sink + ZylCrc(data.data(), bitmap, 0);   // one CRC, as one bitmap's read
                if (round == 0)
                    c.state = UpperState();
            }
            if (c.kind == kNarrow)
                ZylSetCrcPath(ZYL_CRC_CLMUL);
            for (int i = 0; i < 10; ++i) {
                double t0 = benchtime::Now();
                code[c.kind]();
                c.us = std::min(c.us, (benchtime::Now() - t0) * 1e6);
            }
        }
        Sleep(1);
    }

    std::printf("\nPlain SSE code after a CRC (fastest call; ratio to the same code before any CRC, target <= 1.1)\n");
    std::printf("%-56s %10s %8s  %s\n", "case", "us/call", "ratio", "upper halves before the code");
    for (const Case& c : cases)
        std::printf("%-56s %10.2f %8.2f  %s\n", c.name.c_str(), c.us, c.us / cases[c.kind].us, c.state);
}

} // namespace

int main()
{
    CxError::InstallErrorHandler(QuietHandler);
    const int best = ZylGetCrcPath();
    const size_t n = 256 * 1024;
    std::vector<unsigned char> data(n), copy(n);
    unsigned x = 99;
    for (auto& c : data) {
        x = x * 1103515245u + 12345u;
        c = (unsigned char)(x >> 24);
    }
    volatile unsigned long sink = 0;
    std::printf("CRC path chosen for this processor: %s\n", PathName(best).c_str());
    SseAfterCrc(data, sink);
    ZylSetCrcPath(best);

    // CRC-32 on each path.
    double base = Fastest([&] { std::memcpy(copy.data(), data.data(), n); }, 50, 10);
    const size_t small = 4096;
    double base4 = Fastest([&] { std::memcpy(copy.data(), data.data(), small); }, 200, 10);
    std::vector<Row> rows;
    auto add = [&](const std::string& name, double us, double against) { rows.push_back({name, us, us / against}); };
    add("memcpy of 256 KB", base, base);
    double crc[3] = {0, 0, 0};
    for (int path : {ZYL_CRC_TABLE, ZYL_CRC_CLMUL, ZYL_CRC_CLMUL_WIDE}) {
        if (ZylSetCrcPath(path) != path)
            continue;
        crc[path] = Fastest([&] { sink = sink + ZylCrc(data.data(), (unsigned long)n, 0); }, 20, 10);
        add("ZylCrc of 256 KB, " + PathName(path), crc[path], base);
        add("ZylCrc of 4 KB, " + PathName(path) + " (to its memcpy)",
            Fastest([&] { sink = sink + ZylCrc(data.data(), small, 0); }, 200, 10), base4);
    }
    ZylSetCrcPath(best);
    double perByte = Fastest(
        [&] {
            unsigned long c = 0;
            for (size_t i = 0; i < n; ++i)
                c = ZylCrcByte(data[i], c);
            sink = sink + c;
        },
        5, 5);
    add("one table step per byte (ZylCrcByte loop)", perByte, base);
    Print("CRC-32 (fastest call)", "memcpy of the same bytes", rows);
    std::printf("%-56s %10.2f\n", "ZylCrc speed-up over one step per byte", perByte / crc[best]);
    for (int path : {ZYL_CRC_CLMUL, ZYL_CRC_CLMUL_WIDE})
        if (crc[path] > 0)
            std::printf("%-56s %10.2f\n", (PathName(path) + " over the table path" + (path == best ? " (>= 4)" : "")).c_str(),
                        crc[ZYL_CRC_TABLE] / crc[path]);

    // One 256 KB record of a data file, stored unpacked, against fread of the same bytes.
    char dir[MAX_PATH], path[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    std::snprintf(path, sizeof(path), "%szylbench.dat", dir);
    DeleteFileA(path);
    {
        CxDataFile f;
        if (f.Create(path, 0, nullptr) != ERR_NONE || f.AddRecord(data.data(), (long)n, 1, 1, 0) != ERR_NONE) {
            std::printf("data file: could not be written\n");
            return 1;
        }
        f.Close();
    }
    CxDataFile f(path, CXDF_KEEPOPEN, nullptr);
    FILE* fp = std::fopen(path, "rb");
    if (!fp || f.GetNumRecords() != 1) {
        std::printf("data file: could not be read\n");
        if (fp)
            std::fclose(fp);
        return 1;
    }
    unsigned long offset = f.GetIndexEntry(0)->lOffset;
    double stdio = Fastest(
        [&] {
            std::fseek(fp, (long)offset, SEEK_SET);
            sink = sink + std::fread(copy.data(), 1, n, fp);
        },
        20, 10);
    std::vector<Row> file;
    file.push_back({"fread of 256 KB", stdio, 1.0});
    std::vector<int> paths{best};
    if (best != ZYL_CRC_TABLE)
        paths.push_back(ZYL_CRC_TABLE);
    for (int p : paths) {
        ZylSetCrcPath(p);
        double record = Fastest([&] { f.ReadRecord(0, copy.data()); }, 20, 10);
        file.push_back({"ReadRecord of 256 KB, " + PathName(p) + " CRC" + (p == best ? " (<= 2)" : ""),
                        record, record / stdio});
    }
    ZylSetCrcPath(best);
    std::fclose(fp);
    Print("Data file (fastest call)", "plain stdio", file);
    f.Close();
    DeleteFileA(path);
    std::fflush(stdout);
    return 0;
}
