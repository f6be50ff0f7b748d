/*
 * Moves display objects along lists of path records and steps their sprite frames. UpdateAll walks
 * the shared animation list and calls Update on the entries; Update tests the current path's end
 * conditions first, then moves the object, then steps its frame. A path that ends goes through
 * OnPathEnd, which calls the callback and chooses a repeat, the next path, a new loop or a stop,
 * and SetCurPath then sets up the chosen path's start point, timers and frame. An animation needs
 * a display object and a Start before Update does any work. Two chains of stack records let
 * callbacks delete animations in mid-step.
 */
#include "cxanim.h"
#include "cxwinapp.h"
#include "cxdisobj.h"
#include "cxsprite.h"

#include <cmath>
#include <cstring>

// Built before the program's own globals, so that a global animation can join it and a global
// display object can still be forgotten by it when it goes.
CxLinkedList<CxAnimation*> CxAnimation::m_cAnimationList __attribute__((init_priority(200)));
// One timer paces the whole list, so the animations advance together. While it is inactive
// UpdateAll walks at once.
CxTimer CxAnimation::m_cPaceTimer;

namespace {

// The object's sprite part, or null when it is no sprite (frame operations then do nothing).
CxSprite* SpriteOf(CxDisplayObject* object)
{
    return object ? dynamic_cast<CxSprite*>(object) : nullptr;
}

// An exact coordinate as a whole pixel (truncated), within the scene's range.
long ToPixel(float v)
{
    // The limits are tested before the cast, because converting a float outside the range of long
    // is undefined. The cast drops the fraction towards zero: 12.9 gives 12 and -12.9 gives -12.
    if (v >= (float)ZYL_COORD_MAX)
        return ZYL_COORD_MAX;
    if (v <= -(float)ZYL_COORD_MAX)
        return -ZYL_COORD_MAX;
    return (long)v;
}

// A walk of UpdateAll: its next entry, where a destructor can move it on. A callback may run
// a loop of its own, which walks again: the walks form a chain, innermost first.
struct AnimWalk {
    // Read ahead of the update in progress, so the entry being updated may delete itself and its
    // node.
    CxListNode<CxAnimation*>* pNext;
    AnimWalk* pOuter;
};
AnimWalk* s_pWalk = nullptr;

// An operation of an animation under way: a callback it calls may delete the animation, and
// the destructor then clears the mark, so that the operation returns without touching it.
// Marks form a chain, innermost first.
struct LiveMark {
    // Marks are stack objects, so they are pushed and popped in strictly nested order, and the
    // destructor only has to restore the outer one.
    explicit LiveMark(CxAnimation* animation) : pAnimation(animation), bAlive(true), pOuter(s_pLive)
    {
        s_pLive = this;
    }
    ~LiveMark() { s_pLive = pOuter; }
    // A copy would pop the chain a second time when it went out of scope.
    LiveMark(const LiveMark&) = delete;
    LiveMark& operator=(const LiveMark&) = delete;

    // After a deletion this pointer dangles. It is only compared with the dying animation's
    // address, never followed.
    CxAnimation* pAnimation;
    bool bAlive;
    LiveMark* pOuter;
    static LiveMark* s_pLive;
};
LiveMark* LiveMark::s_pLive = nullptr;

} // namespace

// A new animation is idle and unpaused, runs its list once, and may use the full 32-bit priority
// range.
CxAnimation::CxAnimation()
    : m_pCallback(nullptr), m_pObject(nullptr), m_nAnchor(0), m_lHighPriority(0xFFFFFFFFUL),
      m_lLowPriority(0), m_lCurPath(0), m_lRepeatsLeft(1), m_lLoopCount(1), m_lLoopsLeft(1),
      m_nPauseCount(0), m_lFlags(0), m_lFrameLead(0), m_lDurationLead(0), m_lDurationCarry(0)
{
    // The loop callbacks belong to the window application: any program with a main loop,
    // with or without the display application's scene, runs the animations. A plain
    // application has no loop (a tool drives UpdateAll itself).
    if (m_cAnimationList.IsEmpty()) {
        // The callback is registered only when the list goes from empty to one entry, so a single
        // registration serves all animations until the list is empty again.
        CxWindowApp* app = CxWindowApp::GetWindowApp();
        if (app)
            app->AddLoopCallback(UpdateAll);
    }
    m_cAnimationList.AddToTail(this);
}

CxAnimation::~CxAnimation()
{
    // An animation can have several operations under way at once, for example Update inside
    // OnPathEnd's callback, so the whole chain is searched and all its marks are cleared.
    for (LiveMark* mark = LiveMark::s_pLive; mark; mark = mark->pOuter)
        if (mark->pAnimation == this)
            mark->bAlive = false;
    RemoveAllPaths();
    CxListNode<CxAnimation*>* node = m_cAnimationList.Find(this);
    if (node) {
        // Nested walks may wait on the same node, so each one is moved on before the node is
        // removed. With A, B, C listed, if A's callback deletes B while pNext is B, pNext becomes
        // C.
        for (AnimWalk* walk = s_pWalk; walk; walk = walk->pOuter)
            if (walk->pNext == node)
                walk->pNext = node->GetNext();
        m_cAnimationList.Remove(node);
    }
    if (m_cAnimationList.IsEmpty()) {
        CxWindowApp* app = CxWindowApp::GetWindowApp();
        if (app)
            app->RemoveLoopCallback(UpdateAll);
    }
}

void CxAnimation::UpdateAll()
{
    // The integer division gives 33, and the elapsed time must exceed it, hence at least 34 ms
    // between walks.
    if (m_cPaceTimer.IsActive() && m_cPaceTimer.GetElapsed() <= 1000UL / UPDATE_RATE)
        return;
    // A scope object puts the walk on the chain and takes it off again on leaving, so s_pWalk
    // never keeps pointing at a dead stack frame.
    struct WalkScope {
        AnimWalk cWalk;
        WalkScope() : cWalk{m_cAnimationList.GetHead(), s_pWalk} { s_pWalk = &cWalk; }
        ~WalkScope() { s_pWalk = cWalk.pOuter; }
    } scope;
    while (scope.cWalk.pNext) {
        CxListNode<CxAnimation*>* node = scope.cWalk.pNext;
        scope.cWalk.pNext = node->GetNext();
        CxAnimation* a = node->GetData();
        if (a)
            a->Update();
    }
    // Restarted after the walk, so the interval is measured from the end of one walk to the start
    // of the next.
    m_cPaceTimer.Start(0);
}

// Called by the display object's destructor. The running flag and the timers are left as they are;
// Update returns early while the pointer is null. Nothing here calls back, so a plain walk is
// enough.
void CxAnimation::ForgetDisplayObject(CxDisplayObject* object)
{
    if (!object)
        return;
    for (CxListNode<CxAnimation*>* node = m_cAnimationList.GetHead(); node; node = node->GetNext()) {
        CxAnimation* a = node->GetData();
        if (a && a->m_pObject == object)
            a->m_pObject = nullptr;
    }
}

// --- state ---

ERROR_CODE CxAnimation::Start(long path)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Pauses still outstanding are dropped and the repeat count is taken afresh from the path. The
    // index may be negative or too large, since SetCurPath reduces it.
    m_lFlags |= FLAG_RUNNING;
    m_nPauseCount = 0;
    SetCurPath(path, TRUE);
    return GetErrorCode();
}

// The current path index and the object's position are kept. The leads are cleared because they
// only mean something relative to the timers stopped here.
ERROR_CODE CxAnimation::Stop()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    m_nPauseCount = 0;
    m_lFlags &= ~FLAG_RUNNING;
    m_cFrameTimer.Stop();
    m_cMoveTimer.Stop();
    m_cDurationTimer.Stop();
    m_lFrameLead = 0;
    m_lDurationLead = 0;
    return GetErrorCode();
}

void CxAnimation::Pause()
{
    ZYL_VALIDATE_VOID();
    // Pauses nest: two calls need two Resume calls. The inner ones find the timers already paused
    // and leave them alone.
    ++m_nPauseCount;
    CxTimer* timers[3] = {&m_cFrameTimer, &m_cMoveTimer, &m_cDurationTimer};
    for (CxTimer* t : timers) {
        if (t->IsActive() && !t->IsPaused())
            t->Pause();
    }
}

void CxAnimation::Resume()
{
    ZYL_VALIDATE_VOID();
    // A resume without a pause is ignored: the count never goes below 0, so the next
    // pause still pauses.
    if (m_nPauseCount <= 0)
        return;
    --m_nPauseCount;
    if (m_nPauseCount != 0)
        return;
    // Only the timers that Pause could have halted are resumed; one the current path does not use
    // stays inactive.
    CxTimer* timers[3] = {&m_cFrameTimer, &m_cMoveTimer, &m_cDurationTimer};
    for (CxTimer* t : timers) {
        if (t->IsActive() && t->IsPaused())
            t->Resume();
    }
}

BOOL CxAnimation::IsRunning()
{
    ZYL_VALIDATE_RET(FALSE);
    return (m_lFlags & FLAG_RUNNING) ? TRUE : FALSE;
}

BOOL CxAnimation::IsPaused()
{
    ZYL_VALIDATE_RET(FALSE);
    return m_nPauseCount > 0;
}

void CxAnimation::SetRelative(BOOL relative)
{
    ZYL_VALIDATE_VOID();
    m_lFlags = relative ? (m_lFlags | FLAG_RELATIVE) : (m_lFlags & ~FLAG_RELATIVE);
}

BOOL CxAnimation::IsRelative()
{
    ZYL_VALIDATE_RET(FALSE);
    return (m_lFlags & FLAG_RELATIVE) ? TRUE : FALSE;
}

void CxAnimation::SetHoldPosition(BOOL hold)
{
    ZYL_VALIDATE_VOID();
    m_lFlags = hold ? (m_lFlags | FLAG_HOLD) : (m_lFlags & ~FLAG_HOLD);
}

BOOL CxAnimation::IsHoldPosition()
{
    ZYL_VALIDATE_RET(FALSE);
    return (m_lFlags & FLAG_HOLD) ? TRUE : FALSE;
}

// Sets the countdown as well as the count, so a call in mid-run starts the counting again.
// OnPathEnd counts down before it tests, so 1, 0 and negative values all give a single pass.
void CxAnimation::SetLoopCount(long n)
{
    ZYL_VALIDATE_VOID();
    m_lLoopCount = n;
    m_lLoopsLeft = n;
}

long CxAnimation::GetLoopCount()
{
    ZYL_VALIDATE_RET(0);
    return m_lLoopCount;
}

void CxAnimation::SetPriorityRange(unsigned long high, unsigned long low)
{
    ZYL_VALIDATE_VOID();
    m_lHighPriority = high;
    m_lLowPriority = low;
}

void CxAnimation::GetPriorityRange(unsigned long& high, unsigned long& low)
{
    ZYL_VALIDATE_VOID();
    high = m_lHighPriority;
    low = m_lLowPriority;
}

void CxAnimation::SetAnchor(long anchor)
{
    ZYL_VALIDATE_VOID();
    m_nAnchor = anchor;
}

long CxAnimation::GetAnchor()
{
    ZYL_VALIDATE_RET(0);
    return m_nAnchor;
}

// Only the pointer changes. The next Update sees that the new object stands elsewhere than
// m_cPosition and takes over its position.
void CxAnimation::SetDisplayObject(CxDisplayObject* object)
{
    ZYL_VALIDATE_VOID();
    m_pObject = object;
}

CxDisplayObject* CxAnimation::GetDisplayObject()
{
    ZYL_VALIDATE_RET(nullptr);
    return m_pObject;
}

void CxAnimation::SetCallback(ZYLANIMCALLBACK callback)
{
    ZYL_VALIDATE_VOID();
    m_pCallback = callback;
}

ZYLANIMCALLBACK CxAnimation::GetCallback()
{
    ZYL_VALIDATE_RET(nullptr);
    return m_pCallback;
}

// --- paths ---

long CxAnimation::NormalizeIndex(long index) const
{
    long n = m_cPaths.GetCount();
    if (n <= 0)
        return index;
    // The remainder keeps the sign of the dividend, so a negative one is raised by n. With 4
    // paths, 5 gives 1, -1 gives 3, and -6 gives -2 and then 2.
    long i = index % n;
    return i < 0 ? i + n : i;
}

// Each record is copied, so the caller keeps its array and the list owns the copies. A null array
// is accepted when count is 0 or less, and then nothing is inserted.
ERROR_CODE CxAnimation::InsertPaths(long index, const CxAnimPath* paths, long count)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(paths != nullptr || count <= 0) || !ZYL_CHECK(index >= 0))
        return GetErrorCode();
    for (long i = 0; i < count; ++i) {
        // The records that no longer fit are left out without an error.
        if (m_cPaths.GetCount() >= CxLinkedList<CxAnimPath*>::MAX_ITEMS)
            break;
        CxAnimPath* copy = ZYL_NEW CxAnimPath;
        if (!copy)
            continue;       // a record that cannot be had is left out
        *copy = paths[i];
        // Whether the list took the copy is told by its count. A copy it refused has no owner and
        // is deleted here.
        long before = m_cPaths.GetCount();
        m_cPaths.InsertBefore(index + i, copy);
        if (m_cPaths.GetCount() != before + 1)
            delete copy;
    }
    return GetErrorCode();
}

// The current index is not adjusted: it afterwards names whichever record has moved into that
// place. If that place is past the end, GetPath returns null and Update does nothing.
ERROR_CODE CxAnimation::RemovePath(long index)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(index >= 0 && index < m_cPaths.GetCount()))
        return GetErrorCode();
    delete m_cPaths.Remove(index);
    return GetErrorCode();
}

ERROR_CODE CxAnimation::RemoveAllPaths()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    while (!m_cPaths.IsEmpty())
        delete m_cPaths.RemoveHead();
    return GetErrorCode();
}

ERROR_CODE CxAnimation::AddPaths(const CxAnimPath* paths, long count)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return InsertPaths(m_cPaths.GetCount(), paths, count);
}

ERROR_CODE CxAnimation::PrependPaths(const CxAnimPath* paths, long count)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return InsertPaths(0, paths, count);
}

long CxAnimation::GetCurPath()
{
    ZYL_VALIDATE_RET(0);
    return m_lCurPath;
}

long CxAnimation::GetNumPaths()
{
    ZYL_VALIDATE_RET(0);
    return m_cPaths.GetCount();
}

// Unlike SetCurPath this does not wrap: -1 stands for the current path, not the last one, and
// other indexes outside the list give null.
CxAnimPath* CxAnimation::GetPath(long index)
{
    ZYL_VALIDATE_RET(nullptr);
    if (index == -1)
        index = m_lCurPath;
    if (index < 0 || index >= m_cPaths.GetCount())
        return nullptr;
    return m_cPaths.GetData(index);
}

long CxAnimation::GetRepeatsLeft()
{
    ZYL_VALIDATE_RET(0);
    return m_lRepeatsLeft;
}

ERROR_CODE CxAnimation::SetCurPath(long index, BOOL restartRepeats)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Stored before the object is checked, so the index changes even when the call reports a
    // missing object.
    m_lCurPath = NormalizeIndex(index);
    if (!m_pObject) {
        ReportError(ERR_UNKNOWN, "No DisplayObject available for CxAnimation::SetCurPath()");
        return GetErrorCode();
    }
    CxAnimPath* path = GetPath(m_lCurPath);
    if (!path)
        return GetErrorCode();

    // OnPathEnd passes FALSE when it repeats a path, so that its countdown goes on instead of
    // starting over.
    if (restartRepeats)
        m_lRepeatsLeft = path->lRepeats == -1 ? 1 : path->lRepeats;

    // Starts from where the object stands, so a coordinate that is not set, or the hold flag,
    // leaves it there. With the object at x 100 and lStartX 20, relative mode gives 120 and
    // absolute mode 20.
    CxPoint p;
    m_pObject->GetAnchorPoint(p, m_nAnchor);
    if (!(m_lFlags & FLAG_HOLD)) {
        const bool relative = (m_lFlags & FLAG_RELATIVE) != 0;
        if (path->lStartX != -1)
            p.x = relative ? ZylClampCoord((long long)p.x + path->lStartX) : path->lStartX;
        if (path->lStartY != -1)
            p.y = relative ? ZylClampCoord((long long)p.y + path->lStartY) : path->lStartY;
    }

    // A timer the previous path left running is stopped, so that it is never read against
    // a path that has no such limit. The time the path before overran its duration counts
    // towards this one's, unless it is a whole duration or more (then the time starts afresh).
    const unsigned long carry = m_lDurationCarry;
    // Taken once and cleared, so that the same overrun is not credited to a second path.
    m_lDurationCarry = 0;
    m_lDurationLead = 0;
    if (path->lDuration != -1) {
        m_cDurationTimer.Start(0);
        // If an 83 ms path ended at 90 ms, the carry is 7, and a following 83 ms path ends when
        // its own timer reaches 76.
        if (carry < (unsigned long)path->lDuration)
            m_lDurationLead = carry;
    } else {
        m_cDurationTimer.Stop();
    }
    m_lFrameLead = 0;
    if (path->lFrameRate != -1)
        m_cFrameTimer.Start(0);
    else
        m_cFrameTimer.Stop();
    // Movement is measured from this moment, so time spent on the previous path does not make the
    // first step longer.
    m_cMoveTimer.Start(0);

    if (path->lSpeed == -1)
        path->lSpeed = 10;

    if (path->lStartFrame != -1) {
        CxSprite* sprite = SpriteOf(m_pObject);
        if (sprite)
            sprite->SetFrame(path->lStartFrame);
    }

    // MoveTo also makes the object visible. The exact position is then set to the same whole
    // pixels, so the next Update does not take this move for someone else's.
    m_pObject->MoveTo(p, m_nAnchor);
    m_cPosition.SetVector((float)p.x, (float)p.y, 0.0f);
    return GetErrorCode();
}

void CxAnimation::ShiftPaths(long dx, long dy)
{
    for (CxListNode<CxAnimPath*>* n = m_cPaths.GetHead(); n; n = n->GetNext()) {
        CxAnimPath* p = n->GetData();
        p->lStartX += dx;
        p->lStartY += dy;
        if (p->lTargetX != -1)
            p->lTargetX += dx;
        if (p->lTargetY != -1)
            p->lTargetY += dy;
    }
}

void CxAnimation::MovePathsTo(const CxPoint* point)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(!m_cPaths.IsEmpty()))
        return;
    CxPoint base;
    if (point) {
        base = *point;
    } else {
        if (!ZYL_CHECK(m_pObject != nullptr))
            return;
        m_pObject->GetAnchorPoint(base, m_nAnchor);
    }
    const CxAnimPath* first = m_cPaths.GetHead()->GetData();
    // The offsets are worked out before the loop changes the first record. With a first start of
    // (100, 50), a target of (200, 50) and the point (10, 10), the shift is (-90, -40) and the
    // target becomes (110, 10). The object itself is not moved.
    ShiftPaths(base.x - first->lStartX, base.y - first->lStartY);
}

void CxAnimation::MakePathsRelative()
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(!m_cPaths.IsEmpty()))
        return;
    const CxAnimPath* first = m_cPaths.GetHead()->GetData();
    ShiftPaths(-first->lStartX, -first->lStartY);
}

// --- stepping ---

unsigned long CxAnimation::PriorityAt(long y)
{
    // Works in 32 bits whatever the size of long, so a negative y wraps and comes out right once
    // the height is added. With high 1000, low 0, parent height 90 and object height 10, the step
    // is 10: y -10 gives 1000, y 40 gives 500, y 90 gives 0. Objects lower in the parent thus get
    // lower priorities, and DrawChildren paints those later, in front.
    uint32_t high = (uint32_t)m_lHighPriority;
    uint32_t low = (uint32_t)m_lLowPriority;
    uint32_t h = (uint32_t)m_pObject->GetHeight();
    CxDisplayObject* parent = m_pObject->GetParent();
    uint32_t H = parent ? (uint32_t)parent->GetHeight() : 0;
    uint32_t span = H + h;
    if (span == 0)
        return high;        // nothing to scale against
    // The division truncates: when the priority range is smaller than the span, the step is 0 and
    // the result is high at any y.
    uint32_t step = (high - low) / span;
    return (unsigned long)(uint32_t)(high - ((uint32_t)y + h) * step);
}

ERROR_CODE CxAnimation::EndPathOnTime(unsigned long overshoot)
{
    LiveMark live(this);
    // The overrun travels in a member because OnPathEnd takes no argument; SetCurPath picks it up
    // if another path begins.
    m_lDurationCarry = overshoot;
    OnPathEnd();
    if (!live.bAlive)
        return ERR_NONE;    // deleted by the callback
    m_lDurationCarry = 0;   // no path took it
    return GetErrorCode();
}

void CxAnimation::StepFrame(const CxAnimPath* path)
{
    CxSprite* sprite = SpriteOf(m_pObject);
    if (!sprite)
        return;
    // The test comes before the step, so the end frame is shown too: start 2 and end 5 give 2, 3,
    // 4, 5, 2. Without a start frame the sprite stays on the end frame.
    if ((path->lFlags & ZYL_PATH_WRAPFRAMES) && sprite->GetFrame() == path->lEndFrame) {
        if (path->lStartFrame != -1)
            sprite->SetFrame(path->lStartFrame);
    } else {
        sprite->NextFrame();
    }
}

ERROR_CODE CxAnimation::Update()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_pObject || !(m_lFlags & FLAG_RUNNING) || m_nPauseCount > 0)
        return GetErrorCode();
    CxAnimPath* path = GetPath(m_lCurPath);
    if (!path)
        return GetErrorCode();

    CxPoint p;
    m_pObject->GetAnchorPoint(p, m_nAnchor);
    // The comparison uses truncated values, so an exact 12.7 still matches pixel 12 and keeps its
    // fraction. On a mismatch the glide goes on from the object's real place.
    if (p.x != ToPixel(m_cPosition.x) || p.y != ToPixel(m_cPosition.y))
        m_cPosition.SetVector((float)p.x, (float)p.y, 0.0f);    // moved by someone else

    // Time is tested first: a path past its duration ends without another move or frame step.
    if (path->lDuration != -1 && m_cDurationTimer.IsActive()) {
        unsigned long ran = m_cDurationTimer.GetElapsed() + m_lDurationLead;
        if (ran >= (unsigned long)path->lDuration)
            return EndPathOnTime(ran - (unsigned long)path->lDuration);
    }

    const bool hold = (m_lFlags & FLAG_HOLD) != 0;
    const bool hasTarget = path->lTargetX != -1 && path->lTargetY != -1;
    // Reaching the target ends the path one update later, so the object has been placed there
    // before the next path begins.
    if (!hold && hasTarget && p.x == path->lTargetX && p.y == path->lTargetY)
        return OnPathEnd();

    CxSprite* sprite = SpriteOf(m_pObject);
    if ((path->lFlags & ZYL_PATH_ENDFRAME) && sprite && sprite->GetFrame() == path->lEndFrame)
        return OnPathEnd();

    if (!hold && hasTarget && m_cMoveTimer.IsActive()) {
        CxVector target((float)path->lTargetX, (float)path->lTargetY, 0.0f);
        CxVector toTarget = target - m_cPosition;
        float remaining = toTarget.Length();
        // The speed is per 100 ms: 40 ms at speed 10 gives 4 pixels.
        float distance = (float)m_cMoveTimer.GetElapsed() * (float)path->lSpeed / 100.0f;
        if (distance >= remaining) {
            // Landing exactly on the target prevents overshooting, and the arrival test above
            // needs equal coordinates.
            m_cPosition = target;
        } else if (remaining > 0.0f) {
            toTarget.Unitize();
            m_cPosition += toTarget * distance;
        }
        long nx = ToPixel(m_cPosition.x);
        long ny = ToPixel(m_cPosition.y);
        // Restarted even when no whole pixel was gained, since the fraction is kept in
        // m_cPosition. At speed 1, three 34 ms updates add 0.34 each and the third moves the
        // object one pixel.
        m_cMoveTimer.Start(0);
        if (nx != p.x || ny != p.y) {
            m_pObject->MoveTo(nx, ny, m_nAnchor);
            if (path->lFlags & ZYL_PATH_PRIORITY)
                m_pObject->SetPriority(PriorityAt(ny));
            if ((path->lFlags & ZYL_PATH_CALLBACK) && m_pCallback) {
                LiveMark live(this);
                m_pCallback(this);
                if (!live.bAlive)
                    return ERR_NONE;        // deleted by the callback
                // The callback may have taken the object away or changed the paths.
                path = GetPath(m_lCurPath);
                if (!m_pObject || !path)
                    return GetErrorCode();
            }
        }
    }

    if (path->lFrameRate > 0 && m_cFrameTimer.IsActive()) {
        // Whole milliseconds: 12 frames a second give 83. Above 1000 the period is 0, and the
        // frame steps at each update with no lead.
        const unsigned long period = 1000UL / (unsigned long)path->lFrameRate;
        unsigned long ran = m_cFrameTimer.GetElapsed() + m_lFrameLead;
        if (ran >= period) {
            m_cFrameTimer.Start(0);
            unsigned long overshoot = ran - period;
            // With a period of 83 and an update at 102 ms the overshoot is 19, so the next frame
            // is due when the timer reaches 64.
            m_lFrameLead = overshoot < period ? overshoot : 0;
            StepFrame(path);
        }
    }

    // Show marks the object's area for redraw, which brings a new frame to the screen. It also
    // makes a hidden object visible again.
    m_pObject->Show();
    return GetErrorCode();
}

ERROR_CODE CxAnimation::OnPathEnd()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_pCallback) {
        LiveMark live(this);
        m_pCallback(this);
        if (!live.bAlive)
            return ERR_NONE;        // deleted by the callback
    }
    // The callback may have stopped or paused the animation or taken its object. The counters and
    // the current path are then left as they are.
    if (!m_pObject || !(m_lFlags & FLAG_RUNNING) || m_nPauseCount > 0)
        return GetErrorCode();

    CxAnimPath* path = GetPath(m_lCurPath);
    // Counted down after the callback, which therefore still sees the run just ended included.
    // With lRepeats 3 the count goes 2, 1, 0, making three runs.
    --m_lRepeatsLeft;
    if (m_lRepeatsLeft > 0)
        return SetCurPath(m_lCurPath, FALSE);
    // The stop flag takes precedence over the remaining paths and loops, and does not apply the
    // end frame as the normal finish below does.
    if (path && (path->lFlags & ZYL_PATH_STOP))
        return Stop();
    if (m_lCurPath + 1 < m_cPaths.GetCount())
        return SetCurPath(m_lCurPath + 1, TRUE);

    --m_lLoopsLeft;
    if (m_lLoopsLeft > 0)
        return SetCurPath(0, TRUE);

    // Finished: the object shows the last path's end frame.
    m_lCurPath = 0;
    Stop();
    CxAnimPath* last = m_cPaths.IsEmpty() ? nullptr : m_cPaths.GetTail()->GetData();
    if (last && last->lEndFrame != -1) {
        CxSprite* sprite = SpriteOf(m_pObject);
        if (sprite)
            sprite->SetFrame(last->lEndFrame);
    }
    m_pObject->Show();
    return GetErrorCode();
}

CxAnimation& CxAnimation::operator=(const CxAnimation& other)
{
    ZYL_VALIDATE_RET(*this);
    // Without this test, self-assignment would delete the very paths it is about to copy.
    if (&other == this)
        return *this;
    // The other's paths replace this animation's own.
    RemoveAllPaths();
    for (CxListNode<CxAnimPath*>* n = other.m_cPaths.GetHead(); n; n = n->GetNext())
        AddPaths(n->GetData(), 1);
    // The timers come along with the path index and the leads, so this animation goes on from the
    // same moment of the path as the other.
    m_cFrameTimer = other.m_cFrameTimer;
    m_cMoveTimer = other.m_cMoveTimer;
    m_cDurationTimer = other.m_cDurationTimer;
    m_pCallback = other.m_pCallback;
    m_pObject = other.m_pObject;
    m_cPosition = other.m_cPosition;
    m_lHighPriority = other.m_lHighPriority;
    m_lLowPriority = other.m_lLowPriority;
    m_lCurPath = other.m_lCurPath;
    m_lRepeatsLeft = other.m_lRepeatsLeft;
    m_lLoopCount = other.m_lLoopCount;
    m_lLoopsLeft = other.m_lLoopsLeft;
    m_nPauseCount = other.m_nPauseCount;
    m_lFrameLead = other.m_lFrameLead;
    m_lDurationLead = other.m_lDurationLead;
    m_lFlags = (m_lFlags & ~(FLAG_RUNNING | FLAG_RELATIVE | FLAG_HOLD)) |
               (other.m_lFlags & (FLAG_RUNNING | FLAG_RELATIVE | FLAG_HOLD));
    return *this;
}
