// Brings up the desktop of a fresh Wine session and returns once it is ready, before any
// program of the session asks for it (scripts/wine-run.sh runs it first).
//
// The first program that asks Wine for the desktop window starts Wine's explorer and waits
// ten seconds for it; on a busy machine explorer can take longer than that, and the session
// then gets a desktop without a display driver: no program of it can make a window any more.
// Started here, explorer gets as long as it takes. Exit code 0 once it is ready; 1 when it
// could not be started or ended, 2 when it was still not ready after the deadline (a
// deadline for a hung explorer, far longer than any busy machine takes).
#include <windows.h>

#include <cstdio>

int main()
{
    char windows[MAX_PATH];
    const UINT n = GetWindowsDirectoryA(windows, sizeof(windows));
    if (!n || n >= sizeof(windows) - 40)
        return 1;
    char exe[MAX_PATH], line[MAX_PATH + 16];
    std::snprintf(exe, sizeof(exe), "%s\\system32\\explorer.exe", windows);
    std::snprintf(line, sizeof(line), "\"%s\" /desktop", exe);
    STARTUPINFOA si;
    ZeroMemory(&si, sizeof(si));
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi;
    ZeroMemory(&pi, sizeof(pi));
    if (!CreateProcessA(exe, line, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, windows, &si, &pi)) {
        std::fprintf(stderr, "desktop: explorer could not be started (%lu)\n", GetLastError());
        return 1;
    }
    // Explorer waits for input once its desktop is made and its display driver loaded.
    const DWORD idle = WaitForInputIdle(pi.hProcess, 10 * 60 * 1000);
    const bool ended = WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (ended || idle == WAIT_FAILED) {
        std::fprintf(stderr, "desktop: explorer ended before its desktop was ready\n");
        return 1;
    }
    if (idle != 0) {
        std::fprintf(stderr, "desktop: explorer was not ready after ten minutes\n");
        return 2;
    }
    return 0;
}
