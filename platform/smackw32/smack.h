// The video library (smackw32.dll).
#ifndef ZYL_SMACK_H
#define ZYL_SMACK_H

#ifdef ZYL_SMACK_BUILD
#define SMACKEXPORT __declspec(dllexport)
#else
#define SMACKEXPORT __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Plays the sound of videos through the digital driver `driver` of the audio library
// (null: the video's own output). Returns 1.
SMACKEXPORT int __stdcall SmackSoundUseMSS(void* driver);

#ifdef __cplusplus
}
#endif

#endif
