// CxDDScreen: the DirectDraw screen back end, exclusive and full screen.
//
// It loads DirectDraw at run time (ddraw.dll from the system directory), switches the
// display mode, owns the primary (visible) surface and presents by copying changed
// rectangles of its own off-screen surface, the back surface (its CxDDSurface part), to the
// primary with BltFast. The software cursor is composited into every presented frame.
//
// With the software cursor and the application's CursorThread setting, a cursor thread
// moves the cursor directly on the primary surface between frames, one tick about every
// 40 ms: when the cursor moved, was hidden or shown, or changed its image, the tick paints
// the place where it last drew the cursor again from the back surface (which never keeps a
// cursor), then draws the cursor where it is now. It and the main thread serialise on the
// named mutex "Zyl_DDCursor": the main thread holds it for a whole update and for every
// cache lock of the back surface; the cursor thread only tries it and skips its tick while
// it is taken. The tick creates no library object, logs nothing and allocates nothing, so
// that it never meets the main thread in the object registry, the log or the allocator.
#ifndef CXDDSCRN_H
#define CXDDSCRN_H

#include "cxddsurf.h"
#include "cxscreen.h"
#include "cxthread.h"

// The cursor thread's function: one tick of the screen's cursor, then a sleep of 40 ms.
int ZylCursorThreadProc(uintptr_t screen);
// An attached-surface enumeration callback: stores the surface in the context (an
// IDirectDrawSurface4**) and stops the enumeration.
HRESULT CALLBACK ZylEnumSurfacesProc(IDirectDrawSurface4* surface, DDSURFACEDESC2* desc, void* context);
// The display-mode enumeration callback of CxDDScreen::EnumModes.
HRESULT CALLBACK ZylEnumModesProc(DDSURFACEDESC2* desc, void* context);

// The bit-usage code for the channel widths of a 16- or 32-bit display (0 when none fits).
BIT_USAGE ZylBitUsageFromWidths(int red, int green, int blue);
// The number of set bits of a channel mask.
int ZylCountMaskBits(unsigned long mask);

class CxDDScreen : public CxDDSurface, public CxScreenSurface {
public:
    CxDDScreen();
    virtual ~CxDDScreen();

    // Enumerates the display modes through the callback.
    ERROR_CODE EnumModes(ZYLENUMMODESPROC callback, uintptr_t value) override;
    // Presents the rectangle (null: the whole surface) with the software cursor in it.
    ERROR_CODE Update(const CxRect* rect) override;
    // The address of a ZYL_SCREEN_INIT: loads DirectDraw, takes exclusive full-screen mode,
    // sets the display mode and makes the primary surface. A mode that DirectDraw does not
    // offer fails before the window is changed.
    ERROR_CODE Init(uintptr_t param) override;
    ERROR_CODE Init(const ZYL_SCREEN_INIT* init) { return Init((uintptr_t)init); }
    // Stops the cursor thread, releases every DirectDraw object, gives the window back as
    // Init found it (normal cooperative level, z-order, size and place), then frees the
    // library. A screen whose Init failed half-way is closed the same way.
    ERROR_CODE Close() override;
    CxDrawSurface* GetSurface() override;
    // Gives the colours to the back surface and, at 8 bits per pixel, to the primary.
    ERROR_CODE SetPalette(CxPalette* palette) override;
    using CxDDSurface::SetPalette;
    using CxDDSurface::GetPalette;
    CxPalette* GetScreenPalette() { return CxScreenSurface::GetPalette(); }
    // One tick of the cursor on the primary surface (the cursor thread's, also callable
    // from the main thread).
    ERROR_CODE UpdateCursor() override;
    // Restores the back surface and the primary when they are lost: non-zero once both are
    // back after a loss that took their pixels (found here, by a lock, a copy or a cursor
    // tick), so that the whole frame is drawn and presented again.
    int RestoreSurfaces() override;

    // --- added virtual operation ---
    // Copies a rectangle of the back surface to the same place of the primary (clipped).
    virtual ERROR_CODE CopyToPrimary(const CxRect* rect);

    // Cache locks of the back surface hold the cursor mutex.
    void Lock() override;
    void UnLock() override;

    // The application's flags (0x2: software cursor; without it no cursor thread is
    // started). The CursorThread setting is read from the application's INI file.
    void SetAppFlags(unsigned long appFlags);

    IDirectDrawSurface4* GetPrimary() const { return m_pPrimary; }
    IDirectDrawPalette* GetPrimaryPalette() const { return m_pPrimaryPalette; }
    BOOL IsCursorThreadRunning();
    CxMutex& GetCursorMutex() { return m_cMutex; }

    // The cursor rectangle last shown on the primary (program-wide).
    static const CxRect& GetLastCursorRect();
    static void ResetCursorState();
    // Counts the copies made to the primary (for measurements and tests).
    static long GetPresentCount();

    // How DirectDraw is loaded: the loader gets the library's name ("ddraw.dll") and
    // returns the module or null. The default loads the system directory's copy only.
    // Returns the previous loader; null restores the default.
    typedef HMODULE (*LIBRARYLOADER)(const char* name);
    static LIBRARYLOADER SetLibraryLoader(LIBRARYLOADER loader);

protected:
    int Alloc() override;
    void Free() override;

private:
    void StopCursorThread();
    // Frees the pixels of every other DirectDraw surface (before DirectDraw goes).
    void ReleaseOtherDDSurfaces();
    // The copy of a rectangle of the back surface, clipped to the surface, to the same place
    // of the primary, with the mutex held: SendClipped logs a failure, SendClippedQuietly
    // (the cursor thread's) returns it.
    void SendClipped(const CxRect& rect);
    HRESULT SendClippedQuietly(const CxRect& rect);
    // Whether the primary shows the cursor otherwise than the cursor module wants it: moved,
    // hidden or shown, another image.
    bool CursorChanged(CxScreenCursor* cursor);
    // Paints the cursor's last place on the primary from the back surface, then draws the
    // cursor where it is now (when shown) on the locked primary.
    void MoveCursorOnPrimary(CxScreenCursor* cursor);
    // Gives the window back as Init found it: normal cooperative level, its z-order, size
    // and place. Nothing when Init did not change it.
    void RestoreWindow();
    // Restores a surface when it is lost, noting that the frame is gone; false while it
    // cannot be restored yet. Creates no library object and logs nothing (the cursor
    // thread comes here).
    bool GiveBack(IDirectDrawSurface4* surface);

    IDirectDrawSurface4* m_pPrimary;
    IDirectDrawPalette* m_pPrimaryPalette;
    HMODULE m_hLibrary;
    CxMutex m_cMutex;
    CxThread m_cThread;
    unsigned long m_lAppFlags;
    long m_nModeBpp;             // bits per pixel of the display mode (from Init)
    // The window as Init found it, before it was made topmost at the mode's size and given
    // to DirectDraw's exclusive level; m_hWindow is null while nothing is to be undone.
    HWND m_hWindow;
    RECT m_cWindowRect;          // screen coordinates
    BOOL m_bWindowTopmost;
    // A surface was lost and restored since the frame was last drawn whole (set by the
    // cursor thread too).
    volatile LONG m_lFrameLost;

    CxDDScreen(const CxDDScreen&) = delete;
    CxDDScreen& operator=(const CxDDScreen&) = delete;
};

#endif
