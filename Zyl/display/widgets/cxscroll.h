// Scroll bars: CxScrollBar (horizontal) and CxVerticalScrollBar.
//
// A bar holds an integer position within a range, two arrow buttons that step it by one
// line, and a thumb that shows it and can be dragged; a press on the track before or after
// the thumb steps by one page. Holding an arrow or the track repeats the step on the window
// timer 9999: the first step comes with the press, the next after the initial delay of 4
// ticks of the repeat interval (100 ms), then one step per tick; page repeating stops once
// the thumb has passed the pointer. Every change of the position is reported to the parent
// with Notify(1, bar, new position, 0).
//
// The arithmetic uses the position itself (ranges start at 0). A bar without a range (no
// SetRange yet, or a maximum below the minimum) places no thumb, sends nothing, has empty
// tracks and ignores presses; so does a bar whose arrows leave no track between them.
//
// The bar owns its three parts. The surface forms of the image loaders give the surface to
// the new part (the sprite owns it); when the part cannot be made, the surface stays the
// caller's. The file and buffer forms delete a bitmap that no part took.
#ifndef CXSCROLL_H
#define CXSCROLL_H

#include "cxwindow.h"

class CxButton;
class CxBitmap;
class CxFileBuffer;

// Tracking modes of a scroll bar.
enum : long {
    ZYL_SCROLL_NONE = 0,
    ZYL_SCROLL_LINEBACK = 1,       // back arrow held
    ZYL_SCROLL_PAGEBACK = 2,       // track before the thumb held
    ZYL_SCROLL_PAGEFORWARD = 3,    // track after the thumb held
    ZYL_SCROLL_LINEFORWARD = 4,    // forward arrow held
    ZYL_SCROLL_THUMB = 5,          // thumb dragged
    ZYL_SCROLL_TIMER_ID = 9999,    // the repeat timer
};

class CxScrollBar : public CxWindow {
public:
    // Range 0 to 0 without count, position -1, line and page step 1, repeat every 100 ms
    // after 4 ticks; type 0x13.
    CxScrollBar();
    // Deletes the thumb, then the forward button, then the back button.
    ~CxScrollBar() override;

    // While the bar is the active window it answers every hit test itself, so that its
    // arrows and thumb do not take the events of a tracked press.
    CxDisplayObject* FindObjectAt(const CxPoint& screenPoint, long mask) override;
    void OnTimer(CxTimerCallBack* timer) override;
    void OnMouseMove(unsigned long keys, const CxPoint& point) override;
    void OnLButtonDown(unsigned long keys, const CxPoint& point) override;
    void OnLButtonUp(unsigned long keys, const CxPoint& point) override;
    // Presses and releases of its own arrow buttons; nothing is passed on.
    void OnNotify(long type, CxDisplayObject* sender, long code, long param) override;

    // The three buffer forms for the buffers that hold data (back, forward, thumb).
    virtual ERROR_CODE SetButtonImages(const CxFileBuffer& back, const CxFileBuffer& forward,
                                       const CxFileBuffer& thumb);
    // The three file forms for the names given (each may be null).
    virtual ERROR_CODE LoadButtonImages(const char* back, const char* forward, const char* thumb);
    virtual ERROR_CODE SetLeftButtonImage(const CxFileBuffer& buffer);
    // A new back arrow button with the surface as its 5-frame image, at the bar's left end.
    virtual ERROR_CODE LoadLeftButton(CxDrawSurface* surface);
    virtual ERROR_CODE LoadLeftButtonFile(const CxString& fileName);
    virtual ERROR_CODE SetRightButtonImage(const CxFileBuffer& buffer);
    // A new forward arrow button at the bar's right end.
    virtual ERROR_CODE LoadRightButton(CxDrawSurface* surface);
    virtual ERROR_CODE LoadRightButtonFile(const CxString& fileName);
    virtual ERROR_CODE SetThumbImage(const CxFileBuffer& buffer);
    // A new one-frame thumb, placed at the minimum.
    virtual ERROR_CODE LoadThumb(CxDrawSurface* surface);
    virtual ERROR_CODE LoadThumbFile(const CxString& fileName);
    // Clamps the position into the range, redraws the bar, places the thumb and tells the
    // parent when the position changed.
    virtual ERROR_CODE SetPos(long position);
    virtual long GetPos();
    // The track before and after the thumb, in the bar's coordinates.
    virtual CxRect GetTrackBeforeRect();
    virtual CxRect GetTrackAfterRect();
    // The position under a point of the bar's coordinates.
    virtual long GetPosFromPoint(const CxPoint& point);

    // --- non-virtual members ---
    ERROR_CODE SetRange(long minimum, long maximum);
    void GetRange(long& minimum, long& maximum) const;
    ERROR_CODE LineBack();
    ERROR_CODE LineForward();
    ERROR_CODE PageBack();
    ERROR_CODE PageForward();
    void SetPageStep(long step);
    long GetPageStep() const { return m_nPageStep; }
    long GetCount() const { return m_nCount; }
    long GetMode() const { return m_nMode; }
    BOOL IsPressTracked() const { return m_bPressTracked; }
    CxButton* GetBackButton() const { return m_pBackButton; }
    CxButton* GetForwardButton() const { return m_pForwardButton; }
    CxSprite* GetThumb() const { return m_pThumb; }
    // Repeat timing: the timer interval in ms and the ticks before repeating starts.
    void SetRepeat(long intervalMs, long initialDelayTicks);

protected:
    enum Part { PART_BACK, PART_FORWARD, PART_THUMB };
    // Replaces one arrow button with a new one showing surface.
    ERROR_CODE MakeButton(CxButton*& part, CxDrawSurface* surface, const char* loader);
    // Whether part exists and shows surface (it took the surface).
    static BOOL IsNewPart(const CxSprite* part, const CxDrawSurface* surface);
    // Hands a bitmap made by a file or buffer form to the surface form of that part and
    // deletes it when no part took it.
    ERROR_CODE PassBitmap(CxBitmap* bitmap, Part part);
    // The sizes along the bar: back and forward button, thumb, and the bar itself.
    void PartLengths(long& back, long& forward, long& thumb, long& bar) const;
    // The pixels between the arrows (0 or less when the arrows fill the bar).
    long TrackLength() const;
    // Where the thumb starts along the bar.
    long ThumbStart();
    BOOL HasRange() const { return m_nCount > 0; }
    void StartRepeat();
    void StopRepeat();

    CxButton* m_pBackButton;      // owned
    CxButton* m_pForwardButton;   // owned
    CxSprite* m_pThumb;           // owned
    CxPoint m_cLastPoint;
    long m_nMin;
    long m_nMax;
    long m_nPos;
    long m_nLineStep;
    long m_nPageStep;
    long m_nCount;
    long m_nMode;
    long m_nRepeatInterval;
    long m_nRepeatCounter;
    long m_nInitialDelay;
    BOOL m_bPressTracked;
    BOOL m_bVertical;             // set by the vertical bar: lengths run along y

private:
    CxScrollBar(const CxScrollBar&) = delete;
    CxScrollBar& operator=(const CxScrollBar&) = delete;
};

class CxVerticalScrollBar : public CxScrollBar {
public:
    CxVerticalScrollBar();
    ~CxVerticalScrollBar() override;

    // The back arrow is the up arrow, centred at the top; the forward arrow the down arrow,
    // centred at the bottom. The file and buffer forms reach these through the virtual calls.
    ERROR_CODE LoadLeftButton(CxDrawSurface* surface) override;
    ERROR_CODE LoadRightButton(CxDrawSurface* surface) override;
    ERROR_CODE SetPos(long position) override;
    CxRect GetTrackBeforeRect() override;
    CxRect GetTrackAfterRect() override;
    long GetPosFromPoint(const CxPoint& point) override;

    ERROR_CODE SetUpButtonImage(const CxFileBuffer& buffer) { return SetLeftButtonImage(buffer); }
    ERROR_CODE LoadUpButton(CxDrawSurface* surface) { return LoadLeftButton(surface); }
    ERROR_CODE SetDownButtonImage(const CxFileBuffer& buffer) { return SetRightButtonImage(buffer); }
    ERROR_CODE LoadDownButton(CxDrawSurface* surface) { return LoadRightButton(surface); }

protected:
    void CentreBackButton();
    void CentreForwardButton();
};

#endif
