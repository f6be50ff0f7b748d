// CxBitmap: construction, choosing the reader by the file name, the name forms of the
// readers and the static helpers. The readers live in cxbitmapbmp.cpp, cxbitmaptga.cpp,
// cxbitmappcx.cpp and cxbitmapzyl.cpp; the writers in cxbitmapsave.cpp and cxbitmapzyl.cpp.
#include "cxbitmap.h"

#include <cstring>

#include "cxbitmapfmt.h"
#include "cxbuffer.h"
#include "cxfile.h"
#include "cxtimer.h"
#include "zylcrc.h"
#include "zylfile.h"
#include "zylstr.h"
#include "zylwin.h"

namespace {

enum ReaderKind { READ_NONE, READ_PCX, READ_BMP, READ_TGA, READ_ZYL };

ReaderKind ReaderFor(const char* name)
{
    if (!name)
        return READ_NONE;
    if (ZylStrStrI(name, ".PCX"))
        return READ_PCX;
    if (ZylStrStrI(name, ".BMP"))
        return READ_BMP;
    if (ZylStrStrI(name, ".TGA"))
        return READ_TGA;
    if (ZylStrStrI(name, ".ZYL"))
        return READ_ZYL;
    return READ_NONE;
}

// The Fletcher sum of the pixel memory over 32-bit words (the last, short word padded with
// zeros): the running sum and the sum of the running sums, folded into 64 bits. Beside the
// CRC it tells pixels apart that the CRC alone would take for the same.
unsigned long long FletcherSum(const BYTE* p, unsigned long bytes)
{
    unsigned long long a = 0, b = 0;
    unsigned long i = 0;
    for (; i + 4 <= bytes; i += 4) {
        a += ZylGetU32(p + i);
        b += a;
    }
    if (i < bytes) {
        BYTE last[4] = {0, 0, 0, 0};
        std::memcpy(last, p + i, bytes - i);
        a += ZylGetU32(last);
        b += a;
    }
    return (b << 32) ^ a ^ (b >> 32);
}

// Gathers the errors reported while it lives instead of handing them to the installed
// handler, and leaves the count and the last error as they were: a second read of a file
// reports its failure once, on the bitmap it was for.
class GatheredErrors {
public:
    GatheredErrors()
        : m_pOld(CxError::GetErrorHandler()), m_nCount(CxError::GetErrorCount()), m_eLast(CxError::GetLastError())
    {
        s_szFirst[0] = '\0';
        s_eFirst = ERR_NONE;
        CxError::InstallErrorHandler(Gather);
    }
    ~GatheredErrors()
    {
        CxError::InstallErrorHandler(m_pOld);
        CxError::SetErrorCount(m_nCount);
        CxError::SetLastError(m_eLast);
    }
    static ERROR_CODE First() { return s_eFirst; }
    static const char* FirstMessage() { return s_szFirst; }

private:
    static void Gather(ERROR_CODE code, const char* message)
    {
        if (s_eFirst != ERR_NONE)
            return;
        s_eFirst = code;
        std::snprintf(s_szFirst, sizeof(s_szFirst), "%s", message ? message : "");
    }
    ZYLERRORHANDLER m_pOld;
    long m_nCount;
    ERROR_CODE m_eLast;
    static ERROR_CODE s_eFirst;
    static char s_szFirst[CxError::MAX_MESSAGE];
};
ERROR_CODE GatheredErrors::s_eFirst = ERR_NONE;
char GatheredErrors::s_szFirst[CxError::MAX_MESSAGE];

} // namespace

CxBitmap::CxBitmap() : CxDrawSurface()
{
    SetKind(SURFACE_KIND_BITMAP);
}

CxBitmap::CxBitmap(long width, long height, long bpp, void* bits, BIT_USAGE bitUsage)
    : CxDrawSurface(width, height, bpp, bits, bitUsage)
{
    SetKind(SURFACE_KIND_BITMAP);
}

CxBitmap::CxBitmap(const CxString& name) : CxDrawSurface()
{
    SetKind(SURFACE_KIND_BITMAP);
    if (ZYL_CHECK(!name.IsEmpty()))
        Load(name);
}

CxBitmap::CxBitmap(const CxFileBuffer& buffer) : CxDrawSurface()
{
    SetKind(SURFACE_KIND_BITMAP);
    if (ZYL_CHECK(buffer.GetSize() != 0))
        Load(buffer);
}

CxBitmap::~CxBitmap()
{
    ZYL_ASSERT(CxObject::IsValidObject(this));
    Destroy();
}

const CxString& CxBitmap::GetFileName() const
{
    static const CxString s_cNoName;
    ZYL_VALIDATE_RET(s_cNoName);
    return m_cFileName;
}

// --- choosing the reader ---

ERROR_CODE CxBitmap::Load(const CxString& name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(!name.IsEmpty()))
        return ErrorOccurred() ? GetErrorCode() : ERR_INVARG;
    Destroy();
    if (ErrorOccurred())
        return GetErrorCode();
    switch (ReaderFor(name)) {
    case READ_PCX: LoadPCX(name); break;
    case READ_BMP: LoadBMP(name); break;
    case READ_TGA: LoadTGA(name); break;
    case READ_ZYL: LoadZYL(name); break;
    default:
        ReportError(ERR_FTYPE, "Unable to determine file type of '%s'", (const char*)name);
        return GetErrorCode();
    }
    // The reader noted the pixels as read; repacked, they are noted as they are now.
    if (!ErrorOccurred() && GetBpp() == 16 && GetBitUsage() != g_nDefaultBitUsage) {
        ConvertBitUsage(g_nDefaultBitUsage);
        NoteSource(ReaderFor(name));
    }
    return GetErrorCode();
}

ERROR_CODE CxBitmap::Load(const CxFileBuffer& buffer)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(buffer.GetSize() != 0))
        return ErrorOccurred() ? GetErrorCode() : ERR_INVARG;
    Destroy();
    if (ErrorOccurred())
        return GetErrorCode();
    const char* name = buffer.GetFileName();
    switch (ReaderFor(name)) {
    case READ_PCX: LoadPCX(buffer); break;
    case READ_BMP: LoadBMP(buffer); break;
    case READ_TGA: LoadTGA(buffer); break;
    case READ_ZYL: LoadZYL(buffer); break;
    default:
        ReportError(ERR_FTYPE, "Unable to determine file type of '%s'", name);
        return GetErrorCode();
    }
    if (!ErrorOccurred() && GetBpp() == 16 && GetBitUsage() != g_nDefaultBitUsage)
        ConvertBitUsage(g_nDefaultBitUsage);
    return GetErrorCode();
}

// --- the name forms: read the whole file, then the buffer form ---

ERROR_CODE CxBitmap::LoadBMP(const CxString& name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    ZylLoadByName(*this, name, "Could not load 'bmp' file '%s'.",
                  [this](const CxFileBuffer& buffer) { return LoadBMP(buffer); });
    NoteSource(READ_BMP);
    return GetErrorCode();
}

ERROR_CODE CxBitmap::LoadTGA(const CxString& name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    ZylLoadByName(*this, name, "Could not load 'tga' file '%s'.",
                  [this](const CxFileBuffer& buffer) { return LoadTGA(buffer); });
    NoteSource(READ_TGA);
    return GetErrorCode();
}

ERROR_CODE CxBitmap::LoadPCX(const CxString& name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    ZylLoadByName(*this, name, "Could not load 'pcx' file '%s'.",
                  [this](const CxFileBuffer& buffer) { return LoadPCX(buffer); });
    NoteSource(READ_PCX);
    return GetErrorCode();
}

ERROR_CODE CxBitmap::LoadZYL(const CxString& name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    ZylLoadByName(*this, name, "Could not load 'zyl' file '%s'.",
                  [this](const CxFileBuffer& buffer) { return LoadZYL(buffer); });
    NoteSource(READ_ZYL);
    return GetErrorCode();
}

// --- shared steps of the readers ---

ERROR_CODE CxBitmap::BeginRead(const CxFileBuffer& buffer)
{
    if (ErrorOccurred())
        return GetErrorCode();
    ForgetSource();     // pixels from a buffer are not read again (a read by name notes them after)
    m_cFileName = buffer.GetFileName();
    DiscardImage();
    const char* name = buffer.GetFileName();
    // A bitmap is known by the name of its file.
    if (name && !m_cFileName.Holds(name))
        ZylReportNameLost(*this, name);
    return GetErrorCode();
}

ERROR_CODE CxBitmap::MakeImage(long width, long height, long bpp, long pitch, BIT_USAGE bitUsage)
{
    Create(width, height, bpp, pitch);
    if (!ErrorOccurred())
        SetBitUsage(bitUsage);
    if (ErrorOccurred())
        DiscardImage();
    return GetErrorCode();
}

void CxBitmap::DiscardImage()
{
    Destroy();
    m_nWidth = 0;
    m_nHeight = 0;
    m_nPitch = 0;
}

void CxBitmap::SetPaletteEntries(const BYTE* table, int count, int first, int entryBytes, int bgr)
{
    BYTE rgb[768];
    ZylDefaultPalette(rgb);
    for (int i = 0; i < count && first + i < 256; ++i) {
        const BYTE* e = table + (size_t)i * (size_t)entryBytes;
        BYTE* o = rgb + (size_t)(first + i) * 3;
        if (entryBytes == 2) {
            // 5-5-5 entries, widened to 8 bits per channel.
            unsigned v = ZylGetU16(e);
            unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            o[0] = (BYTE)((r << 3) | (r >> 2));
            o[1] = (BYTE)((g << 3) | (g >> 2));
            o[2] = (BYTE)((b << 3) | (b >> 2));
        } else if (bgr) {
            o[0] = e[2];
            o[1] = e[1];
            o[2] = e[0];
        } else {
            o[0] = e[0];
            o[1] = e[1];
            o[2] = e[2];
        }
    }
    SetPalette(rgb);
}

BYTE* CxBitmap::LockPixels()
{
    Lock();
    if (!IsLocked() || !m_pBits) {
        UnLock();
        return nullptr;
    }
    return (BYTE*)m_pBits;
}

BYTE* CxBitmap::LockNewImage(unsigned long imageBytes)
{
    BYTE* bits = LockPixels();
    if (!bits) {
        DiscardImage();
        if (!ErrorOccurred())
            ReportError(ERR_MEMORY, "Unable to allocate %ld bytes for m_pBits", (long)imageBytes);
    }
    return bits;
}

// --- pixels read again after a purge ---

ERROR_CODE CxBitmap::Create(long width, long height, long bpp, long pitch)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    m_bReadAgain = 0;
    return CxDrawSurface::Create(width, height, bpp, pitch);
}

ZylPixelPrint CxBitmap::LayoutNow() const
{
    ZylPixelPrint layout;
    layout.nWidth = m_nWidth;
    layout.nHeight = m_nHeight;
    layout.nPitch = m_nPitch;
    layout.nBpp = m_nBpp;
    layout.nBitUsage = m_nBitUsage;
    return layout;
}

ZylPixelPrint CxBitmap::PrintNow()
{
    ZylPixelPrint print = LayoutNow();
    unsigned long bytes = ZylImageBytes(m_nPitch, m_nHeight, m_nBpp);
    if (m_pBits && bytes) {
        print.lCrc = ZylCrc(m_pBits, bytes, 0);
        print.llSum = FletcherSum(static_cast<const BYTE*>(m_pBits), bytes);
    }
    return print;
}

void CxBitmap::NoteSource(int reader)
{
    ForgetSource();
    // Only pixels of the bitmap's own memory, all there and read from a file it can name.
    if (reader == READ_NONE || ErrorOccurred() || !IsCached() || !m_pBits || m_bExternalBits ||
        !ZylImageBytes(m_nPitch, m_nHeight, m_nBpp) || m_cFileName.IsEmpty())
        return;
    // The full path: a later read must find this file, wherever the current directory is then.
    char full[ZYL_PATH_MAX];
    DWORD n = GetFullPathNameA(m_cFileName, sizeof(full), full, nullptr);
    if (n == 0 || n >= sizeof(full))
        return;
    m_cSourcePath = full;
    if (!m_cSourcePath.Holds(full)) {
        m_cSourcePath.Free();
        return;
    }
    m_stSource = PrintNow();
    m_nSourceReader = reader;
}

void CxBitmap::ForgetSource()
{
    m_nSourceReader = READ_NONE;
    m_bReadAgain = 0;
    m_bPurgeable = 0;
    m_cSourcePath.Free();
}

int CxBitmap::CanReadAgain()
{
    ZYL_VALIDATE_RET(0);
    if (m_nSourceReader == READ_NONE || !m_pBits || m_bExternalBits || !IsCached())
        return 0;
    return PrintNow() == m_stSource;
}

int CxBitmap::CanPurge()
{
    // Asked once per purge run: the pixels cannot change while the purge goes on.
    if (m_nSourceReader == READ_NONE || !m_pBits)
        return 0;
    const unsigned long run = CxCachedObject::GetPurgeRun();
    if (m_lPurgeRun != run) {
        m_lPurgeRun = run;
        m_bPurgeable = CanReadAgain();
    }
    return m_bPurgeable;
}

void CxBitmap::Free()
{
    // A purge frees only pixels that CanPurge found as read; the owner's own release leaves
    // the next memory undefined.
    m_bReadAgain = (CxCachedObject::IsPurging() && m_nSourceReader != READ_NONE) ? 1 : 0;
    CxDrawSurface::Free();
}

int CxBitmap::Alloc()
{
    if (!m_bReadAgain)
        return CxDrawSurface::Alloc();
    m_bReadAgain = 0;
    return ReadAgain();
}

int CxBitmap::ReadAgain()
{
    if (ErrorOccurred())
        return 0;
    if (m_nSourceReader == READ_NONE || m_pBits || !LayoutNow().SameLayout(m_stSource))
        return CxDrawSurface::Alloc();   // the surface was made anew since: nothing to read

    const int reader = m_nSourceReader;
    ERROR_CODE failed = ERR_NONE;
    char why[CxError::MAX_MESSAGE];
    why[0] = '\0';
    {
        GatheredErrors gathered;
        CxBitmap again;
        const CxString name(m_cSourcePath);
        if (!name.Holds(m_cSourcePath)) {
            failed = ERR_MEMORY;
        } else {
            switch (reader) {
            case READ_PCX: again.CxBitmap::LoadPCX(name); break;
            case READ_BMP: again.CxBitmap::LoadBMP(name); break;
            case READ_TGA: again.CxBitmap::LoadTGA(name); break;
            default: again.CxBitmap::LoadZYL(name); break;
            }
            // Load converted 16-bit pixels to the code they then had: the same steps again.
            if (!again.ErrorOccurred() && again.m_nBpp == 16 && again.m_nBitUsage != m_stSource.nBitUsage) {
                again.ConvertBitUsage((BIT_USAGE)m_stSource.nBitUsage);
                again.NoteSource(reader);
            }
            if (again.ErrorOccurred()) {
                failed = again.GetErrorCode();
            } else if (again.m_nSourceReader == READ_NONE || !(again.m_stSource == m_stSource)) {
                failed = ERR_CRC;
                std::snprintf(why, sizeof(why), "the file no longer holds the same pixels");
            } else {
                // The same pixels: this bitmap takes the memory they were read into.
                m_pBits = again.m_pBits;
                again.m_pBits = NULL;
            }
        }
        if (failed != ERR_NONE && !why[0])
            std::snprintf(why, sizeof(why), "%s", GatheredErrors::First() != ERR_NONE
                                                      ? GatheredErrors::FirstMessage()
                                                      : CxError::GetErrorText(failed));
    }
    if (failed == ERR_NONE)
        return 1;
    const CxString path(m_cSourcePath);
    ForgetSource();
    ReportError(failed, "Could not read the pixels of '%s' again: %s", (const char*)path, why);
    return 0;
}

// --- static helpers ---

CxBitmap* CxBitmap::CreateFromFile(const char* name)
{
    if (!ZYL_CHECK(name != nullptr))
        return nullptr;
    const CxString copy(name);
    if (copy.Holds(name))
        return ZYL_NEW CxBitmap(copy);
    CxBitmap* image = ZYL_NEW CxBitmap();
    if (image)
        ZylReportNameLost(*image, name);
    return image;
}

CxBitmap* CxBitmap::CreateFromBuffer(const CxFileBuffer& buffer)
{
    if (!ZYL_CHECK(buffer.GetSize() != 0))
        return nullptr;
    return ZYL_NEW CxBitmap(buffer);
}

ERROR_CODE CxBitmap::DrawFile(CxDrawSurface* dest, const char* name, CxRect* destRect,
                              CxRect* srcRect, long key)
{
    if (!ZYL_CHECK(dest != nullptr && name != nullptr))
        return ERR_INVARG;
    CxFileBuffer buffer;
    LoadFile(name, buffer);
    if (buffer.ErrorOccurred())
        return buffer.GetErrorCode();
    return DrawFile(dest, buffer, destRect, srcRect, key);
}

ERROR_CODE CxBitmap::DrawFile(CxDrawSurface* dest, CxFileBuffer& buffer, CxRect* destRect,
                              CxRect* srcRect, long key)
{
    if (!ZYL_CHECK(dest != nullptr && buffer.GetSize() != 0))
        return ERR_INVARG;
    CxBitmap* image = ZYL_NEW CxBitmap(buffer);
    if (!image)
        return ERR_MEMORY;
    ERROR_CODE rc = image->GetErrorCode();
    if (rc == ERR_NONE) {
        CxRect whole = image->GetRect();
        rc = image->BlitTo(dest, destRect ? destRect : &whole, srcRect ? srcRect : &whole, key, nullptr);
    }
    delete image;
    return rc;
}

CxSize CxBitmap::GetFileSize(const char* name)
{
    if (!ZYL_CHECK(name != nullptr) || !ZYL_CHECK(ZylFileExists(name)))
        return CxSize(0, 0);
    CxBitmap* image = CreateFromFile(name);
    if (!image) {
        ZYL_LOG_ERROR("Could not allocate a CxBitmap for %s", name);
        return CxSize(0, 0);
    }
    CxSize size = image->ErrorOccurred() ? CxSize(0, 0) : image->GetSize();
    delete image;
    return size;
}

double CxBitmap::FPSTest()
{
    CxBitmap* a = ZYL_NEW CxBitmap(640, 480, 8);
    CxBitmap* b = ZYL_NEW CxBitmap(640, 480, 8);
    double fps = 0.0;
    if (a && b && !a->ErrorOccurred() && !b->ErrorOccurred()) {
        CxTimer timer;
        timer.Start();
        for (int i = 0; i < 1000; ++i)
            a->Blit(b, 0, 0, nullptr, -1, nullptr);
        unsigned long ms = timer.Stop();
        if (ms == 0)
            ms = 1;  // faster than the tick can tell
        fps = 1000000.0 / (double)ms;
        ZYL_LOG_INFO("CxBitmap::FPSTest: %f FPS", fps);
    }
    delete a;
    delete b;
    return fps;
}
