#include "cxsuper.h"
#include "cxbitmap.h"
#include "cxdisobj.h"
#include "cxgame.h"
#include "cxoption.h"
#include "zylfile.h"
#include "zylstr.h"
#include "smack.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The flags and extra-buffer values a video state is opened with.
const unsigned long VIDEO_OPEN_FLAGS = 0x200;
const unsigned long VIDEO_EXTRA_BUFFER = (unsigned long)-1;

// Reads a string value into `out` (room for `size` bytes); false when the value is longer
// than `limit` characters (it would have been cut).
bool ReadLimited(CxOptions& file, const char* section, const char* key, char* out, size_t size, size_t limit,
                 const char* def)
{
    file.ReadSetting(section, key, out, def, (unsigned long)size);
    return std::strlen(out) <= limit;
}

// Reads the numbers of a frame value, "x, y, index", as the format "%d, %d, %d" reads them:
// each number after optional blanks, with an optional sign; a comma right after a number
// leads to the next. Returns how many were read, or -1 when one does not fit a long.
int ReadFrameNumbers(const char* text, long out[3])
{
    const char* p = text;
    for (int n = 0; n < 3; ++n) {
        if (n > 0) {
            if (*p != ',')
                return n;
            ++p;
        }
        char* end = nullptr;
        errno = 0;
        long v = std::strtol(p, &end, 10);
        if (end == p)
            return n;
        if (errno == ERANGE)
            return -1;
        out[n] = v;
        p = end;
    }
    return 3;
}

// A position the scene can hold (see cxdisobj.h).
bool FitsScene(long v) { return v >= -ZYL_COORD_MAX && v <= ZYL_COORD_MAX; }

} // namespace

// --- CSpriteInfo ---

CSpriteInfo::CSpriteInfo() : m_pFrameSource(nullptr), m_lUniqueFrames(0), m_lFrames(0), m_bShared(0)
{
}

CSpriteInfo::~CSpriteInfo()
{
    ReleaseSource();
}

void CSpriteInfo::ReleaseSource()
{
    // A shared state's source belongs to the state it was copied from: a video handle is
    // closed once, by its owner, as an image is deleted once.
    if (m_pFrameSource && !m_bShared) {
        if (IsVideo())
            SmackClose(static_cast<Smack*>(m_pFrameSource));
        else
            delete static_cast<CxBitmap*>(m_pFrameSource);
    }
    m_pFrameSource = nullptr;
}

void CSpriteInfo::SetImage(CxBitmap* image)
{
    ReleaseSource();
    m_lFrames &= ~VIDEO_FLAG;
    m_pFrameSource = image;
}

void CSpriteInfo::SetVideo(void* handle)
{
    ReleaseSource();
    m_lFrames |= VIDEO_FLAG;
    m_pFrameSource = handle;
}

CSpriteInfo& CSpriteInfo::operator=(const CSpriteInfo& other)
{
    if (&other == this)
        return *this;
    // What this state owned goes first: it would be lost under the other's source.
    if (m_pFrameSource != other.m_pFrameSource)
        ReleaseSource();
    m_lFrames = other.m_lFrames;    // the count and the video flag
    m_cAnimation = other.m_cAnimation;
    m_cFileName = other.m_cFileName;
    m_lUniqueFrames = other.m_lUniqueFrames;
    m_pFrameSource = other.m_pFrameSource;
    return *this;
}

// --- CxSuperBase ---

CxSuperBase::CxSuperBase()
    : m_pCallback(nullptr), m_lLoopCount(1), m_lNumStates(0), m_lCurState(0), m_lFrameRate(DEFAULT_FRAME_RATE),
      m_bChained(0)
{
}

CxSuperBase::~CxSuperBase()
{
}

ERROR_CODE CxSuperBase::ObjectError()
{
    CxDisplayObject* o = GetDisplayObject();
    return o ? o->GetErrorCode() : ERR_NONE;
}

ERROR_CODE CxSuperBase::AllocStates(long n)
{
    CxDisplayObject* o = GetDisplayObject();
    if (!ZYL_CHECK(n >= 0 && n <= MAX_STATES))
        return ObjectError();
    // The slots own their states: the ones held now are deleted, not dropped.
    RemoveAllStates();
    if (m_cStates.SetSize(n) != ERR_NONE) {
        m_lNumStates = 0;
        if (o)
            o->ReportError(ERR_MEMORY, "Could not allocate state array for CxSuperBase");
        return ERR_MEMORY;
    }
    m_cStates.SetAll(nullptr);
    m_lNumStates = n;
    return ObjectError();
}

ERROR_CODE CxSuperBase::FreeStates()
{
    m_cStates.RemoveAll();
    m_lNumStates = 0;
    return ObjectError();
}

ERROR_CODE CxSuperBase::RemoveState(long index)
{
    if (!ZYL_CHECK(index >= 0 && index < MAX_STATES) || index >= m_cStates.GetSize())
        return ObjectError();
    CSpriteInfo* s = m_cStates.GetAt(index);
    if (!s)
        return ObjectError();
    // The picture of the state being deleted must not stay on the display object.
    if (index == m_lCurState)
        ApplyState(nullptr);
    m_cStates.SetAt(index, nullptr);
    delete s;
    return ObjectError();
}

ERROR_CODE CxSuperBase::RemoveAllStates()
{
    for (long i = 0; i < m_cStates.GetSize(); ++i)
        RemoveState(i);
    return ObjectError();
}

void CxSuperBase::DropStates()
{
    RemoveAllStates();
    FreeStates();
    m_lCurState = 0;
}

ERROR_CODE CxSuperBase::SetStateInfo(long index, CSpriteInfo* state)
{
    if (!ZYL_CHECK(index >= 0 && index < MAX_STATES) || !ZYL_CHECK(index < m_cStates.GetSize()))
        return ObjectError();
    // The state the slot holds already is bound again, not deleted and then stored.
    if (m_cStates.GetAt(index) != state)
        RemoveState(index);
    if (state)
        state->GetAnimation()->SetDisplayObject(GetDisplayObject());
    m_cStates.SetAt(index, state);
    return ObjectError();
}

CSpriteInfo* CxSuperBase::GetStateInfo(long index)
{
    if (index == -1)
        index = m_lCurState;
    if (index < 0 || index >= m_cStates.GetSize())
        return nullptr;
    return m_cStates.GetAt(index);
}

long CxSuperBase::GetState()
{
    return m_lCurState;
}

long CxSuperBase::GetNumStates()
{
    return m_lNumStates;
}

CxAnimation* CxSuperBase::GetAnimation(long state)
{
    if (m_lNumStates <= 0)
        return state == -1 ? &m_cAnimation : nullptr;
    CSpriteInfo* s = GetStateInfo(state);
    return s ? s->GetAnimation() : nullptr;
}

ERROR_CODE CxSuperBase::SetState(long n)
{
    if (m_lNumStates <= 0)
        return ObjectError();
    StopAnimation();
    CxDisplayObject* o = GetDisplayObject();
    if (o)
        o->Hide();
    long i = n % m_lNumStates;
    if (i < 0)
        i += m_lNumStates;
    m_lCurState = i;
    CSpriteInfo* s = GetStateInfo(i);
    // An empty slot leaves the object without a picture.
    ApplyState(s);
    if (s) {
        s->GetAnimation()->SetLoopCount(m_lLoopCount);
        s->GetAnimation()->SetCallback(m_pCallback);
    }
    return ObjectError();
}

void CxSuperBase::NextState()
{
    SetState(m_lCurState + 1);
}

void CxSuperBase::PrevState()
{
    SetState(m_lCurState - 1);
}

ERROR_CODE CxSuperBase::SetPath(long path)
{
    CxAnimation* a = GetAnimation(-1);
    if (!a)
        return ObjectError();
    a->SetCurPath(path, TRUE);
    // The record's start point stands where it is set; a coordinate left at -1, relative
    // mode and hold mode keep the placement the animation made.
    CxAnimPath* p = a->GetPath(-1);
    CxDisplayObject* o = GetDisplayObject();
    if (p && o && !a->IsRelative() && !a->IsHoldPosition()) {
        CxPoint at;
        o->GetAnchorPoint(at, a->GetAnchor());
        if (p->lStartX != -1)
            at.x = p->lStartX;
        if (p->lStartY != -1)
            at.y = p->lStartY;
        o->MoveTo(at, a->GetAnchor());
    }
    return ObjectError();
}

ERROR_CODE CxSuperBase::StartAnimation(long state, long path)
{
    if (m_lNumStates <= 0) {
        m_cAnimation.Start(path);
        return ObjectError();
    }
    if (state == CURRENT_STATE)
        state = m_lCurState;
    SetState(state);
    CSpriteInfo* s = GetStateInfo(-1);
    if (s)
        s->GetAnimation()->Start(path);
    return ObjectError();
}

ERROR_CODE CxSuperBase::StopAnimation()
{
    CxAnimation* a = GetAnimation(-1);
    if (a)
        a->Stop();
    return ObjectError();
}

ERROR_CODE CxSuperBase::PauseAnimation()
{
    CxAnimation* a = GetAnimation(-1);
    if (a)
        a->Pause();
    return ObjectError();
}

ERROR_CODE CxSuperBase::ResumeAnimation()
{
    CxAnimation* a = GetAnimation(-1);
    if (a)
        a->Resume();
    return ObjectError();
}

BOOL CxSuperBase::IsAnimationPaused()
{
    CxAnimation* a = GetAnimation(-1);
    return a ? a->IsPaused() : FALSE;
}

BOOL CxSuperBase::IsAnimationRunning()
{
    CxAnimation* a = GetAnimation(-1);
    return a ? a->IsRunning() : FALSE;
}

void CxSuperBase::SetFrameRate(long fps)
{
    if (!ZYL_CHECK(fps >= 1))
        return;
    m_lFrameRate = fps;
}

long CxSuperBase::GetFrameRate()
{
    return m_lFrameRate;
}

void CxSuperBase::SetLoopCount(long n)
{
    m_lLoopCount = n;
}

long CxSuperBase::GetLoopCount()
{
    return m_lLoopCount;
}

void CxSuperBase::SetAnimationCallback(ZYLANIMCALLBACK callback)
{
    m_pCallback = callback;
}

ZYLANIMCALLBACK CxSuperBase::GetAnimationCallback()
{
    return m_pCallback;
}

ERROR_CODE CxSuperBase::ChainPaths(long state)
{
    if (m_bChained)
        return ERR_INVARG;
    if (state == -1) {
        // A state of a single frame (a file may hold one) has nothing to chain.
        for (long i = 0; i < m_cStates.GetSize(); ++i) {
            CSpriteInfo* s = m_cStates.GetAt(i);
            if (s && s->GetAnimation()->GetNumPaths() >= 2)
                ChainPaths(i);
        }
        m_bChained = 1;
        return ERR_NONE;
    }
    CSpriteInfo* s = GetStateInfo(state);
    if (!s)
        return ERR_NONE;
    CxAnimation* a = s->GetAnimation();
    long n = a->GetNumPaths();
    if (!ZYL_CHECK(n >= 2))
        return ERR_NONE;
    for (long i = 0; i + 1 < n; ++i) {
        CxAnimPath* p = a->GetPath(i);
        const CxAnimPath* next = a->GetPath(i + 1);
        p->lTargetX = next->lStartX;
        p->lTargetY = next->lStartY;
    }
    a->RemovePath(n - 1);
    return ERR_NONE;
}

ERROR_CODE CxSuperBase::CopyTo(CxSuperBase* dest)
{
    if (!ZYL_CHECK(dest != nullptr) || dest == this)
        return ObjectError();
    dest->DropStates();
    dest->AllocStates(m_cStates.GetSize());
    if (dest->m_cStates.GetSize() != m_cStates.GetSize())
        return ObjectError();       // reported by AllocStates
    CxDisplayObject* destObject = dest->GetDisplayObject();
    for (long i = 0; i < m_cStates.GetSize(); ++i) {
        CSpriteInfo* from = m_cStates.GetAt(i);
        if (!from)
            continue;
        CSpriteInfo* copy = ZYL_NEW CSpriteInfo;
        if (!copy) {
            if (destObject)
                destObject->ReportError(ERR_MEMORY, "Could not allocate a new CSpriteInfo");
            break;
        }
        *copy = *from;
        copy->SetShared(TRUE);
        dest->SetStateInfo(i, copy);
    }
    dest->m_pCallback = m_pCallback;
    dest->m_lLoopCount = m_lLoopCount;
    dest->m_lCurState = m_lCurState;
    dest->m_lFrameRate = m_lFrameRate;
    dest->m_cFileName = m_cFileName;
    dest->m_cAnimation = m_cAnimation;
    dest->m_cAnimation.SetDisplayObject(destObject);
    return ObjectError();
}

bool CxSuperBase::LoadState(CxOptions& file, long index, CSpriteInfo* state, long& framesLeft)
{
    CxDisplayObject* o = GetDisplayObject();
    char section[16];
    std::snprintf(section, sizeof(section), "State%03ld", index);
    const char* name = (const char*)m_cFileName;

    long frames = 0;
    file.ReadSetting(section, "NumFrames", &frames, 0);
    if (frames <= 0)
        return true;        // an empty state
    long unique = frames;
    file.ReadSetting(section, "NumUniqueFrames", &unique, frames);
    long xyPerFrame = 0;
    file.ReadSetting(section, "XYPerFrame", &xyPerFrame, 0);

    if (frames > MAX_FRAMES || frames > framesLeft) {
        o->ReportError(ERR_FTYPE, "Too many frames (%ld) in %s of %s", frames, section, name);
        return false;
    }
    framesLeft -= frames;
    if (unique <= 0 || unique > MAX_UNIQUE_FRAMES) {
        o->ReportError(ERR_FTYPE, "Bad NumUniqueFrames (%ld) in %s of %s", unique, section, name);
        return false;
    }
    char fileName[MAX_FILENAME + 2];
    if (!ReadLimited(file, section, "FileName", fileName, sizeof(fileName), MAX_FILENAME, "")) {
        o->ReportError(ERR_FTYPE, "FileName too long in %s of %s", section, name);
        return false;
    }
    // The expansion lives in a buffer that the next one overwrites: it is copied at once.
    const char* expansion = CxGame::ExpandPath(fileName);
    if (fileName[0] && !expansion[0]) {
        o->ReportError(ERR_FTYPE, "FileName does not fit in %s of %s", section, name);
        return false;
    }
    CxString expanded(expansion);
    if (!expanded.Holds(expansion)) {
        ZylReportNameLost(*o, expansion);
        return false;
    }

    // Every frame value is checked before anything is loaded.
    std::unique_ptr<CxAnimPath[]> paths(ZYL_NEW CxAnimPath[(size_t)frames]);
    if (!paths) {
        o->ReportError(ERR_MEMORY, "Could not allocate a new CSpriteInfo");
        return false;
    }
    const long duration = 1000 / m_lFrameRate;
    for (long j = 0; j < frames; ++j) {
        char key[16];
        std::snprintf(key, sizeof(key), "Frame%03ld", j);
        char value[MAX_FRAME_VALUE + 2];
        if (!ReadLimited(file, section, key, value, sizeof(value), MAX_FRAME_VALUE, "0, 0")) {
            o->ReportError(ERR_FTYPE, "%s too long in %s of %s", key, section, name);
            return false;
        }
        long numbers[3] = {0, 0, j};      // what is not given: position 0, 0 and index j
        int read = ReadFrameNumbers(value, numbers);
        const bool placed = xyPerFrame != 0 || j == 0;
        if (read < 0 || (placed && (!FitsScene(numbers[0]) || !FitsScene(numbers[1])))) {
            o->ReportError(ERR_FTYPE, "Bad %s (%s) in %s of %s", key, value, section, name);
            return false;
        }
        CxAnimPath& p = paths[j];
        p.lFlags = 0;
        p.lStartX = placed ? numbers[0] : -1;
        p.lStartY = placed ? numbers[1] : -1;
        p.lTargetX = -1;
        p.lTargetY = -1;
        p.lSpeed = -1;
        p.lFrameRate = -1;
        p.lDuration = duration;
        p.lRepeats = -1;
        p.lStartFrame = numbers[2];
        p.lEndFrame = -1;
    }

    state->SetNumFrames(frames);
    state->SetNumUniqueFrames(unique);
    state->SetFileName(expanded.Text());
    if (!state->GetFileName().Holds(expanded.Text())) {
        ZylReportNameLost(*o, expanded.Text());
        return false;
    }
    if (expanded.IsEmpty()) {
        // No file named: the state has no frame source, as with a name that does not load.
        state->SetImage(nullptr);
    } else if (ZylStrStrI(expanded.Text(), ".SMK")) {
        Smack* video = SmackOpen(expanded.Text(), VIDEO_OPEN_FLAGS, VIDEO_EXTRA_BUFFER);
        state->SetVideo(video);
    } else {
        // A file that does not load as an image leaves the state without a frame source
        // (the bitmap has reported why).
        CxBitmap* image = CxBitmap::CreateFromFile(expanded.Text());
        if (!image) {
            o->ReportError(ERR_MEMORY, "Could not allocate a CxBitmap for %s", expanded.Text());
            return false;
        }
        if (image->ErrorOccurred()) {
            delete image;
            image = nullptr;
        }
        state->SetImage(image);
    }
    // A path record that cannot be had is left out of the animation: the state would play
    // fewer frames than it has.
    CxAnimation* animation = state->GetAnimation();
    animation->AddPaths(paths.get(), frames);
    if (animation->GetNumPaths() != frames) {
        o->ReportError(ERR_MEMORY, "Could not allocate a new CSpriteInfo");
        return false;
    }
    animation->SetDisplayObject(o);
    return true;
}

ERROR_CODE CxSuperBase::Load(const CxString& file)
{
    CxDisplayObject* o = GetDisplayObject();
    if (!ZYL_CHECK(o != nullptr))
        return ERR_ASSERT;
    const char* expansion = CxGame::ExpandPath((const char*)file);
    CxString name(expansion);
    const bool named = name.Holds(expansion);
    ZYL_LOG_INFO("Loading %s", expansion);
    // A reload starts from no states, so a load that fails leaves none behind.
    DropStates();
    if (!named) {
        ZylReportNameLost(*o, expansion);
        return ObjectError();
    }
    m_cFileName = name;
    if (!m_cFileName.Holds(name.Text())) {
        ZylReportNameLost(*o, name.Text());
        return ObjectError();
    }

    CxOptions options;
    const ERROR_CODE opened = name.IsEmpty() ? ERR_FFIND : options.Open((const char*)name);
    if (opened != ERR_NONE) {
        // A file that could not be held whole for want of memory says so.
        o->ReportError(opened == ERR_MEMORY ? ERR_MEMORY : ERR_FFIND, "Could not open %s", name.Text());
        return ObjectError();
    }
    long numStates = 0;
    options.ReadSetting("ZylSprite", "NumStates", &numStates, 0);
    if (numStates < 1) {
        o->ReportError(ERR_UNKNOWN, "No states found in %s", name.Text());
        return ObjectError();
    }
    if (numStates > MAX_STATES) {
        o->ReportError(ERR_FTYPE, "Too many states (%ld) in %s", numStates, name.Text());
        return ObjectError();
    }
    // The result is the object's recorded code, which may hold an earlier error: the size
    // tells whether the array was made.
    AllocStates(numStates);
    if (m_cStates.GetSize() != numStates) {
        o->ReportError(ERR_MEMORY, "Could not allocate the CSpriteInfo states");
        return ObjectError();
    }
    long framesLeft = MAX_FILE_FRAMES;
    for (long i = 0; i < numStates; ++i) {
        CSpriteInfo* state = ZYL_NEW CSpriteInfo;
        if (!state) {
            o->ReportError(ERR_MEMORY, "Could not allocate a new CSpriteInfo");
            break;
        }
        SetStateInfo(i, state);
        if (!LoadState(options, i, state, framesLeft)) {
            DropStates();       // a refused file leaves no states
            return ObjectError();
        }
    }
    SetState(0);
    return ObjectError();
}

// --- CxSuperSprite ---

CxSuperSprite::CxSuperSprite()
{
    SetSharedImage(TRUE);
    m_cAnimation.SetDisplayObject(this);
}

CxSuperSprite::~CxSuperSprite()
{
    ReleaseImage();     // shared: the images stay with the states
    RemoveAllStates();
}

CxDisplayObject* CxSuperSprite::GetDisplayObject()
{
    return this;
}

void CxSuperSprite::ApplyState(CSpriteInfo* state)
{
    ZYL_VALIDATE_VOID();
    SetSharedImage(TRUE);
    ReleaseImage();
    // A video state carries a video handle, not an image: the sprite then shows nothing.
    CxBitmap* image = state ? state->GetImage() : nullptr;
    if (!image)
        return;
    long unique = state->GetNumUniqueFrames();
    if (unique <= 0)
        return;
    SetImage(image, (short)unique);
    SetSize(image->GetWidth() / unique, image->GetHeight());
}

// --- sprite lists ---

CxLinkedList<CxSuperSprite*>* ZylLoadSpriteList(const CxString& listFile)
{
    CxLinkedList<CxSuperSprite*>* list = ZYL_NEW CxLinkedList<CxSuperSprite*>;
    if (!list)
        return nullptr;
    CxString folder;
    int cut = listFile.ReverseFind('\\');
    if (cut >= 0)
        folder = listFile.Left(cut + 1);
    const char* listName = listFile.Text();
    ZYL_LOG_INFO("Loading %s", listName);

    CxOptions options;
    if (options.Open(listName) != ERR_NONE)
        return list;
    long numFiles = 0;
    options.ReadSetting("SpriteList", "NumFiles", &numFiles, 0);
    if (numFiles > CxSuperBase::MAX_LIST_FILES) {
        ZylReportError(ERR_FTYPE, "Too many files (%ld) in %s", numFiles, listName);
        return list;
    }
    for (long i = 0; i < numFiles; ++i) {
        char key[16];
        std::snprintf(key, sizeof(key), "File%03ld", i);
        char value[CxSuperBase::MAX_LIST_NAME + 2];
        if (!ReadLimited(options, "SpriteList", key, value, sizeof(value), CxSuperBase::MAX_LIST_NAME, "") ||
            (size_t)folder.GetLength() + std::strlen(value) >= ZYL_PATH_MAX) {
            ZylReportError(ERR_FTYPE, "%s too long in %s", key, listName);
            continue;
        }
        CxString name = folder + value;
        std::unique_ptr<CxSuperSprite> sprite(ZYL_NEW CxSuperSprite);
        if (!sprite)
            continue;
        sprite->CxSuperBase::Load(name);
        if (list->AddToTail(sprite.get()))
            sprite.release();       // the list's now; one it refuses is deleted here
    }
    return list;
}
