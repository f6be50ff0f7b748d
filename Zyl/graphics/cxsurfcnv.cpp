// CxDrawSurface: format conversion in place, row packing, the 16-bit palette table and the
// palette builder.
#include "cxsurf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cxsurfk.h"
#include "zylcopy.h"

namespace {

bool Is16BitCode(BIT_USAGE code)
{
    return (code >= BITUSAGE_555 && code <= BITUSAGE_655) || code == BITUSAGE_444;
}

// Channel widths of a 16-bit code (red, green, blue).
void Widths16(BIT_USAGE code, unsigned& r, unsigned& g, unsigned& b)
{
    r = g = b = 5;
    switch (code) {
    case BITUSAGE_565: g = 6; break;
    case BITUSAGE_556: b = 6; break;
    case BITUSAGE_655: r = 6; break;
    case BITUSAGE_444: r = g = b = 4; break;
    default: break;
    }
}

inline unsigned Shift(unsigned v, int by) { return by >= 0 ? v >> by : v << -by; }

} // namespace

// ---------------------------------------------------------------------------------------
// Format changes.

ERROR_CODE CxDrawSurface::ChangeFormat(long bpp, BIT_USAGE bitUsage)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (bpp == m_nBpp && bitUsage == m_nBitUsage)
        return m_errCode;
    if (ErrorOccurred())
        return m_errCode;
    // The code the new surface would carry.
    BIT_USAGE code = bitUsage;
    if (bpp == 8)
        code = BITUSAGE_PALETTE;
    else if (bpp == 24 || bpp == 32)
        code = BITUSAGE_888;
    else if (bpp == 16 && code == BITUSAGE_DEFAULT)
        code = Is16BitCode(g_nDefaultBitUsage) ? g_nDefaultBitUsage : (BIT_USAGE)BITUSAGE_555;
    if (bpp == m_nBpp && code == m_nBitUsage)
        return m_errCode;
    // Refused before a pixel is touched: depths the blits cannot produce from this one.
    if ((bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) ||
        (bpp == 16 && !Is16BitCode(code)) ||
        (m_nBpp != 8 && m_nBpp != 16 && m_nBpp != 24 && m_nBpp != 32) ||
        ((m_nBpp == 24 || m_nBpp == 32) && bpp == 8) || m_nWidth < 1 || m_nHeight < 1) {
        ZYL_LOG_ERROR("CxDrawSurface::ChangeFormat cannot turn %ld bits per pixel (code %d) into "
                      "%ld bits per pixel (code %d)",
                      m_nBpp, (int)m_nBitUsage, bpp, (int)bitUsage);
        return ERR_INVARG;
    }
    if (m_bExternalBits && m_lExternalSize &&
        (unsigned long long)m_nWidth * m_nHeight * (bpp / 8) > m_lExternalSize) {
        ZYL_LOG_ERROR("CxDrawSurface::ChangeFormat: %ld bits per pixel do not fit the caller's memory",
                      bpp);
        return ERR_INVARG;
    }
    long width = m_nWidth, height = m_nHeight;
    CxDrawSurface* copy = ZYL_NEW CxDrawSurface(*this);
    if (!copy)
        return ERR_MEMORY;
    if (copy->ErrorOccurred()) {
        ERROR_CODE e = copy->GetErrorCode();
        delete copy;
        return e;
    }
    Destroy();
    if (Create(width, height, bpp, -1) == ERR_NONE) {
        SetBitUsage(code);
        // Every pixel is carried over, those of the key colour too.
        copy->BlitResolved(this, NULL, NULL, -1, NULL);
    }
    delete copy;
    return m_errCode;
}

ERROR_CODE CxDrawSurface::ConvertBitUsage(BIT_USAGE bitUsage)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_nBpp != 16 || bitUsage == m_nBitUsage)
        return m_errCode;
    if (!ZYL_CHECK(Is16BitCode(bitUsage)))
        return ERR_INVARG;   // a layout a 16-bit surface cannot hold: the code stays
    unsigned tr, tg, tb;
    Widths16(bitUsage, tr, tg, tb);
    unsigned cr = m_nRedBits, cg = m_nGreenBits, cb = m_nBlueBits;
    {
        ZylSurfaceLock lock(this);
        if (lock.Ok()) {
            WORD* p = static_cast<WORD*>(m_pBits);
            size_t n = (size_t)m_nPitch * m_nHeight;
            unsigned mr = (1u << cr) - 1, mg = (1u << cg) - 1, mb = (1u << cb) - 1;
            for (size_t i = 0; i < n; ++i) {
                unsigned v = p[i];
                unsigned r = Shift((v >> (cg + cb)) & mr, (int)cr - (int)tr);
                unsigned g = Shift((v >> cb) & mg, (int)cg - (int)tg);
                unsigned b = Shift(v & mb, (int)cb - (int)tb);
                p[i] = (WORD)((r << (tg + tb)) | (g << tb) | b);
            }
        }
    }
    m_nBitUsage = bitUsage;
    m_nRedBits = (unsigned char)tr;
    m_nGreenBits = (unsigned char)tg;
    m_nBlueBits = (unsigned char)tb;
    return m_errCode;
}

ERROR_CODE CxDrawSurface::ConvertToDefaultBitUsage()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return ConvertBitUsage(g_nDefaultBitUsage);
}

ERROR_CODE CxDrawSurface::PackRows()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_nBpp < 8 || m_nPitch == m_nWidth)
        return m_errCode;
    ZylSurfaceLock lock(this);
    if (lock.Ok()) {
        BYTE* p = static_cast<BYTE*>(m_pBits);
        size_t bytes = (size_t)m_nBpp / 8;
        size_t rowBytes = (size_t)m_nWidth * bytes;
        for (long r = 1; r < m_nHeight; ++r)
            std::memmove(p + (size_t)r * rowBytes, p + (size_t)r * m_nPitch * bytes, rowBytes);
        m_nPitch = m_nWidth;
    }
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// The 16-bit palette table.

ERROR_CODE CxDrawSurface::Build16BitTable(BIT_USAGE bitUsage)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_pPalette16) {
        m_pPalette16 = static_cast<unsigned short*>(ZylAlloc(512, __FILE__, __LINE__, 0));
        if (!m_pPalette16)
            return m_errCode;
    }
    unsigned r, g, b;
    Widths16(bitUsage, r, g, b);
    for (int i = 0; i < 256; ++i) {
        const BYTE* e = m_aPalette + i * 3;
        m_pPalette16[i] = (unsigned short)(((e[0] >> (8 - r)) << (g + b)) | ((e[1] >> (8 - g)) << b) |
                                           (e[2] >> (8 - b)));
    }
    m_nTableBitUsage = bitUsage;
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// The palette builder: the 256 most popular colours of the image. While more colours
// remain, the least used one (the first in key order among equals) is merged into its
// nearest neighbour (the sum of the channel differences; the first in key order among equals).
// Colours are keyed red in bits 0-7, green 8-15, blue 16-23. A grid of cells over the colour
// cube finds the neighbours without walking every colour.

namespace {

// A colour with the palette index it keeps.
struct FixedColor {
    unsigned long key;
    int index;
};

struct PaletteBuilder {
    enum { CELLS = 16, CELL_SHIFT = 4, NONE = -1 };

    long n = 0;                 // colours
    ZylScratch<unsigned long> key;
    ZylScratch<long> count;
    ZylScratch<short> fixed;    // fixed palette index or -1
    ZylScratch<BYTE> alive;
    ZylScratch<long> next;      // cell lists
    ZylScratch<long> prev;
    long head[CELLS * CELLS * CELLS];
    struct HeapItem {
        long count;
        long index;
    };
    ZylScratch<HeapItem> heap;
    long heapSize = 0;
    long heapCap = 0;

    bool Allocate(long colours)
    {
        heapCap = colours * 2 + 1;
        return key.Alloc(colours, __FILE__, __LINE__) && count.Alloc(colours, __FILE__, __LINE__) &&
               fixed.Alloc(colours, __FILE__, __LINE__) && alive.Alloc(colours, __FILE__, __LINE__) &&
               next.Alloc(colours, __FILE__, __LINE__) && prev.Alloc(colours, __FILE__, __LINE__) &&
               heap.Alloc(heapCap, __FILE__, __LINE__);
    }

    static unsigned R(unsigned long k) { return k & 0xFF; }
    static unsigned G(unsigned long k) { return (k >> 8) & 0xFF; }
    static unsigned B(unsigned long k) { return (k >> 16) & 0xFF; }
    static long Cell(unsigned r, unsigned g, unsigned b)
    {
        return ((long)(r >> CELL_SHIFT) * CELLS + (g >> CELL_SHIFT)) * CELLS + (b >> CELL_SHIFT);
    }

    void Link(long i)
    {
        long c = Cell(R(key[i]), G(key[i]), B(key[i]));
        prev[i] = NONE;
        next[i] = head[c];
        if (head[c] != NONE)
            prev[head[c]] = i;
        head[c] = i;
    }
    void Unlink(long i)
    {
        long c = Cell(R(key[i]), G(key[i]), B(key[i]));
        if (prev[i] != NONE)
            next[prev[i]] = next[i];
        else
            head[c] = next[i];
        if (next[i] != NONE)
            prev[next[i]] = prev[i];
    }

    static bool Less(const HeapItem& a, const HeapItem& b)
    {
        return a.count < b.count || (a.count == b.count && a.index < b.index);
    }
    void Push(long c, long i)
    {
        if (heapSize >= heapCap)
            return;
        long pos = heapSize++;
        heap[pos] = {c, i};
        while (pos > 0) {
            long parent = (pos - 1) / 2;
            if (!Less(heap[pos], heap[parent]))
                break;
            std::swap(heap[pos], heap[parent]);
            pos = parent;
        }
    }
    HeapItem Pop()
    {
        HeapItem top = heap[0];
        heap[0] = heap[--heapSize];
        long pos = 0;
        for (;;) {
            long l = pos * 2 + 1, r = l + 1, m = pos;
            if (l < heapSize && Less(heap[l], heap[m]))
                m = l;
            if (r < heapSize && Less(heap[r], heap[m]))
                m = r;
            if (m == pos)
                break;
            std::swap(heap[pos], heap[m]);
            pos = m;
        }
        return top;
    }

    // The nearest living colour to colour i (distance, then key order).
    long Nearest(long i)
    {
        unsigned r = R(key[i]), g = G(key[i]), b = B(key[i]);
        int cr = (int)(r >> CELL_SHIFT), cg = (int)(g >> CELL_SHIFT), cb = (int)(b >> CELL_SHIFT);
        long best = NONE;
        long bestDist = 0x7FFFFFFF;
        auto lowerBound = [](unsigned v, int cell) -> long {
            long lo = (long)cell << CELL_SHIFT, hi = lo + (1 << CELL_SHIFT) - 1;
            return (long)v < lo ? lo - (long)v : (long)v > hi ? (long)v - hi : 0;
        };
        auto visit = [&](int xr, int xg, int xb) {
            if (xr < 0 || xg < 0 || xb < 0 || xr >= CELLS || xg >= CELLS || xb >= CELLS)
                return;
            long lb = lowerBound(r, xr) + lowerBound(g, xg) + lowerBound(b, xb);
            if (lb > bestDist)
                return;
            for (long j = head[(xr * CELLS + xg) * CELLS + xb]; j != NONE; j = next[j]) {
                long d = std::labs((long)R(key[j]) - (long)r) + std::labs((long)G(key[j]) - (long)g) +
                         std::labs((long)B(key[j]) - (long)b);
                if (d < bestDist || (d == bestDist && j < best)) {
                    bestDist = d;
                    best = j;
                }
            }
        };
        for (int k = 0; k < CELLS; ++k) {
            for (int dr = -k; dr <= k; ++dr)
                for (int dg = -k; dg <= k; ++dg) {
                    if (std::abs(dr) == k || std::abs(dg) == k) {
                        for (int db = -k; db <= k; ++db)
                            visit(cr + dr, cg + dg, cb + db);
                    } else {
                        visit(cr + dr, cg + dg, cb - k);
                        if (k)
                            visit(cr + dr, cg + dg, cb + k);
                    }
                }
            // Every cell further out is at least k * 16 + 1 away.
            if (best != NONE && bestDist <= (long)k << CELL_SHIFT)
                break;
        }
        return best;
    }

    // The colours of the image (`keys`, sorted, one per pixel) with the reserved colours
    // (`fixed`, sorted by key) merged in key order: each colour once, with its pixel count;
    // a reserved colour counts 999999 more and keeps its own index (a later duplicate wins).
    // False when the builder's memory cannot be had.
    bool Fill(const unsigned long* keys, long pixels, const FixedColor* fixedColors, long extra)
    {
        long distinct = 0;
        for (long i = 0; i < pixels; ++i)
            if (i == 0 || keys[i] != keys[i - 1])
                ++distinct;
        if (!Allocate(distinct + extra))
            return false;
        long i = 0, f = 0;
        while (i < pixels || f < extra) {
            unsigned long k;
            long c = 0;
            short fx = -1;
            if (f < extra && (i >= pixels || fixedColors[f].key <= keys[i])) {
                k = fixedColors[f].key;
                while (f < extra && fixedColors[f].key == k)
                    fx = (short)fixedColors[f++].index;
                c = 999999;
            } else {
                k = keys[i];
            }
            while (i < pixels && keys[i] == k) {
                ++c;
                ++i;
            }
            key[n] = k;
            count[n] = c;
            fixed[n] = fx;
            alive[n] = 1;
            ++n;
        }
        return true;
    }

    // Merges the least used colour (the first in key order among equals) into its nearest
    // neighbour while more than `limit` colours live. Returns the number left.
    long Reduce(long limit)
    {
        long living = n;
        if (living <= limit)
            return living;
        for (long c = 0; c < CELLS * CELLS * CELLS; ++c)
            head[c] = NONE;
        for (long j = 0; j < n; ++j) {
            Link(j);
            Push(count[j], j);
        }
        while (living > limit && heapSize > 0) {
            HeapItem top = Pop();
            long j = top.index;
            if (!alive[j] || count[j] != top.count)
                continue;   // a stale entry
            alive[j] = 0;
            Unlink(j);
            --living;
            long to = Nearest(j);
            if (to == NONE)
                break;
            count[to] += count[j];
            Push(count[to], to);
        }
        return living;
    }

    // Writes the living colours: those with a fixed index there, the others in key order at
    // the free indices from `nextFree` on; entries that receive no colour keep what they hold.
    void Write(BYTE* rgb768, int nextFree) const
    {
        bool taken[256] = {};
        for (long j = 0; j < n; ++j)
            if (alive[j] && fixed[j] >= 0)
                taken[fixed[j]] = true;
        for (long j = 0; j < n; ++j) {
            if (!alive[j])
                continue;
            int index = fixed[j];
            if (index < 0) {
                while (nextFree < 256 && taken[nextFree])
                    ++nextFree;
                if (nextFree >= 256)
                    break;
                index = nextFree++;
            }
            BYTE* e = rgb768 + index * 3;
            e[0] = (BYTE)R(key[j]);
            e[1] = (BYTE)G(key[j]);
            e[2] = (BYTE)B(key[j]);
        }
    }
};

// The colours kept at their own index when the system colours are reserved: the default
// palette's entries 0 to 10 and 246 to 255, sorted by key (equal keys in index order).
enum { RESERVED_COLOURS = 21 };
void ReservedColours(FixedColor out[RESERVED_COLOURS])
{
    static const int s_aReserved[RESERVED_COLOURS] = {0,   1,   2,   3,   4,   5,   6,   7,   8,   9,  10,
                                                      246, 247, 248, 249, 250, 251, 252, 253, 254, 255};
    BYTE def[768];
    ZylDefaultPalette(def);
    for (int i = 0; i < RESERVED_COLOURS; ++i) {
        const BYTE* e = def + s_aReserved[i] * 3;
        out[i] = {(unsigned long)e[0] | ((unsigned long)e[1] << 8) | ((unsigned long)e[2] << 16), s_aReserved[i]};
    }
    std::stable_sort(out, out + RESERVED_COLOURS,
                     [](const FixedColor& a, const FixedColor& b) { return a.key < b.key; });
}

// The colour key of every visible pixel of a 16-, 24- or 32-bit surface, row by row (the
// padding between the width and the pitch holds no image). 16-bit channels are widened.
void ReadColourKeys(const ZylView& v, unsigned long* keys)
{
    long n = 0;
    unsigned mr = (1u << v.nRed) - 1, mg = (1u << v.nGreen) - 1, mb = (1u << v.nBlue) - 1;
    for (long y = 0; y < v.nHeight; ++y) {
        const BYTE* row = v.Pixel(0, y);
        for (long x = 0; x < v.nWidth; ++x) {
            unsigned r, g, b;
            if (v.nBpp == 16) {
                unsigned w = ZylRead16(row + x * 2);
                r = (((w >> (v.nGreen + v.nBlue)) & mr) << (8 - v.nRed)) & 0xFF;
                g = (((w >> v.nBlue) & mg) << (8 - v.nGreen)) & 0xFF;
                b = ((w & mb) << (8 - v.nBlue)) & 0xFF;
            } else {
                unsigned long c = (v.nBpp == 24) ? ZylRead24(row + x * 3) : ZylRead32(row + x * 4);
                r = (c >> 16) & 0xFF;
                g = (c >> 8) & 0xFF;
                b = c & 0xFF;
            }
            keys[n++] = r | (g << 8) | (b << 16);
        }
    }
}

} // namespace

void CxDrawSurface::BuildPalette(BYTE* rgb768, BOOL reserveSystemColors)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(rgb768 != NULL))
        return;
    if (m_nBpp == 8) {
        ZylFastCopy(rgb768, m_aPalette, sizeof(m_aPalette));
        return;
    }
    if (m_nBpp != 16 && m_nBpp != 24 && m_nBpp != 32)
        return;
    FixedColor reserved[RESERVED_COLOURS];
    long extra = 0;
    if (reserveSystemColors) {
        ZylDefaultPalette(rgb768);
        ReservedColours(reserved);
        extra = RESERVED_COLOURS;
    }
    ZylSurfaceLock lock(this);
    if (!lock.Ok() || m_nWidth < 1 || m_nHeight < 1)
        return;
    // The table of colour keys must fit one allocation (sizes are 32-bit).
    long long pixelCount = (long long)m_nWidth * m_nHeight;
    if (pixelCount > (long long)(0xFFFFFFFFULL / sizeof(unsigned long)) - extra)
        return;
    long pixels = (long)pixelCount;
    ZylScratch<unsigned long> keys((size_t)(pixels + extra), __FILE__, __LINE__);
    if (!keys)
        return;
    ReadColourKeys(ZylSurfaceAccess::View(this), keys.Get());
    std::sort(keys.Get(), keys.Get() + pixels);

    PaletteBuilder pb;
    if (!pb.Fill(keys.Get(), pixels, reserved, extra))
        return;
    keys.Reset();
    long living = pb.Reduce(256);
    ZYL_ASSERT(living <= 256);
    pb.Write(rgb768, reserveSystemColors ? 11 : 0);
}
