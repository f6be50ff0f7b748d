// The fatal-error test application: a display application that reports ERR_FREAD on its
// third frame (on an object of its own, so the application itself records no error) and
// quits by itself five frames after the box was answered with "Continue". The frames that
// the box's modal loop turns meanwhile are not counted.
#include "cxdisapp.h"

namespace {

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
        if (m_nFrames == 3) {
            m_bInBox = TRUE;
            CxError reporter;
            reporter.ReportError(ERR_FREAD, "The test file could not be read");
            m_bInBox = FALSE;
        }
        if (m_nFrames == 8)
            Quit();
    }

private:
    long m_nFrames;
    BOOL m_bInBox;
};

FatalApp theApp ZYL_APP_INIT_PRIORITY;

}   // namespace
