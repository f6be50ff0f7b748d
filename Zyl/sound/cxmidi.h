// CxMidi: a piece of XMIDI music (the file data held in memory) played as a sequence
// through the audio library's MIDI output driver.
//
// CxMidi::Initialize runs after CxWave::Initialize (which starts the library) and opens
// the MIDI driver; without one, music is off and every music object does nothing, which
// is not an error of the application. Volumes are on the MIDI scale 0 to 127.
#ifndef CXMIDI_H
#define CXMIDI_H

#include "cxsound.h"

class CxMidi : public CxSound {
public:
    CxMidi();
    CxMidi(const CxString& file, unsigned long flags);
    virtual ~CxMidi();

    virtual ERROR_CODE Load(const CxString& name);
    using CxSound::Load;
    virtual ERROR_CODE Release();
    virtual ERROR_CODE OnService();
    virtual int IsDone();
    virtual void SetVol(long volume);

    static ERROR_CODE Initialize();
    static ERROR_CODE ShutDown();
    static void SetEnvVol(long volume);
    static long GetEnvVol();
    static void* GetDriver() { return m_hDriver; }
    static int IsMusicOn() { return m_bInitialized; }

    void* GetSequenceHandle() const { return m_hSequence; }

protected:
    virtual ERROR_CODE DoActualPlay();
    virtual ERROR_CODE DoActualStop();
    virtual ERROR_CODE DoActualPause();
    virtual ERROR_CODE DoActualResume();

    void* m_hSequence;   // HSEQUENCE while playing or paused

    static void* m_hDriver;   // HMDIDRIVER
    static int m_bInitialized;
    static long m_nMasterVol;

private:
    void ReleaseHandle();
    // The library is handed the data without its length: null when the data holds its
    // outer chunks whole (so that the library reads nothing past it), else why not.
    const char* CheckOuterChunks() const;
};

#endif
