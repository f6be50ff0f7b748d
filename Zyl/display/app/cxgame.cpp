#include "cxgame.h"
#include "cxcursor.h"
#include "cxdisobj.h"
#include "cxtext.h"
#include "cxfont.h"
#include "cxffind.h"
#include "cxfile.h"
#include "cxsound.h"
#include "cxwave.h"
#include "cxmidi.h"
#include "zylmisc.h"
#include "zylstr.h"

#include <cstdio>
#include <cstring>

CxText* CxGame::m_pFrameRateText = nullptr;
CxText* CxGame::m_pMouseText = nullptr;
long CxGame::m_lFrameCount = 0;
long CxGame::m_lLastMS = 0;

namespace {

const char* const MACRO_GAMEPATH = "$GAMEPATH";
const char* const MACRO_CDPATH = "$CDPATH";
const char* const MACRO_INSTALLPATH = "$INSTALLPATH";

// The labels' stopwatch, made on first use.
CxTimer& LabelTimer()
{
    static CxTimer timer;
    return timer;
}

// Folds every doubled backslash into one, keeping the two that open a network path.
void FoldBackslashes(char* text)
{
    if (text[0] == '\\' && text[1] == '\\')
        text += 2;
    ZylReplaceString(text, "\\\\", "\\");
}

// Expands the macros of `path` into `out` (room for CxGame::PATH_BUFFER bytes): with
// $GAMEPATH, by `gamePath`; otherwise $CDPATH and $INSTALLPATH. False, with `out` empty,
// when the path or its expansion does not fit.
bool ExpandInto(char* out, const char* path, const char* gamePath, CxGame* game)
{
    out[0] = '\0';
    size_t length = std::strlen(path);
    if (length >= CxGame::PATH_BUFFER)
        return false;
    std::memcpy(out, path, length + 1);
    bool ok;
    if (gamePath) {
        ok = ZylReplaceStringBounded(out, CxGame::PATH_BUFFER, MACRO_GAMEPATH, gamePath);
    } else {
        ok = ZylReplaceStringBounded(out, CxGame::PATH_BUFFER, MACRO_CDPATH, game->GetCDPath().Text()) &&
             ZylReplaceStringBounded(out, CxGame::PATH_BUFFER, MACRO_INSTALLPATH, game->GetInstallPath().Text());
    }
    if (!ok) {
        out[0] = '\0';
        return false;
    }
    FoldBackslashes(out);
    return true;
}

// Expands `path` the way both ExpandPath and LoadFile do. $GAMEPATH names the installed copy
// when the index holds it; otherwise `onMissing` may still take the installed name (LoadFile
// reads it from the vault then), and else the CD copy is named. False, with `out` empty,
// when the expansion does not fit.
template <class OnMissing>
bool ExpandGamePath(char* out, const char* path, CxGame* game, OnMissing onMissing)
{
    if (!ZylStrStrI(path, MACRO_GAMEPATH))
        return ExpandInto(out, path, nullptr, game);
    // An installed name too long for the buffer cannot be read: the CD copy is tried then.
    if (ExpandInto(out, path, game->GetInstallPath().Text(), game)) {
        if (game->IsFileInstalled(CxString(out)))
            return true;
        if (onMissing(out))
            return true;
    }
    return ExpandInto(out, path, game->GetCDPath().Text(), game);
}

// Reported on `owner` when given (a buffer keeps the error, so its caller sees the read
// failed), else through the library's error report.
void ReportTooLong(const char* path, CxError* owner = nullptr)
{
    if (owner)
        owner->ReportError(ERR_PATH, "Path too long to expand: %.64s...", path);
    else
        ZylReportError(ERR_PATH, "Path too long to expand: %.64s...", path);
}

} // namespace

// --- ActivityBase ---

ERROR_CODE ActivityBase::Start()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return GetErrorCode();
}

ERROR_CODE ActivityBase::Stop()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    return GetErrorCode();
}

void ActivityBase::Update()
{
}

// --- construction ---

CxGame::CxGame(const CxAppDescription& description)
    : CxDisplayApp(description), m_pInstalledFiles(nullptr), m_cVaultName(description.pszVault),
      m_bVaultOpen(0), m_pCurActivity(nullptr)
{
}

CxGame::~CxGame()
{
    m_cInstallPath.Free();
    m_cCDPath.Free();
}

CxGame* CxGame::GetGame()
{
    // Null without an application, and for one that is no game (it has no paths or
    // activities).
    return dynamic_cast<CxGame*>(CxApp::GetApp());
}

// --- paths ---

void CxGame::SetInstallPath(const CxString& path)
{
    ZYL_VALIDATE_VOID();
    m_cInstallPath = path;
}

CxString& CxGame::GetInstallPath()
{
    ZYL_VALIDATE();
    return m_cInstallPath;
}

void CxGame::SetCDPath(const CxString& path)
{
    ZYL_VALIDATE_VOID();
    m_cCDPath = path;
}

CxString& CxGame::GetCDPath()
{
    ZYL_VALIDATE();
    return m_cCDPath;
}

ActivityBase* CxGame::CreateActivity(long id)
{
    (void)id;
    return nullptr;
}

CxString CxGame::NormalizePath(const char* value)
{
    CxString path(value);
    path.MakeUpper();
    if (path.GetLastChar() != '\\')
        path += '\\';
    return path;
}

unsigned long CxGame::HashFileName(const CxString& name)
{
    return (unsigned long)name.Hash();
}

int CxGame::IsFileInstalled(const CxString& name)
{
    ZYL_VALIDATE_RET(0);
    if (!m_pInstalledFiles)
        return 0;
    return m_pInstalledFiles->Find(name);
}

ERROR_CODE CxGame::PreInit()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxDisplayApp::PreInit();        // the window application's: capabilities, log, window, screen
    InitPaths();
    return GetErrorCode();
}

ERROR_CODE CxGame::InitPaths()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    char value[PATH_BUFFER];
    ReadSetting("Startup", "InstallPath", value, (GetStartupPath()).Text(), sizeof(value));
    m_cInstallPath = NormalizePath(value);
    ReadSetting("Startup", "CDPath", value, m_cInstallPath.Text(), sizeof(value));
    m_cCDPath = NormalizePath(value);

    delete m_pInstalledFiles;
    m_pInstalledFiles = nullptr;
    if (m_cInstallPath != m_cCDPath) {
        CxFindFile scan;
        if (scan.FindFiles(m_cInstallPath + "*.*", 0, TRUE) == ERR_NONE) {
            m_pInstalledFiles = ZYL_NEW CxHashTable<CxString*>(HashFileName);
            if (!m_pInstalledFiles) {
                ReportError(ERR_MEMORY, "Could not allocate a CxHashTable for the Installed File List");
            } else {
                for (CxFileEntry* e = scan.GetFirst(); e; e = scan.GetNext()) {
                    if (e->IsDirectory())
                        continue;
                    CxString name(e->GetName());
                    name.MakeUpper();
                    m_pInstalledFiles->Add(name);
                }
            }
        }
    }

    if (!m_cVaultName.IsEmpty()) {
        const char* vaultPath = ExpandPath(m_cVaultName.Text());
        if (vaultPath[0] && m_cVault.LoadVault(vaultPath, CXF_READONLY) == ERR_NONE)
            m_bVaultOpen = 1;
    }
    return GetErrorCode();
}

char* CxGame::ExpandPath(const char* path)
{
    static char s_szPath[PATH_BUFFER];
    // A result of the previous call handed back in is read from a copy, not from the buffer
    // being emptied.
    char previous[PATH_BUFFER];
    if (path == s_szPath) {
        std::memcpy(previous, s_szPath, PATH_BUFFER);
        path = previous;
    }
    s_szPath[0] = '\0';
    if (!path)
        return s_szPath;
    if (!ZYL_CHECK(std::strlen(path) < PATH_BUFFER))
        return s_szPath;
    CxGame* game = CxGame::GetGame();
    if (!game) {
        std::strcpy(s_szPath, path);
        return s_szPath;
    }
    if (!ExpandGamePath(s_szPath, path, game, [](char*) { return false; }))
        ReportTooLong(path);
    return s_szPath;
}

CxVault* CxGame::GetVault()
{
    ZYL_VALIDATE_RET(nullptr);
    return m_bVaultOpen ? &m_cVault : nullptr;
}

int CxGame::VaultHasFile(CxVault* vault, const char* name)
{
    if (!vault || !name)
        return 0;
    return vault->GetEntryInfo(name) != nullptr;
}

CxFileBuffer& CxGame::LoadFile(const char* name, CxFileBuffer& buffer)
{
    if (!name)
        return buffer;
    // A name that does not fit the path is a caller error, and the read fails in the buffer.
    if (!ZYL_CHECK(std::strlen(name) < PATH_BUFFER)) {
        ReportTooLong(name, &buffer);
        return buffer;
    }
    buffer.SetFileName(name);
    CxGame* game = CxGame::GetGame();
    if (!game)
        return buffer;
    CxVault* vault = game->GetVault();

    bool fromVault = false;
    char path[PATH_BUFFER];
    auto readVault = [&](char* expanded) {
        if (VaultHasFile(vault, expanded) && vault->GetFile(expanded, buffer) == ERR_NONE)
            fromVault = true;
        return fromVault;
    };
    if (!ExpandGamePath(path, name, game, readVault)) {
        ReportTooLong(name, &buffer);
        return buffer;
    }
    if (fromVault)
        return buffer;
    if (readVault(path))
        return buffer;
    return ::LoadFile(path, buffer);
}

// --- activities ---

ActivityBase* CxGame::GetActivity(long id)
{
    ZYL_VALIDATE_RET(nullptr);
    return m_cActivities.GetAt(id);     // asserts the number
}

void CxGame::SetCurrentActivity(ActivityBase* activity)
{
    ZYL_VALIDATE_VOID();
    if (m_pCurActivity)
        m_pCurActivity->Stop();
    m_pCurActivity = activity;
    if (activity) {
        activity->Start();
        activity->SetFocus();
    }
}

void CxGame::PushActivity(long id)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(id >= 0 && id < m_cActivities.GetSize()))
        return;
    if (!ZYL_CHECK(m_cActivityStack.GetSize() > 0 && !m_cActivityStack.IsFull()))
        return;
    m_cActivityStack.Push(id);
    SetCurrentActivity(m_cActivities.GetAt(id));
}

long CxGame::PopActivity()
{
    ZYL_VALIDATE_RET(0);
    long id = 0;
    if (m_cActivityStack.GetNumEntries() >= 2) {
        m_cActivityStack.Pop();
        id = m_cActivityStack.Peek();
    }
    SetCurrentActivity(GetActivity(id));
    return id;
}

long CxGame::GetCurrentActivityID()
{
    ZYL_VALIDATE_RET(0);
    return m_cActivityStack.IsEmpty() ? 0 : m_cActivityStack.Peek();
}

// --- life cycle ---

ERROR_CODE CxGame::Initialize()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    CxDisplayApp::Initialize();
    CxWave::Initialize(8);
    CxMidi::Initialize();

    m_cActivityStack.Create(ACTIVITY_STACK_SIZE);
    if (m_cActivities.SetSize(NUM_ACTIVITIES) == ERR_NONE) {
        m_cActivities.SetAll(nullptr);
        for (long i = 0; i < NUM_ACTIVITIES; ++i)
            m_cActivities.SetAt(i, CreateActivity(i));
    }
    CreateLabels();
    return GetErrorCode();
}

CxDisplayObject* CxGameLabel::FindObjectAt(const CxPoint&, long) { return nullptr; }

CxText* CxGame::NewLabel(long x, long y, long cx, long cy, const char* text)
{
    // A window needs the display root as its parent: without a screen there are no labels.
    if (!CxDisplayObject::GetRoot())
        return nullptr;
    CxText* t = ZYL_NEW CxGameLabel;
    if (!t)
        return nullptr;
    t->Create(x, y, cx, cy, CxDisplayObject::GetRoot(), 0);
    t->SetFont(CxFont::GetDefaultFontId());
    t->SetPriority(0);
    t->SetBackColor(255);
    t->SetTextColor(0);
    t->SetText(CxString(text));
    t->SetParent(nullptr);
    t->ShowWindow();
    return t;
}

void CxGame::CreateLabels()
{
    DeleteLabels();
    m_pFrameRateText = NewLabel(0, 0, 100, 20, "0000");
    // 639 wide: it reaches past the right edge of a 640-pixel screen, where the root clips it.
    m_pMouseText = NewLabel(540, 0, 639, 20, "000, 000");
    m_lFrameCount = 0;
    LabelTimer().Stop();
}

void CxGame::DeleteLabels()
{
    delete m_pFrameRateText;
    m_pFrameRateText = nullptr;
    delete m_pMouseText;
    m_pMouseText = nullptr;
}

ERROR_CODE CxGame::ShutDown()
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    DeleteLabels();
    m_pCurActivity = nullptr;
    for (long i = 0; i < m_cActivities.GetSize(); ++i) {
        ActivityBase* a = m_cActivities.GetAt(i);
        if (!a)
            continue;
        a->Stop();
        delete a;
        m_cActivities.SetAt(i, nullptr);
    }
    CxMidi::ShutDown();
    CxWave::ShutDown();
    CxDisplayApp::ShutDown();
    delete m_pInstalledFiles;
    m_pInstalledFiles = nullptr;
    return GetErrorCode();
}

void CxGame::Update(unsigned long arg)
{
    ZYL_VALIDATE_VOID();
    CxSound::Service();
    if (m_pCurActivity)
        m_pCurActivity->Update();

    if (m_pFrameRateText) {
        CxTimer& timer = LabelTimer();
        if (!timer.IsActive()) {
            timer.Start(0);
            m_lFrameCount = 0;
        } else {
            m_lLastMS = (long)timer.GetElapsed();
            if (m_pMouseText && m_lLastMS >= 100) {
                POINT pt;
                CxCursor::GetPointerPos(pt);
                CxString text;
                text.Format("%d, %d", (int)pt.x, (int)pt.y);
                m_pMouseText->SetText(text);
            }
            if (m_lLastMS >= 1000) {
                CxString text;
                text.Format("%05d FPS", (int)m_lFrameCount);
                m_pFrameRateText->SetText(text);
                timer.Start(0);
                m_lFrameCount = 0;
            }
        }
        ++m_lFrameCount;
    }
    CxDisplayApp::Update(arg);
}
