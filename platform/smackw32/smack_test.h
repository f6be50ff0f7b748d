// The video library's call for tests, outside what a program uses (smack.h).
#ifndef ZYL_SMACK_TEST_H
#define ZYL_SMACK_TEST_H

#include "smack.h"

#ifdef __cplusplus
extern "C" {
#endif

// The digital driver of the audio library that the sound of videos goes through: the last
// one SmackSoundUseMSS was given (null for none).
SMACKEXPORT void* __stdcall SmackGetSoundDriver(void);

#ifdef __cplusplus
}
#endif

#endif
