// The per-pixel blends against a recording of their results: modes 2 to 5 (and mode 7, which
// the converter blends half and half and the 32-bit blitter does not draw) on every pair of
// true-colour depths that blends, for every source alpha, destination alpha and pair of
// source and destination channel values that the arithmetic can tell apart. A frame holds
// every channel pair once (each pair in one of the three channels) for one source alpha and
// one destination alpha; the alphas a mode does not read vary from pixel to pixel instead
// of frame to frame. Each line of the recording (fixtures/blendrecord.txt) is a digest of
// the destination's bytes after every frame of one pair and mode, without a key and with one
// (fewer alphas, the key taken from a pixel of each frame). Every line runs on each kernel
// path the processor has, and every path must give the recorded digest: a faster kernel
// gives exactly the same pixels for every input.
//
// ZYL_BLEND_RECORD=<file> writes the recording instead of comparing (the paths must agree).
#include "zyltest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cxsurf.h"
#include "kernelpaths.h"

namespace {

using kernelpaths::MachinePath;
using kernelpaths::MachinePaths;
using kernelpaths::PathScope;

struct Format {
    const char* name;
    long bpp;
    BIT_USAGE code;
    unsigned bits[3];   // red, green, blue
};

const Format kFormats[] = {
    {"555", 16, BITUSAGE_555, {5, 5, 5}}, {"565", 16, BITUSAGE_565, {5, 6, 5}}, {"556", 16, BITUSAGE_556, {5, 5, 6}},
    {"655", 16, BITUSAGE_655, {6, 5, 5}}, {"444", 16, BITUSAGE_444, {4, 4, 4}}, {"24", 24, BITUSAGE_888, {8, 8, 8}},
    {"32", 32, BITUSAGE_888, {8, 8, 8}},
};

const long kModes[] = {BLIT_HALF, BLIT_ALPHA_SOURCE, BLIT_ALPHA_DEST, BLIT_ALPHA_BOTH, 7};

unsigned UsedBits(const Format& f) { return f.bits[0] + f.bits[1] + f.bits[2]; }

// How many alpha values a pixel of the format holds (1: none, it is opaque).
unsigned AlphaCount(const Format& f)
{
    if (f.bpp == 32)
        return 256;
    if (f.bpp == 24)
        return 1;
    return 1u << (16 - UsedBits(f));
}

// The alpha's bits within the byte that holds them (the top byte of a 32-bit pixel, the high
// byte of a 16-bit one).
BYTE AlphaBits(const Format& f, unsigned a) { return f.bpp == 32 ? (BYTE)a : (BYTE)(a << (UsedBits(f) - 8)); }

unsigned long Pack(const Format& f, const unsigned c[3], unsigned alpha)
{
    if (f.bpp != 16)
        return ((unsigned long)c[0] << 16) | ((unsigned long)c[1] << 8) | c[2] | ((unsigned long)alpha << 24);
    return ((unsigned long)c[0] << (f.bits[1] + f.bits[2])) | ((unsigned long)c[1] << f.bits[2]) | c[2] |
           ((unsigned long)alpha << UsedBits(f));
}

// A digest of bytes: two sums of the 32-bit words weighed by their places (a changed word
// moves both), the last bytes on their own.
__attribute__((optimize("O3"))) uint64_t Digest(const BYTE* p, size_t n, uint64_t h)
{
    size_t words = n / 4;
    uint64_t s1 = 0, s2 = 0;
    for (size_t i = 0; i < words; ++i) {
        uint32_t w;
        std::memcpy(&w, p + i * 4, 4);
        s1 += (uint64_t)w * (2 * i + 1);
        s2 += ((uint64_t)w ^ 0x9E3779B9u) * ((uint64_t)w + i * 0x85EBCA6Bu);
    }
    for (size_t i = words * 4; i < n; ++i)
        s1 += (uint64_t)p[i] << (8 * (i & 3));
    h = (h ^ s1) * 0x100000001B3ULL;
    return (h ^ s2) * 0x100000001B3ULL;
}

// A surface on the library's pixel memory, locked for the test's whole life.
class Frame {
public:
    enum { WIDTH = 240, PITCH = 243 };
    Frame(const Format& f, long rows) : m_bytes((size_t)PITCH * rows * (f.bpp / 8))
    {
        m_surface.Create(WIDTH, rows, f.bpp, PITCH);
        m_surface.SetBitUsage(f.code);
        m_surface.Lock();
        m_bits = static_cast<BYTE*>(m_surface.GetBits());
    }
    ~Frame() { m_surface.UnLock(); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    CxDrawSurface* Get() { return &m_surface; }
    BYTE* Bits() { return m_bits; }
    size_t Bytes() const { return m_bytes; }

private:
    CxDrawSurface m_surface;
    size_t m_bytes;
    BYTE* m_bits = nullptr;
};

// One line of the recording: a pair of formats and a mode, keyed or not.
struct Line {
    const Format* src;
    const Format* dst;
    long mode;
    bool keyed;
    std::string Name() const
    {
        return std::string(src->name) + ">" + dst->name + " m" + std::to_string(mode) + (keyed ? " keyed" : "");
    }
};

// The frames of a line and their digest on the current path.
class LineRun {
public:
    explicit LineRun(const Line& line) : m_line(line)
    {
        const Format& s = *line.src;
        const Format& d = *line.dst;
        // Every channel pair in one of the three channels: channel k of pixel i holds pair
        // i + k * L of its own list, L a third of the longest list.
        unsigned most = 0;
        for (int k = 0; k < 3; ++k)
            most = std::max(most, (1u << s.bits[k]) << d.bits[k]);
        m_count = (long)((most + 2) / 3);
        m_rows = (m_count + Frame::WIDTH - 1) / Frame::WIDTH;
        m_loopSrc = (line.mode == BLIT_ALPHA_SOURCE || line.mode == BLIT_ALPHA_BOTH) && AlphaCount(s) > 1;
        m_loopDst = (line.mode == BLIT_ALPHA_DEST || line.mode == BLIT_ALPHA_BOTH) && AlphaCount(d) > 1;
        m_srcBase.assign((size_t)Frame::PITCH * m_rows * (s.bpp / 8), 0);
        m_dstBase.assign((size_t)Frame::PITCH * m_rows * (d.bpp / 8), 0);
        for (long y = 0; y < m_rows; ++y)
            for (long x = 0; x < Frame::PITCH; ++x) {
                long i = y * Frame::WIDTH + x;
                unsigned sc[3], dc[3];
                for (int k = 0; k < 3; ++k) {
                    unsigned nd = 1u << d.bits[k], pairs = (1u << s.bits[k]) * nd;
                    unsigned j = (unsigned)(i + k * m_count) % pairs;
                    sc[k] = j / nd;
                    dc[k] = j % nd;
                }
                // The alphas that are not looped over vary with the pixel.
                unsigned sa = m_loopSrc ? 0 : (unsigned)(i * 37 + 11) % AlphaCount(s);
                unsigned da = m_loopDst ? 0 : (unsigned)(i * 53 + 5) % AlphaCount(d);
                Put(m_srcBase, s, y * Frame::PITCH + x, Pack(s, sc, sa));
                Put(m_dstBase, d, y * Frame::PITCH + x, Pack(d, dc, da));
            }
    }

    uint64_t Run()
    {
        const Format& s = *m_line.src;
        const Format& d = *m_line.dst;
        Frame src(s, m_rows), dst(d, m_rows);
        BLIT_PARAMS block = {m_line.mode, {0}, 0, 0};
        uint64_t h = 0xCBF29CE484222325ULL;
        for (unsigned sa : Alphas(s, m_loopSrc))
            for (unsigned da : Alphas(d, m_loopDst)) {
                Fill(src, m_srcBase, s, m_loopSrc, sa);
                Fill(dst, m_dstBase, d, m_loopDst, da);
                long key = -1;   // the source's own key, which is none
                if (m_line.keyed) {
                    key = 0;
                    for (long b = s.bpp / 8 - 1; b >= 0; --b)
                        key = (key << 8) | src.Bits()[7 * (s.bpp / 8) + b];
                }
                src.Get()->Blit(dst.Get(), 0, 0, nullptr, key, &block);
                h = Digest(dst.Bits(), dst.Bytes(), h);
            }
        return h;
    }

private:
    static void Put(std::vector<BYTE>& mem, const Format& f, long index, unsigned long v)
    {
        long bytes = f.bpp / 8;
        for (long b = 0; b < bytes; ++b)
            mem[(size_t)index * bytes + b] = (BYTE)(v >> (8 * b));
    }

    // The alpha values of a loop: every one, or with a key a spread of them; one (0) when the
    // alpha is not looped over.
    std::vector<unsigned> Alphas(const Format& f, bool loop) const
    {
        std::vector<unsigned> out;
        unsigned n = loop ? AlphaCount(f) : 1;
        for (unsigned a = 0; a < n; ++a)
            if (!m_line.keyed || n <= 16 || a % 15 == 0 || a == 1 || a == 128 || a == 254)
                out.push_back(a);
        return out;
    }

    static void Fill(Frame& frame, const std::vector<BYTE>& base, const Format& f, bool loop, unsigned a)
    {
        std::memcpy(frame.Bits(), base.data(), base.size());
        if (!loop)
            return;
        long bytes = f.bpp / 8, at = f.bpp == 32 ? 3 : 1;
        BYTE bits = AlphaBits(f, a);
        BYTE* p = frame.Bits();
        for (size_t i = (size_t)at; i < base.size(); i += (size_t)bytes)
            p[i] |= bits;
    }

    Line m_line;
    long m_count, m_rows;
    bool m_loopSrc, m_loopDst;
    std::vector<BYTE> m_srcBase, m_dstBase;
};

std::string Hex(uint64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof(buf), "%016llx", (unsigned long long)v);
    return buf;
}

std::string RecordPath()
{
    const char* env = std::getenv("ZYL_BLEND_RECORD");
    if (!env || !*env)
        return std::string();
    std::string p = env;
    return p[0] == '/' ? "Z:" + p : p;
}

// The recording, read once; with ZYL_BLEND_RECORD the lines produced, written at the end.
class Recording {
public:
    static Recording& Get()
    {
        static Recording s;
        return s;
    }
    bool Writing() const { return !m_writePath.empty(); }
    bool Loaded() const { return Writing() || !m_expected.empty(); }

    // The line's digest on every path: they must agree and, unless writing, match the
    // recording. Returns the problems found (empty when none).
    std::string Check(const Line& line)
    {
        std::string name = line.Name(), problems;
        LineRun run(line);
        std::string first;
        for (const MachinePath& p : MachinePaths()) {
            PathScope scope(p);
            std::string got = Hex(run.Run());
            if (first.empty())
                first = got;
            else if (got != first)
                problems += name + ": " + p.name + " gives " + got + ", the plain path " + first + "\n";
            if (!Writing()) {
                auto it = m_expected.find(name);
                if (it == m_expected.end())
                    return problems + name + ": not in the recording\n";
                if (it->second != got)
                    problems += name + ": " + p.name + " gives " + got + ", recorded " + it->second + "\n";
            }
        }
        m_results[name] = first;
        return problems;
    }

    void Write()
    {
        if (!Writing())
            return;
        std::string out = "# The blends' digests, one line per pair of formats and mode (\"keyed\": with a key).\n"
                          "# Written by graphics_blendrecord with ZYL_BLEND_RECORD=<file>; compared by it otherwise.\n";
        for (const auto& e : m_results)
            out += e.first + ": " + e.second + "\n";
        zyltest::WriteFile(m_writePath, out);
    }

private:
    Recording() : m_writePath(RecordPath())
    {
        if (Writing())
            return;
        std::istringstream in(zyltest::ReadFile(std::string("Z:") + ZYL_BLEND_RECORD_FILE));
        std::string text;
        while (std::getline(in, text)) {
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            size_t colon = text.find(": ");
            if (text.empty() || text[0] == '#' || colon == std::string::npos)
                continue;
            m_expected[text.substr(0, colon)] = text.substr(colon + 2);
        }
    }

    std::string m_writePath;
    std::map<std::string, std::string> m_expected, m_results;
};

class RecordWriter : public testing::Environment {
public:
    void TearDown() override { Recording::Get().Write(); }
};
testing::Environment* const g_pRecordWriter = testing::AddGlobalTestEnvironment(new RecordWriter);

const Format& Fmt(const char* name)
{
    for (const Format& f : kFormats)
        if (std::strcmp(f.name, name) == 0)
            return f;
    return kFormats[0];
}

void CheckLines(const std::vector<Line>& lines)
{
    ASSERT_TRUE(Recording::Get().Loaded()) << "the recording " << ZYL_BLEND_RECORD_FILE << " cannot be read";
    std::string problems;
    for (const Line& l : lines)
        problems += Recording::Get().Check(l);
    EXPECT_TRUE(problems.empty()) << problems;
}

std::vector<Line> LinesOf(const Format& s, const Format& d, bool unkeyed)
{
    std::vector<Line> out;
    for (long m : kModes) {
        if (unkeyed)
            out.push_back({&s, &d, m, false});
        out.push_back({&s, &d, m, true});
    }
    return out;
}

} // namespace

TEST(BlendRecord, ThirtyTwoBitsOntoThirtyTwo) { CheckLines(LinesOf(Fmt("32"), Fmt("32"), true)); }

// Between depths, each 16-bit layout on either side.
TEST(BlendRecord, ConverterBetweenDepths)
{
    std::vector<Line> lines;
    for (const Format& s : kFormats)
        for (const Format& d : kFormats)
            if (s.bpp != d.bpp) {
                std::vector<Line> more = LinesOf(s, d, true);
                lines.insert(lines.end(), more.begin(), more.end());
            }
    CheckLines(lines);
}

// 16 bits onto 16 with a key: the modes the 16-bit blitter hands to the converter.
TEST(BlendRecord, ConverterSixteenBitsKeyed)
{
    std::vector<Line> lines;
    const char* pairs[][2] = {{"565", "565"}, {"555", "444"}, {"444", "555"}, {"655", "556"}};
    for (auto& p : pairs) {
        std::vector<Line> more = LinesOf(Fmt(p[0]), Fmt(p[1]), false);
        lines.insert(lines.end(), more.begin(), more.end());
    }
    CheckLines(lines);
}

// Rows of every length the kernels split differently (a step of sixteen pixels, a piece of
// 256, a tail), at odd places in both surfaces, blended again and again until the channels
// grow equal (where the doubles decide): every path gives the plain path's pixels. A 32-bit
// source of mixed alpha (a quarter opaque, a quarter clear) onto each depth, modes 3 to 5,
// with a key and without; a 32-bit destination's alpha is mixed the same way (so that pixels
// whose weights are exact and pixels computed in doubles alternate along a row at random).
TEST(BlendRecord, RowsOfAnyLengthRepeatedGiveThePlainPathsPixels)
{
    const long kWidths[] = {1, 15, 16, 17, 31, 255, 256, 257, 300, 531, 640};
    const char* kDests[] = {"32", "24", "565", "444"};
    const long W = 660, H = 3;
    uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    std::vector<unsigned long> srcPixels(W * H), dstPixels(W * H);
    auto mixedAlpha = [&next] {
        unsigned k = next() % 4;
        return k == 0 ? 255u : k == 1 ? 0u : next() & 0xFF;
    };
    for (long i = 0; i < W * H; ++i) {
        srcPixels[i] = (next() & 0xFFFFFF) | ((unsigned long)mixedAlpha() << 24);
        // (the low 16 bits stay random for the 16-bit destinations, whose alpha they hold)
        dstPixels[i] = (next() & 0xFFFFFF) | ((unsigned long)mixedAlpha() << 24);
    }
    std::string problems;
    for (const char* dn : kDests) {
        const Format& d = Fmt(dn);
        for (long mode : {BLIT_ALPHA_SOURCE, BLIT_ALPHA_DEST, BLIT_ALPHA_BOTH})
            for (bool keyed : {false, true})
                for (long width : kWidths) {
                    std::vector<BYTE> first;
                    for (const MachinePath& p : MachinePaths()) {
                        PathScope scope(p);
                        CxDrawSurface src, dst;
                        src.Create(W, H, 32);
                        dst.Create(W, H, d.bpp);
                        dst.SetBitUsage(d.code);
                        for (long i = 0; i < W * H; ++i) {
                            src.PutPixel(i % W, i / W, (long)srcPixels[i]);
                            unsigned long top = d.bpp == 32 ? 0xFFFFFFFFul : d.bpp == 24 ? 0xFFFFFFul : 0xFFFFul;
                            dst.PutPixel(i % W, i / W, (long)(dstPixels[i] & top));
                        }
                        BLIT_PARAMS block = {mode, {0}, 0, 0};
                        CxRect r(2, 0, 2 + width - 1, H - 1);
                        long key = keyed ? (long)srcPixels[7] : -1;
                        for (int round = 0; round < 12; ++round)
                            src.Blit(&dst, 5, 0, &r, key, &block);
                        std::vector<BYTE> got;
                        for (long y = 0; y < H; ++y)
                            for (long x = 0; x < W; ++x) {
                                unsigned long v = (unsigned long)dst.GetPixel(x, y);
                                for (int b = 0; b < 4; ++b)
                                    got.push_back((BYTE)(v >> (8 * b)));
                            }
                        if (first.empty())
                            first = got;
                        else if (got != first)
                            problems += std::string(dn) + " mode " + std::to_string(mode) + (keyed ? " keyed" : "") +
                                        " width " + std::to_string(width) + ": " + p.name +
                                        " differs from the plain path\n";
                    }
                }
    }
    EXPECT_TRUE(problems.empty()) << problems;
}
