// Drives quibrel.exe from outside, as a player and a light-gun interface would: the
// program runs in its own process with the shared gun-port block, keys and clicks are real
// X input (xdotool), and the window's pictures are read back from the screen.
//
// Nothing waits a fixed time for the program. The gun's codes are given through the block,
// and the block's count of reads tells when the program has read each one (CxCodeWatch);
// the flash window and the hold-off are judged on the program's own clock. With the input
// watched (SetInputWatch), the program logs every window message (DebugLevel 4 and
// MessageSpy in ZYL.INI), and a key or a click is done when the program has taken it: a key
// when its release has reached the window procedure (its press, handled before, has been
// drawn by the frames between), a click when its button-up has. Pictures are waited for.
#ifndef QUIBREL_DRIVER_H
#define QUIBREL_DRIVER_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "cxsharedport.h"
#include "zylgunsim.h"

namespace qtest {

// The program's rules that the driver times the gun by: its flash window after each flash
// and the hold-off after a decision, in milliseconds of its clock.
enum { FLASH_WINDOW_MS = 65, HOLD_OFF_MS = 200 };
// The longest wait for anything the program does: much longer than it ever takes.
constexpr double PATIENCE_MS = 60000;

// The program's pictures, loaded from its images directory: the 8-bit pixels of each
// and the palette's colours.
struct Art {
    long width = 0, height = 0;
    std::vector<BYTE> pixels;   // width * height
    BYTE at(long x, long y) const { return pixels[(size_t)(y * width + x)]; }
};

struct Pictures {
    Art back;
    Art shapes[4];
    COLORREF palette[256];
    bool Load();
};

// The client area of the window as it is on the screen.
struct Frame {
    std::vector<COLORREF> px;   // 640 x 480
    COLORREF at(long x, long y) const { return px[(size_t)(y * 640 + x)]; }
};

// Starts /usr/bin/xdotool with the arguments; false when it could not be started. Nothing
// waits for it: Wine hands back no handle of a host program.
bool XDo(const std::string& args);

// One window message as the program's message spy logged it.
struct SpiedMessage {
    std::string name;   // "WM_KEYUP"
    unsigned long long wParam = 0, lParam = 0;
};

// How a gun shot given by the driver went.
struct GunShotResult {
    bool taken = false;    // the program took the trigger (a debounced read returned it)
    // Every code was read while the flash window it was given in was open by the program's
    // clock, so the program decided the shot on them; otherwise `why` says what was late,
    // and the program may have counted a miss instead.
    bool inTime = false;
    std::string why;
    // The deciding pattern stayed on the interface longer than the program's hold-off after
    // the read that took it: a later poll may have read it again and counted the hit twice.
    bool mayRepeat = false;
    explicit operator bool() const { return taken; }
};

class Program {
public:
    Program();
    ~Program();

    // Before Start: the program logs its window messages, and Key and RightClick wait for
    // the program to have taken them.
    void SetInputWatch(bool on) { m_bWatchInput = on; }

    // Starts the program with the gun interface answering `idle` at `port` (no answer
    // when idle is negative: every port an empty slot), and waits for its first frames.
    // `words` is the program's command line.
    bool Start(unsigned short port = 0x200, int idle = 14, int debugLevel = 1, const std::string& words = "");
    // The program's DEBUG.LOG (in the Windows directory), line by line.
    static std::vector<std::string> LogLines();
    // The window messages logged so far (with the input watched).
    static std::vector<SpiedMessage> SpiedMessages();
    // Ends it with Escape; true when it ended by itself.
    bool Quit();
    bool Running() const;
    // Waits for the program to end by itself.
    bool WaitEnd(DWORD ms);

    // The interface's answer: code in the upper four bits.
    void Code(int code, unsigned short port = 0);
    // Gives the code at the interface's port and watches what the program reads of it; the
    // program acts on it after `acting` reads (CxCodeWatch).
    CxCodeWatch Give(int code, long acting = 1);
    // Waits until the program has read the code given that far (false: it did not).
    bool WaitFor(CxCodeWatch& code, CxCodeWatch::Stage stage);
    // The program's clock.
    DWORD Ticks() const { return ZylProgramTicks(); }
    // Waits until the program's clock has run more than `ms` past `since`.
    void WaitTicksPast(DWORD since, long ms);
    // Waits for n more polls of the port (frames).
    bool WaitFrames(long n);
    // A whole gun shot: the trigger, the patterns in turn, the end code (13 unless -1),
    // the interface idle; returns once the shot is closed and a decision's hold-off over.
    // With no patterns the end code closes the open shot; with none at all (-1) the flash
    // window runs out.
    GunShotResult GunShot(const std::vector<int>& patterns, int endCode = 13);

    // Presses the keys (xdotool names, separated by blanks) one at a time.
    bool Key(const std::string& keys);
    bool RightClick(long x, long y);
    Frame Capture();
    // Pictures of the window until one satisfies `want` or the patience runs out; the last.
    Frame Shown(const std::function<bool(const Frame&)>& want, double patienceMs = PATIENCE_MS);

    HWND Window() const { return m_hWnd; }
    POINT Origin() const { return m_ptOrigin; }
    const std::string& BlockName() const { return m_sBlock; }
    unsigned short Port() const { return m_nPort; }
    long Reads() const { return m_cGun.GetReadCount(); }

private:
    // The interface through the block; the program gone once its process has ended.
    class Link : public CxSharedGunLink {
    public:
        explicit Link(Program& p) : CxSharedGunLink(p.m_cGun, 0x200), m_rProgram(p) {}
        void Answer(long code) override { m_rProgram.Code((int)code); }
        bool Gone() override { return !m_rProgram.Running(); }

    private:
        Program& m_rProgram;
    };

    // Waits until the spy has logged `count` messages that `match` accepts.
    bool WaitSpied(const std::function<bool(const SpiedMessage&)>& match, size_t count);
    size_t CountSpied(const std::function<bool(const SpiedMessage&)>& match) const;
    bool MovePointer(long x, long y, const std::string& before = "");
    int IdleCode() const { return m_nIdle >= 0 ? m_nIdle : 15; }

    CxSharedPort m_cGun;
    Link m_cLink;
    std::string m_sBlock;
    unsigned short m_nPort;
    int m_nIdle;
    bool m_bWatchInput;
    PROCESS_INFORMATION m_pi;
    HWND m_hWnd;
    POINT m_ptOrigin;
};

// Runs the gun simulator against the program's block with the given arguments; returns
// its exit code and its output.
int RunSimulator(const Program& program, const std::string& args, std::string* output);

} // namespace qtest

#endif
