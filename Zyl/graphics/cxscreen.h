// CxScreenSurface: the abstract screen back end that the window application owns.
//
// A back end is initialised on a window, gives out the drawing surface that every frame is
// drawn into, presents rectangles of it, takes a palette and redraws the software cursor.
// CxDibScreen (GDI DIB section, windowed) and the DirectDraw screen implement it.
//
// The software cursor belongs to the display layer. The screens reach it through the small
// CxScreenCursor interface below, which the cursor module installs; while none is installed
// the screens behave as with the Windows cursor (nothing is composited).
//
// A back end is also a drawing surface (the concrete classes derive from a CxDrawSurface
// kind as well); its error state is the one of that surface part.
#ifndef CXSCREEN_H
#define CXSCREEN_H

#include <cstdint>

#include "zylcore.h"
#include "cxrect.h"

class CxDrawSurface;
class CxPalette;

// The initialisation record that the DirectDraw screen's Init takes (by address).
struct ZYL_SCREEN_INIT {
    HWND hWnd;
    long nWidth;
    long nHeight;
    long nBpp;
};

// One display mode as handed to an EnumModes callback.
struct ZYL_DISPLAY_MODE {
    long nReserved0;    // 0
    long nWidth;
    long nHeight;
    long nBpp;
    long nBitUsage;     // BIT_USAGE code, 0 when the channel masks match none
    long nRefreshRate;
    long nReserved1;    // 0
};

// Called for every display mode; returns non-zero to go on with the enumeration.
typedef int (*ZYLENUMMODESPROC)(const ZYL_DISPLAY_MODE* mode, uintptr_t value);

// Locked pixels as plain numbers: what the cursor thread draws on. Holding or copying one
// makes no library object.
struct ZYL_PIXELS {
    BYTE* pBits;        // top row first; null: nothing to draw on
    long nPitchBytes;   // bytes between the starts of two rows
    long nWidth;
    long nHeight;
    long nBpp;
};

// The pixels of a surface that is locked now (pBits null when it is not, or has none).
// Creates no library object, logs nothing and allocates nothing.
ZYL_PIXELS ZylLockedPixels(CxDrawSurface* surface);
// Copies the rectangle (sx, sy, w, h) of src to (dx, dy) of dst, clipped to both; with a
// key other than -1 the source pixels of that value are left out. Both views must have
// the same depth (nothing is copied otherwise). Creates no library object and logs nothing.
void ZylCopyPixels(const ZYL_PIXELS& dst, long dx, long dy, const ZYL_PIXELS& src, long sx, long sy, long w,
                   long h, long key);

// What a screen needs of the software cursor while it presents a frame.
class CxScreenCursor {
public:
    virtual ~CxScreenCursor() {}
    virtual int IsWindowsCursor() = 0;      // no software cursor in use
    virtual int IsInitialized() = 0;
    virtual int IsCustom() = 0;             // software cursors in use
    virtual int HasMoved() = 0;             // the mouse left the last drawn position
    virtual ERROR_CODE Draw(CxDrawSurface* dest) = 0;     // draw, saving the pixels beneath
    virtual ERROR_CODE Restore(CxDrawSurface* dest) = 0;  // put the saved pixels back
    virtual void GetCursorRect(CxRect& out) = 0;          // unchanged when there is no cursor
    // Whether Draw puts a cursor into the frame now (not hidden); a hidden cursor has no
    // rectangle to present.
    virtual int IsShown() { return 1; }
    // The cursor thread's form of Draw, on a plain view of locked pixels (the visible
    // screen): the cursor only, nothing saved (the screen paints the old place again from its
    // frame). It makes no library object, logs nothing and allocates nothing.
    virtual void DrawOnto(const ZYL_PIXELS& target) {}
    // One frame (they nest): the calls in between ask the system for the pointer at most once.
    virtual void BeginFrame() {}
    virtual void EndFrame() {}
};

// Holds one cursor frame for its life: a screen's update asks for the pointer at most once.
class CxScreenCursorFrame {
public:
    explicit CxScreenCursorFrame(CxScreenCursor* cursor) : m_pCursor(cursor)
    {
        if (m_pCursor)
            m_pCursor->BeginFrame();
    }
    ~CxScreenCursorFrame()
    {
        if (m_pCursor)
            m_pCursor->EndFrame();
    }

private:
    CxScreenCursorFrame(const CxScreenCursorFrame&) = delete;
    CxScreenCursorFrame& operator=(const CxScreenCursorFrame&) = delete;
    CxScreenCursor* m_pCursor;
};

class CxScreenSurface {
public:
    CxScreenSurface();
    virtual ~CxScreenSurface();

    // --- virtual operations, in slot order ---
    // Enumerates display modes through the callback; the base has none and returns 0.
    virtual ERROR_CODE EnumModes(ZYLENUMMODESPROC callback, uintptr_t value);
    // Presents a rectangle of the surface (null: all of it).
    virtual ERROR_CODE Update(const CxRect* rect) = 0;
    // The window handle (DIB screen) or the address of a ZYL_SCREEN_INIT (DirectDraw).
    virtual ERROR_CODE Init(uintptr_t param) = 0;
    virtual ERROR_CODE Close() = 0;
    virtual CxDrawSurface* GetSurface() = 0;
    virtual ERROR_CODE SetPalette(CxPalette* palette);
    virtual CxPalette* GetPalette();
    virtual void SetInitInfo(uintptr_t param);
    virtual uintptr_t GetInitInfo();
    // Presents the area covered by the drawn software cursor.
    virtual ERROR_CODE UpdateCursor();
    // Gives back the surfaces that the system took away (a DirectDraw screen loses them to
    // a change of the display): non-zero once they are back without the frame they held,
    // so that the caller draws the whole frame again. Surfaces that cannot be had back yet
    // are tried again at the next call. The base loses nothing: 0.
    virtual int RestoreSurfaces();

    // --- not virtual ---
    int IsValidScreen() const { return m_lScreenTag == SCREEN_TAG; }

    // The cursor the screens composite (null: none; the screens then treat the cursor as
    // the Windows one). The object stays the installer's.
    static void SetCursorHook(CxScreenCursor* cursor);
    static CxScreenCursor* GetCursorHook();

    // The rectangles to present for one compositing update, in order, given the dirty
    // rectangle D (already clipped to the surface), the new cursor rectangle C and the
    // cursor rectangle L of the last update. Overlapping rectangles are merged so that no
    // area is sent twice: D takes in C and L where they overlap it, then C is sent (merged
    // with L when they overlap), then L. Empty rectangles are never returned. Without
    // compositing only D is sent. Returns the number of rectangles written to out (0 to 3).
    static int MergePresentRects(const CxRect& dirty, const CxRect& cursor, const CxRect& last,
                                 int compositing, CxRect out[3]);
    // The dirty rectangle of an update: the whole width x height surface, cut to `rect` when
    // one is given; the empty rectangle (0, 0, -1, -1) when nothing is left.
    static void ClipDirtyRect(const CxRect* rect, long width, long height, CxRect& out);
    // A cursor drawn where the screen already shows it, away from the dirty rectangle,
    // needs no copy: the frame beneath it has not changed there.
    static int CursorStaysPut(const CxRect& drawn, const CxRect& last, const CxRect& dirty);

protected:
    uintptr_t m_lInitInfo;    // window handle or init record address; 0 until set
    CxPalette* m_pPalette;    // not owned

private:
    enum : unsigned long { SCREEN_TAG = 0x5C12EE17UL };
    unsigned long m_lScreenTag;

    CxScreenSurface(const CxScreenSurface&) = delete;
    CxScreenSurface& operator=(const CxScreenSurface&) = delete;
};

#endif
