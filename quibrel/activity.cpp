// The shooting activity: targets, shots, keys, the gun's state machine, the code flashes
// and the pixel decoder of the mouse shot.
#include "activity.h"

#include "cxcursor.h"
#include "cxsurf.h"
#include "cxsurfk.h"
#include "zylkeys.h"
#include "zylport.h"

unsigned short g_nGunPort = ZYL_GUNPORT_FIRST;
long g_nLastGunCode = 0;
unsigned long g_nFlashWindow = 65;

const long g_anSecondFlash[4][4] = {
    {-1, 0, 4, 8},
    {1, -1, 5, 9},
    {2, 6, -1, 10},
    {3, 7, 11, -1},
};

long ZylReadGunCode() { return ZylGunCode(ZylPortRead(g_nGunPort)); }

long ZylSecondFlashTarget(long first, long second)
{
    if (first < 0 || first > 3 || second < 0 || second > 3 || first == second)
        return -1;
    return g_anSecondFlash[first][second];
}

namespace {

enum : long {
    KEY_SPACE = ' ',
    KEY_ALT_F1 = ZYL_KEY_ALT + ZYL_KEY_F1,
};

enum : long { LIT = 255, DARK = 0 };

// A private message number that nothing posts.
const UINT FLUSH_PEEK_MESSAGE = WM_APP + 0x3F51;

} // namespace

Activity::Activity()
    : m_nBusy(0), m_nShots(DEFAULT_SHOTS), m_nMaxShots(DEFAULT_SHOTS), m_bFlashMode(0), m_bFirstFlash(1), m_bHit(0),
      m_nFirstCode(-1), m_NumPreLoadCalls(0), m_nRestPriority(ZYL_PRIORITY_DEFAULT), m_bInFront(0)
{
    Trace("activty", "CONSTRUCT");
}

Activity::~Activity() { m_cTargets.RemoveAll(); }

void Activity::Trace(const char* prefix, const char* stage)
{
    // The address in decimal, as wide as a pointer.
    ZYL_LOG_INFO("%s %lld %s m_NumPreLoadCalls   %ld", prefix, (long long)(intptr_t)this, stage, m_NumPreLoadCalls);
}

CxDisplayApp* Activity::App() const { return CxDisplayApp::GetDisplayApp(); }

void Activity::PushToScreen()
{
    CxDisplayApp* app = App();
    if (!app)
        return;
    app->UpdateScreen();
    // A window system may hold what was presented until the program next looks for
    // messages (Wine does): look for one that never comes, so the frame goes out now.
    MSG none;
    PeekMessageA(&none, nullptr, FLUSH_PEEK_MESSAGE, FLUSH_PEEK_MESSAGE, PM_NOREMOVE);
}

// --- life cycle ---

ERROR_CODE Activity::Start()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (CxDisplayApp* app = App())
        app->ClearScreen();
    Create(0, 0, 640, 480, nullptr, 0);
    SetParent(nullptr);
    ShowWindow();
    Trace("act", "START");
    PreLoad();
    return GetErrorCode();
}

ERROR_CODE Activity::PreLoad()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    m_nBusy = 0;
    m_nShots = m_nMaxShots;
    Trace("ACTIVITY", "PRELOAD");
    return ERR_NONE;
}

ERROR_CODE Activity::Stop()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    m_nBusy = 1;
    Trace("act", "STOP");
    m_NumPreLoadCalls = 0;
    StandBack();
    ClearTargets();
    HideWindow();
    Detach();
    ReleaseImage();
    return GetErrorCode();
}

void Activity::Update() {}

// --- busy count, shots, targets ---

void Activity::BeginBusy()
{
    ZYL_VALIDATE_VOID();
    ++m_nBusy;
}

void Activity::EndBusy()
{
    ZYL_VALIDATE_VOID();
    --m_nBusy;
}

BOOL Activity::IsBusy()
{
    ZYL_VALIDATE_RET(TRUE);
    return m_nBusy > 0 ? TRUE : FALSE;
}

void Activity::OnShot() {}
void Activity::OnHit(CodeSprite*) {}
void Activity::OnMiss() {}

void Activity::Reload()
{
    ZYL_VALIDATE_VOID();
    SetShots(m_nMaxShots);
}

ERROR_CODE Activity::SetShots(long n)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    m_nShots = n > m_nMaxShots ? m_nMaxShots : n;
    return ERR_NONE;
}

void Activity::ClearTargets()
{
    ZYL_VALIDATE_VOID();
    m_cTargets.RemoveAll();
}

BOOL Activity::AddTarget(CodeSprite* target)
{
    ZYL_VALIDATE_RET(FALSE);
    if (!target || m_cTargets.GetCount() >= MAX_TARGETS)
        return FALSE;
    // No memory for the list's node: the target is not one.
    return m_cTargets.AddToTail(target) ? TRUE : FALSE;
}

BOOL Activity::RemoveTarget(CodeSprite* target)
{
    ZYL_VALIDATE_RET(FALSE);
    if (!target)
        return FALSE;
    m_cTargets.RemoveItem(target);
    return TRUE;
}

CodeSprite* Activity::GetTarget(long index) const
{
    if (index < 0 || index >= m_cTargets.GetCount())
        return nullptr;
    return m_cTargets.GetData(index);
}

// --- keys and the mouse ---

void Activity::OnKeyDown(long key, long repeat)
{
    ZYL_VALIDATE_VOID();
    switch (key) {
    case ZYL_KEY_ESCAPE:
    case ZYL_KEY_ALT_F4:
        if (CxDisplayApp* app = App())
            app->Quit();
        return;
    case KEY_SPACE:
        Reload();
        return;
    case ZYL_KEY_F4:
        m_bFlashMode = m_bFlashMode ? 0 : 1;
        return;
    case ZYL_KEY_F3:
    case ZYL_KEY_F10:
    case ZYL_KEY_F11:
    case ZYL_KEY_F12:
    case KEY_ALT_F1:
        return;
    default:
        if (key >= '0' && key <= '9')
            return;
        CxWindow::OnKeyDown(key, repeat);
    }
}

void Activity::OnMouseMove(unsigned long, const CxPoint&)
{
    ZYL_VALIDATE_VOID();
    if (CxCursor::IsHidden())
        CxCursor::Show();
    if (CxCursor::GetCursor() != 0)
        CxCursor::SetCursor(0);
}

void Activity::OnLButtonDown(unsigned long, const CxPoint&) {}

// --- flashes ---

void Activity::FlashAll()
{
    ZYL_VALIDATE_VOID();
    long i = 0;
    for (CxListNode<CodeSprite*>* n = m_cTargets.GetHead(); n; n = n->GetNext(), ++i) {
        CodeSprite* t = n->GetData();
        if (t && t->GetDisplayObject()->IsVisible())
            t->ShowCode(i % 4, m_bFlashMode ? TRUE : FALSE);
    }
    StandInFront();
    PushToScreen();
}

void Activity::FlashSecond(long c)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(c >= 0 && c < 4))
        return;
    ClearCodes();
    long next = 0;   // index into the patterns other than c
    for (long pos = c; pos < m_cTargets.GetCount() && next < 3; pos += 4) {
        CodeSprite* t = m_cTargets.GetData(pos);
        if (!t || !t->GetDisplayObject()->IsVisible())
            continue;
        long pattern = next < c ? next : next + 1;
        t->ShowCode(pattern, m_bFlashMode ? TRUE : FALSE);
        ++next;
    }
    StandInFront();
    PushToScreen();
}

void Activity::ClearCodes()
{
    ZYL_VALIDATE_VOID();
    for (CxListNode<CodeSprite*>* n = m_cTargets.GetHead(); n; n = n->GetNext())
        if (CodeSprite* t = n->GetData())
            t->ClearCode();
    StandBack();
}

void Activity::StandInFront()
{
    // Already drawn last (or outside the scene): nothing stands over the room.
    if (m_bInFront || !GetParent() || !GetNextSibling())
        return;
    m_nRestPriority = GetPriority();
    SetPriority(ZYL_PRIORITY_TOP);
    m_bInFront = 1;
}

void Activity::StandBack()
{
    if (!m_bInFront)
        return;
    m_bInFront = 0;
    SetPriority(m_nRestPriority);
    // What stands over the room again is drawn again: its area may have been redrawn with
    // the room in front.
    CxDisplayObject* parent = GetParent();
    if (!parent)
        return;
    for (CxDisplayObject* s = GetNextSibling(); s; s = s->GetNextSibling()) {
        if (!s->IsVisible())
            continue;
        CxRect r;
        parent->GetChildScreenRect(s, r);
        CxDisplayObject::Invalidate(&r);
    }
}

BOOL Activity::NeedsSecondFlash(long c) const
{
    // Targets c, c + 4 and c + 8 show pattern c in the first flash; only with more than
    // four targets can there be a second.
    return c >= 0 && c + 4 < m_cTargets.GetCount() ? TRUE : FALSE;
}

BOOL Activity::HitTarget(long t)
{
    if (t < 0 || t >= m_cTargets.GetCount())
        return FALSE;
    OnHit(m_cTargets.GetData(t));
    return TRUE;
}

long Activity::DecodePixels(long x, long y)
{
    ZYL_VALIDATE_RET(-1);
    CxDrawSurface* screen = CxDisplayObject::GetScreenSurface();
    if (!screen || !CxObject::IsValidObject(screen))
        return -1;
    const long width = screen->GetWidth(), height = screen->GetHeight();
    // The four pixels must all lie on the surface.
    if (height < 4 || x < 0 || x >= width || y < 0 || y >= height)
        return -1;
    const long step = y < height - 4 ? 1 : -1;
    // Read upward on a screen of fewer than seven rows, the column could leave the top.
    if (y + 3 * step < 0)
        return -1;
    long p[4];
    {
        ZylSurfaceLock lock(screen);
        if (!lock.Ok())
            return -1;
        for (int k = 0; k < 4; ++k)
            p[k] = screen->GetPixel(x, y + step * k) & 0xFF;
    }
    int lit[4];
    for (int k = 0; k < 4; ++k) {
        if (p[k] == LIT)
            lit[k] = 1;
        else if (p[k] == DARK)
            lit[k] = 0;
        else
            return -1;
    }
    return ZylGunPattern(lit[0], lit[1], lit[2], lit[3]);
}

// --- the mouse shot ---

void Activity::OnRButtonDown(unsigned long, const CxPoint& point)
{
    ZYL_VALIDATE_VOID();
    if (m_nShots < 1)
        return;
    --m_nShots;
    OnShot();
    FlashAll();
    const long c = DecodePixels(point.x, point.y);
    // A pattern that names no target counts nothing: neither a hit nor a miss. Where
    // targets overlap, the pixels under the point can mix two patterns into a third.
    bool miss = false;
    long hit = -1;
    if (c < 0) {
        miss = true;
    } else if (!NeedsSecondFlash(c)) {
        hit = c;
    } else {
        FlashSecond(c);
        const long d = DecodePixels(point.x, point.y);
        if (d < 0)
            miss = true;
        else if (d != c)
            hit = ZylSecondFlashTarget(c, d);
    }
    // The room is back in its place before the outcome is counted: whatever counting brings
    // up (a message box) stands in front of it. Nothing of the activity is touched after
    // the outcome's hook.
    ClearCodes();
    if (miss)
        OnMiss();
    else
        HitTarget(hit);
}

// --- the gun ---

long Activity::ReadDebounced()
{
    long a = ZylReadGunCode();
    long b = ZylReadGunCode();
    for (long reads = 2; a != b; ++reads) {
        if (reads >= DEBOUNCE_READS)
            return GUN_NONE;   // the port never settled: nothing this frame
        a = b;
        b = ZylReadGunCode();
    }
    return b;
}

void Activity::PollGun()
{
    ZYL_VALIDATE_VOID();
    const long code = ReadDebounced();
    if (code != g_nLastGunCode && code != GUN_NONE) {
        // A shot whose flash window has run out is over when a new trigger comes. When the
        // frames were held up past the window, this poll is the one that closes it; closing
        // it only after the event would take the trigger for one pulled while the shot was
        // open, and lose it. (A pattern read this late still counts for the open shot.)
        if (code == GUN_TRIGGER && IsWindowOver())
            CloseShot();
        OnGunEvent(code);
        g_nLastGunCode = code;
    }
    if (IsWindowOver())
        CloseShot();
}

BOOL Activity::IsWindowOver()
{
    return m_cFlashTimer.IsActive() && m_cFlashTimer.GetElapsed() >= g_nFlashWindow ? TRUE : FALSE;
}

long Activity::WaitForNextCode()
{
    long code;
    do {
        code = ZylReadGunCode();
    } while (code == GUN_TRIGGER && m_cFlashTimer.GetElapsed() < g_nFlashWindow);
    return code;
}

// The shot's state is settled before the outcome's hook runs: a hook that runs frames of
// its own (a message box) polls the gun again, and must find the shot as it now stands.
void Activity::CloseShot()
{
    m_cFlashTimer.Stop();
    ClearCodes();
    const bool miss = !m_bHit;
    m_bFirstFlash = 1;
    m_nFirstCode = -1;
    m_bHit = 0;
    if (miss)
        OnMiss();
}

void Activity::Decide(long t)
{
    ClearCodes();
    m_nFirstCode = -1;
    m_cHoldOffTimer.Start(0);
    if (!GetTarget(t))
        return;   // no target there: the shot's time-out counts the miss
    m_bHit = 1;
    HitTarget(t);
}

void Activity::OnGunEvent(long code)
{
    ZYL_VALIDATE_VOID();
    if (m_cHoldOffTimer.IsActive()) {
        if (m_cHoldOffTimer.GetElapsed() <= (unsigned long)HOLD_OFF_MS)
            return;
        m_cHoldOffTimer.Stop();
    }
    for (;;) {
        const long n = m_cTargets.GetCount();
        if (code == GUN_TRIGGER) {
            if (m_nShots <= 0)
                return;
            if (CxCursor::IsShown())
                CxCursor::Hide();
            if (m_cFlashTimer.IsActive())
                return;
            if (n > 4) {
                ClearCodes();
                FlashAll();
                m_bFirstFlash = 1;
            } else {
                FlashAll();
            }
            --m_nShots;
            OnShot();
            m_cFlashTimer.Start(0);
            code = WaitForNextCode();
        } else if (code >= GUN_PATTERN_FIRST && code <= GUN_PATTERN_LAST) {
            if (!m_cFlashTimer.IsActive())
                return;
            const long c = code - GUN_PATTERN_FIRST;
            if (n > 4 && !m_bFirstFlash) {
                // The second flash is on the screen: the first pattern again means the gun
                // still sees the first flash (and once decided there is none to pair with).
                if (m_nFirstCode >= 0 && c != m_nFirstCode)
                    Decide(ZylSecondFlashTarget(m_nFirstCode, c));
                return;
            }
            if (NeedsSecondFlash(c)) {
                m_bFirstFlash = 0;
                m_nFirstCode = c;
                FlashSecond(c);
                m_cFlashTimer.Start(0);
                code = WaitForNextCode();
                continue;
            }
            if (n > 4)
                m_bFirstFlash = 0;
            Decide(c);
            return;
        } else if (code == GUN_RELOAD) {
            Reload();
            return;
        } else if (code == GUN_END) {
            if (m_cFlashTimer.IsActive())
                CloseShot();
            return;
        } else {
            return;
        }
    }
}
