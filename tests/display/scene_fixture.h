// Shared by the scene tests: rectangles as text, the dirty list as a vector, and real X input
// from inside Wine (xdotool is started as a Unix program).
#ifndef SCENE_FIXTURE_H
#define SCENE_FIXTURE_H

#include "zyltest.h"
#include "cxdisobj.h"
#include "cxsurf.h"
#include "cxrect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace scenetest {

inline std::string Str(const CxRect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

inline std::string Str(const std::vector<CxRect>& v)
{
    std::string s;
    for (const CxRect& r : v)
        s += Str(r);
    return s;
}

inline std::vector<CxRect> Dirty()
{
    std::vector<CxRect> out;
    for (CxListNode<CxRect>* n = CxDisplayObject::GetDirtyList().GetHead(); n; n = n->GetNext())
        out.push_back(*n->GetDataPtr());
    return out;
}

// Runs xdotool with the arguments and waits for it (up to 10 s).
inline void RunX(const std::string& args)
{
    std::string cmd = "/usr/bin/xdotool " + args;
    std::vector<char> buffer(cmd.begin(), cmd.end());
    buffer.push_back(0);
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << cmd;
    WaitForSingleObject(pi.hProcess, 10000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

// A system allocator for ZylSetSystemAllocator: lets g_skip allocations through, then fails
// g_failures of them (a tracked allocation and its one retry are two).
inline int g_skip = 0;
inline int g_failures = 0;
inline void* FailingAllocator(size_t n)
{
    if (g_skip > 0) {
        --g_skip;
        return malloc(n);
    }
    if (g_failures > 0) {
        --g_failures;
        return nullptr;
    }
    return malloc(n);
}

// Whether the error handler received exactly this report since the last ClearErrors.
inline bool Reported(ERROR_CODE code, const std::string& text)
{
    for (const auto& e : zyltest::Errors())
        if (e.code == code && e.text == text)
            return true;
    return false;
}

// A memory screen surface of the given size handed to the scene, with an empty dirty list;
// the root goes again afterwards.
class ScreenFixture : public ::testing::Test {
protected:
    ScreenFixture(long width, long height) : m_nWidth(width), m_nHeight(height) {}
    void SetUp() override
    {
        zyltest::ClearErrors();
        screen = ZYL_NEW CxDrawSurface(m_nWidth, m_nHeight, 8);
        screen->FillRect(nullptr, 0);
        CxDisplayObject::SetScreen(screen);
        CxDisplayObject::ClearDirtyList();
    }
    void TearDown() override
    {
        CxDisplayObject::ShutdownDisplay();
        CxDisplayObject::ClearDirtyList();
        delete screen;
        screen = nullptr;
    }
    CxDisplayObject* Root() { return CxDisplayObject::GetRoot(); }

    CxDrawSurface* screen = nullptr;

private:
    long m_nWidth;
    long m_nHeight;
};

} // namespace scenetest

#endif
