// The outside driver of quibrel.exe: process, gun-port block, X input, screen pictures.
#include "quibrel_driver.h"

#include "cxbitmap.h"
#include "cxstring.h"
#include "zyltest.h"

#include <cstdio>
#include <regex>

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

// Starts the command line with its output (and error output) to `out` when given; false
// when it could not be started. The handles that the system hands back are left in *pi.
bool Launch(const std::string& command, HANDLE out, PROCESS_INFORMATION* pi)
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
    ZeroMemory(pi, sizeof(*pi));
    return CreateProcessA(nullptr, line.data(), nullptr, nullptr, out ? TRUE : FALSE, 0, nullptr, nullptr, &si, pi) != 0;
}

bool Run(const std::string& command, DWORD timeoutMs, HANDLE out = nullptr, DWORD* exitCode = nullptr)
{
    PROCESS_INFORMATION pi;
    if (!Launch(command, out, &pi))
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
    // Wine starts a host program without a handle to wait on: xdotool runs on its own, and
    // callers wait for what its input makes the program do. It gets output handles of its
    // own: a child that shared the test's would take them over.
    SECURITY_ATTRIBUTES sa = {sizeof(sa), nullptr, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    PROCESS_INFORMATION pi;
    const bool started = Launch("/usr/bin/xdotool " + args, nul != INVALID_HANDLE_VALUE ? nul : nullptr, &pi);
    if (pi.hThread)
        CloseHandle(pi.hThread);
    if (pi.hProcess)
        CloseHandle(pi.hProcess);
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    return started;
}

Program::Program()
    : m_cLink(*this), m_nPort(0x200), m_nIdle(14), m_bWatchInput(false), m_hWnd(nullptr), m_ptOrigin{0, 0}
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

CxCodeWatch Program::Give(int code, long acting)
{
    CxCodeWatch w;
    w.Give(m_cLink, code, acting);
    return w;
}

bool Program::WaitFor(CxCodeWatch& code, CxCodeWatch::Stage stage) { return code.WaitFor(m_cLink, stage, PATIENCE_MS); }

void Program::WaitTicksPast(DWORD since, long ms)
{
    const double end = ZylGunClockMs() + PATIENCE_MS;
    while (ZylTicksBetween(since, Ticks()) <= ms && ZylGunClockMs() < end)
        Sleep(1);
}

std::vector<std::string> Program::LogLines() { return zyltest::ReadLogLines(WindowsDir() + "\\DEBUG.LOG"); }

std::vector<SpiedMessage> Program::SpiedMessages()
{
    // "HWND1: <window>, MSG: <name padded with blanks> (<wParam>, <lParam>)"; a line still
    // being written lacks its closing bracket and is left for the next look.
    static const std::regex spied(R"(MSG: (\w+) *\(([0-9a-f]+), ([0-9a-f]+)\)$)");
    std::vector<SpiedMessage> out;
    for (const std::string& line : LogLines()) {
        std::smatch m;
        if (line.find("HWND1: ") == std::string::npos || !std::regex_search(line, m, spied))
            continue;
        SpiedMessage msg;
        msg.name = m[1];
        msg.wParam = std::stoull(m[2], nullptr, 16);
        msg.lParam = std::stoull(m[3], nullptr, 16);
        out.push_back(msg);
    }
    return out;
}

size_t Program::CountSpied(const std::function<bool(const SpiedMessage&)>& match) const
{
    size_t n = 0;
    for (const SpiedMessage& m : SpiedMessages())
        n += match(m) ? 1 : 0;
    return n;
}

bool Program::WaitSpied(const std::function<bool(const SpiedMessage&)>& match, size_t count)
{
    const double end = ZylGunClockMs() + PATIENCE_MS;
    while (CountSpied(match) < count) {
        if (!Running() || ZylGunClockMs() > end)
            return false;
        Sleep(5);
    }
    return true;
}

namespace {

// A message of a pointer move to client point (x, y).
std::function<bool(const SpiedMessage&)> MoveTo(long x, long y)
{
    const unsigned long long at = ((unsigned long long)(y & 0xFFFF) << 16) | (unsigned long long)(x & 0xFFFF);
    return [at](const SpiedMessage& m) { return m.name == "WM_MOUSEMOVE" && m.lParam == at; };
}

// The release of a key other than a modifier: one for each key pressed (Shift, Control,
// Alt and the Windows keys come and go with their own).
bool KeyReleased(const SpiedMessage& m)
{
    if (m.name != "WM_KEYUP" && m.name != "WM_SYSKEYUP")
        return false;
    switch (m.wParam) {
    case VK_SHIFT: case VK_CONTROL: case VK_MENU: case VK_LWIN: case VK_RWIN:
    case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL: case VK_RCONTROL: case VK_LMENU: case VK_RMENU:
        return false;
    default:
        return true;
    }
}

} // namespace

// The pointer to client point (x, y), after the X commands in `before`; with the input
// watched, until the program has taken the move.
bool Program::MovePointer(long x, long y, const std::string& before)
{
    const size_t moves = m_bWatchInput ? CountSpied(MoveTo(x, y)) : 0;
    if (!XDo(before + "mousemove " + std::to_string(m_ptOrigin.x + x) + " " + std::to_string(m_ptOrigin.y + y)))
        return false;
    return !m_bWatchInput || WaitSpied(MoveTo(x, y), moves + 1);
}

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
    std::string options = "[DebugOptions]\r\nDebugLevel=" + std::to_string(m_bWatchInput && debugLevel < 4 ? 4 : debugLevel) +
                          "\r\nMessageBoxOn=0\r\nUseDebugBreak=0\r\nLogWindow=0\r\n";
    if (m_bWatchInput)
        options += "MessageSpy=1\r\n";
    zyltest::WriteFile(WindowsDir() + "\\ZYL.INI", options);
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
    double end = ZylGunClockMs() + PATIENCE_MS;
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
    // The pointer rests outside the targets, so the cursor label stays put. It comes from
    // a point beside, so that it moves even when it stood there already.
    const bool moved = MovePointer(630, 300, "mousemove " + std::to_string(p.x + 620) + " " +
                                                 std::to_string(p.y + 290) + " ");
    return WaitFrames(20) && moved;
}

bool Program::Quit()
{
    if (!Running())
        return false;
    Key("Escape");
    bool ended = WaitForSingleObject(m_pi.hProcess, (DWORD)PATIENCE_MS) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(m_pi.hProcess, 97);
    return ended;
}

bool Program::WaitFrames(long n)
{
    long start = m_cGun.GetReadCount();
    double end = ZylGunClockMs() + PATIENCE_MS;
    while (ZylGunClockMs() < end) {
        if (m_cGun.GetReadCount() - start >= 2 * n)
            return true;
        if (!Running())
            return false;
        Sleep(1);
    }
    return false;
}

GunShotResult Program::GunShot(const std::vector<int>& patterns, int endCode)
{
    GunShotResult r;
    CxCodeWatch trigger = Give(7, 2);   // taken by a frame's debounced poll
    r.taken = WaitFor(trigger, CxCodeWatch::TAKEN);
    if (!r.taken) {
        r.why = "the trigger was not read";
        Code(IdleCode());
        return r;
    }
    r.inTime = true;
    auto late = [&r](const std::string& why) {
        if (r.inTime)
            r.why = why;
        r.inTime = false;
    };
    // The trigger opens the first flash window; the first pattern, when the shot needs a
    // second flash, the second. The first pattern is read by the wait after the flash (one
    // read), the later ones by the frames' debounced polls.
    const CxCodeWatch* opener = &trigger;
    std::vector<CxCodeWatch> codes(patterns.size());
    const CxCodeWatch* given = nullptr;   // the pattern the interface answers
    // A code in place of the pattern: the decision it brought came after the pattern's last
    // unread look, and a read that took it took it before this write.
    auto give = [&](long code) {
        CxCodeWatch c = Give(code, 2);
        if (given && ZylTicksBetween(given->UnreadTicks(), Ticks()) > HOLD_OFF_MS)
            r.mayRepeat = true;
        given = nullptr;
        return c;
    };
    // A code that cannot be shown to be read within its window by the program's clock is
    // given all the same, and the shot is late: the program may have read it in time (the
    // clock only bounds when); if not, it has closed the shot (a miss, or still the hit when
    // the poll that closes it read the code) and takes no later code of it. The room tells.
    for (size_t i = 0; i < patterns.size(); ++i) {
        const std::string what = "pattern " + std::to_string(patterns[i]) + " (code " + std::to_string(i + 1) + ")";
        if (ZylTicksBetween(opener->UnreadTicks(), Ticks()) >= FLASH_WINDOW_MS)
            late(what + " could not be given within its flash window");
        codes[i] = Give(3 + patterns[i], i == 0 ? 1 : 2);
        given = &codes[i];
        const CxCodeWatch::Stage read = i == 0 ? CxCodeWatch::LOADED : CxCodeWatch::TAKEN;
        // The next code only once this one has been handled; the last one goes as soon as it
        // has been read, for a poll that read it again after the decision's hold-off would
        // decide the shot once more.
        if (!WaitFor(codes[i], i + 1 == patterns.size() ? read : CxCodeWatch::TAKEN)) {
            late(what + " was not read");
            break;
        }
        if (ZylTicksBetween(opener->UnreadTicks(), codes[i].TicksAt(read)) >= FLASH_WINDOW_MS)
            late(what + " was read after its flash window");
        if (i == 0)
            opener = &codes[0];
    }
    if (endCode >= 0) {
        // With nothing seen, the end code closes the shot while its window is open.
        const bool closes = patterns.empty();
        if (closes && ZylTicksBetween(opener->UnreadTicks(), Ticks()) >= FLASH_WINDOW_MS)
            late("the end code could not be given within the flash window");
        CxCodeWatch end = give(endCode);
        if (!WaitFor(end, CxCodeWatch::TAKEN))
            late("the end code was not read");
        else if (closes && ZylTicksBetween(opener->UnreadTicks(), end.TicksAt(CxCodeWatch::TAKEN)) >= FLASH_WINDOW_MS)
            late("the end code was read after the flash window");
    } else if (patterns.empty()) {
        // Nothing at all: the interface stays at the trigger until the window has run out.
        if (WaitFor(trigger, CxCodeWatch::HANDLED))
            WaitTicksPast(trigger.TicksAt(CxCodeWatch::HANDLED), FLASH_WINDOW_MS);
    }
    CxCodeWatch idle = give(IdleCode());
    if (!WaitFor(idle, CxCodeWatch::TAKEN))
        late("the idle answer was not read");
    // Every timer of the shot started before the reads that took the idle answer: past its
    // flash window and a decision's hold-off, and a poll after that has closed the shot.
    WaitTicksPast(idle.TicksAt(CxCodeWatch::TAKEN), HOLD_OFF_MS);
    WaitFrames(2);
    return r;
}

bool Program::Key(const std::string& keys)
{
    // One key at a time, each taken before the next.
    bool ok = true;
    size_t at = 0;
    while (at < keys.size()) {
        size_t end = keys.find(' ', at);
        if (end == std::string::npos)
            end = keys.size();
        if (end > at) {
            const size_t released = m_bWatchInput ? CountSpied(KeyReleased) : 0;
            ok = XDo("key " + keys.substr(at, end - at)) && ok;
            // A key that ends the program is taken when it has ended.
            if (m_bWatchInput && !WaitSpied(KeyReleased, released + 1) && Running())
                ok = false;
        }
        at = end + 1;
    }
    if (m_bWatchInput && Running())
        WaitFrames(2);
    return ok;
}

bool Program::RightClick(long x, long y)
{
    auto released = [](const SpiedMessage& m) { return m.name == "WM_RBUTTONUP"; };
    const size_t clicks = m_bWatchInput ? CountSpied(released) : 0;
    bool ok = XDo("mousemove --sync " + std::to_string(m_ptOrigin.x + x) + " " + std::to_string(m_ptOrigin.y + y) +
                  " click 3");
    // The shot is made while the press is handled, before the release reaches the window.
    if (m_bWatchInput)
        ok = WaitSpied(released, clicks + 1) && ok;
    ok = MovePointer(630, 300) && ok;
    WaitFrames(2);
    return ok;
}

Frame Program::Shown(const std::function<bool(const Frame&)>& want, double patienceMs)
{
    const double end = ZylGunClockMs() + patienceMs;
    for (;;) {
        Frame f = Capture();
        if (want(f) || ZylGunClockMs() > end || !Running())
            return f;
        Sleep(10);
    }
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
