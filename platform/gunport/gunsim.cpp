// gunsim: a light gun and its interface, simulated for the target program.
//
// It plays the interface at one port of the shared gun-port block (named by --block or by
// the environment variable ZYL_GUNPORT): the idle answer, the trigger, the pattern the
// gun's sensor saw, the end of the shot. For each shot it aims at a point of the program's
// window (client coordinates), pulls the trigger, watches what the screen really shows
// there, and reports the code patterns it sees: the first flash, a second flash when one
// comes, then the end of the shot.
//
//   gunsim [--block NAME] [--port 0x200] [--idle 14] [--class ZylWindowParent]
//          [--wait MS] [--start MS] [--interval MS] [--watch MS] [--linger MS]
//          [--run PROGRAM [--dir DIRECTORY]] X,Y ...
//
// With --run the simulator starts the program itself (in DIRECTORY, by default the
// program's own), with ZYL_GUNPORT naming the block (one of its own unless --block names
// one), and after the shots and the linger time ends it with Escape. It also ends when the
// program it started has ended (a player pressed Escape): no shot is fired after that, and
// the linger time is cut short.
//
// A point is lit where the screen shows white and dark where it shows black; four
// vertically adjacent points give the pattern, as the program's own decoder reads them.
// Times are from the moment the trigger was set; "trigger read" is when the program first
// read the port after it.
#include "cxsharedport.h"
#include "zylgunsim.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string block;
    unsigned short port = ZYL_GUNPORT_FIRST;
    int idle = 14;
    std::string windowClass = "ZylWindowParent";
    long waitMs = 30000;
    long startMs = 1000;
    long intervalMs = 500;
    long watchMs = 150;
    long lingerMs = 0;
    std::string run;
    std::string dir;
    std::vector<POINT> shots;
};

void Usage()
{
    std::fprintf(stderr,
                 "usage: gunsim [--block NAME] [--port P] [--idle CODE] [--class NAME] [--wait MS]\n"
                 "              [--start MS] [--interval MS] [--watch MS] [--linger MS]\n"
                 "              [--run PROGRAM [--dir DIRECTORY]] X,Y ...\n");
}

bool ParseLong(const char* s, long lo, long hi, long* out)
{
    char* end = nullptr;
    long v = std::strtol(s, &end, 0);
    if (!s[0] || *end || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

bool ParseArgs(int argc, char** argv, Options* o)
{
    char env[128];
    DWORD n = GetEnvironmentVariableA(CxSharedPort::EnvName(), env, sizeof(env));
    if (n > 0 && n < sizeof(env))
        o->block = env;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        long v = 0;
        auto value = [&](long lo, long hi) {
            if (i + 1 >= argc || !ParseLong(argv[i + 1], lo, hi, &v))
                return false;
            ++i;
            return true;
        };
        if (a == "--block" && i + 1 < argc) {
            o->block = argv[++i];
        } else if (a == "--run" && i + 1 < argc) {
            o->run = argv[++i];
        } else if (a == "--dir" && i + 1 < argc) {
            o->dir = argv[++i];
        } else if (a == "--class" && i + 1 < argc) {
            o->windowClass = argv[++i];
        } else if (a == "--port" && value(ZYL_GUNPORT_FIRST, ZYL_GUNPORT_LAST)) {
            o->port = (unsigned short)v;
        } else if (a == "--idle" && value(0, 15)) {
            o->idle = (int)v;
        } else if (a == "--wait" && value(0, 600000)) {
            o->waitMs = v;
        } else if (a == "--start" && value(0, 600000)) {
            o->startMs = v;
        } else if (a == "--interval" && value(0, 600000)) {
            o->intervalMs = v;
        } else if (a == "--watch" && value(1, 10000)) {
            o->watchMs = v;
        } else if (a == "--linger" && value(0, 3600000)) {
            o->lingerMs = v;
        } else if (!a.empty() && a[0] != '-' && a.find(',') != std::string::npos) {
            long x, y;
            std::string xs = a.substr(0, a.find(',')), ys = a.substr(a.find(',') + 1);
            if (!ParseLong(xs.c_str(), -32768, 32767, &x) || !ParseLong(ys.c_str(), -32768, 32767, &y))
                return false;
            o->shots.push_back(POINT{x, y});
        } else {
            return false;
        }
    }
    if (o->block.empty() && !o->run.empty())
        o->block = "quibrel-gun-" + std::to_string(GetCurrentProcessId());
    return !o->block.empty();
}

// The started program's process and thread handles, closed with their owner.
class Program {
public:
    Program() { ZeroMemory(&m_stInfo, sizeof(m_stInfo)); }
    ~Program()
    {
        if (m_stInfo.hThread)
            CloseHandle(m_stInfo.hThread);
        if (m_stInfo.hProcess)
            CloseHandle(m_stInfo.hProcess);
    }
    PROCESS_INFORMATION* Info() { return &m_stInfo; }
    HANDLE Process() const { return m_stInfo.hProcess; }
    // Waits up to ms for the program to end; true when it has ended. Without a program
    // (none started) it only waits.
    bool Ended(DWORD ms) const
    {
        if (!m_stInfo.hProcess) {
            Sleep(ms);
            return false;
        }
        return WaitForSingleObject(m_stInfo.hProcess, ms) == WAIT_OBJECT_0;
    }

private:
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    PROCESS_INFORMATION m_stInfo;
};

// Starts the program with the block named in its environment.
bool StartProgram(const Options& o, PROCESS_INFORMATION* pi)
{
    SetEnvironmentVariableA(CxSharedPort::EnvName(), o.block.c_str());
    std::string dir = o.dir;
    if (dir.empty()) {
        size_t cut = o.run.find_last_of("\\/");
        dir = cut == std::string::npos ? "." : o.run.substr(0, cut);
    }
    std::string command = "\"" + o.run + "\"";
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    ZeroMemory(pi, sizeof(*pi));
    return CreateProcessA(o.run.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, pi) != 0;
}

// Ends the program as a player would (Escape), or at last by force.
void EndProgram(Program& program, HWND window)
{
    if (window && IsWindow(window)) {
        PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 1);
        PostMessageA(window, WM_KEYUP, VK_ESCAPE, 0xC0000001);
    }
    if (WaitForSingleObject(program.Process(), 10000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "gunsim: the program did not end; stopping it\n");
        TerminateProcess(program.Process(), 1);
    }
}

// The sensor: a 1 x 4 column of the screen.
class Sensor {
public:
    Sensor() : m_cColumn(1, 4) {}

    // The pattern seen from p downward: each point white (lit) or black (dark); -1 when
    // any is neither or none of the four patterns fits.
    int See(POINT p)
    {
        if (!m_cColumn.Grab(p.x, p.y))
            return -1;
        int lit[4];
        for (int k = 0; k < 4; ++k) {
            COLORREF c = m_cColumn.At(0, k);
            if (c == RGB(255, 255, 255))
                lit[k] = 1;
            else if (c == RGB(0, 0, 0))
                lit[k] = 0;
            else
                return -1;
        }
        return ZylGunPattern(lit[0], lit[1], lit[2], lit[3]);
    }

private:
    CxScreenGrab m_cColumn;
};

HWND WaitForWindow(const Options& o, const Program& program)
{
    double end = ZylGunClockMs() + (double)o.waitMs;
    for (;;) {
        HWND w = FindWindowA(o.windowClass.c_str(), nullptr);
        if (w && IsWindowVisible(w))
            return w;
        if (ZylGunClockMs() >= end || program.Ended(50))
            return nullptr;
    }
}

// One shot at client point p of the window: trigger, watch, report, end.
void Fire(CxSharedPort& gun, const Options& o, HWND window, int number, POINT client)
{
    POINT p = client;
    ClientToScreen(window, &p);
    Sensor sensor;
    int first = -1, second = -1;
    // What the sensor reports must have been seen twice in a row: a screen being
    // redrawn is not a pattern.
    int last = -2, same = 0;
    double t0 = ZylGunClockMs(), tRead = -1, tFirst = 0, tSecond = 0, tClear = 0;
    gun.Write(o.port, ZylGunAnswer(7));
    const long reads = gun.GetReadCount();
    for (;;) {
        double t = ZylGunClockMs() - t0;
        if (t > (double)o.watchMs)
            break;
        // The program's first read after the trigger: from there its flash window runs.
        if (tRead < 0 && gun.GetReadCount() != reads)
            tRead = t;
        int now = sensor.See(p);
        same = now == last ? same + 1 : 1;
        last = now;
        if (same < 2)
            continue;
        int seen = now;
        if (first < 0) {
            if (seen >= 0) {
                first = seen;
                tFirst = t;
                gun.Write(o.port, ZylGunAnswer(3 + seen));
            }
        } else if (seen < 0) {
            tClear = t;
            break;
        } else if (seen != first && second < 0) {
            second = seen;
            tSecond = t;
            gun.Write(o.port, ZylGunAnswer(3 + seen));
        }
    }
    // End of the shot, held long enough for a frame to read it, then idle again.
    gun.Write(o.port, ZylGunAnswer(13));
    Sleep(40);
    gun.Write(o.port, ZylGunAnswer(o.idle));

    std::printf("shot %d at %ld,%ld:", number, client.x, client.y);
    if (first < 0) {
        std::printf(" no pattern seen\n");
        return;
    }
    std::printf(" trigger read after %.1f ms, first %d after %.1f ms", tRead < 0 ? 0.0 : tRead, first, tFirst);
    if (second >= 0)
        std::printf(", second %d after %.1f ms", second, tSecond);
    if (tClear > 0)
        std::printf(", cleared after %.1f ms", tClear);
    else
        std::printf(", not cleared within %ld ms", o.watchMs);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    Options o;
    if (!ParseArgs(argc, argv, &o)) {
        Usage();
        return 2;
    }
    CxSharedPort gun;
    if (!gun.Create(o.block.c_str())) {
        std::fprintf(stderr, "gunsim: cannot make the gun-port block \"%s\"\n", o.block.c_str());
        return 1;
    }
    gun.Write(o.port, ZylGunAnswer(o.idle));
    std::printf("gunsim: interface at port 0x%03X, block \"%s\"\n", o.port, o.block.c_str());
    Program program;
    const bool running = !o.run.empty();
    if (running && !StartProgram(o, program.Info())) {
        std::fprintf(stderr, "gunsim: cannot start %s\n", o.run.c_str());
        return 1;
    }
    HWND window = nullptr;
    if (!o.shots.empty() || running) {
        window = WaitForWindow(o, program);
        if (!window) {
            std::fprintf(stderr, "gunsim: no window of class \"%s\"\n", o.windowClass.c_str());
            if (running)
                TerminateProcess(program.Process(), 1);
            return 1;
        }
        // Every wait also watches the program that was started: once it has ended there
        // is nothing left to shoot at.
        bool ended = program.Ended((DWORD)o.startMs);
        for (size_t i = 0; i < o.shots.size() && !ended; ++i) {
            if (i && program.Ended((DWORD)o.intervalMs))
                break;
            Fire(gun, o, window, (int)i + 1, o.shots[i]);
        }
        std::printf("gunsim: shots done\n");
    }
    if (program.Ended((DWORD)o.lingerMs)) {
        std::printf("gunsim: the program has ended\n");
        return 0;
    }
    if (running)
        EndProgram(program, window);
    return 0;
}
