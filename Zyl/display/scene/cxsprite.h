// CxSprite: the display object that shows one frame of a multi-frame image.
//
// The image is a drawing surface (or a bitmap loaded from an image file) holding the frames
// side by side as a horizontal strip of equal-width frames: with n frames in an image W
// wide, frame i covers the columns i * (W / n) to i * (W / n) + W / n - 1 over the whole
// height. A sprite adds the image, the frame count and current frame, a transparent colour
// (the colour key of every blit; -1 stands for the image's own key, and for the pixel hit
// test means "every pixel is opaque") and a blit mode block handed to every blit.
//
// The image is owned unless the shared flag is set (CopyFrom and Clone set it; a caller that
// hands over an image it still owns elsewhere sets it itself with SetSharedImage). An image
// the sprite makes itself (CreateSurface, the loaders) is always owned: they clear the flag.
//
// Frame changes, recolourings and flips redraw nothing by themselves, except SetFrame,
// SetImage and ReleaseImage, which show a visible sprite again.
#ifndef CXSPRITE_H
#define CXSPRITE_H

#include "cxdisobj.h"
#include "cxstring.h"
#include "cxsurf.h"

class CxFileBuffer;

class CxSprite : public CxDisplayObject {
public:
    // A hidden, detached sprite without image: one frame, frame 0, transparent colour -1,
    // blit mode 0, type 0x1.
    CxSprite();

    // --- virtual operations, in slot order (after those of CxDisplayObject) ---
    // Releases the image.
    ~CxSprite() override;
    // Overridden: the image's current frame first (at the sprite's top-left), then the
    // visible children.
    ERROR_CODE Draw(CxDrawSurface* dest, const CxRect* clip) override;

    // Shares other's image, frame count, transparent colour and blit mode block. An image
    // that is this sprite's own (other shares it) stays owned here.
    virtual ERROR_CODE CopyFrom(const CxSprite* other);
    // Loads the image from a file held in memory (the reader is picked by the buffer's
    // file name). A buffer whose image fails to load leaves the sprite's image as it was.
    virtual ERROR_CODE Load(const CxFileBuffer& buffer, short frames = 1);
    // Releases the present image and takes this one (NULL is refused with ERR_UNKNOWN,
    // "No image for Sprite"). A sprite of width or height 0 takes the frame size.
    virtual ERROR_CODE SetImage(CxDrawSurface* image, short frames = 1);
    // Loads the image from a file; a failed load keeps the previous image.
    virtual ERROR_CODE Load(CxString fileName, short frames = 1);
    // A new owned surface of cx x cy at that depth, one frame. No redraw.
    virtual ERROR_CODE CreateSurface(long cx, long cy, long bpp);
    // A visible sprite is shown once more (its area invalidated); an owned image is deleted;
    // the sprite's size becomes 0 x 0.
    virtual ERROR_CODE ReleaseImage();
    virtual CxDrawSurface* GetImage() const;
    // n > 0; the current frame becomes 0. An image width that n does not divide records
    // ERR_UNKNOWN and keeps the frame rectangle.
    virtual ERROR_CODE SetNumFrames(short n);
    virtual short GetNumFrames() const;
    // The index is reduced modulo the count (-1 selects the last frame); a visible sprite is
    // shown again, also when the frame does not change.
    virtual ERROR_CODE SetFrame(long index);
    virtual long GetFrame() const;
    virtual void NextFrame();
    virtual void PrevFrame();
    // The low 8 bits of the colours are used.
    virtual ERROR_CODE ReplaceColor(long oldColor, long newColor);
    virtual ERROR_CODE SwapColors(long a, long b);
    // Mirrors one frame (-1: the current one).
    virtual ERROR_CODE FlipFrameVertical(long frame = -1);
    virtual ERROR_CODE FlipFrameHorizontal(long frame = -1);
    // Mirrors every frame in its place.
    virtual ERROR_CODE FlipVertical();
    virtual ERROR_CODE FlipHorizontal();
    // Draws a frame onto another surface at (x, y); never invalidates. colour -2 is the
    // sprite's transparent colour, frame -2 the current frame; sourceClip (image
    // coordinates, NULL = the whole frame) limits the frame rectangle.
    virtual ERROR_CODE BlitFrame(CxDrawSurface* dest, long x, long y, const CxRect* sourceClip = NULL,
                                 long color = -2, long frame = -2);
    // The same, scaled into destRect of dest.
    virtual ERROR_CODE BlitFrame(CxDrawSurface* dest, const CxRect* destRect, const CxRect* sourceClip = NULL,
                                 long color = -2, long frame = -2);

    // --- non-virtual members ---
    // A new hidden, detached sprite sharing this one's image; NULL when out of memory.
    CxSprite* Clone() const;
    // NULL clears the block to zeros.
    void SetBlitParams(const BLIT_PARAMS* params);
    void GetBlitParams(BLIT_PARAMS* out) const;
    const BLIT_PARAMS* GetBlitParams() const { return &m_stBlitParams; }
    void SetBlitMode(long mode) { m_stBlitParams.nMode = mode; }
    long GetBlitMode() const { return m_stBlitParams.nMode; }
    void SetTransparentColor(long color) { m_nTransparentColor = color; }
    long GetTransparentColor() const { return m_nTransparentColor; }
    void SetSharedImage(BOOL shared);
    BOOL IsSharedImage() const { return (m_lFrameWord & SHARED_FLAG) != 0; }
    const CxRect& GetFrameRect() const { return m_cFrameRect; }
    const CxSize& GetFrameSize() const { return m_cFrameSize; }

    // Point in the parent's coordinates: on the sprite and, with a transparent colour, on
    // a pixel of the current frame that is not transparent.
    BOOL HitTestPixel(const CxPoint& point) const;
    // Whether an opaque pixel of this sprite lies on an opaque pixel of other (both
    // rectangles taken in their parents' coordinates). hit gets the first such position
    // relative to the overlap's top-left.
    BOOL CollidesWith(const CxSprite* other, CxPoint* hit = NULL) const;

protected:
    enum : unsigned long {
        COUNT_MASK = 0x0000FFFFUL,    // bits 0 to 15: frame count
        FRAME_MASK = 0x7FFF0000UL,    // bits 16 to 30: current frame
        FRAME_SHIFT = 16,
        SHARED_FLAG = 0x80000000UL,   // bit 31: the image belongs to someone else
    };
    void SetFrameCount(short n);
    void SetCurrentFrame(long frame);
    // Replaces the image without invalidating anything (the object may be drawing).
    void DropImageQuietly();
    // Blits the current frame's part under clip (own coordinates) to dest, at the sprite's
    // place on the screen.
    ERROR_CODE BlitImagePart(CxDrawSurface* dest, const CxRect& clip);
    // The two BlitFrame forms: at (x, y), or scaled into destRect when it is given.
    ERROR_CODE BlitFrameAt(CxDrawSurface* dest, long x, long y, const CxRect* destRect, const CxRect* sourceClip,
                           long color, long frame);

    BLIT_PARAMS m_stBlitParams;
    CxRect m_cFrameRect;
    CxSize m_cFrameSize;
    CxDrawSurface* m_pImage;
    long m_nTransparentColor;
    unsigned long m_lFrameWord;

private:
    CxSprite(const CxSprite&) = delete;
    CxSprite& operator=(const CxSprite&) = delete;
};

#endif
