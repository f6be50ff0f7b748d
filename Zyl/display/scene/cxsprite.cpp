// CxSprite: images, frames, drawing, frame blits, recolouring, flips, hit tests.
#include "cxsprite.h"
#include "cxbitmap.h"
#include "cxbuffer.h"
#include "cxsurfk.h"

#include <memory>

// Draws one frame of an image that holds its frames side by side in a horizontal strip. SetImage,
// the Load overloads and CreateSurface install the image, SetNumFrames divides its width, and
// SetFrame moves m_cFrameRect over the strip; drawing, blits and pixel tests read that rectangle.
// m_lFrameWord packs the frame count, the current frame and the shared flag, which decides whether
// ReleaseImage deletes the image. Changes to a visible sprite call Show, which only marks its area
// dirty; the pixels are copied later, when the update walk reaches Draw.
CxSprite::CxSprite() : CxDisplayObject(), m_cFrameRect(0, 0, -1, -1), m_cFrameSize(0, 0)
{
    SetBlitParams(nullptr);
    m_pImage = nullptr;
    // -1 stands for no transparent colour; HitTestPixel then accepts the whole rectangle without
    // reading a pixel.
    m_nTransparentColor = -1;
    m_lFrameWord = 1;   // one frame, frame 0, not shared
    SetType(ZYL_TYPE_SPRITE);
}

CxSprite::~CxSprite()
{
    ZYL_VALIDATE();
    ReleaseImage();
}

// ---------------------------------------------------------------------------------------
// The frame word

void CxSprite::SetFrameCount(short n)
{
    // The cast through unsigned short keeps a negative count from sign-extending into the frame
    // and flag bits above it.
    m_lFrameWord = (m_lFrameWord & ~(unsigned long)COUNT_MASK) | ((unsigned long)(unsigned short)n);
}

void CxSprite::SetCurrentFrame(long frame)
{
    // The mask is applied after the shift, so a frame number too large for its field loses its
    // high bits instead of changing the neighbouring ones.
    m_lFrameWord = (m_lFrameWord & ~(unsigned long)FRAME_MASK) |
                   (((unsigned long)frame << FRAME_SHIFT) & FRAME_MASK);
}

short CxSprite::GetNumFrames() const { return (short)(m_lFrameWord & COUNT_MASK); }

long CxSprite::GetFrame() const { return (long)((m_lFrameWord & FRAME_MASK) >> FRAME_SHIFT); }

void CxSprite::SetSharedImage(BOOL shared)
{
    if (shared)
        m_lFrameWord |= SHARED_FLAG;
    else
        m_lFrameWord &= ~(unsigned long)SHARED_FLAG;
}

// ---------------------------------------------------------------------------------------
// Images

ERROR_CODE CxSprite::SetImage(CxDrawSurface* image, short frames)
{
    // The shared flag is left as it stands, so whoever hands in an image settles its ownership
    // with SetSharedImage. The frame count is checked before anything is released: a bad count
    // leaves the old image in place.
    ZYL_VALIDATE_RET(ERR_ASSERT);
    ZYL_ASSERT(image != nullptr);
    if (!ZYL_CHECK(frames > 0))
        return m_errCode;
    // The sprite's own image handed in again is kept (releasing it would delete it).
    if (image != m_pImage)
        ReleaseImage();
    m_pImage = image;
    if (!m_pImage) {
        ReportError(ERR_UNKNOWN, "No image for Sprite");
        return m_errCode;
    }
    // The height must be stored before SetNumFrames runs, which replaces only the width and builds
    // the frame rectangle from both. A 128x32 image with 4 frames gives a frame size of 32x32 and
    // the rectangle (0, 0, 31, 31).
    m_cFrameSize.cx = m_pImage->GetWidth();
    m_cFrameSize.cy = m_pImage->GetHeight();
    m_cFrameRect.Set(0, 0, m_cFrameSize.cx - 1, m_cFrameSize.cy - 1);
    SetNumFrames(frames);
    // Done after SetNumFrames, so that an unsized sprite takes the size of one frame and not of
    // the strip. Replacing an image always gets here with size 0, because ReleaseImage cleared it;
    // a size set before the first image is kept.
    if (m_cSize.cx == 0 || m_cSize.cy == 0)
        SetSize(m_cFrameSize.cx, m_cFrameSize.cy);
    // Show also sets the visible bit, so calling it without this test would make a hidden sprite
    // appear.
    if (IsVisible())
        Show();
    return m_errCode;
}

ERROR_CODE CxSprite::ReleaseImage()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_pImage) {
        // The area has to be marked dirty while the sprite still has its size; after SetSize(0, 0)
        // there would be no rectangle left to redraw.
        if (IsVisible())
            Show();
        if (!IsSharedImage())
            delete m_pImage;
        SetSize(0, 0);
    }
    m_pImage = nullptr;
    return m_errCode;
}

void CxSprite::DropImageQuietly()
{
    // Unlike ReleaseImage this neither marks the area dirty nor clears the size, so the old
    // picture stays on screen until something else redraws it, and a later SetImage finds the old
    // size and keeps it.
    if (m_pImage && !IsSharedImage())
        delete m_pImage;
    m_pImage = nullptr;
}

CxDrawSurface* CxSprite::GetImage() const { return m_pImage; }

ERROR_CODE CxSprite::CopyFrom(const CxSprite* other)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!other || !ZYL_CHECK(CxObject::IsValidObject(other)))
        return m_errCode;
    if (other == this)
        return m_errCode;
    // This sprite's own image coming back through a sprite that shares it stays owned here:
    // marked shared, it would have no owner left and never be deleted.
    BOOL ownImage = m_pImage && other->m_pImage == m_pImage && !IsSharedImage();
    // SetImage keeps an image that is already this sprite's; the frame count is taken anew.
    SetImage(other->m_pImage, other->GetNumFrames());
    m_nTransparentColor = other->m_nTransparentColor;
    m_stBlitParams = other->m_stBlitParams;
    // Set only after SetImage, whose ReleaseImage still needs the old flag: marking the sprite
    // shared earlier would leave an image it owned undeleted.
    SetSharedImage(!ownImage);
    return m_errCode;
}

CxSprite* CxSprite::Clone() const
{
    ZYL_VALIDATE_RET(nullptr);
    CxSprite* s = ZYL_NEW CxSprite();
    if (!s)
        return nullptr;
    // The clone takes one frame's size from SetImage and begins at frame 0. Position, parent,
    // priority and ID are not copied, and it starts hidden.
    if (m_pImage)
        s->SetImage(m_pImage, GetNumFrames());
    s->m_nTransparentColor = m_nTransparentColor;
    s->m_stBlitParams = m_stBlitParams;
    // The clone only borrows the image, so it must not be drawn or tested after the owner has
    // deleted it.
    s->SetSharedImage(TRUE);
    return s;
}

ERROR_CODE CxSprite::Load(CxString fileName, short frames)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // SetImage rejects a bad count too, but by then bitmap.release() would have given up the
    // bitmap and nobody would delete it.
    if (!ZYL_CHECK(frames > 0))
        return m_errCode;
    // Held until the sprite takes it: an error handler that throws out of the load (the
    // "Quit" answer) must not leak it.
    std::unique_ptr<CxBitmap> bitmap(ZYL_NEW CxBitmap());
    if (!bitmap) {
        ReportError(ERR_MEMORY, "Could not allocate a new CxBitmap for CxSprite::Load(%s)", fileName.GetBuffer());
        return m_errCode;
    }
    if (bitmap->Load(fileName) != ERR_NONE || bitmap->ErrorOccurred()) {
        // The bitmap reported its own error. The sprite keeps its image and its own state
        // (an error recorded here would stop it drawing), but the caller learns the failure.
        ERROR_CODE code = bitmap->GetErrorCode();
        return code != ERR_NONE ? code : ERR_UNKNOWN;
    }
    // The sprite made this bitmap: it owns it, whatever it held before.
    SetSharedImage(FALSE);
    return SetImage(bitmap.release(), frames);
}

ERROR_CODE CxSprite::Load(const CxFileBuffer& buffer, short frames)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(buffer.GetSize() > 0 && buffer.GetBuffer() != nullptr) || !ZYL_CHECK(frames > 0))
        return m_errCode;
    std::unique_ptr<CxBitmap> bitmap(ZYL_NEW CxBitmap(buffer));
    if (!bitmap) {
        ReportError(ERR_MEMORY, "Could not allocated a new CxBitmap for CxSprite::Load(%s)",
                    buffer.GetFileName().GetBuffer());
        return m_errCode;
    }
    if (bitmap->ErrorOccurred())
        return bitmap->GetErrorCode();   // a buffer whose image failed to load: nothing kept
    // The sprite made this bitmap: it owns it, whatever it held before.
    SetSharedImage(FALSE);
    return SetImage(bitmap.release(), frames);
}

ERROR_CODE CxSprite::CreateSurface(long cx, long cy, long bpp)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Released before the new surface is made, so a failure below leaves the sprite without an
    // image. It also runs under the old shared flag, which is cleared only once the new surface is
    // in place.
    ReleaseImage();
    std::unique_ptr<CxDrawSurface> surface;
    // A width or height of zero or less skips the allocation and ends in the same error as a
    // failed one.
    if (cx > 0 && cy > 0)
        surface.reset(ZYL_NEW CxDrawSurface(cx, cy, bpp));
    if (surface && surface->ErrorOccurred())
        surface.reset();
    if (!surface) {
        ReportError(ERR_MEMORY, "Could not allocate a new CxDrawSurface");
        return m_errCode;
    }
    m_pImage = surface.release();
    SetSharedImage(FALSE);   // made here: owned, whatever the sprite held before
    m_cFrameSize.cx = cx;
    m_cFrameSize.cy = cy;
    if (m_cSize.cx == 0 || m_cSize.cy == 0)
        SetSize(cx, cy);
    m_cFrameRect.Set(0, 0, cx - 1, cy - 1);
    SetFrameCount(1);
    SetCurrentFrame(0);
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// Frames

ERROR_CODE CxSprite::SetNumFrames(short n)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(n > 0))
        return m_errCode;
    SetFrameCount(n);
    SetCurrentFrame(0);
    if (m_pImage) {
        long width = m_pImage->GetWidth();
        long frameWidth = width / n;
        m_cFrameSize.cx = frameWidth;
        // The width must divide evenly. A 100 pixel strip with 3 frames gives 33, and 33 * 3 = 99
        // is not 100: an error is reported and m_cFrameRect stays as it was.
        if (frameWidth * n == width) {
            m_cFrameRect.Set(0, 0, frameWidth - 1, m_cFrameSize.cy - 1);
        } else if (m_pImage->IsKind(SURFACE_KIND_BITMAP)) {
            ReportError(ERR_UNKNOWN, "CxSprite::SetNumFrames(%d) failed (%s)", (int)n,
                        static_cast<CxBitmap*>(m_pImage)->GetFileName().GetBuffer());
        } else {
            ReportError(ERR_UNKNOWN, "CxSprite::SetNumFrames(%d) failed", (int)n);
        }
    }
    return m_errCode;
}

ERROR_CODE CxSprite::SetFrame(long index)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    long count = GetNumFrames();
    if (!ZYL_CHECK(count > 0))
        return m_errCode;
    long current = GetFrame();
    if (index != current) {
        // The index wraps in both directions. With 4 frames, 5 becomes 1, while -1 % 4 is -1 in
        // C++ and the added count turns it into 3.
        current = index % count;
        if (current < 0)
            current += count;
    }
    if (!ZYL_CHECK(current >= 0 && current < count))
        current = 0;
    SetCurrentFrame(current);
    // Only the horizontal edges move, as all frames share the same rows: frame 2 at a width of 32
    // covers columns 64 to 95.
    m_cFrameRect.left = current * m_cFrameSize.cx;
    m_cFrameRect.right = m_cFrameRect.left + m_cFrameSize.cx - 1;
    if (IsVisible())
        Show();
    return m_errCode;
}

void CxSprite::NextFrame()
{
    ZYL_VALIDATE_VOID();
    long count = GetNumFrames();
    SetFrame(count > 0 ? (GetFrame() + 1) % count : 0);
}

void CxSprite::PrevFrame()
{
    ZYL_VALIDATE_VOID();
    // From frame 0 this passes -1, which SetFrame wraps to the last frame.
    SetFrame(GetFrame() - 1);
}

// ---------------------------------------------------------------------------------------
// Recolouring and flips

ERROR_CODE CxSprite::ReplaceColor(long oldColor, long newColor)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_pImage)
        return m_errCode;
    // Both colours are cut to 8 bits, so -1 becomes 255. The image itself is changed, and with it
    // every sprite sharing it; this method marks nothing dirty.
    return m_pImage->ReplaceColor(oldColor & 0xFF, newColor & 0xFF);
}

ERROR_CODE CxSprite::SwapColors(long a, long b)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_pImage)
        return m_errCode;
    return m_pImage->SwapColor(a & 0xFF, b & 0xFF);
}

namespace {

// The image rectangle of frame `frame` (-1: the current one) of a strip; false when the
// index is out of range. `wrapFirst` reduces the index modulo the count before the range
// check (the vertical flip), otherwise after it (the horizontal flip).
bool FrameArea(long frame, long count, long current, const CxSize& frameSize, bool wrapFirst, CxRect& out)
{
    if (frame == -1)
        frame = current;
    // With 4 frames, index 5 becomes frame 1 when wrapped first and is refused otherwise. A
    // negative index other than -1 never turns positive here: -5 % 4 is -1, which the range check
    // refuses.
    if (wrapFirst)
        frame %= count;
    if (!ZYL_CHECK(frame >= 0 && frame < count))
        return false;
    frame %= count;
    out.Set(frame * frameSize.cx, 0, frame * frameSize.cx + frameSize.cx - 1, frameSize.cy - 1);
    return true;
}

}   // namespace

ERROR_CODE CxSprite::FlipFrameVertical(long frame)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxRect r;
    if (m_pImage && FrameArea(frame, GetNumFrames(), GetFrame(), m_cFrameSize, true, r))
        m_pImage->FlipVertical(&r);
    return m_errCode;
}

ERROR_CODE CxSprite::FlipFrameHorizontal(long frame)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxRect r;
    if (m_pImage && FrameArea(frame, GetNumFrames(), GetFrame(), m_cFrameSize, false, r))
        m_pImage->FlipHorizontal(&r);
    return m_errCode;
}

ERROR_CODE CxSprite::FlipVertical()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_pImage)
        return m_errCode;
    // Turning the whole strip upside down leaves each frame in its own columns, so one call does
    // for all.
    m_pImage->FlipVertical(nullptr);
    return m_errCode;
}

ERROR_CODE CxSprite::FlipHorizontal()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_pImage)
        return m_errCode;
    // Mirroring the strip in one go would also reverse the order of the frames, so each is
    // mirrored within its own rectangle.
    for (long i = 0; i < GetNumFrames(); ++i)
        FlipFrameHorizontal(i);
    return m_errCode;
}

// ---------------------------------------------------------------------------------------
// Drawing

ERROR_CODE CxSprite::BlitImagePart(CxDrawSurface* dest, const CxRect& clip)
{
    // Only the sprite's own area is drawn (a caller may hand in a larger clip): the shift into
    // the image then stays within the strip.
    CxRect src(0, 0, m_cSize.cx - 1, m_cSize.cy - 1);
    if (!src.Intersect(&src, &clip))
        return m_errCode;
    // From own coordinates into the strip: with the frame at (64, 0, 95, 31), the part (10, 0, 31,
    // 31) becomes (74, 0, 95, 31).
    src.Offset(m_cFrameRect.left, m_cFrameRect.top);
    // A sprite wider than its frame would otherwise show the neighbouring one: at width 40 the
    // source runs to column 103 and is cut back to 95.
    if (!src.Intersect(&src, &m_cFrameRect))
        return m_errCode;
    // The part of clip that the frame covers: the source taken back into own coordinates.
    CxRect dst(src);
    dst.Offset(-m_cFrameRect.left, -m_cFrameRect.top);
    if (!dst.Intersect(&dst, &clip))
        return m_errCode;
    ClientToScreen(dst);
    m_pImage->BlitTo(dest, &dst, &src, m_nTransparentColor, &m_stBlitParams);
    return m_errCode;
}

ERROR_CODE CxSprite::Draw(CxDrawSurface* dest, const CxRect* clip)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(dest != nullptr))
        return m_errCode;
    // A sprite with a recorded error draws nothing, and its children are skipped with it.
    if (ErrorOccurred() || !clip || clip->IsEmpty())
        return m_errCode;
    if (m_pImage)
        BlitImagePart(dest, *clip);
    // The children come after the image and so lie over it; they are drawn even when the sprite
    // has no image.
    DrawChildren(dest, *clip);
    return m_errCode;
}

ERROR_CODE CxSprite::BlitFrameAt(CxDrawSurface* dest, long x, long y, const CxRect* destRect,
                                 const CxRect* sourceClip, long color, long frame)
{
    if (!m_pImage)
        return m_errCode;
    // Hidden for the while, so that the frame changes below redraw nothing.
    BOOL visible = IsVisible();
    SetVisibleBit(FALSE);
    // -2 as colour means the sprite's own transparent colour, and as frame the current one. A
    // frame of -1 is not special here: SetFrame wraps it to the last.
    if (color == -2)
        color = m_nTransparentColor;
    long remembered = GetFrame();
    if (frame != -2)
        SetFrame(frame);
    CxRect src(m_cFrameRect);
    // sourceClip is in image coordinates, like m_cFrameRect: to cut frame 2 of a strip with 32
    // pixel frames it must reach into columns 64 to 95.
    if (!sourceClip || src.Intersect(&src, sourceClip)) {
        if (!src.IsEmpty()) {
            if (destRect)
                m_pImage->BlitTo(dest, destRect, &src, color, &m_stBlitParams);
            else
                m_pImage->Blit(dest, x, y, &src, color, &m_stBlitParams);
        }
    }
    // The frame goes back before the visible bit does, or SetFrame would call Show and mark the
    // area dirty.
    if (frame != -2)
        SetFrame(remembered);
    SetVisibleBit(visible);
    return m_errCode;
}

ERROR_CODE CxSprite::BlitFrame(CxDrawSurface* dest, long x, long y, const CxRect* sourceClip, long color, long frame)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(dest != nullptr))
        return m_errCode;
    return BlitFrameAt(dest, x, y, nullptr, sourceClip, color, frame);
}

ERROR_CODE CxSprite::BlitFrame(CxDrawSurface* dest, const CxRect* destRect, const CxRect* sourceClip, long color,
                               long frame)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(dest != nullptr) || !ZYL_CHECK(destRect != nullptr))
        return m_errCode;
    return BlitFrameAt(dest, 0, 0, destRect, sourceClip, color, frame);
}

// ---------------------------------------------------------------------------------------
// Blit parameters

void CxSprite::SetBlitParams(const BLIT_PARAMS* params)
{
    if (params) {
        m_stBlitParams = *params;
    } else {
        // Passing null resets all four fields to 0, as the constructor does.
        m_stBlitParams.nMode = 0;
        m_stBlitParams.nColor = 0;
        m_stBlitParams.nGreenOffset = 0;
        m_stBlitParams.nBlueOffset = 0;
    }
}

void CxSprite::GetBlitParams(BLIT_PARAMS* out) const
{
    if (out)
        *out = m_stBlitParams;
}

// ---------------------------------------------------------------------------------------
// Hit tests

BOOL CxSprite::HitTestPixel(const CxPoint& point) const
{
    ZYL_VALIDATE_RET(FALSE);
    CxRect r;
    GetRect(r);
    if (!r.PtInRect(point))
        return FALSE;
    if (m_nTransparentColor == -1)
        return TRUE;
    if (!ZYL_CHECK(m_pImage != nullptr))
        return FALSE;
    // The point is in the parent's coordinates. For a sprite at (100, 50) showing frame 2 of width
    // 32, the point (105, 60) reads image pixel (69, 10).
    long ix = point.x - m_cPos.x + m_cFrameSize.cx * GetFrame();
    long iy = point.y - m_cPos.y;
    if (!m_cFrameRect.PtInRect(ix, iy))
        return FALSE;
    return m_pImage->GetPixel(ix, iy) != m_nTransparentColor;
}

BOOL CxSprite::CollidesWith(const CxSprite* other, CxPoint* hit) const
{
    ZYL_VALIDATE_RET(FALSE);
    if (!ZYL_CHECK(other != nullptr) || !ZYL_CHECK(CxObject::IsValidObject(other)))
        return FALSE;
    if (!m_pImage || !other->m_pImage)
        return FALSE;
    // Both rectangles are compared as they stand, so the two sprites must have positions in the
    // same coordinate system, normally under the same parent.
    CxRect a, b, overlap;
    GetRect(a);
    other->GetRect(b);
    if (!overlap.Intersect(&a, &b))
        return FALSE;
    // Only the frames hold pixels: a sprite larger than its frame has nothing beyond it.
    CxRect fa(m_cPos.x, m_cPos.y, m_cPos.x + m_cFrameRect.Width() - 1, m_cPos.y + m_cFrameRect.Height() - 1);
    CxRect fb(other->m_cPos.x, other->m_cPos.y, other->m_cPos.x + other->m_cFrameRect.Width() - 1,
              other->m_cPos.y + other->m_cFrameRect.Height() - 1);
    CxRect scan;
    if (!scan.Intersect(&overlap, &fa) || !scan.Intersect(&scan, &fb))
        return FALSE;
    long bppA = m_pImage->GetBpp(), bppB = other->m_pImage->GetBpp();
    // Below 8 bits the bytes per pixel would come out as 0 and the scan would never leave its
    // first pixel.
    if (bppA < 8 || bppB < 8)
        return FALSE;
    ZylSurfaceLock lockA(m_pImage);
    ZylSurfaceLock lockB(other->m_pImage);
    if (!lockA.Ok() || !lockB.Ok())
        return FALSE;
    // The top-left corner of the scan area is mapped into each strip separately, since the sprites
    // may stand at different positions and show different frames.
    long ax = scan.left - m_cPos.x + m_cFrameRect.left, ay = scan.top - m_cPos.y + m_cFrameRect.top;
    long bx = scan.left - other->m_cPos.x + other->m_cFrameRect.left;
    long by = scan.top - other->m_cPos.y + other->m_cFrameRect.top;
    const BYTE* rowA = static_cast<const BYTE*>(m_pImage->GetPixelAddress(ax, ay));
    const BYTE* rowB = static_cast<const BYTE*>(other->m_pImage->GetPixelAddress(bx, by));
    if (!rowA || !rowB)
        return FALSE;
    // GetPitch is taken as a count of pixels, hence the factor of bytes per pixel.
    ptrdiff_t strideA = (ptrdiff_t)m_pImage->GetPitch() * (bppA / 8);
    ptrdiff_t strideB = (ptrdiff_t)other->m_pImage->GetPitch() * (bppB / 8);
    long bytesA = bppA / 8, bytesB = bppB / 8;
    long keyA = m_nTransparentColor, keyB = other->m_nTransparentColor;
    long w = scan.Width(), h = scan.Height();
    for (long row = 0; row < h; ++row, rowA += strideA, rowB += strideB) {
        const BYTE* pa = rowA;
        const BYTE* pb = rowB;
        for (long col = 0; col < w; ++col, pa += bytesA, pb += bytesB) {
            // A collision needs one place where neither sprite has its transparent colour. The
            // scan runs row by row and stops at the first, so hit receives the topmost such pixel,
            // and the leftmost within its row.
            if ((long)ZylReadPixel(pa, bytesA) != keyA && (long)ZylReadPixel(pb, bytesB) != keyB) {
                if (hit) {
                    // Relative to the overlap of the two rectangles.
                    hit->x = scan.left - overlap.left + col;
                    hit->y = scan.top - overlap.top + row;
                }
                return TRUE;
            }
        }
    }
    return FALSE;
}
