// The fatal-error test application: a display application that reports ERR_FREAD on its
// third frame (on an object of its own, so the application itself records no error) and
// quits by itself five frames after the box was answered with "Continue".
#include "cxdisapp.h"

namespace {

const CxAppDescription s_cDescription = {
    "Fatal Error Test", "fataltest.ini", 0, 0, 320, 240, 8, ZYL_APP_FRAMED, nullptr, 0, 0,
};

class FatalApp : public CxDisplayApp {
public:
    FatalApp() : CxDisplayApp(s_cDescription), m_nFrames(0) {}

    void Update(unsigned long arg) override
    {
        CxDisplayApp::Update(arg);
        ++m_nFrames;
        if (m_nFrames == 3) {
            CxError reporter;
            reporter.ReportError(ERR_FREAD, "The test file could not be read");
        }
        if (m_nFrames == 8)
            Quit();
    }

private:
    long m_nFrames;
};

FatalApp theApp ZYL_APP_INIT_PRIORITY;

}   // namespace
