// What the gun simulator and the programs that drive the target program from outside (its
// end-to-end tests) share: a millisecond clock for timing shots, the program's own clock,
// what the program's reads of the interface prove about the codes given to it, the watch of
// one shot, and the screen read back as the gun's sensor or a test's camera sees it.
#ifndef ZYLGUNSIM_H
#define ZYLGUNSIM_H

#include <windows.h>

#include <functional>
#include <string>

class CxSharedPort;

// Milliseconds on the performance counter.
double ZylGunClockMs();

// The program's clock: the system tick count, on which the program measures its flash
// window and its hold-off. Every process of the machine reads the same count; it may stand
// still for a while and then catch up at once (on a busy machine for a hundred milliseconds
// and more), and then the program's windows end early on the wall clock.
DWORD ZylProgramTicks();
// Milliseconds of the program's clock from `since` to `now`.
inline long ZylTicksBetween(DWORD since, DWORD now) { return (long)(now - since); }

// The interface as a watcher of the program sees it: what the interface answers, how many
// reads of it the program has made, the program's clock and the watcher's own.
class CxGunLink {
public:
    virtual ~CxGunLink() {}
    // The interface answers the gun code from now on.
    virtual void Answer(long code) = 0;
    // Reads of the interface's ports so far.
    virtual long Reads() = 0;
    virtual DWORD Ticks() { return ZylProgramTicks(); }
    virtual double Ms() { return ZylGunClockMs(); }
    // The program has ended: there is nobody left to read the interface.
    virtual bool Gone() { return false; }
};

// The link through the shared gun-port block, answering at one port.
class CxSharedGunLink : public CxGunLink {
public:
    CxSharedGunLink(CxSharedPort& block, unsigned short port) : m_rBlock(block), m_nPort(port) {}
    void Answer(long code) override;
    long Reads() override;

private:
    CxSharedPort& m_rBlock;
    unsigned short m_nPort;
};

// What the program's reads of the interface prove about one code given to it.
//
// The program reads the port one byte at a time, and the block counts each read after it
// has taken its byte. So of the reads counted after the code was written and the count
// taken, the first may still have taken the byte from before; by the second the program
// has read the code ("loaded"), by the third a debounced read, two agreeing in a row, has
// returned it ("taken"), and by the fourth the program has read again after handling it
// ("handled"). A program that acts on a code after `acting` reads of it (one for the wait
// after a flash, two for a frame's debounced poll) has not acted while fewer reads than that
// are counted after the write began: whatever it did with the code (opened or reopened its
// flash window, decided a target, started its hold-off) it did at the program's time of the
// last look that saw so few ("unread"), or later. A stage's time is the program's time at
// the first look that showed it: the reads were made at that time or earlier.
class CxCodeWatch {
public:
    enum Stage { NOT_GIVEN = -1, GIVEN, LOADED, TAKEN, HANDLED };

    CxCodeWatch();
    // Writes the code through the link and starts watching.
    void Give(CxGunLink& link, long code, long acting = 1);
    // Looks at the read count once more; returns the stage reached.
    Stage Look(CxGunLink& link);
    // Looks until the stage is reached, the program has gone or `patienceMs` of the
    // watcher's clock have passed; true when reached.
    bool WaitFor(CxGunLink& link, Stage stage, double patienceMs);

    long Code() const { return m_nCode; }
    Stage Reached() const { return m_eStage; }
    bool Is(Stage s) const { return m_eStage >= s; }
    DWORD UnreadTicks() const { return m_dwUnread; }
    DWORD TicksAt(Stage s) const;
    double GivenMs() const { return m_fGiven; }
    double MsAt(Stage s) const;
    // Watcher's time of the first read counted after the write (-1: none yet).
    double FirstReadMs() const { return m_fFirstRead; }

private:
    long m_nCode;
    long m_lBefore;
    long m_lAfter;
    long m_lActing;
    Stage m_eStage;
    DWORD m_dwUnread;
    DWORD m_adwTicks[3];
    double m_afMs[3];
    double m_fGiven;
    double m_fFirstRead;
};

// How a shot is watched.
struct CxShotRules {
    long windowMs = 65;        // the program's flash window after each flash
    double patienceMs = 30000; // the longest wait for the program to read a code or clear its patterns
    long idle = 14;            // the interface's answer between shots
    long holdOffMs = 200;      // the program's hold-off after a decision: a code read again is dropped
};

// What the watcher of one shot saw. Times are the watcher's, from the moment the trigger
// was set.
struct CxShotReport {
    bool triggerRead = false;  // the program took the trigger
    double readMs = -1;        // its first read after the trigger was set
    int first = -1;            // the pattern seen in the first flash, answered at firstMs
    double firstMs = 0;
    int second = -1;           // the pattern seen in the second flash, answered at secondMs
    double secondMs = 0;
    bool cleared = false;      // the patterns went, at clearMs
    double clearMs = 0;
    // Every answer was read by the program while its flash window was open, by its own
    // clock: the program decided the shot on what the gun saw. Otherwise `why` says what
    // came too late, and the program may have counted a miss.
    bool watched = false;
    std::string why;
    bool ended = false;        // the program ended during the shot
    // The first answer stayed on the interface longer than the program's hold-off after the
    // read that took it: a frame's poll may have read it again once the hold-off was over,
    // while the shot was still open, and decided the shot a second time.
    bool mayRepeat = false;
    // The program's clock at a look that showed two reads of the interface counted after the
    // last answer had left it (0 when no answer was given): every decision of the shot was
    // made by then. A program acts on a byte before it reads the next one, so a decision on an
    // answer it had taken, however long it stalled between the read and the decision, came
    // before that second read; the clock when the answer left bounds nothing.
    DWORD decidedBy = 0;
};

// The watch of one shot, a step at a time: the trigger, the first flash seen and answered,
// a second flash when one comes, the end of the shot, the interface idle again. An answer is
// given only while the program's flash window is open by the program's clock; a flash seen
// later is not answered, and the shot is reported as not watched. The sensor tells the
// pattern that the screen shows at the aimed point (-1 none); what it reports must be seen
// twice in a row, for a screen being redrawn is not a pattern. The first answer is taken back
// (code 0, nothing to report) as soon as the reads prove that the program has read it: the
// second read after it was given, which for a shot decided at once is the next frame's poll.
class CxShotWatcher {
public:
    CxShotWatcher(CxGunLink& link, std::function<int()> sensor, const CxShotRules& rules = CxShotRules());
    // One step; false once the shot is over (the report is then complete).
    bool Step();
    // Steps until the shot is over.
    const CxShotReport& Run();
    const CxShotReport& Report() const { return m_stReport; }

private:
    enum Phase { START, TRIGGER, FIRST, SECOND, CLEARED, END, END_WAIT, DONE };
    // The pattern seen twice in a row (-1 none); -2 while not yet seen twice.
    int Sight();
    long OpenFor(const CxCodeWatch& opener) const;
    void NotWatched(const char* why);
    // The interface answers `code` from now on, in place of the first answer if that was
    // still given.
    void Replace(CxCodeWatch& watch, long code, long acting);

    CxGunLink& m_rLink;
    std::function<int()> m_fnSensor;
    CxShotRules m_stRules;
    CxShotReport m_stReport;
    Phase m_ePhase;
    CxCodeWatch m_cTrigger, m_cFirst, m_cQuiet, m_cSecond, m_cEnd;
    double m_fStart;
    double m_fPhaseStart;
    bool m_bFirstGiven;   // the interface answers the first answer
    bool m_bAnswering;    // the interface answers a pattern
    bool m_bAnswered;     // a pattern was answered in this shot
    DWORD m_dwCleared;   // the program's clock when the patterns were seen gone
    int m_nLast;
    int m_nSame;
};

// A rectangle of the screen copied in one piece into a 32-bit picture of its own, so that
// one grab never mixes two frames.
class CxScreenGrab {
public:
    CxScreenGrab(long width, long height);
    ~CxScreenGrab();

    // Copies the rectangle whose top-left is the screen point (x, y); FALSE when it could
    // not be read (the picture then keeps its last contents).
    BOOL Grab(long x, long y);
    // A pixel of the last grab (0 outside the picture or without one).
    COLORREF At(long x, long y) const;
    long GetWidth() const { return m_nWidth; }
    long GetHeight() const { return m_nHeight; }

private:
    CxScreenGrab(const CxScreenGrab&) = delete;
    CxScreenGrab& operator=(const CxScreenGrab&) = delete;

    long m_nWidth;
    long m_nHeight;
    HDC m_hScreen;
    HDC m_hMem;
    HBITMAP m_hDib;
    HGDIOBJ m_hOld;
    const DWORD* m_pBits;
};

#endif
