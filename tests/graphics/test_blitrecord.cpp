// The blits against a recording of their results: every entry point, depth pair, mode and
// key case, a table of widths at every destination alignment, sprites at every alignment and
// cut at the edges, the solid blits, the whole-surface copies, the strip stretches, format
// changes and the block copy, each reduced to the CRC-32 of the destination's bytes (the
// whole destination, the pixels around the rectangle too; an 8-bit destination's palette as
// well), with whether the blit asserted and what it returned. The recording
// (fixtures/blitrecord.txt) holds what the blitters give, so a faster kernel must give
// exactly the same bytes. Every case runs on each kernel path the processor has (plain, MMX,
// SSE2, AVX2, AVX-512) with the matching block copy, so that the vector loops and their
// scalar tails are all compared.
//
// ZYL_BLIT_RECORD=<file> writes the recording instead of comparing (the paths must agree).
#include "zyltest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cxdbgopt.h"
#include "cxsurf.h"
#include "cxsurfk.h"
#include "kernelpaths.h"
#include "zylcopy.h"
#include "zylcrc.h"
#include "zylsys.h"

namespace {

// ---------------------------------------------------------------------------------------
// Pixel formats, keys and modes.

struct Format {
    const char* name;
    long bpp;
    BIT_USAGE code;
};

const Format kFormats[] = {
    {"8", 8, BITUSAGE_PALETTE},  {"555", 16, BITUSAGE_555}, {"565", 16, BITUSAGE_565},
    {"556", 16, BITUSAGE_556},   {"655", 16, BITUSAGE_655}, {"444", 16, BITUSAGE_444},
    {"24", 24, BITUSAGE_888},    {"32", 32, BITUSAGE_888},
};

const Format& Fmt(const char* name)
{
    for (const Format& f : kFormats)
        if (std::strcmp(f.name, name) == 0)
            return f;
    return kFormats[0];
}

// The values a picture of a depth holds in runs (present, zero, top), one it never holds
// (absent), and a key wider than the depth whose low bits are the present value (at 32 bits,
// where nothing is wider, the present value without its alpha byte).
struct DepthValues {
    unsigned long present, absent, top;
    long wide;
};

DepthValues ValuesOf(long bpp)
{
    switch (bpp) {
    case 8: return {0x33, 0x5A, 0xFF, 0x133};
    case 16: return {0x3333, 0x5A5A, 0xFFFF, 0x13333};
    case 24: return {0x333333, 0x5A5A5A, 0xFFFFFF, 0x1333333};
    default: return {0x33333333, 0x5A5A5A5A, 0xFFFFFFFE, 0x333333};
    }
}

// Key cases: the source's own key and the key argument of the blit.
struct KeyCase {
    const char* name;
    int own;   // 0 none, 1 the present value
    int arg;   // -1: the argument -1; else an index into the values below
};
enum { KEY_PRESENT = 0, KEY_ABSENT, KEY_ZERO, KEY_TOP, KEY_WIDE };
const KeyCase kKeys[] = {
    {"none", 0, -1},   {"own", 1, -1},    {"present", 0, KEY_PRESENT}, {"absent", 0, KEY_ABSENT},
    {"zero", 0, KEY_ZERO}, {"top", 0, KEY_TOP}, {"wide", 0, KEY_WIDE}, {"own+zero", 1, KEY_ZERO},
};
const int kKeyCount = sizeof(kKeys) / sizeof(kKeys[0]);

long KeyValue(long bpp, int which)
{
    DepthValues v = ValuesOf(bpp);
    switch (which) {
    case KEY_PRESENT: return (long)v.present;
    case KEY_ABSENT: return (long)v.absent;
    case KEY_ZERO: return 0;
    case KEY_TOP: return (long)v.top;
    default: return v.wide;
    }
}

// Mode -1 stands for no block (NULL).
const long kModes[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

BLIT_PARAMS ModeBlock(long mode)
{
    BLIT_PARAMS p;
    p.nMode = mode;
    if (mode == BLIT_OFFSET) {
        p.nRedOffset = 45;
        p.nGreenOffset = -60;
        p.nBlueOffset = 300;
    } else {
        p.nColor = (long)0x9ABCDEF1UL;
        p.nGreenOffset = 0;
        p.nBlueOffset = 0;
    }
    return p;
}

std::string ModeName(long mode) { return mode < 0 ? "null" : "m" + std::to_string(mode); }

// ---------------------------------------------------------------------------------------
// Seeded pictures.

struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed * 2654435761u + 0x6D2B79F5u) {}
    uint32_t Next()
    {
        uint32_t z = (s += 0x6D2B79F5u);
        z = (z ^ (z >> 15)) * (z | 1u);
        z ^= z + (z ^ (z >> 7)) * (z | 61u);
        return z ^ (z >> 14);
    }
};

void PutRaw(BYTE* p, long bytes, unsigned long v)
{
    for (long i = 0; i < bytes; ++i)
        p[i] = (BYTE)(v >> (8 * i));
}

// A pixel value of the depth; 32-bit ones take alpha 0, 255 or any, a third each.
unsigned long RandomPixel(Rng& r, long bpp)
{
    uint32_t v = r.Next();
    switch (bpp) {
    case 8: return v & 0xFF;
    case 16: return v & 0xFFFF;
    case 24: return v & 0xFFFFFF;
    default: {
        uint32_t a = r.Next() % 3;
        v &= 0xFFFFFF;
        return v | (a == 0 ? 0u : a == 1 ? 0xFF000000u : (r.Next() & 0xFF000000u));
    }
    }
}

// Fills `rows` rows of `pitch` pixels, by coordinates only (the same picture at any address).
// A source is runs of 1 to 40 pixels, each of the present value, zero, the top value or
// seeded pixels; a destination is seeded pixels. Neither holds the absent value.
void FillPicture(BYTE* bits, long bpp, long pitch, long rows, uint32_t seed, bool runs)
{
    long bytes = bpp / 8;
    DepthValues v = ValuesOf(bpp);
    for (long y = 0; y < rows; ++y) {
        Rng r(seed * 7919u + (uint32_t)y * 104729u + 17u);
        long x = 0;
        while (x < pitch) {
            long len = runs ? 1 + (long)(r.Next() % 40) : pitch;
            uint32_t kind = runs ? r.Next() % 6 : 5;
            for (long i = 0; i < len && x < pitch; ++i, ++x) {
                unsigned long p = kind == 0 ? v.present : kind == 1 ? 0 : kind == 2 ? v.top : RandomPixel(r, bpp);
                if (p == v.absent)
                    p ^= 1;
                PutRaw(bits + ((size_t)y * pitch + x) * bytes, bytes, p);
            }
        }
    }
}

void FillPalette(BYTE* pal, uint32_t seed)
{
    Rng r(seed);
    for (int i = 0; i < 768; ++i)
        pal[i] = (BYTE)r.Next();
}

// ---------------------------------------------------------------------------------------
// Surfaces on memory of the test's own, placed at a chosen byte offset, with guard bytes
// before and after that no blit may touch.

class TestSurface {
public:
    enum { GUARD = 64, GUARD_BYTE = 0xA5 };

    // `align`: the byte offset of the pixel memory from a 64-byte boundary.
    TestSurface(const Format& f, long width, long height, long pitch, unsigned align)
        : m_format(f), m_width(width), m_height(height), m_pitch(pitch)
    {
        m_bytes = (size_t)pitch * height * (f.bpp / 8);
        m_mem.assign(m_bytes + 3 * GUARD + 64, (BYTE)GUARD_BYTE);
        uintptr_t start = ((uintptr_t)m_mem.data() + GUARD + 63) & ~(uintptr_t)63;
        m_bits = reinterpret_cast<BYTE*>(start) + align;
        // Built as wide as the pitch, then given its width: the memory holds pitch x height.
        m_surface.reset(new CxDrawSurface(pitch, height, f.bpp, m_bits, f.code));
        if (pitch != width) {
            m_surface->Create(width, height, f.bpp, pitch);
            m_surface->SetBitUsage(f.code);
        }
    }

    CxDrawSurface* operator->() { return m_surface.get(); }
    CxDrawSurface* Get() { return m_surface.get(); }
    BYTE* Bits() { return m_bits; }
    size_t Bytes() const { return m_bytes; }
    const Format& Form() const { return m_format; }

    void Fill(uint32_t seed, bool runs) { FillPicture(m_bits, m_format.bpp, m_pitch, m_height, seed, runs); }
    void Fill(const std::vector<BYTE>& picture) { std::memcpy(m_bits, picture.data(), m_bytes); }

    // The pixel memory's CRC, an 8-bit surface's palette after it.
    unsigned long Crc()
    {
        unsigned long crc = m_bytes ? ZylCrc(m_bits, (unsigned long)m_bytes, 0) : 0;
        if (m_format.bpp == 8)
            crc = ZylCrc(m_surface->GetPalette(), 768, crc);
        return crc;
    }

    // Keeps the pixels, the palette and the key as they are now; Restore puts them back
    // (and clears a recorded error), so that one case runs again from the same start.
    void Save()
    {
        m_saved.assign(m_bits, m_bits + m_bytes);
        std::memcpy(m_savedPalette, m_surface->GetPalette(), 768);
        m_savedKey = m_surface->GetColorKey();
        m_savedCrc = Crc();
    }
    void Restore()
    {
        if (m_saved.size() == m_bytes)
            std::memcpy(m_bits, m_saved.data(), m_bytes);
        m_surface->SetPalette(m_savedPalette);
        m_surface->SetColorKey(m_savedKey);
        m_surface->ClearError();
    }
    unsigned long SavedCrc() const { return m_savedCrc; }

    bool GuardsIntact() const
    {
        const BYTE* first = m_mem.data();
        const BYTE* end = m_mem.data() + m_mem.size();
        for (const BYTE* p = first; p < m_bits; ++p)
            if (*p != GUARD_BYTE)
                return false;
        for (const BYTE* p = m_bits + m_bytes; p < end; ++p)
            if (*p != GUARD_BYTE)
                return false;
        return true;
    }

private:
    Format m_format;
    long m_width, m_height, m_pitch;
    size_t m_bytes;
    std::vector<BYTE> m_mem;
    BYTE* m_bits;
    std::unique_ptr<CxDrawSurface> m_surface;
    std::vector<BYTE> m_saved;
    BYTE m_savedPalette[768];
    long m_savedKey = -1;
    unsigned long m_savedCrc = 0;
};

// ---------------------------------------------------------------------------------------
// Assertions counted without a log: the options ask for the handler, which only counts.

int g_nAsserts = 0;
void CountingHandler(ERROR_CODE code, const char*)
{
    if (code == ERR_ASSERT)
        ++g_nAsserts;
}

class AssertCounter {
public:
    AssertCounter()
        : m_pOldLog(g_pDebugLog), m_pOldOptions(g_pDebugOptions), m_pOldHandler(CxError::GetErrorHandler())
    {
        m_options.m_bMessageBoxOn = 1;
        m_options.m_bUseDebugBreak = 0;
        m_options.m_bAbortsOn = 0;
        g_pDebugLog = nullptr;
        g_pDebugOptions = &m_options;
        CxError::InstallErrorHandler(CountingHandler);
    }
    ~AssertCounter()
    {
        CxError::InstallErrorHandler(m_pOldHandler);
        g_pDebugOptions = m_pOldOptions;
        g_pDebugLog = m_pOldLog;
    }

private:
    CxDebugOptions m_options;
    CxLog* m_pOldLog;
    CxDebugOptions* m_pOldOptions;
    ZYLERRORHANDLER m_pOldHandler;
};

// ---------------------------------------------------------------------------------------
// The processor's paths: each kernel path with the block copy that goes with it.

using kernelpaths::MachinePath;
using kernelpaths::MachinePaths;
using kernelpaths::PathScope;

// ---------------------------------------------------------------------------------------
// The recording: one line per group of cases, "<group>: <value> <value> ...", each value
// the CRC in hex ("=" when the destination kept every byte), "!" when the case asserted,
// "#<code>" when it returned an error code.

struct Outcome {
    unsigned long crc;
    int asserts;
    ERROR_CODE ret;
    bool untouched;   // the destination's bytes are those from before the call

    std::string Text() const
    {
        char buf[32];
        std::snprintf(buf, sizeof(buf), "%08lx", crc & 0xFFFFFFFFUL);
        std::string s = untouched ? "=" : buf;
        if (asserts)
            s += "!";
        if (ret != ERR_NONE)
            s += "#" + std::to_string((int)ret);
        return s;
    }
};

std::string RecordPath()
{
    const char* env = std::getenv("ZYL_BLIT_RECORD");
    if (!env || !*env)
        return std::string();
    std::string p = env;
    return p[0] == '/' ? "Z:" + p : p;
}

class Ledger {
public:
    static Ledger& Get()
    {
        static Ledger s;
        return s;
    }

    bool Recording() const { return !m_recordPath.empty(); }

    bool Load(std::string& problem)
    {
        if (Recording())
            return true;
        std::string path = std::string("Z:") + ZYL_BLIT_RECORD_FILE;
        std::string text = zyltest::ReadFile(path);
        if (text.empty()) {
            problem = "the recording " + path + " cannot be read";
            return false;
        }
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || line[0] == '#')
                continue;
            size_t colon = line.find(": ");
            if (colon == std::string::npos)
                continue;
            std::vector<std::string> values;
            std::istringstream vs(line.substr(colon + 2));
            std::string v;
            while (vs >> v)
                values.push_back(v);
            m_expected[line.substr(0, colon)] = values;
        }
        return true;
    }

    // One case: element `index` (of `count`) of the group `group`, named `label` in messages.
    void Add(const std::string& path, const std::string& group, int index, int count,
             const std::string& label, const Outcome& o, bool guardsIntact)
    {
        std::string text = o.Text();
        if (!guardsIntact)
            Fail(path + ": " + group + " [" + label + "]: wrote outside the surface's memory");
        std::vector<std::string>& got = m_results[group];
        if (got.empty())
            got.assign((size_t)count, std::string());
        if (index < 0 || index >= (int)got.size())
            return;
        if (Recording()) {
            if (got[index].empty())
                got[index] = text;
            else if (got[index] != text)
                Fail(path + ": " + group + " [" + label + "]: " + text + ", where another path or alignment gave " +
                     got[index]);
            return;
        }
        got[index] = text;
        auto it = m_expected.find(group);
        if (it == m_expected.end()) {
            if (m_missing.insert(group).second)
                Fail(group + ": not in the recording");
            return;
        }
        const std::vector<std::string>& want = it->second;
        if (index >= (int)want.size() || want[index] != text)
            Fail(path + ": " + group + " [" + label + "]: now " + text + ", recorded " +
                 (index < (int)want.size() ? want[index] : std::string("nothing")));
    }

    // Every recorded group of the family was produced in full.
    void CheckComplete(const std::string& prefix)
    {
        if (Recording())
            return;
        for (const auto& e : m_expected) {
            if (e.first.compare(0, prefix.size(), prefix) != 0)
                continue;
            auto it = m_results.find(e.first);
            if (it == m_results.end() || it->second.size() != e.second.size())
                Fail(e.first + ": recorded, but no longer run (or run with a different number of cases)");
        }
    }

    void Fail(const std::string& message)
    {
        ++m_nFailures;
        if (m_messages.size() < 60)
            m_messages.push_back(message);
    }

    // The failures since the last call, as one message (empty when none).
    std::string TakeFailures()
    {
        std::string out;
        for (const std::string& m : m_messages)
            out += m + "\n";
        if (m_nFailures > (long)m_messages.size())
            out += "... and " + std::to_string(m_nFailures - (long)m_messages.size()) + " more\n";
        m_messages.clear();
        m_nFailures = 0;
        return out;
    }

    bool Write()
    {
        std::string out =
            "# The blits' results, one line per group of cases: the CRC-32 of each case's destination\n"
            "# bytes (\"=\": every byte kept; \"!\": the case asserted; \"#n\": it returned error code n).\n"
            "# Written by graphics_blitrecord with ZYL_BLIT_RECORD=<file>; compared by it otherwise.\n";
        for (const auto& e : m_results) {
            out += e.first + ":";
            for (const std::string& v : e.second)
                out += " " + (v.empty() ? std::string("-") : v);
            out += "\n";
        }
        zyltest::WriteFile(m_recordPath, out);
        return zyltest::FileExists(m_recordPath);
    }

private:
    Ledger() : m_recordPath(RecordPath()) {}

    std::string m_recordPath;
    std::map<std::string, std::vector<std::string>> m_expected;
    std::map<std::string, std::vector<std::string>> m_results;
    std::set<std::string> m_missing;
    std::vector<std::string> m_messages;
    long m_nFailures = 0;
};

// Writes the recording once every test has run.
class RecordWriter : public testing::Environment {
public:
    void TearDown() override
    {
        if (Ledger::Get().Recording() && !Ledger::Get().Write())
            std::fprintf(stderr, "the recording could not be written\n");
    }
};
testing::Environment* const g_pRecordWriter = testing::AddGlobalTestEnvironment(new RecordWriter);

typedef std::vector<MachinePath> Paths;

// Runs `family` (given the machine paths) and reports what differs from the recording.
template <class F>
void RunFamily(const std::string& prefix, F family)
{
    Ledger& ledger = Ledger::Get();
    std::string problem;
    ASSERT_TRUE(ledger.Load(problem)) << problem;
    {
        AssertCounter counter;
        family(MachinePaths());
    }
    ledger.CheckComplete(prefix);
    std::string failures = ledger.TakeFailures();
    EXPECT_TRUE(failures.empty()) << failures;
}

// Runs one case on every path, each from the same start: `blit` returns the call's result,
// the destination is reduced to its CRC, and `surfaces` (the destination among them) are
// put back before each run and must keep their guard bytes.
template <class Blit>
void RunOnPaths(const Paths& paths, const std::string& group, int index, int count, const std::string& label,
                std::initializer_list<TestSurface*> surfaces, TestSurface& dst, Blit blit)
{
    for (TestSurface* s : surfaces)
        s->Save();
    for (const MachinePath& p : paths) {
        PathScope scope(p);
        for (TestSurface* s : surfaces)
            s->Restore();
        g_nAsserts = 0;
        ERROR_CODE ret = blit();
        unsigned long after = dst.Crc();
        bool guards = true;
        for (TestSurface* s : surfaces)
            guards = guards && s->GuardsIntact();
        Outcome o{after, g_nAsserts, ret, after == dst.SavedCrc()};
        Ledger::Get().Add(p.name, group, index, count, label, o, guards);
    }
}

std::string Pair(const Format& s, const Format& d) { return std::string(s.name) + ">" + d.name; }

uint32_t SeedOf(const std::string& text)
{
    return (uint32_t)ZylCrc(text.data(), (unsigned long)text.size(), 0x1234);
}

// Gives the source its own key of the key case; returns the key argument for the blit.
long ApplyKeyCase(TestSurface& src, const KeyCase& k)
{
    long bpp = src.Form().bpp;
    src->SetColorKey(k.own ? (long)ValuesOf(bpp).present : -1);
    return k.arg < 0 ? -1 : KeyValue(bpp, k.arg);
}

// A source and a destination of the given formats and placements, filled from a seed, with
// seeded palettes.
struct SurfacePair {
    TestSurface src, dst;
    SurfacePair(const Format& sf, long sw, long sh, long sp, unsigned sa, const Format& df, long dw, long dh,
                long dp, unsigned da, uint32_t seed)
        : src(sf, sw, sh, sp, sa), dst(df, dw, dh, dp, da)
    {
        src.Fill(seed, true);
        dst.Fill(seed ^ 0x5555u, false);
        BYTE pal[768];
        FillPalette(pal, seed + 1);
        src->SetPalette(pal);
        FillPalette(pal, seed + 2);
        dst->SetPalette(pal);
    }
};

// ---------------------------------------------------------------------------------------
// Families.

// Every depth pair, mode and key case in three geometries: a same-size blit clipped at the
// left and the bottom, a blit scaled up inside the destination, and one scaled down and cut
// at the left.
void MatrixFamily(const Paths& paths)
{
    struct Geometry {
        const char* name;
        const char* seed;   // seeds the pictures, with the pair and the mode
    } geometries[] = {{"Blit-clipped", "same"}, {"BlitTo-up", "up"}, {"BlitTo-down-cut", "down"}};
    for (const Geometry& g : geometries)
        for (const Format& sf : kFormats)
            for (const Format& df : kFormats)
                for (long mode : kModes) {
                    std::string group = std::string("matrix ") + g.name + " " + Pair(sf, df) + " " + ModeName(mode);
                    std::string seed = std::string("matrix ") + g.seed + " " + Pair(sf, df) + " " + ModeName(mode);
                    for (int k = 0; k < kKeyCount; ++k) {
                        SurfacePair sp(sf, 13, 7, 15, 3, df, 24, 12, 26, 5, SeedOf(seed) + (uint32_t)k);
                        long key = ApplyKeyCase(sp.src, kKeys[k]);
                        BLIT_PARAMS block = ModeBlock(mode);
                        const BLIT_PARAMS* pb = mode < 0 ? nullptr : &block;
                        RunOnPaths(paths, group, k, kKeyCount, kKeys[k].name, {&sp.src, &sp.dst}, sp.dst, [&]() -> ERROR_CODE {
                            CxRect sr(1, 1, 12, 6), upFrom(2, 1, 6, 4), up(3, 1, 15, 9), down(-3, 2, 6, 5);
                            if (&g == &geometries[0])
                                return sp.src->Blit(sp.dst.Get(), -2, 8, &sr, key, pb);
                            if (&g == &geometries[1])
                                return sp.src->BlitTo(sp.dst.Get(), &up, &upFrom, key, pb);
                            return sp.src->BlitTo(sp.dst.Get(), &down, nullptr, key, pb);
                        });
                    }
                }
}

// Same-size blits of widths 1 to 70 at every destination byte alignment 0 to 15 (the source
// at another alignment for each), in four shapes: one row and three rows inside a larger
// destination, three rows spanning whole rows of both surfaces (pitch = width), and two rows
// of the full width with rows longer than the width. Each width gives the same pixels at
// every alignment.
struct WidthCombo {
    const char* src;
    const char* dst;
    long mode;
    int key;   // index into kKeys
};

const WidthCombo kWidthCombos[] = {
    {"8", "8", -1, 0},     {"8", "8", -1, 2},     {"8", "8", 2, 2},      {"8", "8", 2, 0},
    {"8", "8", 16, 2},     {"8", "8", 17, 2},     {"8", "8", 9, 2},      {"8", "8", 13, 0},
    {"8", "565", -1, 0},   {"8", "565", -1, 2},   {"8", "565", 2, 2},    {"8", "565", 2, 0},
    {"8", "555", -1, 2},   {"8", "24", -1, 0},    {"8", "24", -1, 2},    {"8", "32", -1, 0},
    {"8", "32", -1, 2},    {"565", "565", -1, 0}, {"565", "565", -1, 2}, {"565", "565", 2, 0},
    {"565", "565", 2, 2},  {"565", "565", 16, 2}, {"565", "565", 17, 2}, {"565", "565", 18, 2},
    {"565", "565", 3, 2},  {"555", "565", -1, 0}, {"555", "565", -1, 2}, {"565", "555", -1, 0},
    {"555", "555", -1, 2}, {"444", "444", 2, 0},  {"24", "24", -1, 0},   {"24", "24", -1, 2},
    {"32", "32", -1, 0},   {"32", "32", -1, 2},   {"32", "32", 2, 0},    {"32", "32", 2, 2},
    {"32", "32", 3, 0},    {"32", "32", 4, 2},    {"32", "32", 5, 0},    {"32", "565", -1, 0},
    {"32", "565", -1, 2},  {"32", "565", 3, 0},   {"32", "555", -1, 0},  {"32", "555", -1, 2},
    {"24", "565", -1, 0},  {"24", "565", -1, 2},  {"24", "555", -1, 0},  {"565", "32", -1, 0},
    {"565", "32", -1, 2},  {"555", "32", -1, 0},  {"565", "24", -1, 0},  {"24", "32", -1, 0},
    {"24", "32", -1, 2},   {"32", "24", -1, 0},   {"32", "24", -1, 2},   {"444", "32", 5, 0},
};

void WidthFamily(const Paths& paths)
{
    enum { WIDTHS = 70 };
    struct Shape {
        const char* name;
        long rows;
        long margin;   // pixels around the rectangle on each side (0: whole rows)
        long pad;      // pixels between the width and the pitch
    } shapes[] = {{"row", 1, 2, 1}, {"rows", 3, 2, 0}, {"whole", 3, 0, 0}, {"wide", 2, 0, 3}};
    for (const WidthCombo& c : kWidthCombos)
        for (const Shape& sh : shapes) {
            const Format& sf = Fmt(c.src);
            const Format& df = Fmt(c.dst);
            std::string group = std::string("widths ") + Pair(sf, df) + " " + ModeName(c.mode) + " " +
                                kKeys[c.key].name + " " + sh.name;
            for (long w = 1; w <= WIDTHS; ++w) {
                long sw = w + 2 * sh.margin, dw = w + 2 * sh.margin;
                long shh = sh.rows + 2 * (sh.margin ? 1 : 0), dhh = shh;
                long spitch = sw + sh.pad, dpitch = dw + sh.pad + (sh.margin ? 1 : 0);
                long sx = sh.margin ? 1 : 0, dx = sh.margin, y0 = sh.margin ? 1 : 0;
                uint32_t seed = SeedOf(group) + (uint32_t)w * 31u;
                // The pictures once; every alignment starts from the same pixels.
                std::vector<BYTE> srcPic((size_t)spitch * shh * (sf.bpp / 8)), dstPic((size_t)dpitch * dhh * (df.bpp / 8));
                FillPicture(srcPic.data(), sf.bpp, spitch, shh, seed, true);
                FillPicture(dstPic.data(), df.bpp, dpitch, dhh, seed ^ 0x5555u, false);
                BYTE spal[768], dpal[768];
                FillPalette(spal, seed + 1);
                FillPalette(dpal, seed + 2);
                for (unsigned a = 0; a < 16; ++a) {
                    unsigned sa = (a * 7 + (unsigned)w * 3) % 16;
                    // Offsets that put the rectangle's first byte at the alignments.
                    unsigned srcFirst = (unsigned)(((size_t)y0 * spitch + sx) * (sf.bpp / 8));
                    unsigned dstFirst = (unsigned)(((size_t)y0 * dpitch + dx) * (df.bpp / 8));
                    TestSurface src(sf, sw, shh, spitch, (sa + 64 - srcFirst % 64) % 64);
                    TestSurface dst(df, dw, dhh, dpitch, (a + 64 - dstFirst % 64) % 64);
                    src.Fill(srcPic);
                    dst.Fill(dstPic);
                    src->SetPalette(spal);
                    dst->SetPalette(dpal);
                    long key = ApplyKeyCase(src, kKeys[c.key]);
                    BLIT_PARAMS block = ModeBlock(c.mode);
                    const BLIT_PARAMS* pb = c.mode < 0 ? nullptr : &block;
                    char label[48];
                    std::snprintf(label, sizeof(label), "width %ld, dst+%u src+%u", w, a, sa);
                    RunOnPaths(paths, group, (int)w - 1, WIDTHS, label, {&src, &dst}, dst, [&]() -> ERROR_CODE {
                        CxRect sr(sx, y0, sx + w - 1, y0 + sh.rows - 1);
                        return src->Blit(dst.Get(), dx, y0, &sr, key, pb);
                    });
                }
            }
        }
}

// Sprites: 32 x 32 pictures taken from a sheet wider than they are (at source offsets 0 to
// 15) onto a larger destination, without a key and with one, at 8, 16 and 32 bits: with the
// first destination byte at every offset 0 to 15 from a 16-byte boundary, and cut at each
// edge and corner of the destination.
void SpriteFamily(const Paths& paths)
{
    enum { SIZE = 32, SHEET_W = SIZE + 16, SHEET_P = SHEET_W + 2, DW = 80, DH = 56, DP = DW + 3 };
    struct Place {
        std::string name;
        long x, y;
    };
    std::vector<Place> places;
    for (long a = 0; a < 16; ++a)
        places.push_back({"dst+" + std::to_string(a), 16 + a, 5});
    const Place cut[] = {{"left", -9, 5},   {"right", DW - 20, 7}, {"top", 10, -7},
                         {"bottom", 9, DH - 25}, {"top-left", -5, -3}, {"bottom-right", DW - 11, DH - 6}};
    places.insert(places.end(), std::begin(cut), std::end(cut));
    const int keyCases[] = {0, 2};   // no key, the present value
    for (const char* fn : {"8", "565", "32"}) {
        const Format& f = Fmt(fn);
        long bytes = f.bpp / 8;
        for (int kc : keyCases) {
            std::string group = std::string("sprites ") + fn + " " + kKeys[kc].name;
            for (size_t i = 0; i < places.size(); ++i) {
                const Place& p = places[i];
                long sx = (long)(i * 5 % 16);
                // The destination placed so that the sprite's first byte lies at the offset
                // its name gives (the cut ones where they fall).
                unsigned offset = i < 16 ? (unsigned)i : 7u;
                long first = (p.y < 0 ? 0 : p.y) * DP + (p.x < 0 ? 0 : p.x);
                unsigned da = (unsigned)((offset + 64 - (unsigned)(first * bytes) % 64) % 64);
                SurfacePair sp(f, SHEET_W, SIZE, SHEET_P, (unsigned)(i * 3 % 16), f, DW, DH, DP, da,
                               SeedOf(group) + (uint32_t)i);
                long key = ApplyKeyCase(sp.src, kKeys[kc]);
                RunOnPaths(paths, group, (int)i, (int)places.size(), p.name, {&sp.src, &sp.dst}, sp.dst,
                           [&]() -> ERROR_CODE {
                               CxRect r(sx, 0, sx + SIZE - 1, SIZE - 1);
                               return sp.src->Blit(sp.dst.Get(), p.x, p.y, &r, key, nullptr);
                           });
            }
        }
    }
}

// Clipping, rectangles and the entry points' defaults on a few depth pairs, without a key,
// with one and with the source's own; the self-blits move overlapping rectangles of one
// surface; the error cases draw nothing.
void ClipFamily(const Paths& paths)
{
    const char* pairs[][2] = {{"8", "8"}, {"8", "565"}, {"565", "565"}, {"565", "555"},
                              {"32", "32"}, {"24", "565"}, {"32", "24"}, {"8", "32"}};
    const int keyCases[] = {0, 1, 2};
    enum { SW = 10, SH = 10, DW = 20, DH = 20 };
    struct Geometry {
        const char* name;
        int kind;   // 0 Blit, 1 BlitTo
        long x, y;
        bool hasSrc;
        CxRect src;
        bool hasDst;
        CxRect dst;
    };
    const long BIG = 0x7FFFFFF0L;
    const Geometry geometries[] = {
        {"blit-whole", 0, 0, 0, false, {}, false, {}},
        {"blit-neg", 0, -3, -2, false, {}, false, {}},
        {"blit-rb", 0, DW - 2, DH - 1, false, {}, false, {}},
        {"blit-outside-r", 0, DW, 3, false, {}, false, {}},
        {"blit-outside-lt", 0, -10, -10, false, {}, false, {}},
        {"blit-src-lt", 0, 4, 5, true, CxRect(-2, -3, 4, 5), false, {}},
        {"blit-src-rb", 0, 4, 5, true, CxRect(6, 7, 14, 12), false, {}},
        {"blit-src-outside", 0, 4, 5, true, CxRect(10, 0, 14, 4), false, {}},
        {"blit-1x1", 0, 7, 9, true, CxRect(3, 4, 3, 4), false, {}},
        {"blit-far-right", 0, BIG, 2, false, {}, false, {}},
        {"blit-far-left", 0, -BIG, 2, false, {}, false, {}},
        {"blit-src-empty", 0, 1, 1, true, CxRect(5, 5, 4, 5), false, {}},
        {"to-defaults", 1, 0, 0, false, {}, false, {}},
        {"to-src-only", 1, 0, 0, true, CxRect(1, 2, 5, 5), false, {}},
        {"to-dst-only", 1, 0, 0, false, {}, true, CxRect(2, 1, 18, 7)},
        {"to-same-size", 1, 0, 0, true, CxRect(2, 2, 8, 6), true, CxRect(11, 13, 17, 17)},
        {"to-cut-left", 1, 0, 0, false, {}, true, CxRect(-5, 0, 14, 9)},
        {"to-src-beyond", 1, 0, 0, true, CxRect(-2, 0, 9, 9), true, CxRect(0, 0, 19, 14)},
        {"to-cut-all", 1, 0, 0, true, CxRect(1, 1, 8, 8), true, CxRect(-7, -4, 25, 27)},
        {"to-one-to-many", 1, 0, 0, true, CxRect(4, 4, 4, 4), true, CxRect(1, 2, 19, 12)},
        {"to-many-to-one", 1, 0, 0, true, CxRect(0, 0, 9, 9), true, CxRect(6, 6, 6, 6)},
        {"to-column-taller", 1, 0, 0, true, CxRect(3, 0, 3, 1), true, CxRect(5, 1, 5, 4)},
        {"to-rows", 1, 0, 0, true, CxRect(0, 1, 9, 4), true, CxRect(0, 0, 9, 17)},
        {"to-rows-shorter", 1, 0, 0, true, CxRect(0, 0, 9, 9), true, CxRect(4, 3, 13, 6)},
        {"to-far", 1, 0, 0, true, CxRect(0, 0, 9, 9), true, CxRect(-BIG, -BIG, BIG, BIG)},
        {"to-dst-empty", 1, 0, 0, false, {}, true, CxRect(5, 5, 5, 4)},
        {"to-src-empty", 1, 0, 0, true, CxRect(3, 3, 2, 3), false, {}},
    };
    const int nGeo = sizeof(geometries) / sizeof(geometries[0]);
    const int nKeys = sizeof(keyCases) / sizeof(keyCases[0]);
    for (const auto& pr : pairs) {
        const Format& sf = Fmt(pr[0]);
        const Format& df = Fmt(pr[1]);
        for (int gi = 0; gi < nGeo; ++gi) {
            const Geometry& g = geometries[gi];
            std::string group = std::string("clip ") + g.name + " " + Pair(sf, df);
            for (int ki = 0; ki < nKeys; ++ki) {
                const KeyCase& kc = kKeys[keyCases[ki]];
                SurfacePair sp(sf, SW, SH, SW, 1, df, DW, DH, DW + 2, 2, SeedOf(group) + (uint32_t)ki);
                long key = ApplyKeyCase(sp.src, kc);
                RunOnPaths(paths, group, ki, nKeys, kc.name, {&sp.src, &sp.dst}, sp.dst, [&]() -> ERROR_CODE {
                    const CxRect* sr = g.hasSrc ? &g.src : nullptr;
                    if (g.kind == 0)
                        return sp.src->Blit(sp.dst.Get(), g.x, g.y, sr, key, nullptr);
                    return sp.src->BlitTo(sp.dst.Get(), g.hasDst ? &g.dst : nullptr, sr, key, nullptr);
                });
            }
        }
        // Failures: no destination, a source or a destination that holds an error.
        std::string group = std::string("clip errors ") + Pair(sf, df);
        for (int e = 0; e < 3; ++e) {
            SurfacePair sp(sf, SW, SH, SW, 0, df, DW, DH, DW, 0, SeedOf(group) + (uint32_t)e);
            static const char* const names[] = {"null dest", "source error", "dest error"};
            RunOnPaths(paths, group, e, 3, names[e], {&sp.src, &sp.dst}, sp.dst, [&]() -> ERROR_CODE {
                if (e == 0)
                    return sp.src->Blit(nullptr, 0, 0, nullptr, -1, nullptr);
                if (e == 1)
                    sp.src->ReportError(ERR_INVARG, "test");
                else
                    sp.dst->ReportError(ERR_INVARG, "test");
                return sp.src->Blit(sp.dst.Get(), 1, 1, nullptr, -1, nullptr);
            });
        }
    }
    // One surface onto itself: overlapping rectangles moved in each direction, and a keyed
    // copy between two parts that do not overlap.
    for (const char* fn : {"8", "565", "24", "32"}) {
        const Format& f = Fmt(fn);
        std::string group = std::string("clip self ") + fn;
        struct Move {
            long x, y;
            CxRect src;
            int key;
        } moves[] = {{3, 2, CxRect(0, 0, 11, 9), 0},  {0, 0, CxRect(2, 3, 14, 11), 0}, {5, 0, CxRect(0, 0, 14, 3), 0},
                     {0, 4, CxRect(1, 0, 12, 9), 0},  {9, 0, CxRect(0, 0, 7, 11), 2},  {0, 7, CxRect(3, 0, 12, 5), 1}};
        for (int m = 0; m < 6; ++m) {
            TestSurface s(f, 17, 13, 19, 3);
            s.Fill(SeedOf(group) + (uint32_t)m, true);
            long key = ApplyKeyCase(s, kKeys[moves[m].key]);
            RunOnPaths(paths, group, m, 6, "move " + std::to_string(m), {&s}, s, [&]() -> ERROR_CODE {
                return s->Blit(s.Get(), moves[m].x, moves[m].y, &moves[m].src, key, nullptr);
            });
        }
    }
}

// BlitSolid and BlitSolidTo on every depth pair and key case: same size clipped, the whole
// destination (no destination rectangle), scaled down and cut, and same size from the whole
// source.
void SolidFamily(const Paths& paths)
{
    const char* shapes[][2] = {{"BlitSolid-clipped", "solid"},
                               {"BlitSolidTo-whole", "solidto-whole"},
                               {"BlitSolidTo-down-cut", "solidto-down"},
                               {"BlitSolidTo-same", "solidto-same"}};   // the name, and the seed of the pictures
    for (int shape = 0; shape < 4; ++shape)
        for (const Format& sf : kFormats)
            for (const Format& df : kFormats) {
                std::string group = std::string("solid ") + shapes[shape][0] + " " + Pair(sf, df);
                std::string seed = std::string("solid ") + shapes[shape][1] + " " + Pair(sf, df);
                for (int k = 0; k < kKeyCount; ++k) {
                    SurfacePair sp(sf, 13, 7, 13, 2, df, 24, 12, 25, 7, SeedOf(seed) + (uint32_t)k);
                    long key = ApplyKeyCase(sp.src, kKeys[k]);
                    const long color = (long)0x9ABCDEF1UL;
                    RunOnPaths(paths, group, k, kKeyCount, kKeys[k].name, {&sp.src, &sp.dst}, sp.dst, [&]() -> ERROR_CODE {
                        CxRect sr(1, 1, 12, 6), down(-3, 2, 6, 5), same(4, 3, 16, 9);
                        switch (shape) {
                        case 0: return sp.src->BlitSolid(sp.dst.Get(), -2, 8, &sr, key, color);
                        case 1: return sp.src->BlitSolidTo(sp.dst.Get(), nullptr, nullptr, key, color);
                        case 2: return sp.src->BlitSolidTo(sp.dst.Get(), &down, nullptr, key, color);
                        default: return sp.src->BlitSolidTo(sp.dst.Get(), &same, nullptr, key, color);
                        }
                    });
                }
            }
}

// Whole-surface copies, the two strip stretches and the format changes (which blit).
void CopyFamily(const Paths& paths)
{
    for (const Format& f : kFormats) {
        std::string group = std::string("copybits ") + f.name;
        struct Shape {
            long dw, dh, dp;
            long bpp;
        } shapes[] = {{11, 7, 13, f.bpp}, {11, 9, 13, f.bpp}, {11, 7, 12, f.bpp}, {11, 7, 13, f.bpp == 8 ? 16 : 8}};
        for (int i = 0; i < 4; ++i) {
            TestSurface src(f, 11, 7, 13, 1);
            src.Fill(SeedOf(group) + (uint32_t)i, true);
            Format df = f;
            if (shapes[i].bpp != f.bpp)
                df = Fmt(shapes[i].bpp == 16 ? "565" : "8");
            TestSurface dst(df, shapes[i].dw, shapes[i].dh, shapes[i].dp, 6);
            dst.Fill(SeedOf(group) + 100u + (uint32_t)i, false);
            RunOnPaths(paths, group, i, 4, "shape " + std::to_string(i), {&src, &dst}, dst,
                       [&]() -> ERROR_CODE { return src->CopyBits(dst.Get()); });
        }
    }
    {
        std::string group = "stretch 8";
        struct Stretch {
            bool column;
            CxRect src, dst;
            long bytes;
        } cases[] = {
            {true, CxRect(2, 1, 5, 6), CxRect(3, 0, 6, 11), 4},   {true, CxRect(0, 0, 3, 11), CxRect(10, 2, 13, 13), 4},
            {true, CxRect(5, 3, 8, 3), CxRect(0, 4, 3, 7), 4},    {false, CxRect(0, 0, 7, 4), CxRect(1, 1, 8, 9), 8},
            {false, CxRect(4, 2, 7, 9), CxRect(2, 0, 5, 15), 4},  {false, CxRect(0, 0, 11, 11), CxRect(3, 3, 14, 8), 12},
            {false, CxRect(1, 5, 12, 5), CxRect(0, 0, 11, 12), 12},
        };
        const int n = sizeof(cases) / sizeof(cases[0]);
        for (int i = 0; i < n; ++i) {
            SurfacePair sp(Fmt("8"), 14, 12, 16, 3, Fmt("8"), 18, 16, 18, 1, SeedOf(group) + (uint32_t)i);
            RunOnPaths(paths, group, i, n, "case " + std::to_string(i), {&sp.src, &sp.dst}, sp.dst, [&]() -> ERROR_CODE {
                sp.src->Lock();
                sp.dst->Lock();
                ERROR_CODE r = cases[i].column ? sp.src->StretchColumn(sp.dst.Get(), &cases[i].dst, &cases[i].src)
                                               : sp.src->StretchStrip(sp.dst.Get(), &cases[i].dst, &cases[i].src,
                                                                      cases[i].bytes);
                sp.dst->UnLock();
                sp.src->UnLock();
                return r;
            });
        }
    }
    // ChangeFormat blits the surface onto new memory of its own: the result is read back
    // through the surface, with its new layout.
    const int nFormats = (int)(sizeof(kFormats) / sizeof(kFormats[0]));
    for (const Format& from : kFormats) {
        std::string group = std::string("format ") + from.name;
        for (int n = 0; n < nFormats; ++n) {
            const Format& to = kFormats[n];
            for (const MachinePath& p : paths) {
                PathScope scope(p);
                CxDrawSurface s(11, 5, from.bpp, nullptr, from.code);
                BYTE pal[768];
                FillPalette(pal, SeedOf(group) + 1);
                s.SetPalette(pal);
                s.SetColorKey((long)ValuesOf(from.bpp).present);
                {
                    ZylSurfaceLock lock(&s);
                    if (lock.Ok())
                        FillPicture(lock.Bits(), from.bpp, s.GetPitch(), s.GetHeight(), SeedOf(group) + (uint32_t)n,
                                    true);
                }
                g_nAsserts = 0;
                ERROR_CODE ret = s.ChangeFormat(to.bpp, to.code);
                Outcome o{0, g_nAsserts, ret, false};
                {
                    ZylSurfaceLock lock(&s);
                    size_t bytes = (size_t)s.GetPitch() * s.GetHeight() * (s.GetBpp() / 8);
                    if (lock.Ok() && bytes)
                        o.crc = ZylCrc(lock.Bits(), (unsigned long)bytes, 0);
                    o.crc = ZylCrc(s.GetPalette(), 768, o.crc);
                    unsigned char layout[4] = {(unsigned char)s.GetBpp(), s.GetBitUsage(), s.GetRedBits(),
                                               s.GetGreenBits()};
                    o.crc = ZylCrc(layout, 4, o.crc);
                }
                Ledger::Get().Add(p.name, group, n, nFormats, to.name, o, true);
            }
        }
    }
}

// ZylFastCopy: lengths 0 to 300 at every source and destination alignment, into a
// destination whose bytes around the copy must stay. One group per alignment pair; a
// failure names the first length that is not a plain byte copy.
enum { MAXLEN = 300, SPAN = MAXLEN + 96 };   // the longest copy; the destination's bytes

void FastCopyOnPath(const char* path, BYTE* srcBase, BYTE* dstBase, std::vector<BYTE>& want)
{
    for (unsigned sa = 0; sa < 16; ++sa) {
        std::string group = "fastcopy src+" + std::to_string(sa);
        for (unsigned da = 0; da < 16; ++da) {
            Rng r(sa * 16 + da);
            for (int i = 0; i < SPAN; ++i)
                srcBase[i] = (BYTE)r.Next();
            // A signalling NaN's bit pattern in the source, where the blocks start.
            static const BYTE nan[8] = {1, 0, 0, 0, 0, 0, 0xF0, 0x7F};
            std::memcpy(srcBase + sa + 16, nan, 8);
            std::memcpy(srcBase + sa + 64, nan, 8);
            unsigned long crc = 0;
            long firstBad = -1;
            for (long len = 0; len <= MAXLEN; ++len) {
                for (int i = 0; i < SPAN; ++i)
                    dstBase[i] = (BYTE)(0xC3 ^ i);
                ZylFastCopy(dstBase + 32 + da, srcBase + sa, (unsigned long)len);
                for (int i = 0; i < SPAN; ++i)
                    want[i] = (BYTE)(0xC3 ^ i);
                for (long i = 0; i < len; ++i)
                    want[32 + da + i] = srcBase[sa + i];
                if (firstBad < 0 && std::memcmp(want.data(), dstBase, SPAN) != 0)
                    firstBad = len;
                crc = ZylCrc(dstBase, SPAN, crc);
            }
            Outcome o{crc, 0, ERR_NONE, false};
            std::string label = "dst+" + std::to_string(da);
            if (firstBad >= 0)
                label += ", not a byte copy from length " + std::to_string(firstBad);
            Ledger::Get().Add(path, group, (int)da, 16, label, o, true);
        }
    }
}

void FastCopyFamily(const Paths& paths)
{
    std::vector<BYTE> srcMem(SPAN + 64), dstMem(SPAN + 64), want(SPAN);
    BYTE* srcBase = reinterpret_cast<BYTE*>(((uintptr_t)srcMem.data() + 63) & ~(uintptr_t)63);
    BYTE* dstBase = reinterpret_cast<BYTE*>(((uintptr_t)dstMem.data() + 63) & ~(uintptr_t)63);
    for (const MachinePath& p : paths) {
        PathScope scope(p);
        FastCopyOnPath(p.name, srcBase, dstBase, want);
    }
}

} // namespace

TEST(BlitRecord, EveryDepthPairModeAndKeyCase) { RunFamily("matrix ", MatrixFamily); }

TEST(BlitRecord, WidthsOneToSeventyAtEveryAlignment) { RunFamily("widths ", WidthFamily); }

TEST(BlitRecord, ClippingEntryPointsAndFailures) { RunFamily("clip ", ClipFamily); }

TEST(BlitRecord, SpritesAtEveryAlignmentAndCutAtTheEdges) { RunFamily("sprites ", SpriteFamily); }

TEST(BlitRecord, SolidBlits) { RunFamily("solid ", SolidFamily); }

TEST(BlitRecord, CopiesStretchesAndFormatChanges)
{
    RunFamily("copybits ", CopyFamily);
    Ledger::Get().CheckComplete("stretch ");
    Ledger::Get().CheckComplete("format ");
    std::string failures = Ledger::Get().TakeFailures();
    EXPECT_TRUE(failures.empty()) << failures;
}

TEST(BlitRecord, FastCopyAtEveryAlignment) { RunFamily("fastcopy ", FastCopyFamily); }
