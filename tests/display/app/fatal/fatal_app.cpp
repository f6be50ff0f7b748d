// The fatal-error test application: a display application that reports ERR_FREAD on its
// third frame (on an object of its own, so the application itself records no error) and
// quits by itself five frames after the box was answered with "Continue". With the word
// "shutdown-error" on its command line it quits on its third frame instead and reports the
// error in PreShutDown, then another one in ShutDown. The frames that the box's modal loop
// turns meanwhile are not counted.
#include "cxdisapp.h"

#include <cstring>

namespace {

bool HasWord(const char* word)
{
    const char* line = GetCommandLineA();
    return line && std::strstr(line, word) != nullptr;
}

void Report(const char* text)
{
    CxError reporter;
    reporter.ReportError(ERR_FREAD, "%s", text);
}

const CxAppDescription s_cDescription = {
    "Fatal Error Test", "fataltest.ini", 0, 0, 320, 240, 8, ZYL_APP_FRAMED, nullptr, 0, 0,
};

class FatalApp : public CxDisplayApp {
public:
    FatalApp() : CxDisplayApp(s_cDescription), m_nFrames(0), m_bInBox(FALSE) {}

    void Update(unsigned long arg) override
    {
        CxDisplayApp::Update(arg);
        if (m_bInBox)
            return;
        ++m_nFrames;
        bool atShutDown = HasWord("shutdown-error");
        if (m_nFrames == 3 && !atShutDown) {
            m_bInBox = TRUE;
            Report("The test file could not be read");
            m_bInBox = FALSE;
        }
        if (m_nFrames == (atShutDown ? 3 : 8))
            Quit();
    }

    ERROR_CODE PreShutDown() override
    {
        CxDisplayApp::PreShutDown();
        if (HasWord("shutdown-error")) {
            // The loop ended on the quit flag and left the quit message queued: a box would
            // take it and close at once.
            MSG m;
            while (PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
            }
            Report("The test file could not be closed");
        }
        return GetErrorCode();
    }

    ERROR_CODE ShutDown() override
    {
        if (HasWord("shutdown-error"))
            Report("A second error, after the box was given up");
        return CxDisplayApp::ShutDown();
    }

private:
    long m_nFrames;
    BOOL m_bInBox;
};

FatalApp theApp ZYL_APP_INIT_PRIORITY;

}   // namespace
