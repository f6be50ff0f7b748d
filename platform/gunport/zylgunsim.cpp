// The clocks, the code watch, the shot watch and the screen grab of the gun simulator and
// the end-to-end driver.
#include "zylgunsim.h"

#include "cxsharedport.h"

double ZylGunClockMs()
{
    static LARGE_INTEGER freq = {};
    if (!freq.QuadPart)
        QueryPerformanceFrequency(&freq);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)freq.QuadPart;
}

DWORD ZylProgramTicks() { return GetTickCount(); }

// ---------------------------------------------------------------------------------------
// The link through the shared block

void CxSharedGunLink::Answer(long code) { m_rBlock.Write(m_nPort, ZylGunAnswer(code)); }

long CxSharedGunLink::Reads() { return m_rBlock.GetReadCount(); }

// ---------------------------------------------------------------------------------------
// What the reads prove about one code

CxCodeWatch::CxCodeWatch()
    : m_nCode(-1), m_lBefore(0), m_lAfter(0), m_lActing(1), m_eStage(NOT_GIVEN), m_dwUnread(0), m_adwTicks{0, 0, 0},
      m_afMs{0, 0, 0}, m_fGiven(0), m_fFirstRead(-1)
{
}

void CxCodeWatch::Give(CxGunLink& link, long code, long acting)
{
    m_nCode = code;
    m_lActing = acting > 1 ? acting : 1;
    m_eStage = GIVEN;
    m_fFirstRead = -1;
    // The clock before the count: a program that has not read since did what it does with
    // the code at this time or later.
    m_dwUnread = link.Ticks();
    m_fGiven = link.Ms();
    m_lBefore = link.Reads();
    link.Answer(code);
    m_lAfter = link.Reads();
}

CxCodeWatch::Stage CxCodeWatch::Look(CxGunLink& link)
{
    if (m_eStage == NOT_GIVEN || m_eStage == HANDLED)
        return m_eStage;
    const DWORD before = link.Ticks();
    const long reads = link.Reads();
    const DWORD after = link.Ticks();
    const double ms = link.Ms();
    if (reads - m_lBefore < m_lActing)
        m_dwUnread = before;
    else if (m_fFirstRead < 0)
        m_fFirstRead = ms;
    // Stage s + 1 needs s + 2 reads counted after the write.
    const long since = reads - m_lAfter;
    while (m_eStage < HANDLED && since >= (long)m_eStage + 2) {
        m_eStage = (Stage)(m_eStage + 1);
        m_adwTicks[m_eStage - LOADED] = after;
        m_afMs[m_eStage - LOADED] = ms;
    }
    return m_eStage;
}

bool CxCodeWatch::WaitFor(CxGunLink& link, Stage stage, double patienceMs)
{
    const double start = link.Ms();
    while (Look(link) < stage) {
        const double waited = link.Ms() - start;
        if (link.Gone() || waited > patienceMs)
            return false;
        // Close looks while the program is quick to answer, each look's time as near as can
        // be to its reads; then the processor is given away.
        if (waited > 1000)
            Sleep(1);
        else if (waited > 250)
            SwitchToThread();
        else
            YieldProcessor();
    }
    return true;
}

DWORD CxCodeWatch::TicksAt(Stage s) const
{
    return s >= LOADED && s <= HANDLED && m_eStage >= s ? m_adwTicks[s - LOADED] : 0;
}

double CxCodeWatch::MsAt(Stage s) const
{
    return s >= LOADED && s <= HANDLED && m_eStage >= s ? m_afMs[s - LOADED] : -1;
}

// ---------------------------------------------------------------------------------------
// The watch of one shot

CxShotWatcher::CxShotWatcher(CxGunLink& link, std::function<int()> sensor, const CxShotRules& rules)
    : m_rLink(link), m_fnSensor(std::move(sensor)), m_stRules(rules), m_ePhase(START), m_fStart(0),
      m_fPhaseStart(0), m_bFirstGiven(false), m_bAnswering(false), m_bAnswered(false), m_dwCleared(0), m_nLast(-3),
      m_nSame(0)
{
}

int CxShotWatcher::Sight()
{
    const int now = m_fnSensor ? m_fnSensor() : -1;
    m_nSame = now == m_nLast ? m_nSame + 1 : 1;
    m_nLast = now;
    return m_nSame >= 2 ? now : -2;
}

// Milliseconds of the program's clock still left, for certain, of the flash window opened
// by the program's handling of `opener`.
long CxShotWatcher::OpenFor(const CxCodeWatch& opener) const
{
    return m_stRules.windowMs - ZylTicksBetween(opener.UnreadTicks(), m_rLink.Ticks());
}

void CxShotWatcher::NotWatched(const char* why)
{
    m_stReport.watched = false;
    if (m_stReport.why.empty())
        m_stReport.why = why;
    m_ePhase = END;
}

void CxShotWatcher::Replace(CxCodeWatch& watch, long code, long acting)
{
    watch.Give(m_rLink, code, acting);
    // A read that took the answer before took it before this write.
    const DWORD now = m_rLink.Ticks();
    m_bAnswering = code >= 3 && code <= 6;
    m_bAnswered = m_bAnswered || m_bAnswering;
    if (!m_bFirstGiven)
        return;
    m_bFirstGiven = false;
    // The decision that the first answer brought came after its last unread look.
    if (ZylTicksBetween(m_cFirst.UnreadTicks(), now) > m_stRules.holdOffMs)
        m_stReport.mayRepeat = true;
}

const CxShotReport& CxShotWatcher::Run()
{
    while (Step()) {
    }
    return m_stReport;
}

bool CxShotWatcher::Step()
{
    if (m_ePhase == DONE)
        return false;
    if (m_rLink.Gone()) {
        m_stReport.ended = true;
        if (m_ePhase < END)
            NotWatched("the program ended");
        m_ePhase = DONE;
        return false;
    }
    const double now = m_rLink.Ms();
    const Phase phase = m_ePhase;
    switch (m_ePhase) {
    case START:
        m_cTrigger.Give(m_rLink, 7, 2);   // a frame's debounced poll takes it
        m_fStart = m_cTrigger.GivenMs();
        m_ePhase = TRIGGER;
        break;
    case TRIGGER:
        if (m_cTrigger.Look(m_rLink) >= CxCodeWatch::TAKEN) {
            m_stReport.triggerRead = true;
            m_stReport.readMs = m_cTrigger.FirstReadMs() - m_fStart;
            m_ePhase = FIRST;
        } else if (now - m_fPhaseStart > m_stRules.patienceMs) {
            NotWatched("the trigger was not read");
        }
        break;
    case FIRST: {
        m_cTrigger.Look(m_rLink);
        const int seen = Sight();
        if (seen >= 0) {
            m_stReport.first = seen;
            m_stReport.firstMs = now - m_fStart;
            if (OpenFor(m_cTrigger) <= 0) {
                NotWatched("the first flash was seen after the flash window");
                break;
            }
            m_cFirst.Give(m_rLink, 3 + seen);   // the wait after the flash reads it
            m_bFirstGiven = m_bAnswering = m_bAnswered = true;
            m_ePhase = SECOND;
        } else if (OpenFor(m_cTrigger) <= 0) {
            NotWatched("no flash was seen within the flash window");
        }
        break;
    }
    case SECOND: {
        CxCodeWatch& answer = m_cSecond.Reached() == CxCodeWatch::NOT_GIVEN ? m_cFirst : m_cSecond;
        answer.Look(m_rLink);
        // Once read, the first answer has done what it does: it goes, so that as few later
        // reads as can be take it again.
        if (m_bFirstGiven && m_cFirst.Is(CxCodeWatch::LOADED))
            Replace(m_cQuiet, 0, 1);
        const int seen = Sight();
        if (seen >= 0 && seen != m_stReport.first && m_stReport.second < 0) {
            // A second flash: the program read the first answer while its window was open.
            m_stReport.second = seen;
            m_stReport.secondMs = now - m_fStart;
            if (OpenFor(m_cFirst) <= 0) {
                NotWatched("the second flash was seen after its flash window");
                break;
            }
            Replace(m_cSecond, 3 + seen, 2);
        } else if (seen == -1) {
            m_stReport.cleared = true;
            m_stReport.clearMs = now - m_fStart;
            m_dwCleared = m_rLink.Ticks();
            m_ePhase = CLEARED;
        } else if (now - m_fPhaseStart > m_stRules.patienceMs) {
            NotWatched("the patterns did not go");
        }
        break;
    }
    case CLEARED: {
        // The last answer decided the shot if the program read it while the window that it
        // answered was open: the first one in the window of the trigger (read there by the
        // wait after the flash), the second one in the window of the first answer (read by
        // the polls of the frames, debounced). A first answer may also have opened a second
        // flash that came and went unseen, closed by its own window: the patterns then go
        // no sooner than that window's end, so they must have gone before it.
        const bool second = m_cSecond.Reached() != CxCodeWatch::NOT_GIVEN;
        CxCodeWatch& answer = second ? m_cSecond : m_cFirst;
        const CxCodeWatch& opener = second ? m_cFirst : m_cTrigger;
        const CxCodeWatch::Stage read = second ? CxCodeWatch::TAKEN : CxCodeWatch::LOADED;
        if (answer.Look(m_rLink) >= read) {
            if (m_bFirstGiven)
                Replace(m_cQuiet, 0, 1);
            if (ZylTicksBetween(opener.UnreadTicks(), answer.TicksAt(read)) >= m_stRules.windowMs)
                NotWatched(second ? "the second answer was read after its flash window"
                                  : "the first answer was read after the flash window");
            else if (!second && ZylTicksBetween(m_cFirst.UnreadTicks(), m_dwCleared) >= m_stRules.windowMs)
                NotWatched("the patterns were seen gone too late to rule out an unseen second flash");
            else
                m_stReport.watched = true;
            m_ePhase = END;
        } else if (now - m_fPhaseStart > m_stRules.patienceMs) {
            NotWatched("the answer was not read");
        }
        break;
    }
    case END:
        // The end of the shot, given until the program has read it, then idle again.
        Replace(m_cEnd, 13, 2);
        m_ePhase = END_WAIT;
        break;
    case END_WAIT: {
        // No answer is left on the interface once the end code is given: the program's second
        // read after that write comes after every decision of the shot.
        const bool read = m_cEnd.Look(m_rLink) >= CxCodeWatch::TAKEN;
        if (read || now - m_fPhaseStart > m_stRules.patienceMs) {
            if (m_bAnswered)
                m_stReport.decidedBy = read ? m_cEnd.TicksAt(CxCodeWatch::LOADED) : m_rLink.Ticks();
            m_rLink.Answer(m_stRules.idle);
            m_ePhase = DONE;
        }
        break;
    }
    case DONE:
        break;
    }
    if (m_ePhase != phase)
        m_fPhaseStart = m_rLink.Ms();
    return m_ePhase != DONE;
}

CxScreenGrab::CxScreenGrab(long width, long height)
    : m_nWidth(width > 0 ? width : 0), m_nHeight(height > 0 ? height : 0), m_hScreen(GetDC(nullptr)),
      m_hMem(m_hScreen ? CreateCompatibleDC(m_hScreen) : nullptr), m_hDib(nullptr), m_hOld(nullptr), m_pBits(nullptr)
{
    if (!m_hMem || !m_nWidth || !m_nHeight)
        return;
    BITMAPINFO bi;
    ZeroMemory(&bi, sizeof(bi));
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = m_nWidth;
    bi.bmiHeader.biHeight = -m_nHeight;   // top-down rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_hDib = CreateDIBSection(m_hMem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!m_hDib || !bits) {
        if (m_hDib)
            DeleteObject(m_hDib);
        m_hDib = nullptr;
        return;
    }
    m_pBits = (const DWORD*)bits;
    m_hOld = SelectObject(m_hMem, m_hDib);
}

CxScreenGrab::~CxScreenGrab()
{
    if (m_hDib) {
        SelectObject(m_hMem, m_hOld);
        DeleteObject(m_hDib);
    }
    if (m_hMem)
        DeleteDC(m_hMem);
    if (m_hScreen)
        ReleaseDC(nullptr, m_hScreen);
}

BOOL CxScreenGrab::Grab(long x, long y)
{
    if (!m_pBits || !BitBlt(m_hMem, 0, 0, m_nWidth, m_nHeight, m_hScreen, x, y, SRCCOPY))
        return FALSE;
    GdiFlush();
    return TRUE;
}

COLORREF CxScreenGrab::At(long x, long y) const
{
    if (!m_pBits || x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
        return 0;
    // The section's pixels are blue, green, red, unused from the low byte up.
    DWORD p = m_pBits[(size_t)y * (size_t)m_nWidth + (size_t)x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}
