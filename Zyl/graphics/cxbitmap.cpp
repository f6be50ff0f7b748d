// CxBitmap: construction, choosing the reader by the file name, the name forms of the
// readers and the static helpers. The readers live in cxbitmapbmp.cpp, cxbitmaptga.cpp,
// cxbitmappcx.cpp and cxbitmapzyl.cpp; the writers in cxbitmapsave.cpp and cxbitmapzyl.cpp.
#include "cxbitmap.h"

#include <cstring>

#include "cxbitmapfmt.h"
#include "cxbuffer.h"
#include "cxfile.h"
#include "cxtimer.h"
#include "zylfile.h"
#include "zylstr.h"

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
    if (!ErrorOccurred() && GetBpp() == 16 && GetBitUsage() != g_nDefaultBitUsage)
        ConvertBitUsage(g_nDefaultBitUsage);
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
    return ZylLoadByName(*this, name, "Could not load 'bmp' file '%s'.",
                         [this](const CxFileBuffer& buffer) { return LoadBMP(buffer); });
}

ERROR_CODE CxBitmap::LoadTGA(const CxString& name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return ZylLoadByName(*this, name, "Could not load 'tga' file '%s'.",
                         [this](const CxFileBuffer& buffer) { return LoadTGA(buffer); });
}

ERROR_CODE CxBitmap::LoadPCX(const CxString& name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return ZylLoadByName(*this, name, "Could not load 'pcx' file '%s'.",
                         [this](const CxFileBuffer& buffer) { return LoadPCX(buffer); });
}

ERROR_CODE CxBitmap::LoadZYL(const CxString& name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return ZylLoadByName(*this, name, "Could not load 'zyl' file '%s'.",
                         [this](const CxFileBuffer& buffer) { return LoadZYL(buffer); });
}

// --- shared steps of the readers ---

ERROR_CODE CxBitmap::BeginRead(const CxFileBuffer& buffer)
{
    if (ErrorOccurred())
        return GetErrorCode();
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
