// CxWave: a digital sample (a WAV file held in memory) played through the audio library
// (mss32.dll), or through sndPlaySoundA when ZYL.INI [DebugOptions] UseMSS is 0.
//
// CxWave::Initialize starts the audio library and opens the digital output driver that
// music and the video library share; CxWave::ShutDown closes it. With DebugAudio 0 the
// library is never started and every sample operation does nothing.
//
// A sample whose output stops playing (the device is lost) is cut short: IsDone is then
// true and the sample records ERR_UNKNOWN with the library's reason, as a play that failed
// does (see CxSound for what its callback, the queue and the waits then say).
#ifndef CXWAVE_H
#define CXWAVE_H

#include "cxsound.h"

class CxWave : public CxSound {
public:
    CxWave();
    CxWave(const CxString& file, unsigned long flags, long channel);
    virtual ~CxWave();

    virtual ERROR_CODE Load(const CxString& name);
    using CxSound::Load;
    virtual ERROR_CODE Release();
    virtual ERROR_CODE OnService();
    virtual int IsDone();

    static ERROR_CODE Initialize(long nChannels);
    static ERROR_CODE ShutDown();
    static void SetEnvVol(long volume);
    static long GetEnvVol();
    static void* GetDriver() { return m_hDriver; }
    // Digital audio is on (the library started and a driver opened).
    static int IsAudioOn() { return m_bInitialized; }
    static int IsUsingMSS() { return m_bUseMSS; }

    void* GetSampleHandle() const { return m_hSample; }

protected:
    virtual ERROR_CODE DoActualPlay();
    virtual ERROR_CODE DoActualStop();
    virtual ERROR_CODE DoActualPause();
    virtual ERROR_CODE DoActualResume();

    void* m_hSample;   // HSAMPLE while playing or paused

    static void* m_hDriver;   // HDIGDRIVER
    static int m_bUseMSS;
    static int m_bInitialized;
    static long m_nMasterVol;

private:
    // Stops the library's playback and gives the handle back.
    void ReleaseHandle();
    // A sample the library ended before its end (its output was lost) is a play that
    // failed: ERR_UNKNOWN with "Could not play the sound file '<name>' to its end.
    // (<reason>)", recorded once.
    void NoteCut();
    // The library and the system are handed the data without its length. As the widely
    // used readers do, the data copy is taken for what it holds: an outer size that claims
    // more (or 0, as writers that stream leave it) is cut to the copy, and so is a data
    // chunk that runs past it. Null, or why the copy cannot be handed on.
    const char* FitChunksToData();
    // Stops the system's sound when it plays this sample's data.
    void StopSystemSound();

    static const unsigned char* m_pSystemSound;   // the data sndPlaySoundA plays
};

#endif
