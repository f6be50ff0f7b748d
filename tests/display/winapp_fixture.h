// Shared by the window-application tests: an application that records what its handlers
// receive, and helpers to pump messages and read pixels back from the window.
#ifndef WINAPP_FIXTURE_H
#define WINAPP_FIXTURE_H

#include "zyltest.h"
#include "cxwinapp.h"
#include "cxscreen.h"
#include "cxsurf.h"
#include "cxpal.h"
#include "cxdisapp.h"
#include "cxdisobj.h"
#include "cxwindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace winapptest {

struct Event {
    std::string what;   // "down", "up", "char"... as named by the recorder
    long a;
    long b;
    bool operator==(const Event& o) const { return what == o.what && a == o.a && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& os, const Event& e)
{
    return os << "{" << e.what << ", " << e.a << ", " << e.b << "}";
}

class RecorderApp : public CxWindowApp {
public:
    explicit RecorderApp(const CxAppDescription& d) : CxWindowApp(d) {}

    std::vector<Event> events;
    std::function<void(long key)> onKey;     // runs inside OnKeyDown
    std::function<void()> onUpdate;          // runs inside Update
    long updates = 0;

    void OnKeyDown(long key, long repeat) override
    {
        events.push_back({"down", key, repeat});
        if (onKey)
            onKey(key);
    }
    void OnKeyUp(long key, long repeat) override { events.push_back({"up", key, repeat}); }
    void OnTimer(long id) override { events.push_back({"timer", id, 0}); }
    void OnLButtonDown(unsigned long keys, const CxPoint& p) override { events.push_back({"ldown", p.x, p.y}); }
    void OnLButtonUp(unsigned long keys, const CxPoint& p) override { events.push_back({"lup", p.x, p.y}); }
    void OnLButtonDblClk(unsigned long keys, const CxPoint& p) override { events.push_back({"ldbl", p.x, p.y}); }
    void OnRButtonDown(unsigned long keys, const CxPoint& p) override { events.push_back({"rdown", p.x, p.y}); }
    void OnRButtonUp(unsigned long keys, const CxPoint& p) override { events.push_back({"rup", p.x, p.y}); }
    void OnRButtonDblClk(unsigned long keys, const CxPoint& p) override { events.push_back({"rdbl", p.x, p.y}); }
    void OnSize(const CxSize& s) override
    {
        CxWindowApp::OnSize(s);
        events.push_back({"size", s.cx, s.cy});
    }
    void OnPaint(const CxRect& r) override { events.push_back({"paint", r.right - r.left + 1, r.bottom - r.top + 1}); }
    void OnUserMessage(WPARAM w, LPARAM l) override { events.push_back({"user", (long)w, (long)l}); }
    void Update(unsigned long arg) override
    {
        CxWindowApp::Update(arg);
        ++updates;
        if (onUpdate)
            onUpdate();
    }

    // Only the events of one kind (or of several, separated by blanks).
    std::vector<Event> Only(const std::string& kinds) const
    {
        std::vector<Event> out;
        for (const Event& e : events)
            if ((" " + kinds + " ").find(" " + e.what + " ") != std::string::npos)
                out.push_back(e);
        return out;
    }

    void SetDirectDrawFlag(BOOL on) { m_bDirectDraw = on; }
    void ClearQuit() { m_bQuit = FALSE; }

    // What PostShutDown releases, without its log lines.
    void Release()
    {
        DestroyScreen();
        DestroyAppWindow();
        delete m_pPalette;
        m_pPalette = nullptr;
    }
};

inline CxAppDescription Description(long left, long top, long width, long height, unsigned long flags,
                                    const char* ini = "winapptest.ini")
{
    CxAppDescription d = {"Zyl Test Window", ini, left, top, width, height, 8, flags, nullptr, 0, 0};
    return d;
}

inline std::string WindowsDir()
{
    char dir[MAX_PATH];
    UINT n = GetWindowsDirectoryA(dir, sizeof(dir));
    return std::string(dir, n);
}

// Dispatches every queued message through the application's loop (one turn per message).
inline void Pump(CxWindowApp& app, int turns = 200)
{
    for (int i = 0; i < turns; ++i) {
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE))
            break;
        if (app.ProcessMessages(0))
            break;
    }
}

// Removes every queued message without dispatching it. A WM_PAINT stays queued while its
// window is invalid, so its window is validated (else a shown window never drains).
inline void Drain()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_PAINT)
            ValidateRect(m.hwnd, nullptr);
    }
}

// The colour the window shows at a client point, as 0x00RRGGBB.
inline unsigned long WindowPixel(HWND window, int x, int y)
{
    ZylWindowDC dc(window);
    COLORREF c = GetPixel(dc.Get(), x, y);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

inline unsigned long PaletteRGB(CxPalette* palette, int index)
{
    COLORREF c = palette->GetColor((BYTE)index);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Writes one 8-bit pixel straight into a surface.
inline void Poke(CxDrawSurface* s, long x, long y, BYTE value)
{
    s->Lock();
    BYTE* bits = static_cast<BYTE*>(s->GetBits());
    bits[y * s->GetPitch() + x] = value;
    s->UnLock();
}

inline BYTE Peek(CxDrawSurface* s, long x, long y)
{
    s->Lock();
    BYTE* bits = static_cast<BYTE*>(s->GetBits());
    BYTE v = bits[y * s->GetPitch() + x];
    s->UnLock();
    return v;
}

// Takes a display application down the way its tests leave it: no window on the activation
// stack, shut down and deleted, the recording handler back, no errors or dirty areas left.
inline void EndDisplayApp(CxDisplayApp* app)
{
    CxWindow::ResetInput();
    app->ShutDown();
    app->PostShutDown();
    delete app;
    CxError::InstallErrorHandler(zyltest::RecordingHandler);
    CxError::ClearErrorCount();
    CxDisplayObject::ClearDirtyList();
    zyltest::ClearErrors();
}

// Dispatches what is queued through the application's loop, one message a turn.
inline void PumpQueued(CxWindowApp* app, int turns = 50)
{
    for (int i = 0; i < turns; ++i) {
        MSG m;
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE))
            break;
        app->ProcessMessages(0);
    }
}

} // namespace winapptest

#endif
