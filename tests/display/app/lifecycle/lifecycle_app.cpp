// The life-cycle test application. What it does is chosen by words on its command line:
//   throw-init          Initialize throws
//   throw-shutdown      PreShutDown, ShutDown and PostShutDown each throw
//   error-init          Initialize reports ERR_FOPEN on the application
//   not-first           FirstInstance answers false (after an ERR_PATH was recorded)
//   leak                Initialize allocates a block that is never freed
// and, for the windowed build:
//   frames              Update quits after five frames
//   throw-key           a posted F1 key makes OnKeyDown throw inside the window procedure
//   errors              every Update reports ERR_FREAD (the third ends the loop)
//   faults              every Update reports ERR_FREAD on another object than the application
//   close               a posted WM_CLOSE quits
#include "cxapp.h"
#include "cxwinapp.h"

#include <cstring>
#include <stdexcept>

namespace {

bool HasWord(const char* word)
{
    const char* line = GetCommandLineA();
    return line && std::strstr(line, word) != nullptr;
}

// Reported errors are only logged: a modal box would block a run without a user.
void QuietHandler(ERROR_CODE, const char*) {}

#if ZYL_LIFECYCLE_WINDOWED
const CxAppDescription s_cDescription = {
    "Life Cycle Window", "lifecycle.ini", 0, 0, 320, 240, 8, ZYL_APP_FRAMED, nullptr, 0, 0,
};
typedef CxWindowApp AppBase;
#else
typedef CxApp AppBase;
#endif

class LifeCycleApp : public AppBase {
public:
#if ZYL_LIFECYCLE_WINDOWED
    LifeCycleApp() : AppBase(s_cDescription), m_nFrames(0)
#else
    LifeCycleApp() : AppBase(CxString("Life Cycle"), CxString("lifecycle.ini")), m_nFrames(0)
#endif
    {
        CxError::InstallErrorHandler(QuietHandler);
        if (HasWord("not-first"))
            ReportError(ERR_PATH, "Not the first instance");
    }

    int FirstInstance() override { return HasWord("not-first") ? FALSE : AppBase::FirstInstance(); }

    ERROR_CODE Initialize() override
    {
        AppBase::Initialize();
        if (HasWord("throw-init"))
            throw std::runtime_error("Initialize failed");
        if (HasWord("error-init"))
            ReportError(ERR_FOPEN, "Could not open the test file");
        if (HasWord("leak"))
            ZylAlloc(123, "leaky.cpp", 77, 0);
        return GetErrorCode();
    }

    ERROR_CODE PostInit() override
    {
        AppBase::PostInit();
#if ZYL_LIFECYCLE_WINDOWED
        if (HasWord("throw-key"))
            PostMessageA(GetHWnd(), WM_KEYDOWN, VK_F1, 1);
        if (HasWord("close"))
            PostMessageA(GetHWnd(), WM_CLOSE, 0, 0);
#endif
        return GetErrorCode();
    }

    ERROR_CODE PreShutDown() override
    {
        AppBase::PreShutDown();
        if (HasWord("throw-shutdown"))
            throw "DisplayAppError";
        return GetErrorCode();
    }

    ERROR_CODE ShutDown() override
    {
        AppBase::ShutDown();
        if (HasWord("throw-shutdown"))
            throw 42;
        return GetErrorCode();
    }

    ERROR_CODE PostShutDown() override
    {
        AppBase::PostShutDown();
        if (HasWord("throw-shutdown"))
            throw std::logic_error("PostShutDown failed");
        return GetErrorCode();
    }

#if ZYL_LIFECYCLE_WINDOWED
    void Update(unsigned long arg) override
    {
        AppBase::Update(arg);
        ++m_nFrames;
        if (HasWord("frames") && m_nFrames == 5) {
            ZYL_LOG_INFO("Frame %ld: quitting", m_nFrames);
            Quit();
        }
        if (HasWord("errors"))
            ReportError(ERR_FREAD, "Frame %ld failed", m_nFrames);
        if (HasWord("faults"))
            m_cPart.ReportError(ERR_FREAD, "Part %ld failed", m_nFrames);
    }

    void OnKeyDown(long key, long repeat) override
    {
        ZYL_LOG_INFO("OnKeyDown(%ld, %ld)", key, repeat);
        if (key == ZYL_KEY_F1)
            throw std::runtime_error("key handler failed");
    }
#endif

private:
    long m_nFrames;
#if ZYL_LIFECYCLE_WINDOWED
    CxError m_cPart;   // a part of the program whose errors are not the application's
#endif
};

LifeCycleApp s_cApp ZYL_APP_INIT_PRIORITY;

} // namespace
