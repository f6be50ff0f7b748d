// Horizontal and vertical scroll bars.
#include "cxscroll.h"

#include "cxbitmap.h"
#include "cxbuffer.h"
#include "cxbutton.h"
#include "cxlifewatch.h"

#include <memory>

namespace {

// With low above high the second test wins and the result is high for every value, so SetPos on a
// reversed range always lands on the maximum.
long Clamp(long value, long low, long high)
{
    if (value < low)
        value = low;
    if (value > high)
        value = high;
    return value;
}

// Where a thumb of length thumb stands on a track from back to bar - forward - 1 for the
// position pos of count positions (64-bit products: ranges may be large).
long ThumbOffset(long pos, long count, long back, long forward, long thumb, long bar)
{
    long x = back;
    // The thumb's free travel is the track less its own length, spread over count - 1 steps. With
    // a bar of 200, arrows of 16, a thumb of 20 and 101 positions, position 50 gives 148 * 50 /
    // 100 + 16 = 90. A count of 0 or 1 would divide by zero or less, so the thumb then stays at
    // the start.
    if (count > 1)
        x = (long)(((long long)(bar - thumb - back - forward) * pos) / (count - 1)) + back;
    if (x < back)
        x = back;
    // The last position is held back by one pixel: in the same bar position 100 gives 164, and the
    // limit is 200 - 16 - 20 - 1 = 163. This test comes after the one for the start, so on a bar
    // too short for its parts the end limit decides.
    if (x > bar - forward - thumb - 1)
        x = bar - forward - thumb - 1;
    return x;
}

} // namespace

// The position starts at -1, outside a range that begins at 0, so setting such a range moves it to
// 0 and counts as a change the parent is told of. The count of 0 stands until SetRange computes
// one.
CxScrollBar::CxScrollBar()
    : m_pBackButton(nullptr), m_pForwardButton(nullptr), m_pThumb(nullptr), m_nMin(0), m_nMax(0), m_nPos(-1),
      m_nLineStep(1), m_nPageStep(1), m_nCount(0), m_nMode(ZYL_SCROLL_NONE), m_nRepeatInterval(100),
      m_nRepeatCounter(0), m_nInitialDelay(4), m_bPressTracked(FALSE), m_bVertical(FALSE)
{
    SetType(ZYL_TYPE_SCROLLBAR);
}

// The bar owns the thumb and both arrows. Each pointer is cleared after its delete, so nothing
// that runs later in the destruction finds a stale part.
CxScrollBar::~CxScrollBar()
{
    ZYL_VALIDATE();
    delete m_pThumb;
    m_pThumb = nullptr;
    delete m_pForwardButton;
    m_pForwardButton = nullptr;
    delete m_pBackButton;
    m_pBackButton = nullptr;
}

// ---------------------------------------------------------------------------------------
// Range and position

ERROR_CODE CxScrollBar::SetRange(long minimum, long maximum)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    m_nMin = minimum;
    m_nMax = maximum;
    // Both ends belong to the range: 0 to 100 makes 101 positions. The sum is done in 64 bits
    // because the full span of a 32-bit long does not fit in one, and the count is then capped at
    // the largest such value.
    long long count = (long long)maximum - minimum + 1;
    m_nCount = count > 0x7FFFFFFFLL ? 0x7FFFFFFF : (long)count;
    // Setting the old position again clamps it to the new range, moves the thumb for the new count
    // and tells the parent if the clamp changed it.
    return SetPos(m_nPos);
}

void CxScrollBar::GetRange(long& minimum, long& maximum) const
{
    minimum = m_nMin;
    maximum = m_nMax;
}

long CxScrollBar::GetPos()
{
    ZYL_VALIDATE_RET(0);
    return m_nPos;
}

// The line and page steps do no range check of their own: SetPos clamps the result, and a step at
// the end of the range leaves the position unchanged and sends no notification.
ERROR_CODE CxScrollBar::LineBack()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return SetPos(m_nPos - m_nLineStep);
}

ERROR_CODE CxScrollBar::LineForward()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return SetPos(m_nPos + m_nLineStep);
}

ERROR_CODE CxScrollBar::PageBack()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return SetPos(m_nPos - m_nPageStep);
}

ERROR_CODE CxScrollBar::PageForward()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return SetPos(m_nPos + m_nPageStep);
}

void CxScrollBar::SetPageStep(long step)
{
    ZYL_VALIDATE_VOID();
    m_nPageStep = step;
}

// StartRepeat reads both values, so a change takes effect with the next press and leaves a repeat
// that is already running at its old interval.
void CxScrollBar::SetRepeat(long intervalMs, long initialDelayTicks)
{
    ZYL_VALIDATE_VOID();
    m_nRepeatInterval = intervalMs;
    m_nInitialDelay = initialDelayTicks;
}

// Measures the parts along the bar's axis, heights for a vertical bar and widths for a horizontal
// one, so the position arithmetic is written once. A part that has no image yet counts as 0.
void CxScrollBar::PartLengths(long& back, long& forward, long& thumb, long& bar) const
{
    if (m_bVertical) {
        back = m_pBackButton ? m_pBackButton->GetHeight() : 0;
        forward = m_pForwardButton ? m_pForwardButton->GetHeight() : 0;
        thumb = m_pThumb ? m_pThumb->GetHeight() : 0;
        bar = GetHeight();
    } else {
        back = m_pBackButton ? m_pBackButton->GetWidth() : 0;
        forward = m_pForwardButton ? m_pForwardButton->GetWidth() : 0;
        thumb = m_pThumb ? m_pThumb->GetWidth() : 0;
        bar = GetWidth();
    }
}

// The length between the arrows, thumb included. It is zero or negative when the arrows fill the
// bar, so callers test it before they use the track.
long CxScrollBar::TrackLength() const
{
    long back, forward, thumb, bar;
    PartLengths(back, forward, thumb, bar);
    return bar - back - forward;
}

ERROR_CODE CxScrollBar::SetPos(long position)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    long old = m_nPos;
    // The clamped position is stored even without a range, but then the bar is not shown, the
    // thumb is not moved and the parent hears nothing.
    m_nPos = Clamp(position, m_nMin, m_nMax);
    if (!HasRange())
        return GetErrorCode();

    long back, forward, thumb, bar;
    PartLengths(back, forward, thumb, bar);
    long along = ThumbOffset(m_nPos, m_nCount, back, forward, thumb, bar);
    long x, y;
    if (m_bVertical) {
        x = (GetWidth() - (m_pThumb ? m_pThumb->GetWidth() : 0)) / 2;
        y = along;
    } else {
        x = along;
        y = GetHeight() / 2 - (m_pThumb ? m_pThumb->GetHeight() : 0) / 2;
    }

    // The thumb is placed before the parent is notified, so the parent sees the bar already in its
    // new state, and nothing touches the members after a notification that may have deleted them.
    Show();
    if (m_pThumb)
        m_pThumb->MoveTo(x, y, ZYL_ANCHOR_TOPLEFT);
    // The parent may delete the bar when it hears of the new position.
    if (m_nPos != old && !ZylNotifyParent(this, ZYL_NOTIFY_SCROLLBAR, m_nPos))
        return ERR_NONE;
    return GetErrorCode();
}

// The tracks are bounded by where the thumb stands (where it would stand, without a thumb
// image): dividing the track by the count first would put the edge at the start for ranges
// wider than the track, and a press before the thumb would page forward.
long CxScrollBar::ThumbStart()
{
    if (m_pThumb)
        return m_bVertical ? m_pThumb->GetPos().y : m_pThumb->GetPos().x;
    long back, forward, thumb, bar;
    PartLengths(back, forward, thumb, bar);
    return ThumbOffset(m_nPos, m_nCount, back, forward, thumb, bar);
}

CxRect CxScrollBar::GetTrackBeforeRect()
{
    ZYL_VALIDATE_RET(CxRect());
    if (!HasRange() || TrackLength() <= 0)
        return CxRect();
    long back, forward, thumb, bar;
    PartLengths(back, forward, thumb, bar);
    // The corners are inclusive, hence the - 1. With a back arrow of 16 and the thumb at 90 the
    // area covers columns 16 to 89. This version lays the track along x; the vertical bar has its
    // own.
    return CxRect(back, 0, ThumbStart() - 1, GetHeight() - 1);
}

CxRect CxScrollBar::GetTrackAfterRect()
{
    ZYL_VALIDATE_RET(CxRect());
    if (!HasRange() || TrackLength() <= 0)
        return CxRect();
    long back, forward, thumb, bar;
    PartLengths(back, forward, thumb, bar);
    // Starts at the first column past the thumb and ends just before the forward arrow: thumb at
    // 90 with length 20, bar 200 and arrow 16 give columns 110 to 183.
    return CxRect(ThumbStart() + thumb, 0, bar - forward - 1, GetHeight() - 1);
}

// Turns a point into a position by its share of the track. For a range of 0 to 100, a back arrow
// of 16 and a track of 168, a point at 100 gives 101 * 84 / 168 = 50. The current position comes
// back when an arrow is missing, when there is no range or no track, or when the point is off the
// bar and no press is tracked.
long CxScrollBar::GetPosFromPoint(const CxPoint& point)
{
    ZYL_VALIDATE_RET(0);
    if (!m_pBackButton || !m_pForwardButton || !HasRange())
        return m_nPos;
    long back, forward, thumb, bar;
    PartLengths(back, forward, thumb, bar);
    long track = bar - back - forward;
    if (track <= 0)
        return m_nPos;
    CxRect own(0, 0, GetWidth() - 1, GetHeight() - 1);
    // A drag may leave the bar and still move the thumb, which is why a tracked press skips the
    // bounds test. OnLButtonUp clears the flag first and so gets the strict test.
    if (!own.PtInRect(point) && !m_bPressTracked)
        return m_nPos;
    long along = m_bVertical ? point.y : point.x;
    // Compared before narrowing: a drag past the end of a wide range would wrap.
    long long pos = ((long long)m_nCount * ((long long)along - back)) / track;
    if (pos < m_nMin)
        pos = m_nMin;
    else if (pos > m_nMax)
        pos = m_nMax;
    return (long)pos;
}

// ---------------------------------------------------------------------------------------
// Input

CxDisplayObject* CxScrollBar::FindObjectAt(const CxPoint& screenPoint, long mask)
{
    ZYL_VALIDATE_RET(nullptr);
    // While a press holds the bar active, the bar answers for every point, so moves and the
    // release reach it even when the pointer is over an arrow or outside the bar.
    if (IsActive())
        return IsKindOf(mask) ? this : nullptr;
    return CxWindow::FindObjectAt(screenPoint, mask);
}

void CxScrollBar::StartRepeat()
{
    SetTimer(ZYL_SCROLL_TIMER_ID, (unsigned long)m_nRepeatInterval, 0, nullptr);
    // The counter makes the pause before repeating. From the default 4 the ticks only count down
    // to 0; the fifth tick makes the first step, about 500 ms after the press at 100 ms a tick,
    // and each later tick makes another.
    m_nRepeatCounter = m_nInitialDelay;
}

void CxScrollBar::StopRepeat()
{
    KillTimer(ZYL_SCROLL_TIMER_ID);
}

void CxScrollBar::OnLButtonDown(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    // Without a range or without a track there is nothing to press.
    if (!HasRange() || TrackLength() <= 0)
        return;
    CxRect before = GetTrackBeforeRect();
    CxRect after = GetTrackAfterRect();
    m_cLastPoint = point;
    BOOL repeat = FALSE;
    // The watch must exist before the page step, since the step can notify the parent and the
    // parent may delete the bar.
    CxLifeWatch self(this);
    // The thumb is tested before the tracks, by pixel, and starts a drag without moving anything.
    // Only the two page modes ask for a repeat.
    if (m_pThumb && m_pThumb->IsVisible() && m_pThumb->HitTestPixel(point)) {
        m_nMode = ZYL_SCROLL_THUMB;
    } else if (before.PtInRect(point)) {
        m_nMode = ZYL_SCROLL_PAGEBACK;
        repeat = TRUE;
        PageBack();
    } else if (after.PtInRect(point)) {
        m_nMode = ZYL_SCROLL_PAGEFORWARD;
        repeat = TRUE;
        PageForward();
    }
    // A bar deleted by its parent on the page step takes no activation and no timer.
    if (!self.IsAlive())
        return;
    m_bPressTracked = TRUE;
    Activate();
    if (repeat)
        StartRepeat();
}

void CxScrollBar::OnMouseMove(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    if (!m_bPressTracked)
        return;
    // Kept for the page repeat too: OnTimer compares the track with the latest pointer position,
    // not with the point of the press.
    m_cLastPoint = point;
    if (m_nMode == ZYL_SCROLL_THUMB)
        SetPos(GetPosFromPoint(point));
}

void CxScrollBar::OnLButtonUp(unsigned long keys, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    (void)keys;
    if (!m_bPressTracked)
        return;
    // The timer is stopped and the activation given up before the final SetPos, because that call
    // may end the bar's life and nothing could be undone afterwards.
    StopRepeat();
    m_bPressTracked = FALSE;
    Deactivate();
    // No longer tracked: a release outside the bar keeps the position of the last move.
    if (m_nMode == ZYL_SCROLL_THUMB) {
        CxLifeWatch self(this);
        SetPos(GetPosFromPoint(point));
        if (!self.IsAlive())
            return;
    }
    m_nMode = ZYL_SCROLL_NONE;
}

void CxScrollBar::OnTimer(CxTimerCallBack* timer)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(timer != nullptr))
        return;
    if (timer->GetID() != ZYL_SCROLL_TIMER_ID)
        return;
    CxLifeWatch self(this);
    if (m_nRepeatCounter < 1) {
        // The line modes come from the arrows through OnNotify, the page modes from a press on the
        // track. A thumb drag has no timer step and falls to the default.
        switch (m_nMode) {
        case ZYL_SCROLL_LINEBACK:
            LineBack();
            break;
        case ZYL_SCROLL_PAGEBACK:
            // The track is measured again on each tick, so paging halts once the thumb reaches the
            // pointer and goes on if the pointer moves further along the same side.
            if (GetTrackBeforeRect().PtInRect(m_cLastPoint))
                PageBack();
            break;
        case ZYL_SCROLL_PAGEFORWARD:
            if (GetTrackAfterRect().PtInRect(m_cLastPoint))
                PageForward();
            break;
        case ZYL_SCROLL_LINEFORWARD:
            LineForward();
            break;
        default:
            break;
        }
        if (!self.IsAlive())
            return;
    }
    if (m_nRepeatCounter > -1)   // stays at -1 once repeating: no wrap on a long hold
        --m_nRepeatCounter;
}

// The arrows are child buttons that handle their own press and report it here. A press makes one
// step at once and starts the repeat; the return to normal stops it. Notifications from any other
// sender or of another type are ignored.
void CxScrollBar::OnNotify(long type, CxDisplayObject* sender, long code, long param)
{
    (void)param;
    ZYL_VALIDATE_VOID();
    if (type != ZYL_NOTIFY_BUTTON || !sender)
        return;
    long mode;
    if (sender == m_pBackButton)
        mode = ZYL_SCROLL_LINEBACK;
    else if (sender == m_pForwardButton)
        mode = ZYL_SCROLL_LINEFORWARD;
    else
        return;
    if (code == ZYL_BUTTON_PRESSED) {
        m_nMode = mode;
        CxLifeWatch self(this);
        if (mode == ZYL_SCROLL_LINEBACK)
            LineBack();
        else
            LineForward();
        // Deleted by its parent on the step (and the arrow with it): no repeat is started.
        if (!self.IsAlive())
            return;
        StartRepeat();
    } else if (code == ZYL_BUTTON_NORMAL) {
        StopRepeat();
        // The mode is cleared only if it is still this arrow's, so a late report from one arrow
        // does not cancel a mode set by something else.
        if (m_nMode == mode)
            m_nMode = ZYL_SCROLL_NONE;
    }
}

// ---------------------------------------------------------------------------------------
// Images

ERROR_CODE CxScrollBar::MakeButton(CxButton*& part, CxDrawSurface* surface, const char* loader)
{
    if (!surface) {
        ReportError(ERR_UNKNOWN, "Invalid DisplaySurface passed to CxScrollBar::%s()", loader);
        return GetErrorCode();
    }
    delete part;
    part = ZYL_NEW CxButton();
    if (!part) {
        ReportError(ERR_MEMORY, "Could not allocate a new CxButton");
        return GetErrorCode();
    }
    // The image goes in before Create, which is given the button's size as its window size. The
    // bar is passed as parent so that the button's notifications arrive in OnNotify.
    part->SetImage(surface, ZYL_BUTTON_NUM_STATES);
    part->Create(0, 0, part->GetWidth(), part->GetHeight(), this, 0);
    return GetErrorCode();
}

// Tells whether a load really took the surface by looking at the part's image. The bar's error
// code cannot answer this, because it may still hold an earlier error.
BOOL CxScrollBar::IsNewPart(const CxSprite* part, const CxDrawSurface* surface)
{
    return surface && part && part->GetImage() == surface;
}

ERROR_CODE CxScrollBar::LoadLeftButton(CxDrawSurface* surface)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // The new button is placed even when the bar recorded an error before.
    MakeButton(m_pBackButton, surface, "LoadLeftButton");
    if (IsNewPart(m_pBackButton, surface)) {
        m_pBackButton->SetPos(0, (GetHeight() - m_pBackButton->GetHeight()) / 2);
        m_pBackButton->ShowWindow();
    }
    return GetErrorCode();
}

ERROR_CODE CxScrollBar::LoadRightButton(CxDrawSurface* surface)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    MakeButton(m_pForwardButton, surface, "LoadRightButton");
    if (IsNewPart(m_pForwardButton, surface)) {
        // One pixel is left free at the right edge: a 16 wide arrow on a 200 wide bar stands at
        // 183.
        m_pForwardButton->SetPos(GetWidth() - m_pForwardButton->GetWidth() - 1,
                                 (GetHeight() - m_pForwardButton->GetHeight()) / 2);
        m_pForwardButton->ShowWindow();
    }
    return GetErrorCode();
}

ERROR_CODE CxScrollBar::LoadThumb(CxDrawSurface* surface)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!surface) {
        ReportError(ERR_UNKNOWN, "Invalid DisplaySurface passed to CxScrollBar::LoadThumb()");
        return GetErrorCode();
    }
    delete m_pThumb;
    m_pThumb = ZYL_NEW CxSprite();
    if (!m_pThumb) {
        ReportError(ERR_MEMORY, "Could not allocate a new CxSprite");
        return GetErrorCode();
    }
    m_pThumb->SetImage(surface, 1);
    // The thumb must be a child before SetPos runs, which moves it into place. Loading a thumb
    // therefore also resets the position to the minimum and can notify the parent.
    AddChild(m_pThumb);
    return SetPos(m_nMin);
}

// Hands a freshly made bitmap to the loader for the part and settles who deletes it. The part has
// taken it only if it now shows that very bitmap; in every other case, such as a failed button
// allocation, the unique_ptr deletes it here.
ERROR_CODE CxScrollBar::PassBitmap(CxBitmap* made, Part part)
{
    std::unique_ptr<CxBitmap> bitmap(made);   // deleted unless a part takes it
    if (!bitmap) {
        ReportError(ERR_MEMORY, "Could not allocate a new CxBitmap");
        return GetErrorCode();
    }
    if (bitmap->ErrorOccurred())   // the bitmap has reported its own error
        return GetErrorCode();
    CxSprite* taker = nullptr;
    CxLifeWatch self(this);
    switch (part) {
    case PART_BACK:
        LoadLeftButton(bitmap.get());
        taker = m_pBackButton;
        break;
    case PART_FORWARD:
        LoadRightButton(bitmap.get());
        taker = m_pForwardButton;
        break;
    default:
        LoadThumb(bitmap.get());
        // The new thumb moves the position to the minimum, which the parent hears of: a bar
        // deleted then took the bitmap with its thumb.
        if (!self.IsAlive()) {
            bitmap.release();
            return ERR_NONE;
        }
        taker = m_pThumb;
        break;
    }
    if (IsNewPart(taker, bitmap.get()))
        bitmap.release();   // the part owns it now
    return GetErrorCode();
}

ERROR_CODE CxScrollBar::LoadLeftButtonFile(const CxString& fileName)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return PassBitmap(ZYL_NEW CxBitmap(fileName), PART_BACK);
}

ERROR_CODE CxScrollBar::LoadRightButtonFile(const CxString& fileName)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return PassBitmap(ZYL_NEW CxBitmap(fileName), PART_FORWARD);
}

ERROR_CODE CxScrollBar::LoadThumbFile(const CxString& fileName)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return PassBitmap(ZYL_NEW CxBitmap(fileName), PART_THUMB);
}

// An empty buffer fails the check and the present arrow stays as it is, as in the two setters that
// follow.
ERROR_CODE CxScrollBar::SetLeftButtonImage(const CxFileBuffer& buffer)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(buffer.GetSize() != 0))
        return GetErrorCode();
    return PassBitmap(ZYL_NEW CxBitmap(buffer), PART_BACK);
}

ERROR_CODE CxScrollBar::SetRightButtonImage(const CxFileBuffer& buffer)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(buffer.GetSize() != 0))
        return GetErrorCode();
    return PassBitmap(ZYL_NEW CxBitmap(buffer), PART_FORWARD);
}

ERROR_CODE CxScrollBar::SetThumbImage(const CxFileBuffer& buffer)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(buffer.GetSize() != 0))
        return GetErrorCode();
    return PassBitmap(ZYL_NEW CxBitmap(buffer), PART_THUMB);
}

// A null name leaves that part unchanged. The thumb comes last because its placement uses the
// lengths of the arrows, and loading an arrow does not move a thumb that is already there.
ERROR_CODE CxScrollBar::LoadButtonImages(const char* back, const char* forward, const char* thumb)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (back)
        LoadLeftButtonFile(CxString(back));
    if (forward)
        LoadRightButtonFile(CxString(forward));
    if (thumb)
        LoadThumbFile(CxString(thumb));
    return GetErrorCode();
}

// Empty buffers are skipped here before the single setters can fail their check on them, so a
// caller may replace just some of the images.
ERROR_CODE CxScrollBar::SetButtonImages(const CxFileBuffer& back, const CxFileBuffer& forward,
                                        const CxFileBuffer& thumb)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (back.GetSize() != 0)
        SetLeftButtonImage(back);
    if (forward.GetSize() != 0)
        SetRightButtonImage(forward);
    if (thumb.GetSize() != 0)
        SetThumbImage(thumb);
    return GetErrorCode();
}

// ---------------------------------------------------------------------------------------
// CxVerticalScrollBar

CxVerticalScrollBar::CxVerticalScrollBar()
{
    // The base constructor has set the flag to FALSE. From here on the shared code measures
    // heights, moves the thumb along y and reads the y of a point.
    m_bVertical = TRUE;
}

CxVerticalScrollBar::~CxVerticalScrollBar()
{
    ZYL_VALIDATE();
}

// The base loader puts the arrow at the left edge, centred by height; this moves it to the top
// edge, centred by width. The forward arrow likewise goes to the bottom, one pixel short of the
// edge.
void CxVerticalScrollBar::CentreBackButton()
{
    if (!m_pBackButton)
        return;
    m_pBackButton->MoveTo((GetWidth() - m_pBackButton->GetWidth()) / 2, 0, ZYL_ANCHOR_TOPLEFT);
}

void CxVerticalScrollBar::CentreForwardButton()
{
    if (!m_pForwardButton)
        return;
    m_pForwardButton->MoveTo((GetWidth() - m_pForwardButton->GetWidth()) / 2,
                             GetHeight() - m_pForwardButton->GetHeight() - 1, ZYL_ANCHOR_TOPLEFT);
}

// The new arrow is moved to its vertical place whenever this call made it, also on a bar
// that recorded an error before (the error is sticky).
ERROR_CODE CxVerticalScrollBar::LoadLeftButton(CxDrawSurface* surface)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxScrollBar::LoadLeftButton(surface);
    if (IsNewPart(m_pBackButton, surface))
        CentreBackButton();
    return GetErrorCode();
}

ERROR_CODE CxVerticalScrollBar::LoadRightButton(CxDrawSurface* surface)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxScrollBar::LoadRightButton(surface);
    if (IsNewPart(m_pForwardButton, surface))
        CentreForwardButton();
    return GetErrorCode();
}

ERROR_CODE CxVerticalScrollBar::SetPos(long position)
{
    return CxScrollBar::SetPos(position);
}

CxRect CxVerticalScrollBar::GetTrackBeforeRect()
{
    ZYL_VALIDATE_RET(CxRect());
    // Unlike the base version this needs a real thumb and back arrow, whose sizes it reads
    // directly; without them the area is empty and a press there does not page.
    if (!m_pBackButton || !m_pThumb || !HasRange() || TrackLength() <= 0)
        return CxRect();
    CxPoint thumb = m_pThumb->GetPos();
    return CxRect(0, m_pBackButton->GetHeight(), GetWidth() - 1, thumb.y - 1);
}

CxRect CxVerticalScrollBar::GetTrackAfterRect()
{
    ZYL_VALIDATE_RET(CxRect());
    if (!m_pBackButton || !m_pForwardButton || !m_pThumb || !HasRange() || TrackLength() <= 0)
        return CxRect();
    CxPoint thumb = m_pThumb->GetPos();
    // The same inclusive bounds as in the horizontal bar, along y: a thumb at 90 of height 20, a
    // bar of 200 and an arrow of 16 give rows 110 to 183.
    return CxRect(0, thumb.y + m_pThumb->GetHeight(), GetWidth() - 1,
                  GetHeight() - m_pForwardButton->GetHeight() - 1);
}

long CxVerticalScrollBar::GetPosFromPoint(const CxPoint& point)
{
    return CxScrollBar::GetPosFromPoint(point);
}
