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

// An open video: what its header says. No frame is decoded.
typedef struct Smack {
    unsigned long Version;      // 2 or 4: the fourth byte of the signature "SMK2" / "SMK4"
    unsigned long Width;
    unsigned long Height;
    unsigned long Frames;       // frames of the video (a ring frame not counted)
    unsigned long MSPerFrame;   // the playing speed
    unsigned long SmackerType;  // the header's flags word (bit 0: a ring frame follows)
    unsigned long TreesSize;
    unsigned long FileSize;     // bytes of the file
    unsigned long FrameNum;     // the current frame: 0
    unsigned long OpenFlags;    // the flags and extra-buffer value SmackOpen was given
    unsigned long ExtraBuffer;
    unsigned long* FrameSizes;  // one per frame, ring frame included (low two bits: key flags)
    unsigned char* FrameTypes;
} Smack;

// Opens a video file and reads its header: a handle, or null when the file cannot be read
// or is not a valid video file (signature, sizes and frame table are checked against the
// file's length).
SMACKEXPORT Smack* __stdcall SmackOpen(const char* name, unsigned long flags, unsigned long extraBuffer);
// Closes a handle of SmackOpen once; null, or a handle already closed, is ignored.
SMACKEXPORT void __stdcall SmackClose(Smack* video);

#ifdef __cplusplus
}
#endif

#endif
