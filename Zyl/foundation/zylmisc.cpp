#include "zylmisc.h"

void ZylPumpMessages(HWND window)
{
    MSG msg;
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_PAINT && msg.hwnd)
            ValidateRect(msg.hwnd, nullptr);
    }
}

void ZylErrorBox(const char* title, const char* text)
{
    HWND active = GetActiveWindow();
    HWND owner = active ? GetLastActivePopup(active) : nullptr;
    ZylPumpMessages(owner);
    ShowCursor(TRUE);
    MessageBoxA(owner, text ? text : "", title ? title : "",
                MB_OK | MB_ICONSTOP | MB_SYSTEMMODAL | MB_SETFOREGROUND);
    ShowCursor(FALSE);
}
