// The outside driver of quibrel.exe: process, gun-port block, X input, screen pictures.
#include "quibrel_driver.h"

#include "cxbitmap.h"
#include "cxstring.h"
#include "zyltest.h"

#include <cstdio>

namespace qtest {

namespace {

bool LoadArt(const std::string& path, Art* art, COLORREF* palette)
{
    CxBitmap b;
    if (b.Load(CxString(path.c_str())) != ERR_NONE || b.GetBpp() != 8)
        return false;
    art->width = b.GetWidth();
    art->height = b.GetHeight();
    art->pixels.resize((size_t)(art->width * art->height));
    for (long y = 0; y < art->height; ++y)
        for (long x = 0; x < art->width; ++x)
            art->pixels[(size_t)(y * art->width + x)] = (BYTE)b.GetPixel(x, y);
    if (palette) {
        const BYTE* rgb = b.GetPalette();
        if (!rgb)
            return false;
        for (int i = 0; i < 256; ++i)
            palette[i] = RGB(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
    }
    return true;
}

bool Run(const std::string& command, DWORD timeoutMs, HANDLE out = nullptr, DWORD* exitCode = nullptr)
{
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    if (out) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = out;
        si.hStdError = out;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof(pi));
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, out ? TRUE : FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    bool ended = WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(pi.hProcess, 99);
    if (exitCode)
        GetExitCodeProcess(pi.hProcess, exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ended;
}

std::string WindowsDir()
{
    char dir[MAX_PATH];
    UINT n = GetWindowsDirectoryA(dir, sizeof(dir));
    return std::string(dir, n);
}

} // namespace

bool Pictures::Load()
{
    std::string dir = QUIBREL_IMAGES;
    if (!LoadArt(dir + "/back.pcx", &back, palette))
        return false;
    for (int i = 0; i < 4; ++i)
        if (!LoadArt(dir + "/spr" + std::to_string(i + 1) + ".pcx", &shapes[i], nullptr))
            return false;
    return true;
}

bool XDo(const std::string& args)
{
    // Its own output handles: a child that shared the test's would take them over.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    bool ok = Run("/usr/bin/xdotool " + args, 20000, nul == INVALID_HANDLE_VALUE ? nullptr : nul);
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    return ok;
}

Program::Program() : m_nPort(0x200), m_nIdle(14), m_hWnd(nullptr), m_ptOrigin{0, 0}
{
    ZeroMemory(&m_pi, sizeof(m_pi));
}

Program::~Program()
{
    if (m_pi.hProcess) {
        if (Running())
            TerminateProcess(m_pi.hProcess, 98);
        WaitForSingleObject(m_pi.hProcess, 5000);
        CloseHandle(m_pi.hThread);
        CloseHandle(m_pi.hProcess);
    }
}

bool Program::WaitEnd(DWORD ms) { return m_pi.hProcess && WaitForSingleObject(m_pi.hProcess, ms) == WAIT_OBJECT_0; }

bool Program::Running() const { return m_pi.hProcess && WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT; }

void Program::Code(int code, unsigned short port)
{
    m_cGun.Write(port ? port : m_nPort, ZylGunAnswer(code));
}

std::vector<std::string> Program::LogLines() { return zyltest::ReadLogLines(WindowsDir() + "\\DEBUG.LOG"); }

bool Program::Start(unsigned short port, int idle, int debugLevel, const std::string& words)
{
    static int s_nRuns = 0;
    m_nPort = port;
    m_nIdle = idle;
    m_sBlock = "quibrel-e2e-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++s_nRuns);
    if (!m_cGun.Create(m_sBlock.c_str()))
        return false;
    if (idle >= 0)
        Code(idle);
    SetEnvironmentVariableA(CxSharedPort::EnvName(), m_sBlock.c_str());
    zyltest::WriteFile(WindowsDir() + "\\ZYL.INI",
                       "[DebugOptions]\r\nDebugLevel=" + std::to_string(debugLevel) +
                           "\r\nMessageBoxOn=0\r\nUseDebugBreak=0\r\nLogWindow=0\r\n");
    zyltest::RemoveFile(WindowsDir() + "\\DEBUG.LOG");

    std::string exe = QUIBREL_EXE;
    std::string dir = exe.substr(0, exe.find_last_of("\\/"));
    std::string command = "\"" + exe + "\"";
    if (!words.empty())
        command += " " + words;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &m_pi))
        return false;
    double end = ZylGunClockMs() + 30000;
    while (ZylGunClockMs() < end && Running()) {
        HWND w = FindWindowA("ZylWindowParent", nullptr);
        DWORD pid = 0;
        if (w)
            GetWindowThreadProcessId(w, &pid);
        if (w && pid == m_pi.dwProcessId && IsWindowVisible(w)) {
            m_hWnd = w;
            break;
        }
        Sleep(20);
    }
    if (!m_hWnd)
        return false;
    POINT p = {0, 0};
    ClientToScreen(m_hWnd, &p);
    m_ptOrigin = p;
    // The pointer rests outside the targets, so the cursor label stays put.
    XDo("mousemove " + std::to_string(p.x + 630) + " " + std::to_string(p.y + 300));
    bool ok = WaitFrames(20);
    Sleep(100);
    return ok;
}

bool Program::Quit()
{
    if (!Running())
        return false;
    Key("Escape");
    bool ended = WaitForSingleObject(m_pi.hProcess, 15000) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(m_pi.hProcess, 97);
    return ended;
}

bool Program::WaitFrames(long n)
{
    long start = m_cGun.GetReadCount();
    double end = ZylGunClockMs() + 10000;
    while (ZylGunClockMs() < end) {
        if (m_cGun.GetReadCount() - start >= 2 * n)
            return true;
        if (!Running())
            return false;
        Sleep(1);
    }
    return false;
}

bool Program::WaitFlashWait(long timeoutMs)
{
    double end = ZylGunClockMs() + timeoutMs;
    long last = m_cGun.GetReadCount();
    double lastT = ZylGunClockMs();
    while (ZylGunClockMs() < end) {
        Sleep(1);
        long r = m_cGun.GetReadCount();
        double t = ZylGunClockMs();
        // A frame reads the port twice; the wait after a flash reads it without pause.
        if (r - last > (long)(2000 * (t - lastT)) && r - last > 500)
            return true;
        last = r;
        lastT = t;
    }
    return false;
}

bool Program::GunShot(const std::vector<int>& patterns, int endCode)
{
    Code(7);
    bool flashed = WaitFlashWait();
    for (size_t i = 0; i < patterns.size(); ++i) {
        if (i)
            Sleep(12);
        Code(3 + patterns[i]);
    }
    Sleep(100);   // the flash window (65 ms after the last flash) closes
    if (endCode >= 0) {
        Code(endCode);
        Sleep(30);
    }
    Code(m_nIdle >= 0 ? m_nIdle : 15);
    Sleep(230);   // past the hold-off of a decision
    WaitFrames(4);
    return flashed;
}

bool Program::Key(const std::string& keys)
{
    // One key at a time, each answered (a few frames) before the next.
    bool ok = true;
    size_t at = 0;
    while (at < keys.size()) {
        size_t end = keys.find(' ', at);
        if (end == std::string::npos)
            end = keys.size();
        if (end > at) {
            ok = XDo("key " + keys.substr(at, end - at)) && ok;
            WaitFrames(6);
            Sleep(40);
        }
        at = end + 1;
    }
    return ok;
}

bool Program::RightClick(long x, long y)
{
    bool ok = XDo("mousemove --sync " + std::to_string(m_ptOrigin.x + x) + " " + std::to_string(m_ptOrigin.y + y) +
                  " click 3");
    WaitFrames(6);
    Sleep(60);
    XDo("mousemove " + std::to_string(m_ptOrigin.x + 630) + " " + std::to_string(m_ptOrigin.y + 300));
    return ok;
}

Frame Program::Capture()
{
    Frame f;
    f.px.assign(640 * 480, 0);
    CxScreenGrab grab(640, 480);
    if (grab.Grab(m_ptOrigin.x, m_ptOrigin.y))
        for (long y = 0; y < 480; ++y)
            for (long x = 0; x < 640; ++x)
                f.px[(size_t)(y * 640 + x)] = grab.At(x, y);
    return f;
}

int RunSimulator(const Program& program, const std::string& args, std::string* output)
{
    std::string path = zyltest::TempDir("gunsim") + "\\out.txt";
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return -1;
    char port[16];
    std::snprintf(port, sizeof(port), "0x%03X", program.Port());
    std::string command = std::string("\"") + QUIBREL_GUNSIM + "\" --block " + program.BlockName() + " --port " + port +
                          " --wait 5000 " + args;
    DWORD code = 0xFFFFFFFF;
    bool ended = Run(command, 180000, out, &code);
    CloseHandle(out);
    if (output)
        *output = zyltest::ReadFile(path);
    return ended ? (int)code : -2;
}

} // namespace qtest
