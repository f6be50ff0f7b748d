// Runs one program of a fresh Wine session: brings the session's desktop up first, then runs
// the program and gives back its exit code (scripts/wine-run.sh runs every program so):
//   zyl_session <program> [arguments...]
//
// The desktop: the first program that asks Wine for the desktop window starts Wine's
// explorer and waits ten seconds for it; on a busy machine explorer can take longer than
// that, and the session then gets a desktop without a display driver: no program of it can
// make a window any more. Waited for here, explorer gets as long as it takes. Wine often has
// an explorer of its own on the way already as the session starts; ours then ends at once,
// and that one is waited for instead.
//
// The exit code: once the last thread of a process has ended, Wine gives the process a
// second to go and then kills it. A program whose libraries take longer than that to shut
// down on a busy machine (the GL driver behind DirectDraw does) is killed after its own
// end, and the shell sees a kill instead of its code. Its parent, this program, reads the
// code the program ended with from the system, and is itself far too small to be late.
//
// Exit code: the program's; without one, 0 once the desktop is ready. 1 when explorer or
// the program could not be started, 2 when the desktop was still not ready after the
// deadline (one for a hung explorer, far longer than any busy machine takes). A desktop
// that did not come up is reported and the program run all the same.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>

namespace {

const DWORD DEADLINE_MS = 10 * 60 * 1000;

// Waits until the explorer `process` is ready for input: 0 ready, 1 ended, 2 not in time.
int WaitReady(HANDLE process)
{
    const DWORD idle = WaitForInputIdle(process, DEADLINE_MS);
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0 || idle == WAIT_FAILED)
        return 1;
    return idle == 0 ? 0 : 2;
}

// Waits for the other explorers of the session (Wine's own, which has the desktop when ours
// ended): the best result of any of them.
int WaitForOtherExplorers(DWORD ours)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 1;
    int best = 1;
    PROCESSENTRY32W e;
    e.dwSize = sizeof(e);
    for (BOOL more = Process32FirstW(snapshot, &e); more && best != 0; more = Process32NextW(snapshot, &e)) {
        if (e.th32ProcessID == ours || _wcsicmp(e.szExeFile, L"explorer.exe") != 0)
            continue;
        HANDLE p = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, e.th32ProcessID);
        if (!p)
            continue;
        const int r = WaitReady(p);
        CloseHandle(p);
        if (r < best)
            best = r;
    }
    CloseHandle(snapshot);
    return best;
}

int BringUpDesktop()
{
    wchar_t windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
    if (!n || n >= MAX_PATH - 40)
        return 1;
    wchar_t exe[MAX_PATH], line[MAX_PATH + 16];
    std::swprintf(exe, MAX_PATH, L"%ls\\system32\\explorer.exe", windows);
    std::swprintf(line, MAX_PATH + 16, L"\"%ls\" /desktop", exe);
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof(pi));
    if (!CreateProcessW(exe, line, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, windows, &si, &pi)) {
        std::fprintf(stderr, "zyl_session: explorer could not be started (%lu)\n", GetLastError());
        return 1;
    }
    CloseHandle(pi.hThread);
    int r = WaitReady(pi.hProcess);
    CloseHandle(pi.hProcess);
    if (r == 1)
        r = WaitForOtherExplorers(pi.dwProcessId);
    if (r == 1)
        std::fprintf(stderr, "zyl_session: no explorer of the session got its desktop ready\n");
    else if (r == 2)
        std::fprintf(stderr, "zyl_session: the desktop was not ready after ten minutes\n");
    return r;
}

// The rest of this program's command line after its own name, as it was given.
wchar_t* ProgramLine()
{
    wchar_t* p = GetCommandLineW();
    if (*p == L'"') {
        for (++p; *p && *p != L'"'; ++p) {
        }
        if (*p)
            ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    return p;
}

} // namespace

int main()
{
    const int desktop = BringUpDesktop();
    wchar_t* line = ProgramLine();
    if (!*line)
        return desktop;
    STARTUPINFOW si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof(pi));
    if (!CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "zyl_session: the program could not be started (%lu): %ls\n", GetLastError(), line);
        return 1;
    }
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    if (!GetExitCodeProcess(pi.hProcess, &code))
        code = 1;
    CloseHandle(pi.hProcess);
    return (int)code;
}
