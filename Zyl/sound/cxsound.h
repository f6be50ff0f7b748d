// CxSound: the base of everything that plays (digital samples, XMIDI music).
//
// A sound keeps its own copy of the file data, a volume, a loop count, a completion
// callback and flags, and knows whether it is queued, playing or paused. Class-wide the
// base keeps the chain of every sound object and up to 16 channels: a channel is a
// first-in first-out queue on which only the oldest sound plays, the next starting when
// it has finished. Nothing runs in the background: CxSound::Service, called once per
// frame, ends finished sounds, replays looping ones, calls the callbacks and starts the
// next queued sound of each channel.
//
// A callback may delete its own sound: nothing touches a sound after its callback.
// Everything runs on the main thread.
#ifndef CXSOUND_H
#define CXSOUND_H

#include "zylcore.h"
#include "cxdlist.h"
#include "cxqueue.h"
#include "cxstring.h"

class CxFileBuffer;

// Called with 0 and the sound each time a play-through ends. A play-through cut short (a
// sample whose output was lost) ends the sound: the callback then gets the error the
// sound records (ERR_UNKNOWN) instead of 0.
typedef void* (*ZYLSOUNDCALLBACK)(long, void*);

// Flags of CxSound::SetFlags.
enum : unsigned long {
    ZYL_SOUND_QUEUED = 0x1,      // Play puts the sound into a channel queue
    ZYL_SOUND_EXCLUSIVE = 0x2,   // Play pauses the other sounds of the type and waits
                                 // for its end (its result: the error of a play cut short)
    ZYL_SOUND_RELEASE = 0x4,     // a sample drops its data when it stops
    ZYL_SOUND_OWNED = 0x8,       // CxSound::ShutDown deletes the sound
};

// The kinds of sound (CxSound::GetType).
enum : unsigned long {
    ZYL_SOUND_WAVE = 1,
    ZYL_SOUND_MIDI = 2,
};

class CxSound : public CxObject, public CLList, public CxError {
public:
    enum { MAX_CHANNELS = 16 };

    virtual ~CxSound();

    // --- virtual operations, in slot order ---
    virtual ERROR_CODE Play();
    virtual ERROR_CODE Stop();
    virtual ERROR_CODE Pause();
    virtual ERROR_CODE Resume();
    virtual ERROR_CODE Load(const CxFileBuffer& buffer);
    virtual ERROR_CODE Load(const CxString& name);
    virtual ERROR_CODE Release();
    virtual ERROR_CODE OnService();
    virtual void SetFileName(const CxString& name);
    virtual const CxString& GetFileName();
    virtual int IsQueued();
    virtual int IsLoaded();
    virtual int IsPaused();
    virtual int IsPlaying();
    virtual int IsDone();
    virtual void SetVol(long volume);
    virtual long GetVol();

    // --- plain accessors ---
    void SetCallBack(ZYLSOUNDCALLBACK callBack) { m_pCallBack = callBack; }
    ZYLSOUNDCALLBACK GetCallBack() const { return m_pCallBack; }
    void SetChannel(long channel) { m_nChannel = channel; }
    long GetChannel() const { return m_nChannel; }
    void SetNumLoops(long loops) { m_nNumLoops = loops; }
    long GetNumLoops() const { return m_nNumLoops; }
    void SetFlags(unsigned long flags) { m_lFlags = flags; }
    unsigned long GetFlags() const { return m_lFlags; }
    void SetType(unsigned long type) { m_nSoundType = type; }
    unsigned long GetType() const { return m_nSoundType; }
    void SetUserInfo(unsigned long info) { m_lUserInfo = info; }
    unsigned long GetUserInfo() const { return m_lUserInfo; }
    void SetID(long id) { m_nID = id; }
    long GetID() const { return m_nID; }
    // The data copy and its size (null and 0 when not loaded).
    const unsigned char* GetData() const { return m_pFileBuf; }
    long GetDataSize() const { return m_lBufSize; }
    // The play-throughs still to come after the current one.
    long GetLoopCount() const { return m_nLoopCount; }

    // --- the class-wide system ---
    // Creates min(nChannels, 16) channel queues; must run before any sound exists (a sound
    // made earlier fails an assertion, and the system starts all the same).
    static ERROR_CODE Initialize(long nChannels);
    // Deletes every sound flagged ZYL_SOUND_OWNED and the channel queues. The system may
    // be started again afterwards.
    static ERROR_CODE ShutDown();
    static int IsInitialized() { return m_bInitialized; }
    static int IsChannelClear(long channel);
    static ERROR_CODE FlushChannel(long channel);
    static ERROR_CODE FlushAllChannels();
    static ERROR_CODE Service();
    static ERROR_CODE StopAllType(unsigned long type);
    static ERROR_CODE PauseAllType(unsigned long type);
    static ERROR_CODE ResumeAllType(unsigned long type);
    // Services until the channel's queue is empty (blocks the calling thread). ERR_NONE
    // when every sound of the channel played to its end meanwhile; else the error of the
    // first that was cut short or could not start (each sound records its own). The
    // sounds behind one cut short still take their turns.
    static ERROR_CODE WaitQueue(long channel);
    // For inspection: the first sound of the chain, the channel count, a channel's count.
    static CxSound* GetFirstSound() { return m_pSoundList ? static_cast<CxSound*>(m_pSoundList) : nullptr; }
    static long GetNumChannels() { return m_nNumChannels; }
    static long GetChannelCount(long channel);

protected:
    CxSound();

    virtual ERROR_CODE DoActualPlay() = 0;
    virtual ERROR_CODE DoActualStop() = 0;
    virtual ERROR_CODE DoActualPause() = 0;
    virtual ERROR_CODE DoActualResume() = 0;

    static long FindBestChannel();
    // Deletes the sounds of `type` flagged ZYL_SOUND_OWNED (0: of every type).
    static void DeleteOwned(unsigned long type);
    // Records that the sound cannot be played, and why: ERR_FTYPE with "Could not play the
    // <kind> file '<name>'. (<reason>)".
    void RefusePlay(const char* kind, const char* reason);

    CxString m_cFileName;
    unsigned long m_nSoundType;
    unsigned long m_lUserInfo;
    long m_nID;
    ZYLSOUNDCALLBACK m_pCallBack;
    unsigned char* m_pFileBuf;
    long m_lBufSize;
    unsigned long m_lFlags;
    long m_nChannel;
    long m_nVol;
    long m_nNumLoops;
    long m_nLoopCount;
    int m_bPaused;
    int m_bQueued;
    int m_bPlaying;

    static CLList* m_pSoundList;
    static CxQueue<CxSound*>* m_pQueue[MAX_CHANNELS];
    static long m_nNumChannels;

private:
    // DoActualPlay; the sound counts as playing only when that succeeded. True when it plays.
    int StartPlaying();
    // Calls `operation` on every sound of `type`, in chain order (while the system is up).
    static ERROR_CODE ForEachOfType(unsigned long type, ERROR_CODE (CxSound::*operation)());
    // Frees the data copy (no questions asked).
    void FreeData();
    // A queued sound leaving its channel with an error: noted for CxSound::WaitQueue.
    void NoteChannelFailure();

    static int m_bInitialized;
    static int m_bInService;

    CxSound(const CxSound&) = delete;
    CxSound& operator=(const CxSound&) = delete;
};

#endif
