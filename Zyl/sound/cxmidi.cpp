#include "cxmidi.h"

#include "mss32.h"
#include "zylchunk.h"

void* CxMidi::m_hDriver = nullptr;
int CxMidi::m_bInitialized = 0;
long CxMidi::m_nMasterVol = AIL_MAX_VOLUME;

CxMidi::CxMidi() : m_hSequence(nullptr) { m_nSoundType = ZYL_SOUND_MIDI; }

CxMidi::CxMidi(const CxString& file, unsigned long flags) : m_hSequence(nullptr)
{
    m_nSoundType = ZYL_SOUND_MIDI;
    SetFlags(flags);
    Load(file);
}

CxMidi::~CxMidi()
{
    ZYL_VALIDATE();
    Stop();
    Release();
}

ERROR_CODE CxMidi::Load(const CxString& name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_bInitialized)
        return m_errCode;
    // The base stops a playing or paused sound and releases the old data; a sequence held
    // besides is stopped here.
    if (m_hSequence)
        Stop();
    return CxSound::Load(name);
}

ERROR_CODE CxMidi::Release()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // The sequencer reads the data while a sequence exists: it goes first.
    ReleaseHandle();
    return CxSound::Release();
}

ERROR_CODE CxMidi::OnService()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return CxSound::OnService();
}

int CxMidi::IsDone()
{
    ZYL_VALIDATE_RET(1);
    if (!m_hSequence)
        return 1;
    return AIL_sequence_status(m_hSequence) != AIL_PLAYING;
}

void CxMidi::SetVol(long volume)
{
    ZYL_VALIDATE_VOID();
    m_nVol = volume < 0 ? 0 : (volume > AIL_MAX_VOLUME ? AIL_MAX_VOLUME : volume);
    if (m_hSequence)
        AIL_set_sequence_volume(m_hSequence, m_nVol, 0);
}

void CxMidi::ReleaseHandle()
{
    if (!m_hSequence)
        return;
    AIL_stop_sequence(m_hSequence);
    AIL_release_sequence_handle(m_hSequence);
    m_hSequence = nullptr;
}

ERROR_CODE CxMidi::DoActualPlay()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_bInitialized || ErrorOccurred())
        return m_errCode;
    if (!ZYL_CHECK(m_hDriver != nullptr))
        return m_errCode;
    // Music is not reloaded from its file: without data nothing plays.
    if (!m_pFileBuf)
        return m_errCode;
    ReleaseHandle();
    if (const char* refusal = CheckOuterChunks()) {
        RefusePlay("music", refusal);
        return m_errCode;
    }
    m_hSequence = AIL_allocate_sequence_handle(m_hDriver);
    if (!m_hSequence) {
        ReportError(ERR_UNKNOWN, "Could not allocate an HSEQUENCE. (%s)", AIL_last_error());
        return m_errCode;
    }
    if (!AIL_init_sequence(m_hSequence, m_pFileBuf, 0)) {
        const CxString reason(AIL_last_error());
        ReleaseHandle();
        RefusePlay("music", reason);
        return m_errCode;
    }
    AIL_set_sequence_volume(m_hSequence, m_nVol, 0);
    AIL_set_sequence_loop_count(m_hSequence, 1);   // the sound base repeats
    AIL_start_sequence(m_hSequence);
    return m_errCode;
}

const char* CxMidi::CheckOuterChunks() const
{
    static const char* const SHORT_FILE = "The file is shorter than its chunk sizes say";
    const unsigned char* p = m_pFileBuf;
    const unsigned long long size = m_lBufSize > 0 ? (unsigned long long)m_lBufSize : 0;
    if (size < 12)
        return "Too short for an XMIDI file";
    if (!ZylIsChunkId(p, "FORM") && !ZylIsChunkId(p, "CAT "))
        return nullptr;   // not chunked: the library refuses it from its first 12 bytes
    const unsigned long long first = 8 + ZylIffChunkSize(p + 4);
    if (first > size)
        return SHORT_FILE;
    if (!ZylIsChunkId(p, "FORM") || !ZylIsChunkId(p + 8, "XDIR"))
        return nullptr;
    // A directory is followed by the chunk holding the sequences.
    const unsigned long long next = first + (first & 1);
    if (next + 12 > size || next + 8 + ZylIffChunkSize(p + next + 4) > size)
        return SHORT_FILE;
    return nullptr;
}

ERROR_CODE CxMidi::DoActualStop()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Even a music object that records an error can be stopped.
    ReleaseHandle();
    return m_errCode;
}

ERROR_CODE CxMidi::DoActualPause()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ErrorOccurred() && m_hSequence)
        AIL_stop_sequence(m_hSequence);
    return m_errCode;
}

ERROR_CODE CxMidi::DoActualResume()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ErrorOccurred() && m_hSequence)
        AIL_resume_sequence(m_hSequence);
    return m_errCode;
}

ERROR_CODE CxMidi::Initialize()
{
    const ERROR_CODE base = CxSound::Initialize(8);
    if (base != ERR_NONE || m_hDriver)
        return base;   // a driver open already is kept, never shadowed by a second one
    m_bInitialized = 1;
    m_nMasterVol = AIL_MAX_VOLUME;
    HMDIDRIVER driver = nullptr;
    if (AIL_midiOutOpen(&driver, nullptr, AIL_MAPPER) != 0 && AIL_midiOutOpen(&driver, nullptr, 0) != 0) {
        m_bInitialized = 0;
        m_hDriver = nullptr;
        ZYL_LOG_ERROR("Could not find a valid MIDI output Driver. AIL_Error: %s", AIL_last_error());
        return base;
    }
    m_hDriver = driver;
    return base;
}

ERROR_CODE CxMidi::ShutDown()
{
    // Music objects go before the driver closes: the owned ones are deleted, the others
    // give their sequences back.
    DeleteOwned(ZYL_SOUND_MIDI);
    for (CxSound* s = GetFirstSound(); s; s = static_cast<CxSound*>(s->GetNext()))
        if (CxMidi* music = dynamic_cast<CxMidi*>(s))
            music->ReleaseHandle();
    if (m_hDriver) {
        AIL_midiOutClose(m_hDriver);
        m_hDriver = nullptr;
    }
    m_bInitialized = 0;
    return CxSound::ShutDown();
}

void CxMidi::SetEnvVol(long volume)
{
    m_nMasterVol = volume;
    if (m_hDriver)
        AIL_set_XMIDI_master_volume(m_hDriver, volume);
}

long CxMidi::GetEnvVol()
{
    if (!m_hDriver)
        return m_nMasterVol;
    return AIL_XMIDI_master_volume(m_hDriver);
}
