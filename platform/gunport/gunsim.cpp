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
//          [--wait MS] [--start MS] [--interval MS] [--watch MS] [--window MS]
//          [--after TICKS] [--linger MS] [--run PROGRAM [--dir DIRECTORY]] X,Y ...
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
//
// The program gives the gun --window ms (65) after each flash, on its own clock (the
// system tick count), and the simulator, on a busy machine, may see a flash too late. So it
// answers a flash only while that window is still open by the program's clock, and it knows
// from the block's count of reads whether the program read each answer in time. A shot
// where anything came too late ends with "; not watched in time: <why>": the program may
// then have counted a miss (it saw no pattern), or the hit if it read the answer anyway.
// Every wait for the program (to read the trigger, to clear its patterns, to read the end
// of the shot) lasts at most --watch ms (30000).
//
// The first answer is taken back (code 0, nothing to report) as soon as the count of reads
// proves that the program has read it: a later poll that read it again after the decision's
// hold-off (200 ms, on the program's clock) would decide the shot once more. When it was
// taken back later than that, the line says "; may count twice: ...": the program may have
// counted that hit twice. The shots are --interval ms apart, and a trigger is pulled only once the
// hold-off after the last shot's decisions is over by the program's clock, so that the
// program does not drop it: the decisions were all made by the program's second read of the
// interface after the last answer left it (not by the time the answer left: the program may
// stall between a read and what it does with it). The last line says by when, on the
// program's clock ("gunsim: shots done; decisions made by tick N"), and --after N makes the
// first trigger of a later run wait for that hold-off too (another simulator's, or a
// driver's, decisions).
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
    long watchMs = 30000;
    long windowMs = 65;
    long lingerMs = 0;
    DWORD after = 0;   // the program's clock by which earlier decisions were made (0: none)
    std::string run;
    std::string dir;
    std::vector<POINT> shots;
};

void Usage()
{
    std::fprintf(stderr,
                 "usage: gunsim [--block NAME] [--port P] [--idle CODE] [--class NAME] [--wait MS]\n"
                 "              [--start MS] [--interval MS] [--watch MS] [--window MS] [--after TICKS]\n"
                 "              [--linger MS] [--run PROGRAM [--dir DIRECTORY]] X,Y ...\n");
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
        } else if (a == "--watch" && value(1, 3600000)) {
            o->watchMs = v;
        } else if (a == "--window" && value(1, 10000)) {
            o->windowMs = v;
        } else if (a == "--linger" && value(0, 3600000)) {
            o->lingerMs = v;
        } else if (a == "--after" && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long long t = std::strtoull(argv[i + 1], &end, 10);
            if (!argv[i + 1][0] || *end || t > 0xFFFFFFFFull)
                return false;
            o->after = (DWORD)t;
            ++i;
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

// The interface through the block, and the program that may end meanwhile.
class Link : public CxSharedGunLink {
public:
    Link(CxSharedPort& gun, unsigned short port, const Program& program)
        : CxSharedGunLink(gun, port), m_rProgram(program)
    {
    }
    bool Gone() override { return m_rProgram.Process() && WaitForSingleObject(m_rProgram.Process(), 0) == WAIT_OBJECT_0; }

private:
    const Program& m_rProgram;
};

// One shot at client point p of the window: trigger, watch, report, end. `decided` is the
// program's clock by which the shot before made its decisions (0: none); the trigger waits
// until their hold-off is over by that clock, else the program would drop it. Returns the
// clock by which this shot made its decisions (`decided` when it gave no answer).
DWORD Fire(CxGunLink& link, const Options& o, HWND window, int number, POINT client, DWORD decided)
{
    POINT p = client;
    ClientToScreen(window, &p);
    Sensor sensor;
    CxShotRules rules;
    rules.windowMs = o.windowMs;
    rules.patienceMs = (double)o.watchMs;
    rules.idle = o.idle;
    while (decided && ZylTicksBetween(decided, ZylProgramTicks()) <= rules.holdOffMs && !link.Gone())
        Sleep(1);
    CxShotWatcher watcher(link, [&sensor, p] { return sensor.See(p); }, rules);
    const CxShotReport& r = watcher.Run();

    std::printf("shot %d at %ld,%ld:", number, client.x, client.y);
    if (!r.triggerRead) {
        std::printf(" trigger not read within %ld ms%s\n", o.watchMs, r.ended ? " (the program ended)" : "");
        return r.decidedBy ? r.decidedBy : decided;
    }
    std::printf(" trigger read after %.1f ms", r.readMs);
    if (r.first < 0)
        std::printf(", no pattern seen");
    else
        std::printf(", first %d after %.1f ms", r.first, r.firstMs);
    if (r.second >= 0)
        std::printf(", second %d after %.1f ms", r.second, r.secondMs);
    if (r.cleared)
        std::printf(", cleared after %.1f ms", r.clearMs);
    if (r.mayRepeat)
        std::printf("; may count twice: the first answer stayed past the hold-off");
    if (!r.watched)
        std::printf("; not watched in time: %s", r.why.c_str());
    std::printf("\n");
    // A shot without an answer decided nothing; the earlier decisions' hold-off still holds.
    return r.decidedBy ? r.decidedBy : decided;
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
        Link link(gun, o.port, program);
        bool ended = program.Ended((DWORD)o.startMs);
        DWORD decided = o.after;
        for (size_t i = 0; i < o.shots.size() && !ended; ++i) {
            if (i && program.Ended((DWORD)o.intervalMs))
                break;
            decided = Fire(link, o, window, (int)i + 1, o.shots[i], decided);
        }
        if (decided)
            std::printf("gunsim: shots done; decisions made by tick %lu\n", (unsigned long)decided);
        else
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
