// The blitters on 640 by 480 surfaces, each timed against a plain memcpy of the same bytes.
// Run by hand (scripts/bench.sh). Prints one line per case:
//   name, microseconds per call, and the ratio of that time to a memcpy of one 8-bit frame
//   (307200 bytes; 1.00 = as fast as memcpy);
// then the paths a game takes every frame, each as the ratio it is held to (to a memcpy of
// the frame it writes, to a memcpy of the same rows row by row, or for the fixed cost of a
// call to the library it was measured against), with the aim.
//
// The same cases can be built against another version of the library, as the DLL
// bench_blit_baseline.dll (configure with -DZYL_BENCH_BASELINE=<commit>). When the DLL lies
// beside the program, every case is timed on both, in turns within this one run, and each
// line shows both times and their ratio: the aims are then given for both versions
// ("before" and "now").
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cxsurf.h"
#include "zylcopy.h"

#include "benchtime.h"

#ifdef BENCH_BLIT_BASELINE
#define BENCH_BLIT_API extern "C" __declspec(dllexport)
#else
#define BENCH_BLIT_API static
#endif

namespace {

using benchtime::QuietHandler;

const long W = 640, H = 480;

// A sprite-like 8-bit picture: an opaque ellipse on a transparent (0) background, noise inside.
void MakeShape(CxDrawSurface& s)
{
    long w = s.GetWidth(), h = s.GetHeight();
    unsigned seed = 12345;
    for (long y = 0; y < h; ++y)
        for (long x = 0; x < w; ++x) {
            double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
            seed = seed * 1103515245u + 12345u;
            long v = (dx * dx + dy * dy <= 1.0) ? 1 + (long)((seed >> 16) % 254) : 0;
            s.PutPixel(x, y, v);
        }
}

// The C library's memcpy, called (not expanded in place by the compiler): the measure of a
// row-by-row copy.
void* (*volatile g_pLibraryCopy)(void*, const void*, size_t) = std::memcpy;

// 300 sprites of 32 x 32 pixels drawn at places spread over the frame, every one with its
// destination's first byte at the same offset from a 16-byte boundary (one of 16, or of 8 at
// 16 bits); each takes its pixels from a sheet wider than the sprite, at one of 16 source
// offsets.
struct Sprites {
    enum { COUNT = 300, SIZE = 32, SHEET = SIZE + 16 };
    long x[COUNT], y[COUNT], sx[COUNT];

    // Places whose destination starts `align` bytes past a 16-byte boundary, on a
    // destination whose pixel memory starts `base` bytes past one.
    void Place(unsigned align, unsigned base, long bytes)
    {
        long shift = (long)(((align + 16 - base % 16) % 16) / bytes);
        for (int i = 0; i < COUNT; ++i) {
            x[i] = (long)((i * 37) % ((W - SHEET) / 16)) * 16 + shift;
            y[i] = (long)((i * 23) % (H - SIZE));
            sx[i] = (i * 7 + (long)align) % 16;
        }
    }
};

// The pixel memory of the surfaces, laid out alike in every build of the cases: each surface
// at a 4096-byte boundary plus an offset of its own, a multiple of 64 bytes (the library
// puts a surface's pixels on a cache line). Whole-frame copies are sensitive to where their
// rows lie against pages and each other; so the two versions' surfaces meet the same layout.
// The plain byte blocks of the memcpy measures come from an arena of their own (Block): each
// at a 4096-byte boundary plus 64 bytes more than the one before. (From the heap they lay
// wherever the allocations before them left room, the program's command line among them,
// and a block copy's time changes with its two blocks' offsets: by a fifth for the same copy.)
class PixelArena {
public:
    explicit PixelArena(size_t size = 24u << 20)
        : m_store(size), m_next(((uintptr_t)m_store.data() + 4095) & ~(uintptr_t)4095)
    {
    }
    void* Take(long width, long height, long bpp)
    {
        return Next((m_count++ * 64) % 4096, (size_t)width * height * bpp / 8);
    }
    unsigned char* Block(size_t bytes) { return static_cast<unsigned char*>(Next((m_count++ * 64) % 4096, bytes)); }

private:
    void* Next(size_t offset, size_t bytes)
    {
        uintptr_t p = m_next + offset;
        m_next = (p + bytes + 4095) & ~(uintptr_t)4095;
        if (m_next > (uintptr_t)m_store.data() + m_store.size())
            return nullptr;   // (not reached: the store holds every surface and block of the cases)
        return reinterpret_cast<void*>(p);
    }

    std::vector<unsigned char> m_store;
    uintptr_t m_next;
    unsigned m_count = 0;
};

// A block of bytes from a PixelArena.
struct Bytes {
    unsigned char* p;
    size_t n;
    unsigned char* data() const { return p; }
    size_t size() const { return n; }
};

struct Case {
    std::string name;
    std::function<void()> run;
    int calls;
    int rounds;
};

// The per-pixel alpha blends on frames whose source alpha is a quarter 255, a quarter 0 and
// half any value (and so the destination's alpha, for the modes that read it): the 32-bit
// frame in modes 3 to 5, 32 bits onto 565 in mode 3, 300 sprites of 32 x 32 with soft alpha
// edges in mode 3 (against a memcpy of the same rows, row by row), and the converter's blends
// from 16, 24 and 32 bits in modes 2 to 5. (A block of its own, on surfaces of its own.)
class AlphaCases {
public:
    enum { SHEET_W = Sprites::SHEET, SIZE = Sprites::SIZE };
    template <class AtF>
    AlphaCases(AtF at)
        : src32(W, H, 32, at(W, H, 32)), dst32(W, H, 32, at(W, H, 32)), dst565(W, H, 16, at(W, H, 16), 2),
          src565(W, H, 16, at(W, H, 16), 2), src24(W, H, 24, at(W, H, 24)), dst24(W, H, 24, at(W, H, 24)),
          sheet(SHEET_W, SIZE, 32, at(SHEET_W, SIZE, 32)), sprites(W, H, 32, at(W, H, 32))
    {
        unsigned seed = 4242;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        auto alpha = [&next] {
            unsigned k = next() % 4;
            return k == 0 ? 255u : k == 1 ? 0u : next() & 0xFF;
        };
        for (long y = 0; y < H; ++y)
            for (long x = 0; x < W; ++x) {
                src32.PutPixel(x, y, (long)((next() & 0xFFFFFF) | (alpha() << 24)));
                dst32.PutPixel(x, y, (long)((next() & 0xFFFFFF) | (alpha() << 24)));
                dst565.PutPixel(x, y, (long)(next() & 0xFFFF));
                src565.PutPixel(x, y, (long)(next() & 0xFFFF));
                src24.PutPixel(x, y, (long)(next() & 0xFFFFFF));
                dst24.PutPixel(x, y, (long)(next() & 0xFFFFFF));
                sprites.PutPixel(x, y, (long)(next() & 0xFFFFFF));
            }
        // Opaque inside a circle, fading out over 6 pixels at its edge, clear outside.
        for (long y = 0; y < SIZE; ++y)
            for (long x = 0; x < SHEET_W; ++x) {
                double dx = (x % SIZE) - 15.5, dy = y - 15.5, r = dx * dx + dy * dy;
                double edge = (16.0 - __builtin_sqrt(r)) / 6.0;
                unsigned a = edge >= 1 ? 255u : edge <= 0 ? 0u : (unsigned)(edge * 255);
                sheet.PutPixel(x, y, (long)((next() & 0xFFFFFF) | (a << 24)));
            }
        unsigned base = 0;
        {
            sprites.Lock();
            base = (unsigned)((uintptr_t)sprites.GetBits() % 16);
            sprites.UnLock();
        }
        places.Place(0, base, 4);
    }

    void Add(std::vector<Case>& cases)
    {
        auto add = [&cases](const std::string& name, std::function<void()> f, int calls, int rounds) {
            cases.push_back({name, std::move(f), calls, rounds});
        };
        add("alpha mix: mode 3, 32 bits", [this] { src32.Blit(&dst32, 0, 0, nullptr, -1, &modes[1]); }, 20, 8);
        add("alpha mix: mode 4, 32 bits", [this] { src32.Blit(&dst32, 0, 0, nullptr, -1, &modes[2]); }, 20, 8);
        add("alpha mix: mode 5, 32 bits", [this] { src32.Blit(&dst32, 0, 0, nullptr, -1, &modes[3]); }, 20, 8);
        add("alpha mix: mode 3, 32 to 565", [this] { src32.Blit(&dst565, 0, 0, nullptr, -1, &modes[1]); }, 20, 8);
        add("alpha mix: 300 sprites 32x32, mode 3", [this] {
            for (int i = 0; i < Sprites::COUNT; ++i) {
                CxRect r(places.sx[i], 0, places.sx[i] + SIZE - 1, SIZE - 1);
                sheet.Blit(&sprites, places.x[i], places.y[i], &r, -1, &modes[1]);
            }
        }, 20, 8);
        add("alpha mix: 300 sprites, memcpy rows", [this] {
            sprites.Lock();
            sheet.Lock();
            BYTE* d = static_cast<BYTE*>(sprites.GetBits());
            const BYTE* s = static_cast<const BYTE*>(sheet.GetBits());
            for (int i = 0; i < Sprites::COUNT; ++i)
                for (long r = 0; r < SIZE; ++r)
                    g_pLibraryCopy(d + ((size_t)(places.y[i] + r) * W + places.x[i]) * 4,
                                   s + ((size_t)r * SHEET_W + places.sx[i]) * 4, (size_t)SIZE * 4);
            sheet.UnLock();
            sprites.UnLock();
        }, 20, 8);
        // The converter's blends, from each source depth.
        struct Pair {
            const char* name;
            CxDrawSurface* from;
            CxDrawSurface* to;
        } pairs[] = {{"565 to 32", &src565, &dst32}, {"24 to 565", &src24, &dst565}, {"32 to 24", &src32, &dst24}};
        for (const Pair& p : pairs)
            for (int m = 0; m < 4; ++m) {
                CxDrawSurface* from = p.from;
                CxDrawSurface* to = p.to;
                const BLIT_PARAMS* block = &modes[m];
                add(std::string("alpha mix: ") + p.name + ", mode " + std::to_string(m + 2),
                    [from, to, block] { from->Blit(to, 0, 0, nullptr, -1, block); }, 10, 5);
            }
    }

private:
    CxDrawSurface src32, dst32, dst565, src565, src24, dst24, sheet, sprites;
    Sprites places;
    BLIT_PARAMS modes[4] = {{BLIT_HALF, {0}, 0, 0},
                            {BLIT_ALPHA_SOURCE, {0}, 0, 0},
                            {BLIT_ALPHA_DEST, {0}, 0, 0},
                            {BLIT_ALPHA_BOTH, {0}, 0, 0}};
};

// Every case with the surfaces it draws on, made once.
class Bench {
public:
    Bench()
        : src8(W, H, 8, At(W, H, 8)), dst8(W, H, 8, At(W, H, 8)), dst16(W, H, 16, At(W, H, 16), 2),
          dst32(W, H, 32, At(W, H, 32)), src16(W, H, 16, At(W, H, 16), 2), half8(W / 2, H / 2, 8, At(W / 2, H / 2, 8)),
          dst555(W, H, 16, At(W, H, 16), 1), half16(W / 2, H / 2, 16, At(W / 2, H / 2, 16), 2),
          many(W, H, 16, At(W, H, 16), 2), src32(W, H, 32, At(W, H, 32)), src24(W, H, 24, At(W, H, 24)),
          dst32b(W, H, 32, At(W, H, 32)), dst24(W, H, 24, At(W, H, 24)), dst555b(W, H, 16, At(W, H, 16), 1),
          key16(W, H, 16, At(W, H, 16), 2),
          sheet8(Sprites::SHEET, Sprites::SIZE, 8, At(Sprites::SHEET, Sprites::SIZE, 8)),
          sheet16(Sprites::SHEET, Sprites::SIZE, 16, At(Sprites::SHEET, Sprites::SIZE, 16), 2),
          dot8(4, 4, 8, At(4, 4, 8)), dot16(4, 4, 16, At(4, 4, 16), 2), dot32(4, 4, 32, At(4, 4, 32)),
          self8(W, H, 8, At(W, H, 8)),
          a(Block((size_t)W * H)), b(Block((size_t)W * H)), frame4(Block((size_t)W * H * 4)),
          frame4b(Block((size_t)W * H * 4)), rowsSrc(Block(64 * 1024)), rowsDst(Block(64 * 1024))
    {
        CxError::InstallErrorHandler(QuietHandler);
        MakeShape(src8);
        dst8.FillRect(nullptr, 7);
        src8.Blit(&src16, 0, 0);
        MakeShape(half8);
        half8.Blit(&half16, 0, 0);
        unsigned seed = 777;
        for (long y = 0; y < H; ++y)
            for (long x = 0; x < W; ++x) {
                seed = seed * 1103515245u + 12345u;
                many.PutPixel(x, y, (long)((seed >> 16) & 0x0FFF) * 13 % 0xFFFF);
            }
        seed = 99;
        for (long y = 0; y < H; ++y)
            for (long x = 0; x < W; ++x) {
                seed = seed * 1103515245u + 12345u;
                unsigned long v = (seed >> 8) & 0xFFFFFF;
                src32.PutPixel(x, y, (long)(v | ((unsigned long)(x * 255 / (W - 1)) << 24)));
                src24.PutPixel(x, y, (long)v);
                dst32b.PutPixel(x, y, (long)(v ^ 0x00A5A5A5));
            }
        src8.Blit(&key16, 0, 0);   // the shape at 16 bits: 0 outside the ellipse
        for (long y = 0; y < Sprites::SIZE; ++y)
            for (long x = 0; x < Sprites::SHEET; ++x) {
                sheet8.PutPixel(x, y, 1 + (x * 7 + y * 13) % 250);
                sheet16.PutPixel(x, y, 1 + (x * 977 + y * 131) % 65000);
            }
        dot8.FillRect(nullptr, 5);
        dot16.FillRect(nullptr, 0x1234);
        dot32.FillRect(nullptr, 0x123456);
        MakeShape(self8);
        std::memset(a.data(), 1, a.size());
        std::memset(frame4.data(), 3, frame4.size());
        for (size_t i = 0; i < rowsSrc.size(); ++i)
            rowsSrc.p[i] = (unsigned char)i;
        AddCases();
    }

    std::vector<Case> cases;

private:
    void Add(const std::string& name, std::function<void()> f, int calls = 200, int rounds = 15)
    {
        cases.push_back({name, std::move(f), calls, rounds});
    }

    // The sprites' first bytes, for the row-by-row memcpy of the same rows.
    static BYTE* Bits(CxDrawSurface& s)
    {
        s.Lock();
        BYTE* p = static_cast<BYTE*>(s.GetBits());
        s.UnLock();
        return p;
    }

    void AddSpriteCases(const char* depth, CxDrawSurface& sheet, CxDrawSurface& dst, long bytes)
    {
        unsigned base = (unsigned)((uintptr_t)Bits(dst) % 16);
        for (unsigned align = 0; align < 16; align += (unsigned)bytes) {
            Sprites& sp = m_sprites[bytes == 1 ? 0 : 1][align];
            sp.Place(align, base, bytes);
            std::string tail = std::string(depth) + ", dst+" + std::to_string(align);
            Add("300 sprites 32x32 " + tail, [this, &sp, &sheet, &dst] {
                for (int i = 0; i < Sprites::COUNT; ++i) {
                    CxRect r(sp.sx[i], 0, sp.sx[i] + Sprites::SIZE - 1, Sprites::SIZE - 1);
                    sheet.Blit(&dst, sp.x[i], sp.y[i], &r, -1);
                }
            }, 20, 10);
            Add("300 sprites memcpy rows " + tail, [this, &sp, &sheet, &dst, bytes] {
                BYTE* d = Bits(dst);
                const BYTE* s = Bits(sheet);
                size_t n = (size_t)Sprites::SIZE * bytes;
                for (int i = 0; i < Sprites::COUNT; ++i)
                    for (long r = 0; r < Sprites::SIZE; ++r)
                        g_pLibraryCopy(d + ((size_t)(sp.y[i] + r) * W + sp.x[i]) * bytes,
                                       s + ((size_t)r * Sprites::SHEET + sp.sx[i]) * bytes, n);
            }, 20, 10);
        }
    }

    void AddCases()
    {
        Add("memcpy 307200 bytes", [this] { std::memcpy(b.data(), a.data(), a.size()); });
        Add("ZylFastCopy 307200 bytes", [this] { ZylFastCopy(b.data(), a.data(), (unsigned long)a.size()); });
        Add("8-bit copy", [this] { src8.Blit(&dst8, 0, 0, nullptr, -1); });
        Add("8-bit keyed copy, vector", [this] {
            CxDrawSurface::SetUseMMX(TRUE);
            src8.Blit(&dst8, 0, 0, nullptr, 0);
        });
        Add("8-bit keyed copy, plain", [this] {
            CxDrawSurface::SetUseMMX(FALSE);
            src8.Blit(&dst8, 0, 0, nullptr, 0);
            CxDrawSurface::SetUseMMX(TRUE);
        });
        Add("8 to 16 bits", [this] { src8.Blit(&dst16, 0, 0, nullptr, -1); });
        Add("8 to 16 bits keyed", [this] { src8.Blit(&dst16, 0, 0, nullptr, 0); });
        Add("8 to 32 bits", [this] { src8.Blit(&dst32, 0, 0, nullptr, -1); }, 100);
        Add("half blend 8 to 16 bits", [this] { src8.Blit(&dst16, 0, 0, nullptr, 0, &half); }, 100);
        Add("half blend 16 to 16 bits", [this] { src16.Blit(&dst16, 0, 0, nullptr, -1, &half); }, 100);
        Add("half blend 8 to 8 bits", [this] { src8.Blit(&dst8, 0, 0, nullptr, 0, &half); }, 100);
        Add("half blend 8 to 16 bits, no key", [this] { src8.Blit(&dst16, 0, 0, nullptr, -1, &half); }, 100);
        // 16 to 16 bits: every mode and key case of the pair (src16 is transparent where its
        // 8-bit source was 0, which is 0 at 16 bits too).
        Add("16 to 16 bits copy", [this] { src16.Blit(&dst16, 0, 0, nullptr, -1); });
        Add("16 to 16 bits keyed", [this] { src16.Blit(&dst16, 0, 0, nullptr, 0); });
        Add("16 to 16 bits, 565 to 555", [this] { src16.Blit(&dst555, 0, 0, nullptr, -1); }, 100);
        Add("half blend 16 to 16 bits keyed", [this] { src16.Blit(&dst16, 0, 0, nullptr, 0, &half); }, 100);
        Add("offset mode 18, 16 bits", [this] { src16.Blit(&dst16, 0, 0, nullptr, 0, &offset); }, 100);
        Add("key colour mode 16, 16 bits", [this] { src16.Blit(&dst16, 0, 0, nullptr, 0, &keyColor16); }, 100);
        Add("silhouette mode 17, 16 bits", [this] { src16.Blit(&dst16, 0, 0, nullptr, 0, &silhouette16); }, 100);
        Add("scaled 320x240 to 640x480, 8 bits", [this] { half8.BlitTo(&dst8, &whole, nullptr, -1, nullptr); }, 100);
        Add("scaled 320x240 to 640x480, keyed", [this] { half8.BlitTo(&dst8, &whole, nullptr, 0, nullptr); }, 100);
        Add("scaled 2x, 8 to 16 bits", [this] { half8.BlitTo(&dst16, &whole, nullptr, -1, nullptr); }, 100);
        Add("scaled 2x, 8 to 16 bits keyed", [this] { half8.BlitTo(&dst16, &whole, nullptr, 0, nullptr); }, 100);
        Add("scaled 2x, 16 bits", [this] { half16.BlitTo(&dst16, &whole, nullptr, -1, nullptr); }, 100);
        Add("scaled 2x, 16 bits keyed", [this] { half16.BlitTo(&dst16, &whole, nullptr, 0, nullptr); }, 100);
        Add("scaled 320x240 to 320x480 (rows)", [this] { half8.BlitTo(&dst8, &tall, nullptr, -1, nullptr); }, 100);
        Add("stripe mode 9", [this] { src8.Blit(&dst8, 0, 0, nullptr, 0, &stripe); }, 100);
        Add("framed stripe mode 13", [this] { src8.Blit(&dst8, 0, 0, nullptr, 0, &framed); }, 100);
        Add("silhouette mode 17", [this] { src8.Blit(&dst8, 0, 0, nullptr, 0, &silhouette); }, 100);
        Add("fill 16 bits", [this] { dst16.FillRect(nullptr, 0x1234); });
        // The palette builder: 255 colours (nothing to merge), and a 16-bit image of several
        // thousand colours merged down to 256.
        Add("palette of 255 colours (BuildPalette)", [this] { src16.BuildPalette(pal, TRUE); }, 5, 5);
        Add("palette of 4096 colours (BuildPalette)", [this] { many.BuildPalette(pal, FALSE); }, 3, 3);

        // The true-colour paths, each against a memcpy of the bytes it writes.
        Add("memcpy of a 32-bit frame", [this] { std::memcpy(frame4b.data(), frame4.data(), frame4.size()); });
        Add("memcpy of a 16-bit frame", [this] { std::memcpy(frame4b.data(), frame4.data(), frame4.size() / 2); });
        Add("32-bit half blend (mode 2)", [this] { src32.Blit(&dst32b, 0, 0, nullptr, -1, &half); }, 50);
        Add("32-bit alpha blend, source (mode 3)", [this] { src32.Blit(&dst32b, 0, 0, nullptr, -1, &alphaSrc); }, 10, 8);
        Add("32-bit alpha blend, destination (4)", [this] { src32.Blit(&dst32b, 0, 0, nullptr, -1, &alphaDst); }, 10, 8);
        Add("32-bit alpha blend, both (mode 5)", [this] { src32.Blit(&dst32b, 0, 0, nullptr, -1, &alphaBoth); }, 10, 8);
        Add("32-bit copy", [this] { src32.Blit(&dst32b, 0, 0, nullptr, -1); }, 50);
        Add("32 to 565", [this] { src32.Blit(&dst16, 0, 0, nullptr, -1); }, 50);
        Add("24 to 565", [this] { src24.Blit(&dst16, 0, 0, nullptr, -1); }, 50);
        Add("32 to 555", [this] { src32.Blit(&dst555b, 0, 0, nullptr, -1); }, 50);
        Add("24 to 555", [this] { src24.Blit(&dst555b, 0, 0, nullptr, -1); }, 50);
        Add("565 to 32", [this] { src16.Blit(&dst32b, 0, 0, nullptr, -1); }, 50);
        Add("24 to 32", [this] { src24.Blit(&dst32b, 0, 0, nullptr, -1); }, 50);
        Add("32 to 24", [this] { src32.Blit(&dst24, 0, 0, nullptr, -1); }, 50);
        Add("565 keyed frame (sprite shape)", [this] { key16.Blit(&dst16, 0, 0, nullptr, 0); }, 50);
        Add("8 to 32 with a palette", [this] { src8.Blit(&dst32, 0, 0, nullptr, -1); }, 50);
        Add("8 to 32 with a palette, keyed", [this] { src8.Blit(&dst32, 0, 0, nullptr, 0); }, 50);

        // The fixed cost of a blit: 300 blits of one pixel each, at 300 places.
        auto dots = [this](CxDrawSurface& from, CxDrawSurface& to) {
            CxRect one(1, 2, 1, 2);
            for (int i = 0; i < 300; ++i)
                from.Blit(&to, (i * 37) % W, (i * 23) % H, &one, -1);
        };
        Add("300 blits of 1x1, 8 bits", [this, dots] { dots(dot8, dst8); }, 50);
        Add("300 blits of 1x1, 16 bits", [this, dots] { dots(dot16, dst16); }, 50);
        Add("300 blits of 1x1, 32 bits", [this, dots] { dots(dot32, dst32b); }, 50);
        // Short rows: 9600 copies of 32 bytes (the rows of 300 8-bit sprites), the
        // destination on a 16-byte boundary and one byte past it.
        for (unsigned off : {0u, 1u})
            Add("ZylFastCopy 9600 x 32 bytes, dst+" + std::to_string(off), [this, off] {
                const unsigned char* s = rowsSrc.data();
                unsigned char* d = AlignedRows() + off;
                for (int i = 0; i < 9600; ++i)
                    ZylFastCopy(d + (i % 512) * 64, s + (i % 512) * 64 + 3, 32);
            }, 50);
        // 300 sprites of 32 x 32 pixels, plain copies, at every destination alignment.
        AddSpriteCases("8 bits", sheet8, dst8, 1);
        AddSpriteCases("16 bits", sheet16, dst16, 2);
        m_pAlpha = new AlphaCases([this](long w, long h, long bpp) { return At(w, h, bpp); });
        m_pAlpha->Add(cases);
        AddCallCases();
    }

    // ---- The fixed cost of a call by its other ways in, and blits of a surface onto itself ----
    void AddCallCases()
    {
        // 300 keyed blits of one pixel (a sprite's copy), 300 through BlitTo, and 300 of 2 x 2
        // pixels half outside the frame (the clipped way).
        Add("300 keyed blits of 1x1, 8 bits", [this] {
            CxRect one(1, 2, 1, 2);
            for (int i = 0; i < 300; ++i)
                dot8.Blit(&dst8, (i * 37) % W, (i * 23) % H, &one, 0);
        }, 50);
        Add("300 BlitTo of 1x1, 16 bits", [this] {
            CxRect one(1, 2, 1, 2);
            for (int i = 0; i < 300; ++i) {
                CxRect at((i * 37) % W, (i * 23) % H, (i * 37) % W, (i * 23) % H);
                dot16.BlitTo(&dst16, &at, &one, -1, nullptr);
            }
        }, 50);
        Add("300 clipped blits of 2x2, 8 bits", [this] {
            CxRect two(0, 0, 1, 1);
            for (int i = 0; i < 300; ++i)
                dot8.Blit(&dst8, W - 1, (i * 23) % H, &two, -1);
        }, 50);
        // A keyed 8-bit frame onto itself, one pixel to the right and one row down.
        Add("8-bit keyed copy onto itself, +1,+1", [this] {
            CxRect from(0, 0, W - 2, H - 2);
            self8.Blit(&self8, 1, 1, &from, 0);
        }, 50);
    }

    unsigned char* AlignedRows()
    {
        return reinterpret_cast<unsigned char*>(((uintptr_t)rowsDst.data() + 15) & ~(uintptr_t)15);
    }

    void* At(long width, long height, long bpp) { return m_arena.Take(width, height, bpp); }
    Bytes Block(size_t bytes) { return {m_blocks.Block(bytes), bytes}; }

    PixelArena m_arena;   // (before the surfaces: they are made on its memory)
    PixelArena m_blocks{4u << 20};
    CxDrawSurface src8, dst8, dst16, dst32, src16, half8, dst555, half16, many, src32, src24, dst32b, dst24,
        dst555b, key16, sheet8, sheet16, dot8, dot16, dot32, self8;
    Bytes a, b, frame4, frame4b, rowsSrc, rowsDst;
    BYTE pal[768];
    BLIT_PARAMS half = {BLIT_HALF, {0}, 0, 0};
    BLIT_PARAMS offset = {BLIT_OFFSET, {10}, -20, 30};
    BLIT_PARAMS keyColor16 = {BLIT_KEYCOLOR, {0x1234}, 0, 0};
    BLIT_PARAMS silhouette16 = {BLIT_SILHOUETTE, {0x1234}, 0, 0};
    BLIT_PARAMS stripe = {9, {0}, 0, 0};
    BLIT_PARAMS framed = {13, {0}, 0, 0};
    BLIT_PARAMS silhouette = {BLIT_SILHOUETTE, {249}, 0, 0};
    BLIT_PARAMS alphaSrc = {BLIT_ALPHA_SOURCE, {0}, 0, 0};
    BLIT_PARAMS alphaDst = {BLIT_ALPHA_DEST, {0}, 0, 0};
    BLIT_PARAMS alphaBoth = {BLIT_ALPHA_BOTH, {0}, 0, 0};
    CxRect whole{0, 0, W - 1, H - 1};
    CxRect tall{0, 0, W / 2 - 1, H - 1};
    Sprites m_sprites[2][16];
    AlphaCases* m_pAlpha = nullptr;   // (lives as long as the program: the cases point into it)
};

Bench& TheBench()
{
    static Bench* s_pBench = new Bench;
    return *s_pBench;
}

} // namespace

// The cases, by index: how many, the name of one, how many calls it is timed over, and one
// call of it. The same four serve the program's own library and, from the baseline DLL, the
// other version.
BENCH_BLIT_API int BenchBlitCount() { return (int)TheBench().cases.size(); }

BENCH_BLIT_API const char* BenchBlitName(int i)
{
    Bench& b = TheBench();
    return i >= 0 && i < (int)b.cases.size() ? b.cases[i].name.c_str() : "";
}

BENCH_BLIT_API int BenchBlitCalls(int i)
{
    Bench& b = TheBench();
    return i >= 0 && i < (int)b.cases.size() ? b.cases[i].calls * b.cases[i].rounds : 0;
}

BENCH_BLIT_API void BenchBlitRun(int i)
{
    Bench& b = TheBench();
    if (i >= 0 && i < (int)b.cases.size())
        b.cases[i].run();
}

#ifndef BENCH_BLIT_BASELINE

namespace {

// The other version's cases, from the baseline DLL beside the program (none without it).
struct Baseline {
    int (*count)() = nullptr;
    const char* (*name)(int) = nullptr;
    void (*run)(int) = nullptr;

    bool Load()
    {
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(NULL, path, sizeof(path));
        if (n == 0 || n >= sizeof(path))
            return false;
        std::string dll(path, n);
        size_t slash = dll.find_last_of("\\/");
        dll = (slash == std::string::npos ? std::string() : dll.substr(0, slash + 1)) + "bench_blit_baseline.dll";
        HMODULE h = LoadLibraryA(dll.c_str());
        if (!h)
            return false;
        count = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(h, "BenchBlitCount")));
        name = reinterpret_cast<const char* (*)(int)>(reinterpret_cast<void*>(GetProcAddress(h, "BenchBlitName")));
        run = reinterpret_cast<void (*)(int)>(reinterpret_cast<void*>(GetProcAddress(h, "BenchBlitRun")));
        return count && name && run;
    }
};

struct Result {
    std::string name;
    double now;
    double before;   // 0 without the baseline
};

double Find(const std::vector<Result>& rs, const std::string& name, bool before)
{
    for (const Result& r : rs)
        if (r.name == name)
            return before ? r.before : r.now;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Arguments limit the run to the cases whose names begin with one of them.
    auto wanted = [argc, argv](const char* name) {
        if (argc < 2)
            return true;
        for (int a = 1; a < argc; ++a)
            if (std::strncmp(name, argv[a], std::strlen(argv[a])) == 0)
                return true;
        return false;
    };
    Baseline base;
    bool haveBase = base.Load();
    int n = BenchBlitCount();
    std::vector<int> other(n, -1);   // each case's index in the baseline
    if (haveBase)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < base.count(); ++j)
                if (std::strcmp(BenchBlitName(i), base.name(j)) == 0)
                    other[i] = j;
    // Each case timed call by call, one call on this version, then one on the other, in
    // turns: both meet the same state of the machine (which is shared: the other processes
    // only ever add time), and the fastest call of each counts.
    std::vector<Result> rs;
    for (int i = 0; i < n; ++i) {
        if (!wanted(BenchBlitName(i)))
            continue;
        Result r{BenchBlitName(i), 1e30, other[i] >= 0 ? 1e30 : 0};
        BenchBlitRun(i);   // warm up
        if (other[i] >= 0)
            base.run(other[i]);
        for (int call = 0, calls = 3 * BenchBlitCalls(i); call < calls; ++call) {
            double t0 = benchtime::Now();
            BenchBlitRun(i);
            double us = (benchtime::Now() - t0) * 1e6;
            if (us < r.now)
                r.now = us;
            if (other[i] >= 0) {
                t0 = benchtime::Now();
                base.run(other[i]);
                us = (benchtime::Now() - t0) * 1e6;
                if (us < r.before)
                    r.before = us;
            }
        }
        rs.push_back(r);
    }

    double frame8 = Find(rs, "memcpy 307200 bytes", false);
    if (frame8 <= 0)
        frame8 = 1e30;   // not run: the ratios show 0
    std::printf("640 x 480 surfaces: time per call, and its ratio to a memcpy of one 8-bit frame%s\n",
                haveBase ? "; the baseline's time and the ratio of the two" : "");
    if (haveBase)
        std::printf("%-40s %10s %8s %10s %9s\n", "case", "us/call", "ratio", "baseline", "now/base");
    else
        std::printf("%-40s %10s %8s\n", "case", "us/call", "ratio");
    for (const Result& r : rs) {
        if (r.before > 0)
            std::printf("%-40s %10.1f %8.2f %10.1f %9.2f\n", r.name.c_str(), r.now, r.now / frame8, r.before,
                        r.now / r.before);
        else
            std::printf("%-40s %10.1f %8.2f\n", r.name.c_str(), r.now, r.now / frame8);
    }

    // The paths held to an aim: the ratio of each to its measure (the memcpy of the frame it
    // writes, the memcpy of the same rows at the worst destination alignment, or for the
    // fixed cost the baseline's time over this one's), with the ratio the aim allows.
    struct Aim {
        const char* name;
        const char* measure;   // the case it is divided by; NULL: the fixed cost
        double limit;          // 0: watched, no aim
        bool atLeast;          // the ratio must reach the limit (else stay within it)
    };
    const Aim aims[] = {
        {"32-bit half blend (mode 2)", "memcpy of a 32-bit frame", 3, false},
        {"32-bit alpha blend, source (mode 3)", "memcpy of a 32-bit frame", 0, false},
        {"32-bit alpha blend, destination (4)", "memcpy of a 32-bit frame", 0, false},
        {"32-bit alpha blend, both (mode 5)", "memcpy of a 32-bit frame", 0, false},
        // The alpha blends on the mixed frames; the second measures are of the same version.
        {"alpha mix: mode 3, 32 bits", "memcpy of a 32-bit frame", 4, false},
        {"alpha mix: mode 4, 32 bits", "=alpha mix: mode 3, 32 bits", 1.3, false},
        {"alpha mix: mode 5, 32 bits", "=alpha mix: mode 3, 32 bits", 1.3, false},
        {"alpha mix: mode 3, 32 to 565", "memcpy of a 16-bit frame", 15, false},
        {"alpha mix: 300 sprites 32x32, mode 3", "alpha mix: 300 sprites, memcpy rows", 7, false},
        {"alpha mix: 565 to 32, mode 2", nullptr, 4, true},
        {"alpha mix: 565 to 32, mode 3", nullptr, 4, true},
        {"alpha mix: 565 to 32, mode 4", nullptr, 4, true},
        {"alpha mix: 565 to 32, mode 5", nullptr, 4, true},
        {"alpha mix: 24 to 565, mode 2", nullptr, 4, true},
        {"alpha mix: 24 to 565, mode 3", nullptr, 4, true},
        {"alpha mix: 24 to 565, mode 4", nullptr, 4, true},
        {"alpha mix: 24 to 565, mode 5", nullptr, 4, true},
        {"alpha mix: 32 to 24, mode 2", nullptr, 4, true},
        {"alpha mix: 32 to 24, mode 3", nullptr, 4, true},
        {"alpha mix: 32 to 24, mode 4", nullptr, 4, true},
        {"alpha mix: 32 to 24, mode 5", nullptr, 4, true},
        {"32-bit copy", "memcpy of a 32-bit frame", 0, false},
        {"32 to 565", "memcpy of a 16-bit frame", 12, false},
        {"24 to 565", "memcpy of a 16-bit frame", 40, false},
        {"32 to 555", "memcpy of a 16-bit frame", 0, false},
        {"24 to 555", "memcpy of a 16-bit frame", 0, false},
        {"565 to 32", "memcpy of a 32-bit frame", 0, false},
        {"24 to 32", "memcpy of a 32-bit frame", 0, false},
        {"565 keyed frame (sprite shape)", "memcpy of a 16-bit frame", 4, false},
        {"8 to 32 with a palette", "memcpy of a 32-bit frame", 1.25, false},
        {"8 to 32 with a palette, keyed", "memcpy of a 32-bit frame", 0, false},
        {"300 sprites 32x32 8 bits", "300 sprites memcpy rows 8 bits", 0.4, false},
        {"300 sprites 32x32 16 bits", "300 sprites memcpy rows 16 bits", 0.5, false},
        {"300 blits of 1x1, 8 bits", nullptr, 1.4, true},
        {"300 blits of 1x1, 16 bits", nullptr, 1.4, true},
        {"300 blits of 1x1, 32 bits", nullptr, 0, true},
        {"ZylFastCopy 9600 x 32 bytes, dst+1", "ZylFastCopy 9600 x 32 bytes, dst+0", 0, false},
        // ---- Other ways into a blit, and a surface onto itself: how many times faster ----
        {"300 keyed blits of 1x1, 8 bits", nullptr, 0, true},
        {"300 BlitTo of 1x1, 16 bits", nullptr, 0, true},
        {"300 clipped blits of 2x2, 8 bits", nullptr, 0, true},
        {"8-bit keyed copy onto itself, +1,+1", nullptr, 0, true},
    };
    // A ratio of a case (on this version, or on the baseline) to its measure; for the
    // sprites the worst over the destination alignments, and which one that was. The fixed
    // cost's ratio is the baseline's time over this version's (the baseline's own is 1).
    auto ratio = [&](const Aim& a, bool before, std::string& worst) -> double {
        worst.clear();
        if (!a.measure) {
            double t = Find(rs, a.name, false), b = Find(rs, a.name, true);
            return t > 0 && b > 0 ? (before ? 1.0 : b / t) : 0;
        }
        std::string name = a.name, measure = a.measure;
        if (name.compare(0, 11, "300 sprites") != 0) {
            // A measure named "=case" is that case of the same version.
            bool same = measure[0] == '=';
            if (same)
                measure = measure.substr(1);
            double t = Find(rs, name, before), m = Find(rs, measure, before && same);
            return t > 0 && m > 0 ? t / m : 0;
        }
        double most = 0;
        for (unsigned align = 0; align < 16; ++align) {
            std::string tail = ", dst+" + std::to_string(align);
            double t = Find(rs, name + tail, before), m = Find(rs, measure + tail, false);
            if (t > 0 && m > 0 && t / m > most) {
                most = t / m;
                worst = "dst+" + std::to_string(align);
            }
        }
        return most;
    };
    std::printf("\nThe paths held to an aim: the ratio of each to its measure (a memcpy of the frame it\n"
                "writes; a memcpy of the same rows row by row, at the worst destination alignment; for\n"
                "the fixed cost of a call, how many times faster than the baseline it is)\n");
    std::printf("%-40s %8s %8s %10s\n", "case", "before", "now", "aim");
    for (const Aim& a : aims) {
        std::string worstNow, worstBefore;
        double now = ratio(a, false, worstNow);
        double before = haveBase ? ratio(a, true, worstBefore) : 0;
        char beforeText[16] = "-", nowText[16] = "-", aimText[16] = "";
        if (before > 0)
            std::snprintf(beforeText, sizeof(beforeText), "%.2f", before);
        if (now > 0)
            std::snprintf(nowText, sizeof(nowText), "%.2f", now);
        if (a.limit > 0)
            std::snprintf(aimText, sizeof(aimText), "%s %.1f", a.atLeast ? ">=" : "<=", a.limit);
        std::string verdict;
        if (a.limit > 0 && now > 0)
            verdict = (a.atLeast ? now >= a.limit : now <= a.limit) ? " met" : " MISSED";
        if (!worstNow.empty())
            verdict += " (worst at " + worstNow + (worstBefore.empty() ? "" : "; before at " + worstBefore) + ")";
        std::printf("%-40s %8s %8s %10s%s\n", a.name, beforeText, nowText, aimText, verdict.c_str());
    }
    if (!haveBase)
        std::printf("(no bench_blit_baseline.dll beside the program: the fixed cost's ratio needs it)\n");
    std::fflush(stdout);
    return 0;
}

#endif
