// CxAnimation: moves and animates one display object along a list of paths.
//
// A path may place the object at a start point (at the animation's anchor), glide it to a
// target at a speed in pixels per 100 ms, step its sprite frames at a frame rate, last a
// duration and repeat; the list as a whole can loop. Every animation is advanced by one
// loop callback of the application, CxAnimation::UpdateAll, at most 30 times a second;
// movement follows the elapsed time, so speed does not depend on the update rate.
//
// In a path record -1 means "not set". Path indexes are taken modulo the number of paths,
// a negative index counting from the end (-1 is the last path).
//
// Timing: a path's frame stepping and its duration keep to the clock on average. The time an
// update comes late (updates are at least 34 ms apart) counts towards the next frame, and the
// time a path overran its duration towards the duration of the path that follows it, so that
// a 12 fps path shows 12 frames a second and a row of 83 ms paths takes 83 ms each. After a
// stall of a whole frame (or path) or more, the animation steps once and starts afresh from
// the present time rather than catching up in a burst.
//
// Callbacks may delete any animation or display object, their own included: the walk of
// UpdateAll goes on with the animations that are left, an animation that is gone is never
// updated nor called back again, and an animation whose display object is deleted is left
// without one (it then does nothing until it is given another).
#ifndef CXANIM_H
#define CXANIM_H

#include "zylcore.h"
#include "cxlist.h"
#include "cxpoint.h"
#include "cxtimer.h"
#include "cxvector.h"

class CxDisplayObject;
class CxAnimation;

// Path flags.
enum : long {
    ZYL_PATH_ENDFRAME = 0x01,     // the path ends when the object shows the end frame
    ZYL_PATH_STOP = 0x02,         // the animation stops when this path has run its repeats
    ZYL_PATH_WRAPFRAMES = 0x04,   // frame stepping goes from the end frame back to the start frame
    ZYL_PATH_CALLBACK = 0x08,     // the callback is called after every move
    ZYL_PATH_PRIORITY = 0x10,     // the priority follows the vertical position
};

struct CxAnimPath {
    long lFlags;
    long lStartX;       // -1 keeps that coordinate
    long lStartY;
    long lTargetX;      // -1 in either: no movement
    long lTargetY;
    long lSpeed;        // pixels per 100 ms; -1 means 10 (written back when the path begins)
    long lFrameRate;    // frames per second; -1 no stepping
    long lDuration;     // milliseconds; -1 no limit
    long lRepeats;      // runs before the next path; -1 means 1
    long lStartFrame;   // -1 keeps the frame
    long lEndFrame;     // -1 none
};

typedef void (*ZYLANIMCALLBACK)(CxAnimation* animation);

class CxAnimation : public CxObject, public CxError {
public:
    enum { UPDATE_RATE = 30 };          // updates per second at most

    CxAnimation();
    virtual ~CxAnimation();

    // --- virtual operations, in slot order ---
    virtual ERROR_CODE Start(long path);
    virtual ERROR_CODE Stop();
    virtual void Pause();
    virtual void Resume();
    virtual BOOL IsRunning();
    virtual BOOL IsPaused();
    virtual void SetRelative(BOOL relative);
    virtual BOOL IsRelative();
    virtual void SetHoldPosition(BOOL hold);
    virtual BOOL IsHoldPosition();
    virtual void SetLoopCount(long n);
    virtual long GetLoopCount();
    virtual void SetPriorityRange(unsigned long high, unsigned long low);
    virtual void GetPriorityRange(unsigned long& high, unsigned long& low);
    virtual void SetAnchor(long anchor);
    virtual long GetAnchor();
    virtual void SetDisplayObject(CxDisplayObject* object);
    virtual CxDisplayObject* GetDisplayObject();
    // Called at each path's end (and after every move with ZYL_PATH_CALLBACK).
    virtual void SetCallback(ZYLANIMCALLBACK callback);
    virtual ZYLANIMCALLBACK GetCallback();
    virtual ERROR_CODE InsertPaths(long index, const CxAnimPath* paths, long count);
    virtual ERROR_CODE RemovePath(long index);
    virtual ERROR_CODE RemoveAllPaths();
    virtual ERROR_CODE AddPaths(const CxAnimPath* paths, long count);
    virtual ERROR_CODE PrependPaths(const CxAnimPath* paths, long count);
    virtual ERROR_CODE SetCurPath(long index, BOOL restartRepeats);
    virtual long GetCurPath();
    virtual long GetNumPaths();
    // The record (owned by the animation) at index, -1 the current one; null when none.
    virtual CxAnimPath* GetPath(long index);
    virtual long GetRepeatsLeft();
    // Shifts every path so that the first starts at the point (null: the object's anchor point).
    virtual void MovePathsTo(const CxPoint* point);
    // Shifts every path so that the first starts at (0, 0).
    virtual void MakePathsRelative();
    virtual ERROR_CODE Update();
    virtual ERROR_CODE OnPathEnd();

    // Replaces this animation's paths with copies of the other's and takes its state.
    CxAnimation& operator=(const CxAnimation& other);

    long GetLoopsLeft() const { return m_lLoopsLeft; }
    const CxVector& GetExactPosition() const { return m_cPosition; }

    // The loop callback that advances every animation.
    static void UpdateAll();
    // Unbinds every animation from a display object that is being destroyed.
    static void ForgetDisplayObject(CxDisplayObject* object);
    static CxLinkedList<CxAnimation*> m_cAnimationList;

protected:
    enum : unsigned long { FLAG_RUNNING = 0x1, FLAG_RELATIVE = 0x2, FLAG_HOLD = 0x4 };

    // The index reduced into the path list (unchanged when there are no paths).
    long NormalizeIndex(long index) const;
    // The priority of the object standing with its anchor at y (ZYL_PATH_PRIORITY).
    unsigned long PriorityAt(long y);
    // Adds (dx, dy) to every start point and to every target coordinate that is set.
    void ShiftPaths(long dx, long dy);
    // Ends the current path at its duration, `overshoot` ms late (carried into the next path).
    ERROR_CODE EndPathOnTime(unsigned long overshoot);
    // Steps the sprite's frame once (flag 0x04 wraps from the end frame to the start frame).
    void StepFrame(const CxAnimPath* path);

    CxLinkedList<CxAnimPath*> m_cPaths;     // owns its records
    CxTimer m_cFrameTimer;
    CxTimer m_cMoveTimer;
    CxTimer m_cDurationTimer;
    ZYLANIMCALLBACK m_pCallback;
    CxDisplayObject* m_pObject;             // not owned
    CxVector m_cPosition;                   // exact position of the anchor point
    long m_nAnchor;
    unsigned long m_lHighPriority;
    unsigned long m_lLowPriority;
    long m_lCurPath;
    long m_lRepeatsLeft;
    long m_lLoopCount;
    long m_lLoopsLeft;
    short m_nPauseCount;
    unsigned long m_lFlags;
    unsigned long m_lFrameLead;         // ms the frame schedule is ahead of the frame timer
    unsigned long m_lDurationLead;      // ms the current path had run when its timer started
    unsigned long m_lDurationCarry;     // a path's overshoot, offered to the path begun next

    static CxTimer m_cPaceTimer;

private:
    CxAnimation(const CxAnimation&) = delete;
};

#endif
