// CxDrawSurface: construction, pixel memory, pixel formats and the small accessors.
#include "cxsurf.h"

#include <cstring>

#include "cxsurfk.h"
#include "zylcopy.h"
#include "zylsys.h"

// Layout that SetBitUsage gives a 16-bit surface when asked for BITUSAGE_DEFAULT. A value that is
// no 16-bit code is passed over there in favour of 555.
BIT_USAGE g_nDefaultBitUsage = BITUSAGE_555;

// Shared by all surfaces and filled once by CheckMMX: whether the question was asked, what the
// processor has, and what is in use now. The last can be switched off but never on without the
// second.
int CxDrawSurface::m_bMMXChecked = 0;
int CxDrawSurface::m_bHasMMX = 0;
int CxDrawSurface::m_bUseMMX = 0;

namespace {

// Channel widths (red, green, blue) of the codes 0 to 7.
const unsigned char s_aChannelBits[8][3] = {
    {0, 0, 0}, {5, 5, 5}, {5, 6, 5}, {5, 5, 6}, {6, 5, 5}, {8, 8, 8}, {4, 4, 4}, {0, 0, 0},
};

bool IsKnownDepth(long bpp)
{
    return bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
}

// In the table above, 888 stands between 655 and 444, so 444 needs a test of its own beside the
// range.
bool Is16BitCode(BIT_USAGE code)
{
    return (code >= BITUSAGE_555 && code <= BITUSAGE_655) || code == BITUSAGE_444;
}

// Bytes of pitch x height pixels of a depth (sub-byte depths rounded up), or -1 when the
// count does not fit 31 bits.
long long PixelBytes(long pitch, long height, long bpp)
{
    if (pitch < 0 || height < 0 || bpp < 0)
        return -1;
    // pitch x height alone may pass 2^62, so the pixel count is bounded before the bits.
    long long pixels = (long long)pitch * height;
    // Compares by division, so the product with bpp cannot overflow: at 16 bits the limit is
    // 1073741823 pixels. A depth of 0 skips the test, as it would divide by zero.
    if (bpp && pixels > 0x7FFFFFFFLL * 8 / bpp)
        return -1;
    // Rounds up once for the whole image, not for each row: 10 x 3 pixels of 1 bit are 30 bits,
    // hence 4 bytes.
    long long bytes = (pixels * bpp + 7) / 8;
    return bytes > 0x7FFFFFFFLL ? -1 : bytes;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The default palette.

void ZylDefaultPalette(BYTE* rgb768)
{
    if (!rgb768)
        return;
    static const BYTE s_aLow[10][3] = {
        {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},   {0, 0, 128},
        {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    };
    static const BYTE s_aHigh[10][3] = {
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255},
    };
    // A grey ramp fills the table first; the loop below then replaces both ends, so entries 10 to
    // 245 stay grey.
    for (int i = 0; i < 256; ++i)
        rgb768[i * 3] = rgb768[i * 3 + 1] = rgb768[i * 3 + 2] = (BYTE)i;
    for (int i = 0; i < 10; ++i) {
        std::memcpy(rgb768 + i * 3, s_aLow[i], 3);
        // The upper ten colours go to entries 246 to 255. Entry 249 takes s_aHigh[3], pure red, at
        // byte 747; each entry is red, green, blue.
        std::memcpy(rgb768 + (246 + i) * 3, s_aHigh[i], 3);
    }
}

// ---------------------------------------------------------------------------------------
// The vector answer.

void CxDrawSurface::CheckMMX()
{
    // The constructors call this each time. Returning early keeps a later surface from undoing a
    // choice made with SetUseMMX.
    if (m_bMMXChecked)
        return;
    m_bHasMMX = ZylGetCaps(ZYL_CAPS_MMX) ? 1 : 0;
    m_bUseMMX = m_bHasMMX;
    m_bMMXChecked = 1;
}

BOOL CxDrawSurface::HasMMX()
{
    CheckMMX();
    return m_bHasMMX;
}

// Returns the former setting so that a caller can put it back. Asking for it on a processor
// without MMX leaves it off.
BOOL CxDrawSurface::SetUseMMX(BOOL use)
{
    // The check comes first, or its first run would later overwrite the value set here.
    CheckMMX();
    BOOL old = m_bUseMMX;
    m_bUseMMX = (use && m_bHasMMX) ? 1 : 0;
    return old;
}

BOOL CxDrawSurface::IsUsingMMX()
{
    CheckMMX();
    return m_bUseMMX;
}

// Upper bound for ZylKernelPath; it starts at the highest path and so limits nothing.
static int s_nKernelPathLimit = ZYL_KERNEL_AVX512;

int ZylSetKernelPathLimit(int path)
{
    int old = s_nKernelPathLimit;
    // Values outside the range are pulled to its nearer end. This and the comparison in
    // ZylKernelPath rely on the path constants rising from plain to AVX-512.
    s_nKernelPathLimit = path < ZYL_KERNEL_PLAIN ? ZYL_KERNEL_PLAIN : path > ZYL_KERNEL_AVX512 ? ZYL_KERNEL_AVX512 : path;
    return old;
}

int ZylKernelPath()
{
    // SetUseMMX(0) therefore switches off all the vector paths, not just MMX.
    if (!CxDrawSurface::IsUsingMMX())
        return ZYL_KERNEL_PLAIN;
    unsigned long caps = ZylGetVectorSupport();
    // AVX-512 counts only together with AVX2; without AVX2 the choice falls to SSE2 or MMX.
    int path = (caps & ZYL_VEC_AVX2) ? ((caps & ZYL_VEC_AVX512) ? ZYL_KERNEL_AVX512 : ZYL_KERNEL_AVX2)
               : (caps & ZYL_VEC_SSE2) ? ZYL_KERNEL_SSE2
                                      : ZYL_KERNEL_MMX;
    // The lower of ability and limit wins: an AVX2 processor with the limit at SSE2 gets SSE2.
    return path < s_nKernelPathLimit ? path : s_nKernelPathLimit;
}

// ---------------------------------------------------------------------------------------
// Construction.

void CxDrawSurface::InitFields()
{
    // Each constructor runs this before using any field. Create calls Destroy first, and Alloc and
    // Free test m_pBits, so the pointers must be null by then.
    m_pPalette16 = NULL;
    m_pBits = NULL;
    m_lUserData = 0;
    m_nPitch = 0;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nBpp = 0;
    // -1 stands for no colour key.
    m_lColorKey = -1;
    m_nBitUsage = 0;
    m_nRedBits = m_nGreenBits = m_nBlueBits = 0;
    m_nKind = SURFACE_KIND_PLAIN;
    m_bExternalBits = 0;
    m_bUserFlag = 0;
    m_lExternalSize = 0;
    m_nTableBitUsage = 0;
    ZylDefaultPalette(m_aPalette);
}

CxDrawSurface::CxDrawSurface()
{
    InitFields();
    CheckMMX();
}

CxDrawSurface::CxDrawSurface(long width, long height, long bpp, void* bits, BIT_USAGE bitUsage)
{
    ZYL_ASSERT(width > 0 && height > 0);
    InitFields();
    m_nWidth = width;
    m_nHeight = height;
    m_nBpp = bpp;
    m_nPitch = width;
    m_pBits = bits;
    // The caller's block has to be recorded before Create, which checks the new size against it;
    // Alloc then uses the block instead of allocating.
    if (bits) {
        m_bExternalBits = 1;
        // The size is worked out from width, not from a pitch, as none is passed: 640 x 480 at 16
        // bits counts as 614400 bytes. Later Create calls may not go beyond it.
        long long bytes = PixelBytes(width, height, bpp);
        m_lExternalSize = bytes > 0 ? (unsigned long)bytes : 0;
    }
    Create(width, height, bpp, -1);
    // Create resets the layout to the default, so the requested one has to be set after it.
    SetBitUsage(bitUsage);
    CheckMMX();
}

// The base classes are default constructed, so none of the source's base state is copied. An
// invalid source leaves an empty surface as InitFields made it.
CxDrawSurface::CxDrawSurface(const CxDrawSurface& source) : CxError(), CxObject(), CxCachedObject()
{
    InitFields();
    CxDrawSurface& src = const_cast<CxDrawSurface&>(source);
    if (ZYL_CHECK(CxObject::IsValidObject(&src))) {
        CopyFormatFrom(src);
        CopyImageFrom(src);
    }
    CheckMMX();
}

CxDrawSurface::~CxDrawSurface()
{
    ZYL_ASSERT(CxObject::IsValidObject(this));
    CxDrawSurface::Destroy();
    // The surface owns this table, and Destroy does not touch it, so it is freed here.
    if (m_pPalette16) {
        ZylFree(m_pPalette16, __FILE__, __LINE__);
        m_pPalette16 = NULL;
    }
}

CxDrawSurface& CxDrawSurface::CopyFrom(const CxDrawSurface& source)
{
    ZYL_VALIDATE_RET(*this);
    CxDrawSurface& src = const_cast<CxDrawSurface&>(source);
    // Copying onto itself has to stop here, since the Release below would give up the very pixels
    // to be copied.
    if (!ZYL_CHECK(CxObject::IsValidObject(&src)) || &src == this)
        return *this;
    Release();
    CopyFormatFrom(src);
    // The copy gets memory of its own: a caller's block is dropped, not freed.
    if (m_bExternalBits) {
        // With the flag cleared, Alloc and Free treat m_pBits as the surface's own memory. The
        // pointer is nulled too, or they would free the caller's block.
        m_bExternalBits = 0;
        m_lExternalSize = 0;
        m_pBits = NULL;
    }
    CopyImageFrom(src);
    return *this;
}

void CxDrawSurface::CopyFormatFrom(CxDrawSurface& src)
{
    ZYL_VALIDATE_VOID();
    // The bit layout is left out here, because Create would reset it; CopyImageFrom sets it
    // afterwards.
    m_nWidth = src.GetWidth();
    m_nHeight = src.GetHeight();
    m_nBpp = src.GetBpp();
    m_nPitch = src.GetPitch();
    m_lColorKey = src.GetColorKey();
    m_lUserData = src.GetUserData();
    ZylFastCopy(m_aPalette, src.m_aPalette, sizeof(m_aPalette));
    m_bUserFlag = src.m_bUserFlag;
}

void CxDrawSurface::CopyImageFrom(CxDrawSurface& src)
{
    ZYL_VALIDATE_VOID();
    // An empty source has no pixels, and Create would report its zero size as an error.
    if (m_nWidth > 0 && m_nHeight > 0) {
        // Passing the pitch keeps the row layout equal to the source's, which lets CopyPixelsFrom
        // take its shorter way.
        Create(m_nWidth, m_nHeight, m_nBpp, m_nPitch);
        SetBitUsage(src.GetBitUsage());
        CopyPixelsFrom(src);
    }
}

void CxDrawSurface::CopyPixelsFrom(CxDrawSurface& source)
{
    if (ErrorOccurred() || source.ErrorOccurred())
        return;
    // With equal pitch and depth the rows lie at the same offsets, so the image can go over as one
    // block. The height test keeps it from running past the end of this surface.
    if (source.GetPitch() == m_nPitch && source.GetBpp() == m_nBpp &&
        source.GetHeight() <= m_nHeight) {
        source.CopyBits(this);
        return;
    }
    // Different pitches (a surface whose memory lays its rows out itself): row by row.
    ZylSurfaceLock ls(&source);
    ZylSurfaceLock ld(this);
    // Both locks are held until the function returns, as the views below point straight into the
    // locked pixels.
    if (!ls.Ok() || !ld.Ok())
        return;
    ZylView s = ZylSurfaceAccess::View(&source);
    ZylView d = ZylSurfaceAccess::View(this);
    if (s.nBytes == 0 || s.nBpp != d.nBpp)
        return;
    // Only the area common to both surfaces is copied. The row length comes from the pixels, not
    // the pitch: 100 pixels of 2 bytes are 200 bytes.
    long w = s.nWidth < d.nWidth ? s.nWidth : d.nWidth;
    long h = s.nHeight < d.nHeight ? s.nHeight : d.nHeight;
    ZylCopyRows(d.pBits, d.RowBytes(), s.pBits, s.RowBytes(), (size_t)w * s.nBytes, h);
}

CxDrawSurface* CxDrawSurface::Duplicate(const CxRect& rect)
{
    ZYL_VALIDATE_RET(NULL);
    if (ErrorOccurred())
        return NULL;
    // Edges are inclusive: left 10 and right 19 make 10 pixels.
    long w = rect.right - rect.left + 1;
    long h = rect.bottom - rect.top + 1;
    if (!ZYL_CHECK(w > 0 && h > 0))
        return NULL;
    // Same depth and layout as this surface, so that nothing is lost in the copy.
    BIT_USAGE code = (m_nBpp == 16) ? m_nBitUsage : (BIT_USAGE)BITUSAGE_DEFAULT;
    // Depths below 8 bits are widened to 8 in the copy.
    long bpp = (m_nBpp >= 8) ? m_nBpp : 8;
    CxDrawSurface* copy = ZYL_NEW CxDrawSurface(w, h, bpp, NULL, code);
    // The object may exist and still have failed to get its pixels, so its error state is tested
    // as well. On success the caller owns the copy.
    if (!copy || copy->ErrorOccurred()) {
        delete copy;
        ReportError(ERR_MEMORY, "Unable to allocate a new CxDrawSurface");
        return NULL;
    }
    copy->SetPalette(m_aPalette);
    copy->SetColorKey(m_lColorKey);
    CxRect whole = GetRect();
    CxRect inside;
    // Where rect reaches beyond this surface there is nothing to copy, so the new surface is
    // filled with 0 first. Rect (90,90,109,109) on a 100 x 100 surface gives 20 x 20 pixels, of
    // which only the upper left 10 x 10 come from the image.
    if (!inside.Intersect(&rect, &whole) || inside != rect)
        copy->FillRect(NULL, 0);
    // Every pixel, the key colour too: the copy carries this surface's key.
    CxRect at(0, 0, w - 1, h - 1);
    BlitResolved(copy, &at, &rect, -1, NULL);
    return copy;
}

// ---------------------------------------------------------------------------------------
// Pixel memory.

unsigned long CxDrawSurface::GetByteCount() const
{
    // Counts whole rows by pitch, including the unused pixels at their ends. 0 stands for both an
    // empty and a too large surface, and Alloc fails on either.
    long long bytes = PixelBytes(m_nPitch, m_nHeight, m_nBpp);
    return bytes > 0 ? (unsigned long)bytes : 0;
}

ERROR_CODE CxDrawSurface::Create(long width, long height, long bpp, long pitch)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // The request is checked before Destroy, so a refused one leaves the present format and pixels
    // alone. After an earlier error the checks are skipped; Destroy still runs and that error is
    // returned.
    if (!ErrorOccurred()) {
        // The pitch is in pixels and may not be below the width: width 100 with pitch 96 is
        // refused.
        long usePitch = (pitch == -1) ? width : pitch;
        long long bytes = (width >= 1 && height >= 1 && usePitch >= width)
                              ? PixelBytes(usePitch, height, bpp)
                              : -1;
        if (!IsKnownDepth(bpp) || bytes < 0) {
            ReportError(ERR_INVARG, "Invalid surface: %ld x %ld, pitch %ld, %ld bits per pixel",
                        width, height, pitch, bpp);
            return m_errCode;
        }
        // A recorded size of 0 means that it is not known, and then nothing is compared.
        if (m_bExternalBits && m_lExternalSize && (unsigned long long)bytes > m_lExternalSize) {
            ReportError(ERR_INVARG, "Surface of %ld bytes does not fit the caller's %lu bytes",
                        (long)bytes, m_lExternalSize);
            return m_errCode;
        }
    }
    Destroy();
    if (ErrorOccurred())
        return m_errCode;
    m_nWidth = width;
    m_nHeight = height;
    m_nBpp = bpp;
    // Has to follow m_nBpp, since SetBitUsage chooses the layout by depth.
    SetBitUsage(BITUSAGE_DEFAULT);
    m_nPitch = (pitch == -1) ? width : pitch;
    Load();
    // A failed Alloc reports into the error state, so the outcome is read from there.
    return m_errCode;
}

ERROR_CODE CxDrawSurface::Destroy()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Size, depth, key and palette keep their values.
    Release();
    return m_errCode;
}

int CxDrawSurface::Alloc()
{
    ZYL_VALIDATE_RET(0);
    if (ErrorOccurred())
        return 0;
    // A caller's block is taken as it is; its size was compared in Create.
    if (m_bExternalBits) {
        ZYL_ASSERT(m_pBits != NULL);
        return m_pBits != NULL;
    }
    // Memory should not be here yet. If it is, it is freed so that the new pointer does not leak
    // it.
    if (!ZYL_CHECK(m_pBits == NULL)) {
        ZylFree(m_pBits, __FILE__, __LINE__);
        m_pBits = NULL;
    }
    unsigned long bytes = GetByteCount();
    if (!bytes)
        return 0;
    // Rows start on a cache line where the pitch allows: the row kernels move 64 bytes a step.
    m_pBits = ZylAllocAligned(bytes, 64, __FILE__, __LINE__, 0);
    if (!m_pBits) {
        ReportError(ERR_MEMORY, "Unable to allocate %ld bytes for m_pBits", (long)bytes);
        return 0;
    }
    return 1;
}

void CxDrawSurface::Free()
{
    ZYL_VALIDATE_VOID();
    // The pointer is kept as well, so that a later Alloc finds the caller's block again.
    if (m_bExternalBits)
        return;
    if (m_pBits) {
        ZylFree(m_pBits, __FILE__, __LINE__);
        m_pBits = NULL;
    }
}

int CxDrawSurface::CanPurge()
{
    // Not purgeable: Free drops the pixels without saving them, and Alloc would bring back memory
    // without the image.
    return 0;
}

void* CxDrawSurface::GetBits()
{
    ZYL_VALIDATE_RET(NULL);
    return GetPixelAddress(0, 0);
}

void* CxDrawSurface::GetPixelAddress(const CxPoint& point)
{
    ZYL_VALIDATE_RET(NULL);
    return GetPixelAddress(point.x, point.y);
}

void* CxDrawSurface::GetPixelAddress(long x, long y)
{
    ZYL_VALIDATE_RET(NULL);
    // The address is given out only under a lock and holds no longer than that lock.
    if (!ZYL_CHECK(IsLocked()))
        return NULL;
    if (!ZYL_CHECK(x >= 0 && x < m_nWidth && y >= 0 && y < m_nHeight))
        return NULL;
    if (!m_pBits)
        return NULL;
    // Computed in 64 bits, in bits and then bytes: x 10, y 2, pitch 640 at 16 bits is (1280 + 10)
    // * 16 / 8 = 2580. Below 8 bits the result is the byte that contains the pixel.
    long long offset = ((long long)y * m_nPitch + x) * m_nBpp / 8;
    if (!ZYL_CHECK(offset >= 0))
        return NULL;
    return static_cast<BYTE*>(m_pBits) + offset;
}

// ---------------------------------------------------------------------------------------
// Accessors.

CxSize CxDrawSurface::GetSize() const { return CxSize(m_nWidth, m_nHeight); }
// Inclusive edges, so an empty surface yields (0, 0, -1, -1).
CxRect CxDrawSurface::GetRect() const { return CxRect(0, 0, m_nWidth - 1, m_nHeight - 1); }
// True is stored as -1, so callers should test for non-zero and not compare with 1.
void CxDrawSurface::SetUserFlag(BOOL flag) { m_bUserFlag = flag ? -1 : 0; }
BOOL CxDrawSurface::GetUserFlag() const { return m_bUserFlag; }
long CxDrawSurface::GetWidth() const { return m_nWidth; }
long CxDrawSurface::GetPitch() const { return m_nPitch; }
long CxDrawSurface::GetHeight() const { return m_nHeight; }
long CxDrawSurface::GetBpp() const { return m_nBpp; }
void CxDrawSurface::SetColorKey(long key) { m_lColorKey = key; }
long CxDrawSurface::GetColorKey() const { return m_lColorKey; }
// Keeps the low 30 bits; IsKind cuts its mask the same way, so the two top bits never count.
void CxDrawSurface::SetKind(long kind) { m_nKind = (unsigned long)kind & 0x3FFFFFFFUL; }
long CxDrawSurface::GetKind() const { return (long)m_nKind; }
BOOL CxDrawSurface::IsKind(long mask) const
{
    unsigned long m = (unsigned long)mask & 0x3FFFFFFFUL;
    // All bits of the mask must be present, not just one; a mask of 0 matches any surface.
    return (m_nKind & m) == m;
}
void CxDrawSurface::SetUserData(long data) { m_lUserData = data; }
long CxDrawSurface::GetUserData() const { return m_lUserData; }
BIT_USAGE CxDrawSurface::GetBitUsage() const { return m_nBitUsage; }
// Changes just the flag, not the pointer or the recorded size. While it is on, Free leaves m_pBits
// alone.
void CxDrawSurface::SetExternalBits(BOOL external) { m_bExternalBits = external ? -1 : 0; }
BOOL CxDrawSurface::HasExternalBits() const { return m_bExternalBits; }

BYTE* CxDrawSurface::GetPalette()
{
    ZYL_VALIDATE_RET(NULL);
    // This is the live table of 768 bytes, not a copy: writing to it changes the surface's
    // colours.
    return m_aPalette;
}

void CxDrawSurface::SetPalette(const BYTE* rgb768)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(rgb768 != NULL))
        return;
    // A caller may pass back the pointer from GetPalette, and then there is nothing to copy.
    if (rgb768 != m_aPalette)
        ZylFastCopy(m_aPalette, rgb768, sizeof(m_aPalette));
}

// ---------------------------------------------------------------------------------------
// Pixel formats.

void CxDrawSurface::SetBitUsage(BIT_USAGE bitUsage)
{
    ZYL_VALIDATE_VOID();
    BIT_USAGE code = bitUsage;
    // At these depths the layout is fixed, so the argument is ignored; 8 bits likewise always
    // means palette.
    if (m_nBpp == 24 || m_nBpp == 32) {
        code = BITUSAGE_888;
    } else if (m_nBpp == 8) {
        code = BITUSAGE_PALETTE;
    } else if (m_nBpp == 16) {
        if (code == BITUSAGE_888 || code == BITUSAGE_PALETTE) {
            // A 16-bit surface cannot hold these layouts: it keeps the one it has.
            ZYL_LOG_WARNING("Invalid bit usage in CxDrawSurface::SetBitUsage()");
            // A 565 surface asked for 888 stays 565. If the old code is no 16-bit one, as after a
            // change from 8 bits, the default is resolved below.
            code = Is16BitCode(m_nBitUsage) ? m_nBitUsage : (BIT_USAGE)BITUSAGE_DEFAULT;
        }
        if (code == BITUSAGE_DEFAULT)
            code = Is16BitCode(g_nDefaultBitUsage) ? g_nDefaultBitUsage : (BIT_USAGE)BITUSAGE_555;
    }
    m_nBitUsage = code;
    if (code == BITUSAGE_DEFAULT) {
        ZYL_ASSERT(code != BITUSAGE_DEFAULT);
    } else if (code <= BITUSAGE_PALETTE) {
        // MakePixel and PaletteToPixel build their shifts from these widths, so they have to
        // change together with the code. The palette layout sets all three to 0.
        m_nRedBits = s_aChannelBits[code][0];
        m_nGreenBits = s_aChannelBits[code][1];
        m_nBlueBits = s_aChannelBits[code][2];
    } else {
        ZYL_LOG_WARNING("Invalid bit usage in CxDrawSurface::SetBitUsage()");
    }
}

long CxDrawSurface::MakePixel(BYTE r, BYTE g, BYTE b)
{
    ZYL_VALIDATE_RET(0);
    // Indexed pixels hold no channels, so there is no value to build.
    if (m_nBpp <= 8)
        return 0;
    // Each channel keeps its top bits, red highest and blue lowest. In 565, (255, 128, 64) gives
    // 31 << 11 | 32 << 5 | 8 = 64520.
    return ((long)(r >> (8 - m_nRedBits)) << (m_nGreenBits + m_nBlueBits)) |
           ((long)(g >> (8 - m_nGreenBits)) << m_nBlueBits) | (long)(b >> (8 - m_nBlueBits));
}

long CxDrawSurface::PaletteToPixel(BYTE index)
{
    ZYL_VALIDATE_RET(0);
    const BYTE* e = m_aPalette + index * 3;
    // Same packing as MakePixel, from the surface's own palette. In 555, the default entry 7 (192,
    // 192, 192) gives 24 << 10 | 24 << 5 | 24 = 25368. On an 8-bit surface the widths are 0, each
    // byte is shifted out by 8, and the result is 0.
    return ((long)(e[0] >> (8 - m_nRedBits)) << (m_nGreenBits + m_nBlueBits)) |
           ((long)(e[1] >> (8 - m_nGreenBits)) << m_nBlueBits) | (long)(e[2] >> (8 - m_nBlueBits));
}
