// CxCursor: the application's mouse cursor, selected by small integer ids.
//
// Two modes, chosen by Initialize: Windows cursors (ids 0 to 3 map onto the system's arrow,
// hourglass, I-beam and "no" cursors) or software cursors, a list of cursor images (four
// built in, more from image files) of which the current one is drawn into the screen
// surface at the mouse position while a frame is presented, the pixels beneath it saved
// and restored so that the frame itself never keeps it.
//
// The module is static: no instances. It is used from the main thread and, with the
// DirectDraw screen, from that screen's cursor thread; switching the current software
// cursor holds the named mutex "Zyl_DDCursor" that the DirectDraw screen holds while it
// presents.
#ifndef CXCURSOR_H
#define CXCURSOR_H

#include "zylcore.h"
#include "cxlist.h"
#include "cxpoint.h"
#include "cxrect.h"
#include "cxsurf.h"
#include "cxscreen.h"

class CxFileBuffer;

// Cursor ids of the built-in cursors.
enum : long {
    ZYL_CURSOR_ARROW = 0,
    ZYL_CURSOR_WAIT = 1,
    ZYL_CURSOR_IBEAM = 2,
    ZYL_CURSOR_NO = 3,
};

// One registered software cursor: its image (owned), hot spot and id.
class CxCursorEntry {
public:
    CxCursorEntry();
    CxCursorEntry(CxDrawSurface* image, long id);
    virtual ~CxCursorEntry();

    void SetHotSpot(long x, long y);
    CxPoint GetHotSpot();
    void GetHotSpot(long& x, long& y) const
    {
        x = m_cHotSpot.x;
        y = m_cHotSpot.y;
    }
    long GetID();
    CxDrawSurface* GetSurface();

private:
    CxDrawSurface* m_pImage;
    CxPoint m_cHotSpot;
    long m_nID;

    CxCursorEntry(const CxCursorEntry&) = delete;
    CxCursorEntry& operator=(const CxCursorEntry&) = delete;
};

class CxCursor {
public:
    enum : long { COLOR_KEY_INDEX = 10 };   // palette index of the transparent pixels

    static ERROR_CODE Initialize(BOOL custom, long bpp, BIT_USAGE bitUsage);
    static ERROR_CODE ShutDown();

    // The module owns the image from then on (also when the entry cannot be made).
    static ERROR_CODE AddCursor(CxDrawSurface* image, long id, long hotX, long hotY);
    static ERROR_CODE AddCursorFromFile(const char* name, long id, long hotX, long hotY);
    static ERROR_CODE AddCursorFromBitmap(const CxFileBuffer& buffer, long id, long hotX, long hotY);
    static ERROR_CODE RemoveCursor(long id);
    static ERROR_CODE RemoveAllCursors();

    static ERROR_CODE SetCursor(long id);
    static long GetCursor();
    static ERROR_CODE LoadResourceCursor(const char* name, long id);

    // The drawing protocol of the screens.
    static ERROR_CODE Draw(CxDrawSurface* dest);
    static ERROR_CODE Restore(CxDrawSurface* dest);
    static BOOL HasMoved();
    static void GetCursorRect(CxRect& out);
    // Draw on a plain view of locked pixels, for the DirectDraw screen's cursor thread: the
    // cursor only, nothing saved beneath it (the screen paints the old place again from its
    // frame). It creates no library object, logs nothing and allocates nothing.
    static void DrawOnto(const ZYL_PIXELS& target);
    // One frame: between BeginFrame and EndFrame (they nest) the calls above made on the
    // thread that began it ask the system for the pointer at most once. Across frames the
    // position is asked again only when the pointer can have moved (see SamplePointer).
    static void BeginFrame();
    static void EndFrame();

    static void Hide();
    static void Show();
    static void BeginWait();
    static void EndWait();

    static void SetHotSpot(long id, long x, long y);
    static CxCursorEntry* GetEntry(long id);   // -1: the current cursor

    static void SetDefaultCursor(long id) { m_nDefaultCursor = id; }
    static long GetDefaultCursor() { return m_nDefaultCursor; }
    static BOOL IsWindowsCursor() { return !m_bCustom; }
    static BOOL IsCustom() { return m_bCustom; }
    static BOOL IsInitialized() { return m_bInitialized; }
    static BOOL IsHidden() { return m_nHideCount > 0; }
    static BOOL IsShown() { return m_nHideCount <= 0; }

    // Inspection.
    static long GetHideCount() { return m_nHideCount; }
    static CxDrawSurface* GetBackground() { return m_pBackground; }
    static CxPoint GetDrawPosition() { return CxPoint(m_nDrawX, m_nDrawY); }
    static long GetNumCursors() { return m_cCursorList.GetCount(); }
    // The top-left of the current cursor image in screen-surface coordinates, now.
    static CxPoint GetImagePosition();
    // The system cursor (an IDC_ value) last selected in Windows mode.
    static long GetWindowsCursorId() { return m_nWindowsCursor; }
    // Whether this module has hidden the system pointer (software mode) and owes a show.
    static BOOL HasHiddenSystemCursor() { return m_bHidSystemCursor; }
    // How many times the module has asked the system for the pointer position.
    static long GetPointerQueryCount();
    // The pointer's desktop position, asked from the system only when it can have moved
    // (see SamplePointer): for whatever shows where the pointer is, each frame.
    static void GetPointerPos(POINT& p) { SamplePointer(p, false); }

private:
    static void ComputePosition(long& x, long& y, bool now = false);
    static void SamplePointer(POINT& p, bool now);
    static CxCursorEntry* FindEntry(long id);
    static CxDrawSurface* MakeBuiltIn(long id);

    static BOOL m_bCustom;
    static BOOL m_bInitialized;
    static long m_nHideCount;
    static long m_nDefaultCursor;
    static CxLinkedList<CxCursorEntry*> m_cCursorList;
    static CxCursorEntry* m_pCurrent;
    static CxDrawSurface* m_pBackground;
    static long m_nDrawX;
    static long m_nDrawY;
    static BOOL m_bSaved;
    static long m_nBpp;
    static BIT_USAGE m_nBitUsage;
    static long m_nWindowsCursor;
    static HCURSOR m_hResourceCursors[4];
    static BOOL m_bHidSystemCursor;
};

// Holds one frame of the cursor module for its life (CxCursor::BeginFrame, EndFrame): an
// application frame that presents several rectangles asks for the pointer once.
class CxCursorFrame {
public:
    CxCursorFrame() { CxCursor::BeginFrame(); }
    ~CxCursorFrame() { CxCursor::EndFrame(); }

private:
    CxCursorFrame(const CxCursorFrame&) = delete;
    CxCursorFrame& operator=(const CxCursorFrame&) = delete;
};

#endif
