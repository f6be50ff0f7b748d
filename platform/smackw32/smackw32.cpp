// The video library's share of the audio: the digital driver its sound goes through.
#define ZYL_SMACK_BUILD
#include "smack_test.h"

namespace {
void* volatile g_pSoundDriver = nullptr;
}

extern "C" SMACKEXPORT int __stdcall SmackSoundUseMSS(void* driver)
{
    g_pSoundDriver = driver;
    return 1;
}

extern "C" SMACKEXPORT void* __stdcall SmackGetSoundDriver(void) { return g_pSoundDriver; }
