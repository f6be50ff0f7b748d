/*
 * Plays WAV data held by the sound base, either on a library sample handle or through the system
 * call. Control comes from the base: Play and the service pass call DoActualPlay, which reloads
 * dropped data, trims the chunk sizes and starts the output, and IsDone is then polled until the
 * base stops or repeats the sample. The driver and the mode flags are shared by the whole class
 * and set in Initialize. A handle lives from DoActualPlay to ReleaseHandle, which has to run
 * before the data it reads is freed and before the driver closes.
 */
#include "cxwave.h"

#include <mmsystem.h>

#include "cxdbgopt.h"
#include "cxoption.h"
#include "mss32.h"
#include "smack.h"
#include "zylchunk.h"

void* CxWave::m_hDriver = nullptr;
int CxWave::m_bUseMSS = 1;
// Separate from the base's flag of the same name: with DebugAudio 0 the base is up with its
// channels while this stays 0.
int CxWave::m_bInitialized = 0;
long CxWave::m_nMasterVol = AIL_MAX_VOLUME;
const unsigned char* CxWave::m_pSystemSound = nullptr;

namespace {

const char* const MSS_DLL_NAME = "MSS32.DLL";
enum { VERSION_TEXT_SIZE = 159 };

} // namespace

CxWave::CxWave() : m_hSample(nullptr) { m_nSoundType = ZYL_SOUND_WAVE; }

CxWave::CxWave(const CxString& file, unsigned long flags, long channel) : m_hSample(nullptr)
{
    m_nSoundType = ZYL_SOUND_WAVE;
    SetFlags(flags);
    SetChannel(channel);
    Load(file);
}

CxWave::~CxWave()
{
    ZYL_VALIDATE();
    // Done here and not left to the base destructor, where the object is no longer a CxWave and
    // DoActualStop is pure.
    Stop();
    Release();
}

ERROR_CODE CxWave::Load(const CxString& name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_bInitialized)
        return m_errCode;
    // The base stops a playing or paused sound and releases the old data; a handle held
    // besides is stopped here.
    if (m_hSample)
        Stop();
    return CxSound::Load(name);
}

ERROR_CODE CxWave::Release()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Nothing the library or the system still plays is freed under it.
    ReleaseHandle();
    // Has to precede the base's Release, which nulls the m_pFileBuf that is compared with
    // m_pSystemSound.
    StopSystemSound();
    return CxSound::Release();
}

ERROR_CODE CxWave::OnService()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_bInitialized)
        return m_errCode;
    return CxSound::OnService();
}

// Without a handle there is nothing to poll, so a sample handed to sndPlaySoundA counts as done at
// once.
int CxWave::IsDone()
{
    ZYL_VALIDATE_RET(1);
    if (!m_hSample)
        return 1;
    if (AIL_sample_status(m_hSample) == AIL_PLAYING)
        return 0;
    NoteCut();
    return 1;
}

void CxWave::NoteCut()
{
    // Once: a sample that already records an error keeps that one.
    if (!ErrorOccurred() && AIL_sample_cut(m_hSample))
        ReportError(ERR_UNKNOWN, "Could not play the sound file '%s' to its end. (%s)", (const char*)m_cFileName,
                    AIL_last_error());
}

void CxWave::ReleaseHandle()
{
    if (!m_hSample)
        return;
    AIL_stop_sample(m_hSample);
    AIL_release_sample_handle(m_hSample);
    m_hSample = nullptr;
}

// The system plays one such sound at a time; the pointer comparison keeps the release of one
// sample from silencing another that has replaced it.
void CxWave::StopSystemSound()
{
    if (m_pFileBuf && m_pSystemSound == m_pFileBuf) {
        sndPlaySoundA(nullptr, 0);
        m_pSystemSound = nullptr;
    }
}

ERROR_CODE CxWave::DoActualPlay()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_bInitialized)
        return m_errCode;
    if (!ZYL_CHECK(!m_bPlaying))
        return m_errCode;
    if (ErrorOccurred())
        return m_errCode;
    if (!m_pFileBuf) {
        // A copy, because Load takes a reference and the base overwrites m_cFileName while
        // loading.
        CxString name(m_cFileName);
        Load(name);
        if (!m_pFileBuf)
            return m_errCode;
    }
    if (const char* refusal = FitChunksToData()) {
        RefusePlay("sound", refusal);
        return m_errCode;
    }
    if (!m_bUseMSS) {
        // SND_ASYNC returns while the system still reads the copy, so the buffer must stay
        // allocated until StopSystemSound has run.
        if (!sndPlaySoundA(reinterpret_cast<LPCSTR>(m_pFileBuf), SND_ASYNC | SND_MEMORY)) {
            RefusePlay("sound", "The system could not play it");
            return m_errCode;
        }
        m_pSystemSound = m_pFileBuf;
        return m_errCode;
    }
    if (!ZYL_CHECK(m_hSample == nullptr))
        return m_errCode;
    m_hSample = AIL_allocate_sample_handle(m_hDriver);
    if (!m_hSample) {
        ReportError(ERR_UNKNOWN, "Could not allocate an HSAMPLE. (%s)", AIL_last_error());
        return m_errCode;
    }
    AIL_init_sample(m_hSample);
    if (!AIL_set_sample_file(m_hSample, m_pFileBuf, 0)) {
        // Copied first, since the library calls in ReleaseHandle could replace the error text.
        const CxString reason(AIL_last_error());
        ReleaseHandle();
        RefusePlay("sound", reason);
        return m_errCode;
    }
    AIL_set_sample_loop_count(m_hSample, 1);   // the sound base repeats
    // The default volume 100 becomes 1000. SetVol only stores its number, so a change reaches a
    // playing sample at its next start.
    AIL_set_sample_volume(m_hSample, m_nVol * 10);
    AIL_start_sample(m_hSample);
    const char* warning = AIL_last_error();
    if (warning && *warning)
        ZYL_LOG_WARNING("%s", warning);
    return m_errCode;
}

const char* CxWave::FitChunksToData()
{
    unsigned char* p = m_pFileBuf;
    const unsigned long long size = m_lBufSize > 0 ? (unsigned long long)m_lBufSize : 0;
    if (size < 12)
        return "Too short for a WAVE file";
    if (!ZylIsChunkId(p, "RIFF"))
        return nullptr;   // the library refuses it from its first bytes
    // Held in 64 bits so that 8 + riff cannot wrap. With a copy of 100 bytes, a claim of 5000 is
    // cut to 92; a claim of 60 fits and stays, and the walk then ends at 68.
    unsigned long long riff = ZylGetU32(p + 4);
    if (riff == 0 || 8 + riff > size) {
        riff = size - 8;
        ZylPutU32(p + 4, (unsigned long)riff);
    }
    const unsigned long long end = 8 + riff;
    unsigned char* cut = const_cast<unsigned char*>(ZylWalkChunks(
        p, 12, end, ZylRiffChunkSize, [](const unsigned char*, unsigned long long) { return false; }));
    // With end at 100 and the data header at offset 36, the contents begin at 44 and the size
    // becomes 56.
    if (cut && ZylIsChunkId(cut, "data"))
        ZylPutU32(cut + 4, (unsigned long)(end - (unsigned long long)(cut + 8 - p)));
    return nullptr;
}

ERROR_CODE CxWave::DoActualStop()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_hSample) {
        ReleaseHandle();
        // The next DoActualPlay loads the data again by file name. A looping sample passes here
        // between play-throughs, so with this flag it reloads each time.
        if (m_lFlags & ZYL_SOUND_RELEASE)
            Release();
    }
    return m_errCode;
}

ERROR_CODE CxWave::DoActualPause()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // The handle is kept, so that resuming continues from the position reached.
    if (m_hSample)
        AIL_stop_sample(m_hSample);
    return m_errCode;
}

ERROR_CODE CxWave::DoActualResume()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_hSample)
        AIL_resume_sample(m_hSample);
    return m_errCode;
}

// The argument is ignored: 8 channels are requested whatever the caller passes.
ERROR_CODE CxWave::Initialize(long)
{
    // Started already: a second driver would only shadow the first.
    if (m_hDriver)
        return ERR_NONE;
    m_bUseMSS = 1;
    const ERROR_CODE base = CxSound::Initialize(8);
    if (base != ERR_NONE)
        return base;

    long debugAudio = 1, useMSS = 1, useDirectSound = 0;
    if (g_pDebugOptions) {
        g_pDebugOptions->ReadSetting(ZYL_DEBUG_SECTION, "DebugAudio", &debugAudio, 1);
        g_pDebugOptions->ReadSetting(ZYL_DEBUG_SECTION, "UseMSS", &useMSS, 1);
    }
    if (g_pAppOptions)
        g_pAppOptions->ReadSetting("App", "UseDirectSound", &useDirectSound, 0);
    m_bUseMSS = useMSS != 0;
    if (!debugAudio)
        return ERR_NONE;

    m_bInitialized = 1;
    PCMWAVEFORMAT format = {};
    // These fields depend on each other: one 8-bit channel makes 1 byte per frame, hence 22050
    // bytes a second. 16-bit stereo would need a block of 4 and 88200.
    format.wf.wFormatTag = WAVE_FORMAT_PCM;
    format.wf.nChannels = 1;
    format.wf.nSamplesPerSec = 22050;
    format.wf.nAvgBytesPerSec = 22050;
    format.wf.nBlockAlign = 1;
    format.wBitsPerSample = 8;

    char version[VERSION_TEXT_SIZE] = "";
    HMODULE module = LoadLibraryA(MSS_DLL_NAME);
    if ((UINT_PTR)module > 32) {
        LoadStringA(module, 1, version, VERSION_TEXT_SIZE);
        FreeLibrary(module);
    }
    ZYL_LOG_INFO("%s version: %s", MSS_DLL_NAME, version);

    AIL_startup();
    HDIGDRIVER driver = nullptr;
    if (useDirectSound && AIL_waveOutOpen(&driver, nullptr, 0, &format) == 0) {
        m_hDriver = driver;
        SmackSoundUseMSS(driver);
        return ERR_NONE;
    }
    AIL_last_error();
    ZYL_LOG_INFO("Using WAVEOUT instead of DirectSound");
    // Reached when DirectSound was not asked for or failed to open; the preference must be set
    // before the second open.
    AIL_set_preference(AIL_PREF_USE_WAVEOUT, 1);
    if (AIL_waveOutOpen(&driver, nullptr, AIL_MAPPER, &format) == 0) {
        m_hDriver = driver;
        SmackSoundUseMSS(driver);
        return ERR_NONE;
    }
    // Undoes the early setting above, so that Load, DoActualPlay and OnService return early
    // without a driver.
    m_bInitialized = 0;
    m_hDriver = nullptr;
    ZYL_LOG_ERROR("Could not find a valid WAVE output Driver. AIL_Error: %s", AIL_last_error());
    return ERR_UNKNOWN;
}

ERROR_CODE CxWave::ShutDown()
{
    // Runs while the driver is still open, because deleting the owned samples gives their handles
    // back.
    const ERROR_CODE result = CxSound::ShutDown();
    // Samples that outlive the shut-down give their handles back before the driver goes.
    for (CxSound* s = GetFirstSound(); s; s = static_cast<CxSound*>(s->GetNext()))
        if (CxWave* wave = dynamic_cast<CxWave*>(s))
            wave->ReleaseHandle();
    if (m_hDriver) {
        AIL_waveOutClose(m_hDriver);
        m_hDriver = nullptr;
    }
    AIL_shutdown();
    m_bInitialized = 0;
    return result;
}

void CxWave::SetEnvVol(long volume)
{
    m_nMasterVol = volume;
    if (m_hDriver)
        AIL_set_digital_master_volume(m_hDriver, volume);
}

long CxWave::GetEnvVol()
{
    // -1 means no driver is open; otherwise the driver's own value is returned, not m_nMasterVol.
    if (!m_hDriver)
        return -1;
    return AIL_digital_master_volume(m_hDriver);
}
