#include "cxsound.h"

#include <cstring>

#include "cxbuffer.h"
#include "cxdata.h"
#include "cxfile.h"

CLList* CxSound::m_pSoundList = nullptr;
CxQueue<CxSound*>* CxSound::m_pQueue[CxSound::MAX_CHANNELS];
long CxSound::m_nNumChannels = 0;
int CxSound::m_bInitialized = 0;
int CxSound::m_bInService = 0;

namespace {

CxSound* AsSound(CLList* node) { return node ? static_cast<CxSound*>(node) : nullptr; }

// The first error with which a sound of each channel ended or failed to start since the
// last CxSound::WaitQueue on that channel began.
ERROR_CODE g_aChannelFailure[CxSound::MAX_CHANNELS];

// True when `sound` is still in the chain of sounds (a callback may have deleted it);
// only pointers are compared, nothing of `sound` is read.
bool InChain(CLList* first, const CxSound* sound)
{
    for (CLList* node = first; node; node = node->GetNext())
        if (AsSound(node) == sound)
            return true;
    return false;
}

} // namespace

CxSound::CxSound()
    : m_nSoundType(0), m_lUserInfo(0), m_nID(0), m_pCallBack(nullptr), m_pFileBuf(nullptr),
      m_lBufSize(0), m_lFlags(0), m_nChannel(-1), m_nVol(100), m_nNumLoops(1), m_nLoopCount(1),
      m_bPaused(0), m_bQueued(0), m_bPlaying(0)
{
    CLList* self = this;
    if (!m_pSoundList)
        m_pSoundList = self;
    else
        m_pSoundList->AddToTail(self);
    ZYL_ASSERT(m_pSoundList->GetHead() == m_pSoundList);
}

CxSound::~CxSound()
{
    ZYL_VALIDATE();
    // The derived destructors stop the sound; a sound still queued leaves its queue here,
    // so that no queue keeps a pointer to it.
    if (m_bQueued && m_nChannel >= 0 && m_nChannel < m_nNumChannels && m_pQueue[m_nChannel])
        m_pQueue[m_nChannel]->Remove(this);
    m_bQueued = 0;
    CLList* self = this;
    if (m_pSoundList == self)
        m_pSoundList = GetNext();
    Delete();
    FreeData();
}

// --- the class-wide system ------------------------------------------------------------

ERROR_CODE CxSound::Initialize(long nChannels)
{
    if (m_bInitialized)
        return ERR_NONE;
    // A sound made before the system loaded nothing; the system starts all the same, so
    // that only that sound is silent.
    ZYL_ASSERT(m_pSoundList == nullptr);
    ERROR_CODE result = ERR_NONE;
    const long count = nChannels < 0 ? 0 : (nChannels > (long)MAX_CHANNELS ? (long)MAX_CHANNELS : nChannels);
    m_nNumChannels = 0;
    for (long i = 0; i < count; ++i) {
        m_pQueue[i] = ZYL_NEW CxQueue<CxSound*>;
        if (!m_pQueue[i]) {
            result = ERR_MEMORY;
            break;
        }
        ++m_nNumChannels;
    }
    m_bInitialized = 1;
    return result;
}

void CxSound::DeleteOwned(unsigned long type)
{
    CLList* node = m_pSoundList;
    while (node) {
        CLList* next = node->GetNext();   // taken before the sound may go
        CxSound* sound = AsSound(node);
        if ((sound->m_lFlags & ZYL_SOUND_OWNED) && (type == 0 || sound->m_nSoundType == type))
            delete sound;
        node = next;
    }
}

ERROR_CODE CxSound::ShutDown()
{
    if (!m_bInitialized)
        return ERR_NONE;
    DeleteOwned(0);
    // The sounds that outlive the system are taken out of the queues that now go.
    for (CxSound* s = GetFirstSound(); s; s = AsSound(s->GetNext()))
        s->m_bQueued = 0;
    for (long i = 0; i < MAX_CHANNELS; ++i) {
        delete m_pQueue[i];
        m_pQueue[i] = nullptr;
    }
    m_nNumChannels = 0;
    m_bInitialized = 0;
    return ERR_NONE;
}

int CxSound::IsChannelClear(long channel)
{
    return m_bInitialized && channel >= 0 && channel < m_nNumChannels && m_pQueue[channel] &&
           m_pQueue[channel]->IsEmpty();
}

long CxSound::GetChannelCount(long channel)
{
    if (channel < 0 || channel >= m_nNumChannels || !m_pQueue[channel])
        return 0;
    return (long)m_pQueue[channel]->GetCount();
}

ERROR_CODE CxSound::FlushChannel(long channel)
{
    if (!m_bInitialized)
        return ERR_NONE;
    if (!ZYL_CHECK(channel >= 0 && channel < m_nNumChannels))
        return ERR_NONE;
    // Stop may take the sound out of a queue but never deletes it: the chain stays whole.
    for (CxSound* s = GetFirstSound(); s; s = AsSound(s->GetNext()))
        if (s->m_nChannel == channel)
            s->Stop();
    return ERR_NONE;
}

ERROR_CODE CxSound::FlushAllChannels()
{
    for (long i = 0; i < m_nNumChannels; ++i) {
        ERROR_CODE r = FlushChannel(i);
        if (r != ERR_NONE)
            return r;
    }
    return ERR_NONE;
}

ERROR_CODE CxSound::Service()
{
    if (m_bInService)
        return ERR_NONE;
    m_bInService = 1;
    // Each step walks from the head again: a callback may delete, stop or queue sounds.
    for (long i = 0;; ++i) {
        CLList* node = m_pSoundList;
        for (long k = 0; node && k < i; ++k)
            node = node->GetNext();
        if (!node)
            break;
        AsSound(node)->OnService();
    }
    m_bInService = 0;
    return ERR_NONE;
}

ERROR_CODE CxSound::ForEachOfType(unsigned long type, ERROR_CODE (CxSound::*operation)())
{
    if (m_bInitialized)
        for (CxSound* s = GetFirstSound(); s; s = AsSound(s->GetNext()))
            if (s->m_nSoundType == type)
                (s->*operation)();
    return ERR_NONE;
}

ERROR_CODE CxSound::StopAllType(unsigned long type) { return ForEachOfType(type, &CxSound::Stop); }

ERROR_CODE CxSound::PauseAllType(unsigned long type) { return ForEachOfType(type, &CxSound::Pause); }

ERROR_CODE CxSound::ResumeAllType(unsigned long type) { return ForEachOfType(type, &CxSound::Resume); }

ERROR_CODE CxSound::WaitQueue(long channel)
{
    if (!m_bInitialized)
        return ERR_NONE;
    if (!ZYL_CHECK(channel >= 0 && channel < m_nNumChannels && m_pQueue[channel]))
        return ERR_NONE;
    // Inside a service pass (a callback) no nested pass can run, so the queue could never
    // move: the wait is refused rather than hanging.
    if (!ZYL_CHECK(!m_bInService))
        return ERR_NONE;
    g_aChannelFailure[channel] = ERR_NONE;
    while (m_pQueue[channel] && !m_pQueue[channel]->IsEmpty()) {
        Service();
        Sleep(1);
    }
    return g_aChannelFailure[channel];
}

void CxSound::NoteChannelFailure()
{
    if (m_bQueued && m_errCode != ERR_NONE && m_nChannel >= 0 && m_nChannel < (long)MAX_CHANNELS &&
        g_aChannelFailure[m_nChannel] == ERR_NONE)
        g_aChannelFailure[m_nChannel] = m_errCode;
}

long CxSound::FindBestChannel()
{
    if (!ZYL_CHECK(m_nNumChannels > 0 && m_pQueue[0] != nullptr))
        return 0;
    long best = 0;
    unsigned long least = 999;
    for (long i = 0; i < m_nNumChannels; ++i) {
        if (!m_pQueue[i])
            continue;
        const unsigned long n = m_pQueue[i]->GetCount();
        if (n <= least) {
            least = n;
            best = i;
        }
    }
    return best;
}

// --- member operations --------------------------------------------------------------

ERROR_CODE CxSound::Play()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_bInitialized || ErrorOccurred())
        return m_errCode;
    Stop();
    m_nLoopCount = m_nNumLoops - 1;
    if (m_lFlags & ZYL_SOUND_QUEUED) {
        if (m_nChannel == -1)
            m_nChannel = FindBestChannel();
        if (!ZYL_CHECK(m_nChannel >= 0 && m_nChannel < m_nNumChannels && m_pQueue[m_nChannel]))
            return m_errCode;
        if (!ZYL_CHECK(!m_bQueued))
            return m_errCode;
        if (!m_pQueue[m_nChannel]->Add(this)) {
            // Not queued, nothing plays.
            ReportError(ERR_MEMORY, "Could not queue the sound file %s on channel %ld", m_cFileName.Text(),
                        m_nChannel);
            return m_errCode;
        }
        m_bQueued = 1;
        const ERROR_CODE result = m_errCode;
        // Starts it at once when its channel was empty. The result is the sound's own after
        // its start, unless a callback of the pass deleted the sound.
        Service();
        return InChain(m_pSoundList, this) ? m_errCode : result;
    }
    const int exclusive = (m_lFlags & ZYL_SOUND_EXCLUSIVE) != 0;
    if (exclusive)
        PauseAllType(m_nSoundType);
    if (!StartPlaying()) {
        if (exclusive)
            ResumeAllType(m_nSoundType);
        return m_errCode;
    }
    if (!exclusive)
        return m_errCode;
    while (!IsDone())
        Sleep(1);
    Stop();
    // A play cut short records its error: the result, and what the callback gets.
    const ERROR_CODE result = m_errCode;
    const unsigned long type = m_nSoundType;
    if (ZYLSOUNDCALLBACK callBack = m_pCallBack)
        callBack((long)result, this);   // may delete this sound
    ResumeAllType(type);
    return result;
}

ERROR_CODE CxSound::Stop()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!m_bInitialized)
        return m_errCode;
    DoActualStop();
    if (m_bQueued) {
        if (ZYL_CHECK(m_nChannel >= 0 && m_nChannel < m_nNumChannels && m_pQueue[m_nChannel]))
            m_pQueue[m_nChannel]->Remove(this);
        m_bQueued = 0;
    }
    m_bPlaying = 0;
    m_bPaused = 0;
    return m_errCode;
}

ERROR_CODE CxSound::Pause()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_bPlaying && !m_bPaused) {
        DoActualPause();
        m_bPaused = 1;
    }
    return m_errCode;
}

ERROR_CODE CxSound::Resume()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_bPaused) {
        DoActualResume();
        m_bPaused = 0;
    }
    return m_errCode;
}

ERROR_CODE CxSound::Load(const CxFileBuffer& buffer)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (!ZYL_CHECK(buffer.GetSize() != 0))
        return m_errCode;
    // The audio library may be reading the old data: a playing sound stops first.
    if (m_bPlaying || m_bPaused)
        Stop();
    Release();
    if (!m_bInitialized || ErrorOccurred())
        return m_errCode;
    if (!ZYL_CHECK(m_pFileBuf == nullptr))
        return m_errCode;
    const unsigned long size = buffer.GetSize();
    if (size > 0x7FFFFFFFUL) {
        ReportError(ERR_MEMORY, "Could not allocate buffer for sound file: %s",
                    (const char*)buffer.GetFileName());
        return m_errCode;
    }
    m_pFileBuf = (unsigned char*)ZylAlloc(size, __FILE__, __LINE__, 0);
    if (!m_pFileBuf) {
        ReportError(ERR_MEMORY, "Could not allocate buffer for sound file: %s",
                    (const char*)buffer.GetFileName());
        return m_errCode;
    }
    memcpy(m_pFileBuf, buffer.GetBuffer(), size);
    m_lBufSize = (long)size;
    m_cFileName = buffer.GetFileName();
    return m_errCode;
}

ERROR_CODE CxSound::Load(const CxString& name)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_bPlaying || m_bPaused)
        Stop();
    Release();
    // A sound holding an error loads nothing until it is cleared.
    return ZylLoadByName(*this, name, "Could not load the sound file '%s'.",
                         [this](const CxFileBuffer& buffer) { return Load(buffer); },
                         ZYL_LOAD_ANY_NAME | ZYL_LOAD_EMPTY_UNREADABLE);
}

ERROR_CODE CxSound::Release()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    // Held data is freed whether or not the system is up, so a sound that outlives the
    // shut-down leaks nothing.
    FreeData();
    return m_errCode;
}

void CxSound::FreeData()
{
    if (m_pFileBuf)
        ZylFree(m_pFileBuf, __FILE__, __LINE__);
    m_pFileBuf = nullptr;
    m_lBufSize = 0;
}

ERROR_CODE CxSound::OnService()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    if (m_bPaused)
        return m_errCode;
    if (m_bPlaying) {
        if (!IsDone())
            return m_errCode;
        const ZYLSOUNDCALLBACK callBack = m_pCallBack;
        // A play-through cut short (the sound now records why) ends the sound, loops left
        // or not, and its callback gets that error instead of 0.
        const ERROR_CODE ended = m_errCode;
        if (ended != ERR_NONE)
            m_nLoopCount = 0;
        // Another play-through: a queued sound keeps its place at the head of its channel,
        // so the next sound there waits for the last one. One that cannot start again ends.
        int again = 0;
        if (m_nLoopCount-- > 0) {
            DoActualStop();
            m_bPlaying = 0;
            again = StartPlaying();
        }
        if (!again) {
            NoteChannelFailure();
            Stop();
        }
        const ERROR_CODE result = m_errCode;
        if (callBack)
            callBack((long)ended, this);   // may delete this sound: nothing of it is touched after
        return result;
    }
    // Its turn on its channel. One that cannot start leaves the channel to the next.
    if (m_bQueued && m_nChannel >= 0 && m_nChannel < m_nNumChannels && m_pQueue[m_nChannel] &&
        !m_pQueue[m_nChannel]->IsEmpty() && m_pQueue[m_nChannel]->Peek() == this && !StartPlaying()) {
        NoteChannelFailure();
        Stop();
    }
    return m_errCode;
}

int CxSound::StartPlaying()
{
    m_bPlaying = DoActualPlay() == ERR_NONE;
    return m_bPlaying;
}

void CxSound::RefusePlay(const char* kind, const char* reason)
{
    ReportError(ERR_FTYPE, "Could not play the %s file '%s'. (%s)", kind, (const char*)m_cFileName, reason);
}

void CxSound::SetFileName(const CxString& name)
{
    ZYL_VALIDATE_VOID();
    m_cFileName = name;
}

const CxString& CxSound::GetFileName()
{
    static const CxString s_none;
    ZYL_VALIDATE_RET(s_none);
    return m_cFileName;
}

int CxSound::IsQueued()
{
    ZYL_VALIDATE_RET(0);
    return m_bQueued;
}

int CxSound::IsLoaded()
{
    ZYL_VALIDATE_RET(0);
    return m_pFileBuf != nullptr;
}

int CxSound::IsPaused()
{
    ZYL_VALIDATE_RET(0);
    return m_bPaused;
}

int CxSound::IsPlaying()
{
    ZYL_VALIDATE_RET(0);
    return m_bPlaying;
}

int CxSound::IsDone()
{
    ZYL_VALIDATE_RET(1);
    return !m_bPlaying;
}

void CxSound::SetVol(long volume)
{
    ZYL_VALIDATE_VOID();
    m_nVol = volume;
}

long CxSound::GetVol()
{
    ZYL_VALIDATE_RET(0);
    return m_nVol;
}
