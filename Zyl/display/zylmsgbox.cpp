// ZylMessageBox on the system's message box: an OK / Cancel box whose two buttons are renamed
// to the caller's labels as it opens (a one-button box has only OK).
#include "zylmsgbox.h"

namespace {

ZYLMESSAGEBOXFUNC g_pMessageBoxFunc = nullptr;

// The labels of the box being opened on this thread.
thread_local const char* t_pszButton1 = nullptr;
thread_local const char* t_pszButton2 = nullptr;
thread_local HHOOK t_hHook = nullptr;

LRESULT CALLBACK RenameButtons(int code, WPARAM wParam, LPARAM lParam)
{
    HHOOK hook = t_hHook;
    if (code == HCBT_ACTIVATE) {
        HWND box = (HWND)wParam;
        if (t_pszButton1)
            SetDlgItemTextA(box, IDOK, t_pszButton1);
        if (t_pszButton2)
            SetDlgItemTextA(box, IDCANCEL, t_pszButton2);
        t_pszButton1 = nullptr;
        t_pszButton2 = nullptr;
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

// Holds the renaming hook for the life of one box.
class ButtonHook {
public:
    ButtonHook(const char* button1, const char* button2)
    {
        t_pszButton1 = button1;
        t_pszButton2 = button2;
        t_hHook = SetWindowsHookExA(WH_CBT, RenameButtons, nullptr, GetCurrentThreadId());
    }
    ~ButtonHook()
    {
        if (t_hHook)
            UnhookWindowsHookEx(t_hHook);
        t_hHook = nullptr;
        t_pszButton1 = nullptr;
        t_pszButton2 = nullptr;
    }

private:
    ButtonHook(const ButtonHook&) = delete;
    ButtonHook& operator=(const ButtonHook&) = delete;
};

long SystemMessageBox(const char* title, const char* message, const char* button1, const char* button2)
{
    UINT style = (button2 ? MB_OKCANCEL : MB_OK) | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST;
    int result;
    {
        ButtonHook hook(button1, button2);
        result = MessageBoxA(GetActiveWindow(), message ? message : "", title ? title : "", style);
    }
    // A box that could not be shown (0) answers with the first button.
    return (button2 && result == IDCANCEL) ? 1 : 0;
}

}   // namespace

long ZylMessageBox(const char* title, const char* message, const char* button1, const char* button2)
{
    if (g_pMessageBoxFunc)
        return g_pMessageBoxFunc(title, message, button1, button2) == 1 && button2 ? 1 : 0;
    return SystemMessageBox(title, message, button1, button2);
}

ZYLMESSAGEBOXFUNC ZylSetMessageBoxFunc(ZYLMESSAGEBOXFUNC func)
{
    ZYLMESSAGEBOXFUNC old = g_pMessageBoxFunc;
    g_pMessageBoxFunc = func;
    return old;
}
