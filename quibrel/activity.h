// Activity: the shooting activity, a full-screen window of the game with shootable targets.
//
// It holds the targets (code sprites, at most 12, not owned), counts shots, answers
// Escape and Alt+F4 (quit), Space (reload) and F4 (flash mode), and carries the light-gun
// hit detection: the gun port is polled once per frame (PollGun), a trigger flashes every
// visible target with its code pattern (target i shows pattern i mod 4), and the pattern
// the gun reports (with a second flash where several targets showed it) names the target
// hit. The right mouse button stands in for the gun: the pixels under the pointer are
// decoded instead. A shot ends in OnHit or OnMiss, which derived activities override; a
// mouse shot whose patterns name no target ends in neither (a gun shot then times out as a
// miss). Before either hook runs the patterns are gone, the room stands in its place again
// and the shot's state is settled, so a hook may run frames of its own (a message box).
//
// Gun codes, the upper four bits of the byte read from g_nGunPort:
//   0      nothing to report (never handed on, never remembered)
//   3..6   the gun saw pattern 0..3          7   trigger       8   reload
//   13     end of the shot                   others are ignored
// At start-up the interface is recognised by an upper nibble of 13 or 14.
#ifndef ACTIVITY_H
#define ACTIVITY_H

#include "cxgame.h"
#include "cxlist.h"
#include "cxtimer.h"
#include "codespr.h"

// The port of the light-gun interface (0x200 until the start-up probe sets it).
extern unsigned short g_nGunPort;
// The last code PollGun handed on; one value for all activities.
extern long g_nLastGunCode;
// How long a shot stays open after a flash, in milliseconds.
extern unsigned long g_nFlashWindow;
// The target chosen by the pair (first pattern, second pattern) of a shot with a second
// flash; the diagonal (-1) is never looked up.
extern const long g_anSecondFlash[4][4];

// Reads the gun code (upper four bits) from g_nGunPort once.
long ZylReadGunCode();
// The target that a shot's first and second pattern name (g_anSecondFlash), or -1 when
// they are no such pair.
long ZylSecondFlashTarget(long first, long second);

class Activity : public ActivityBase {
public:
    enum : long {
        MAX_TARGETS = 12,
        DEFAULT_SHOTS = 6,
        HOLD_OFF_MS = 200,          // gun events dropped after each hit decision
        DEBOUNCE_READS = 16,        // reads one poll may spend agreeing on a code
    };
    // Gun codes.
    enum : long {
        GUN_NONE = 0,
        GUN_PATTERN_FIRST = 3,
        GUN_PATTERN_LAST = 6,
        GUN_TRIGGER = 7,
        GUN_RELOAD = 8,
        GUN_END = 13,
        GUN_IDLE = 14,
    };

    Activity();
    ~Activity() override;

    // --- overrides ---
    void OnKeyDown(long key, long repeat) override;
    void OnMouseMove(unsigned long keys, const CxPoint& point) override;
    void OnLButtonDown(unsigned long keys, const CxPoint& point) override;
    // The mouse shot: point in the activity's (= the screen's) coordinates.
    void OnRButtonDown(unsigned long keys, const CxPoint& point) override;
    ERROR_CODE Start() override;
    ERROR_CODE Stop() override;
    void Update() override;

    // --- new virtual operations, in slot order ---
    virtual void BeginBusy();
    virtual void EndBusy();
    virtual BOOL IsBusy();
    // Reads the port (debounced) and drives the shot; once per frame while not busy.
    virtual void PollGun();
    virtual void OnGunEvent(long code);
    virtual void OnShot();
    virtual void OnHit(CodeSprite* target);
    virtual void OnMiss();
    virtual void Reload();
    // Forgets every target (deletes none).
    virtual void ClearTargets();
    // FALSE when the list already holds MAX_TARGETS, for null, or when the list could not
    // take it (no memory).
    virtual BOOL AddTarget(CodeSprite* target);
    // FALSE for null.
    virtual BOOL RemoveTarget(CodeSprite* target);
    virtual ERROR_CODE PreLoad();

    // --- non-virtual members ---
    // Lowered to the maximum when larger.
    ERROR_CODE SetShots(long n);
    long GetShots() const { return m_nShots; }
    long GetMaxShots() const { return m_nMaxShots; }
    long GetNumTargets() const { return m_cTargets.GetCount(); }
    CodeSprite* GetTarget(long index) const;
    BOOL IsFlashMode() const { return m_bFlashMode ? TRUE : FALSE; }
    BOOL IsShotOpen() const { return m_cFlashTimer.IsActive() ? TRUE : FALSE; }

    // Every visible target shows its pattern (position mod 4); drawn at once.
    void FlashAll();
    // The targets that showed pattern c (c, c + 4, c + 8) show the other patterns in turn;
    // drawn at once.
    void FlashSecond(long c);
    // Every target shows its image again (redrawn with the next frame).
    void ClearCodes();
    // Whether a first pattern c was shown by more than one target (c, c + 4, c + 8), so
    // that a second flash must tell them apart.
    BOOL NeedsSecondFlash(long c) const;
    // The pattern (0 to 3) that four vertically adjacent screen pixels from (x, y) show,
    // or -1: downward, or upward within the bottom four rows; only inside the screen.
    long DecodePixels(long x, long y);

protected:
    // A code read twice alike, within DEBOUNCE_READS reads; 0 when the port never settles.
    long ReadDebounced();
    // Busy-reads the port while it answers the trigger, until the flash window ends.
    long WaitForNextCode();
    // OnHit with target t when there is one; FALSE (nothing called) otherwise.
    BOOL HitTarget(long t);
    // Hit decision of the gun path for target t.
    void Decide(long t);
    // Ends an open shot: a miss unless something was hit.
    void CloseShot();
    // A shot is open and its flash window has run out.
    BOOL IsWindowOver();
    void Trace(const char* prefix, const char* stage);
    CxDisplayApp* App() const;
    // Draws the dirty rectangles and presents them at once: the gun must see the flash.
    void PushToScreen();
    // The codes must reach the gun (and the pixel decoder) wherever a shot points, also
    // where something else of the scene stands over the room, such as the game's labels:
    // while they are shown the room is drawn in front of its siblings, and afterwards it
    // goes back to its place (what stood over it is then drawn again).
    void StandInFront();
    void StandBack();

    CxLinkedList<CodeSprite*> m_cTargets;
    long m_nBusy;
    long m_nShots;
    long m_nMaxShots;
    CxTimer m_cFlashTimer;
    CxTimer m_cHoldOffTimer;
    unsigned long m_bFlashMode;
    unsigned long m_bFirstFlash;
    unsigned long m_bHit;
    long m_nFirstCode;
    long m_NumPreLoadCalls;
    unsigned long m_nRestPriority;   // the priority while the room is not in front
    unsigned long m_bInFront;

private:
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;
};

#endif
