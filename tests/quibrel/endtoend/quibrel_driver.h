// Drives quibrel.exe from outside, as a player and a light-gun interface would: the
// program runs in its own process with the shared gun-port block, keys and clicks are real
// X input (xdotool), and the window's pictures are read back from the screen.
#ifndef QUIBREL_DRIVER_H
#define QUIBREL_DRIVER_H

#include <windows.h>

#include <string>
#include <vector>

#include "cxsharedport.h"
#include "zylgunsim.h"

namespace qtest {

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

// Runs /usr/bin/xdotool with the arguments and waits for it.
bool XDo(const std::string& args);

class Program {
public:
    Program();
    ~Program();

    // Starts the program with the gun interface answering `idle` at `port` (no answer
    // when idle is negative: every port an empty slot), and waits for its first frames.
    // `words` is the program's command line.
    bool Start(unsigned short port = 0x200, int idle = 14, int debugLevel = 1, const std::string& words = "");
    // The program's DEBUG.LOG (in the Windows directory), line by line.
    static std::vector<std::string> LogLines();
    // Ends it with Escape; true when it ended by itself.
    bool Quit();
    bool Running() const;
    // Waits for the program to end by itself.
    bool WaitEnd(DWORD ms);

    // The interface's answer: code in the upper four bits.
    void Code(int code, unsigned short port = 0);
    // Waits for n more polls of the port (frames).
    bool WaitFrames(long n);
    // Waits until the program reads the port in a tight loop (a flash is on the screen).
    bool WaitFlashWait(long timeoutMs = 1000);
    // A whole gun shot: trigger, the patterns in turn, the end code (13 unless -1), idle.
    bool GunShot(const std::vector<int>& patterns, int endCode = 13);

    bool Key(const std::string& keys);
    bool RightClick(long x, long y);
    Frame Capture();

    HWND Window() const { return m_hWnd; }
    POINT Origin() const { return m_ptOrigin; }
    const std::string& BlockName() const { return m_sBlock; }
    unsigned short Port() const { return m_nPort; }
    long Reads() const { return m_cGun.GetReadCount(); }

private:
    CxSharedPort m_cGun;
    std::string m_sBlock;
    unsigned short m_nPort;
    int m_nIdle;
    PROCESS_INFORMATION m_pi;
    HWND m_hWnd;
    POINT m_ptOrigin;
};

// Runs the gun simulator against the program's block with the given arguments; returns
// its exit code and its output.
int RunSimulator(const Program& program, const std::string& args, std::string* output);

} // namespace qtest

#endif
