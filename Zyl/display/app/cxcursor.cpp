#include "cxcursor.h"
#include "cxwinapp.h"
#include "cxbitmap.h"
#include "cxbuffer.h"
#include "cxscreen.h"
#include "cxthread.h"
#include "zylmisc.h"

#include <cstring>
#include <memory>

BOOL CxCursor::m_bCustom = FALSE;
BOOL CxCursor::m_bInitialized = FALSE;
long CxCursor::m_nHideCount = 1;
long CxCursor::m_nDefaultCursor = 0;
CxLinkedList<CxCursorEntry*> CxCursor::m_cCursorList;
CxCursorEntry* CxCursor::m_pCurrent = nullptr;
CxDrawSurface* CxCursor::m_pBackground = nullptr;
long CxCursor::m_nDrawX = 0;
long CxCursor::m_nDrawY = 0;
BOOL CxCursor::m_bSaved = FALSE;
long CxCursor::m_nBpp = 8;
BIT_USAGE CxCursor::m_nBitUsage = 0;
long CxCursor::m_nWindowsCursor = 0;
HCURSOR CxCursor::m_hResourceCursors[4] = {nullptr, nullptr, nullptr, nullptr};
BOOL CxCursor::m_bHidSystemCursor = FALSE;

namespace {

// The built-in cursors, drawn row by row from the top:
// 'X' black (index 0), 'o' white (index 255), '.' transparent (index 10).
const char* const s_aArrow[] = {
    "X...........",
    "XX..........",
    "XoX.........",
    "XooX........",
    "XoooX.......",
    "XooooX......",
    "XoooooX.....",
    "XooooooX....",
    "XoooooooX...",
    "XooooooooX..",
    "XoooooooooX.",
    "XooooooXXXXX",
    "XoooXooX....",
    "XooXXooX....",
    "XoX..XooX...",
    "XX...XooX...",
    "X.....XooX..",
    "......XooX..",
    ".......XX...",
    "............",
};

const char* const s_aHourglass[] = {
    "XXXXXXXXXXXXXXXX",
    "XXXXXXXXXXXXXXXX",
    ".XooooooooooooX.",
    ".XooooooooooooX.",
    ".XoXXXXXXXXXXoX.",
    ".XooXXXXXXXXooX.",
    "..XoXXXXXXXXoX..",
    "..XooXXXXXXooX..",
    "...XoXXXXXXoX...",
    "...XooXXXXooX...",
    "....XoXXXXoX....",
    ".....XoXXoX.....",
    "......XXXX......",
    ".....XoXXoX.....",
    "....XooXXooX....",
    "...XoooXXoooX...",
    "...XoooXXoooX...",
    "..XooooXXooooX..",
    "..XoooXXXXoooX..",
    ".XoooXXXXXXoooX.",
    ".XoXXXXXXXXXXoX.",
    ".XooooooooooooX.",
    "XXXXXXXXXXXXXXXX",
    "XXXXXXXXXXXXXXXX",
};

const char* const s_aIBeam[] = {
    "XXX.XXX.",
    "...X....",
    "...X....",
    "...X....",
    "...X....",
    "...X....",
    "...X....",
    "...X....",
    "...X....",
    "...X....",
    "...X....",
    "...X....",
    "...X....",
    "...X....",
    "...X....",
    "XXX.XXX.",
};

const char* const s_aNo[] = {
    ".........XX.........",
    "......XXXXXXXX......",
    "....XXXXXXXXXXXX....",
    "...XXXXXXXXXXXXXX...",
    "..XXXXX......XXXXX..",
    "..XXXXXX.......XXX..",
    ".XXXXXXXX......XXXX.",
    ".XXX.XXXXX......XXX.",
    ".XXX..XXXXX.....XXX.",
    "XXXX...XXXXX....XXXX",
    "XXXX....XXXXX...XXXX",
    ".XXX.....XXXXX..XXX.",
    ".XXX......XXXXX.XXX.",
    ".XXXX......XXXXXXXX.",
    "..XXX.......XXXXXX..",
    "..XXXXX......XXXXX..",
    "...XXXXXXXXXXXXXX...",
    "....XXXXXXXXXXXX....",
    "......XXXXXXXX......",
    ".........XX.........",
};

struct BuiltIn {
    const char* const* rows;
    long width, height, hotX, hotY;
};

const BuiltIn s_aBuiltIn[4] = {
    {s_aArrow, 12, 20, 0, 0},
    {s_aHourglass, 16, 24, 6, 10},
    {s_aIBeam, 8, 16, 3, 7},
    {s_aNo, 20, 20, 9, 10},
};

// The depth's own bit-usage code for the code 0.
BIT_USAGE EffectiveBitUsage(long bpp, BIT_USAGE code)
{
    if (bpp == 8)
        return BITUSAGE_PALETTE;
    if (bpp == 24 || bpp == 32)
        return BITUSAGE_888;
    return code ? code : g_nDefaultBitUsage;
}

// The screens reach the module through this.
class ScreenCursorHook : public CxScreenCursor {
public:
    ~ScreenCursorHook() override
    {
        if (CxScreenSurface::GetCursorHook() == this)
            CxScreenSurface::SetCursorHook(nullptr);
    }
    int IsWindowsCursor() override { return CxCursor::IsWindowsCursor(); }
    int IsInitialized() override { return CxCursor::IsInitialized(); }
    int IsCustom() override { return CxCursor::IsCustom(); }
    int HasMoved() override { return CxCursor::HasMoved(); }
    ERROR_CODE Draw(CxDrawSurface* dest) override { return CxCursor::Draw(dest); }
    ERROR_CODE Restore(CxDrawSurface* dest) override { return CxCursor::Restore(dest); }
    void GetCursorRect(CxRect& out) override { CxCursor::GetCursorRect(out); }
    int IsShown() override { return CxCursor::IsShown(); }
    void DrawOnto(const ZYL_PIXELS& target) override { CxCursor::DrawOnto(target); }
    void BeginFrame() override { CxCursor::BeginFrame(); }
    void EndFrame() override { CxCursor::EndFrame(); }
};

ScreenCursorHook s_cScreenCursorHook;

// Holds the mutex that the DirectDraw screen presents and moves the cursor under, for the
// life of the guard (released on every way out, an exception included): what the cursor
// thread draws with does not change or go meanwhile.
class CursorMutexHold {
public:
    CursorMutexHold() : m_cMutex("Zyl_DDCursor", FALSE), m_cLock(m_cMutex, INFINITE) {}

private:
    CxMutex m_cMutex;
    ZylMutexLock m_cLock;
};

// The background surface is kept locked while the module has it, so that the cache never
// frees its pixels under the cursor thread.
void DeleteBackground(CxDrawSurface*& background)
{
    if (background) {
        background->UnLock();
        delete background;
        background = nullptr;
    }
}

// What the module knows of the pointer between two questions to the system. Asking is a
// round trip to the display server (under Wine, to the X server, behind every drawing
// request still queued there), so the answer is kept while nothing says that the pointer
// can have moved: see CxCursor::SamplePointer.
struct PointerState {
    POINT at = {0, 0};          // desktop position of the last question (input thread)
    bool known = false;
    DWORD tick = 0;             // GetTickCount then
    DWORD messagePos = 0;       // GetMessagePos and GetMessageTime of the input thread then
    LONG messageTime = 0;
    bool overOwnWindow = false; // the pointer was over a window of the input thread then
    unsigned long moves = 0;    // ZylGetCursorMoves then
    DWORD inputThread = 0;      // the thread whose message queue reports the pointer's moves
    long frameDepth = 0;
    DWORD frameThread = 0;      // the thread that began the open frame
    bool frameSampled = false;  // the open frame has its position in frameAt
    POINT frameAt = {0, 0};
    long queries = 0;
};

PointerState s_cPointer;

// A kept position is asked again at least this often, so that moves that reach no message
// of the input thread (the pointer leaving the window in one jump, frames presented while
// no message is taken, a pointer set by other code than ZylSetCursorPos) show within it.
const DWORD kPointerRefreshMs = 50;

// Nothing reported a move of the pointer since the last question: the input thread has
// taken no message since (a move over its window is a mouse message, and every message
// carries the pointer's position and time), ZylSetCursorPos has not been called, and the
// answer is recent. Only thread-local state is read: asking the message queue itself is a
// call into the server that costs as much as asking for the pointer.
bool PointerKeptStill(const PointerState& s)
{
    return GetTickCount() - s.tick < kPointerRefreshMs && GetMessagePos() == s.messagePos &&
           GetMessageTime() == s.messageTime && ZylGetCursorMoves() == s.moves;
}

void FlipAppScreen()
{
    CxWindowApp* app = CxWindowApp::GetWindowApp();
    if (app)
        app->FlipScreen();
}

} // namespace

// ---------------------------------------------------------------------------------------
// CxCursorEntry

CxCursorEntry::CxCursorEntry() : m_pImage(nullptr), m_cHotSpot(0, 0), m_nID(-1) {}

// The image stays locked while the entry has it: the cache never frees its pixels under the
// cursor thread.
CxCursorEntry::CxCursorEntry(CxDrawSurface* image, long id) : m_pImage(image), m_cHotSpot(0, 0), m_nID(id)
{
    if (m_pImage)
        m_pImage->Lock();
}

CxCursorEntry::~CxCursorEntry()
{
    if (m_pImage)
        m_pImage->UnLock();
    delete m_pImage;
    m_pImage = nullptr;
}

void CxCursorEntry::SetHotSpot(long x, long y)
{
    m_cHotSpot.x = x;
    m_cHotSpot.y = y;
}

CxPoint CxCursorEntry::GetHotSpot() { return m_cHotSpot; }

long CxCursorEntry::GetID() { return m_nID; }

CxDrawSurface* CxCursorEntry::GetSurface() { return m_pImage; }

// ---------------------------------------------------------------------------------------
// CxCursor

CxDrawSurface* CxCursor::MakeBuiltIn(long id)
{
    const BuiltIn& b = s_aBuiltIn[id];
    std::unique_ptr<CxDrawSurface> image(ZYL_NEW CxDrawSurface(b.width, b.height, 8));
    if (!image || image->ErrorOccurred())
        return nullptr;
    ZylSurfaceLock lock(image.get());
    if (BYTE* bits = lock.Bits()) {
        long pitch = image->GetPitch();
        for (long y = 0; y < b.height; ++y) {
            BYTE* row = bits + y * pitch;
            for (long x = 0; x < b.width; ++x) {
                char c = b.rows[y][x];
                row[x] = c == 'X' ? 0 : (c == 'o' ? 255 : (BYTE)COLOR_KEY_INDEX);
            }
        }
    }
    return image.release();
}

ERROR_CODE CxCursor::Initialize(BOOL custom, long bpp, BIT_USAGE bitUsage)
{
    m_bCustom = custom ? TRUE : FALSE;
    s_cPointer.inputThread = GetCurrentThreadId();
    s_cPointer.known = false;
    m_nBpp = bpp;
    m_nBitUsage = bitUsage;
    CxScreenSurface::SetCursorHook(&s_cScreenCursorHook);
    if (m_bCustom) {
        if (!m_bHidSystemCursor) {
            ZylHideCursor();
            m_bHidSystemCursor = TRUE;
        }
        for (long id = 0; id < 4; ++id) {
            CxDrawSurface* image = MakeBuiltIn(id);
            if (!image)
                continue;
            AddCursor(image, id, s_aBuiltIn[id].hotX, s_aBuiltIn[id].hotY);
            if (id == 0) {
                SetDefaultCursor(0);
                SetCursor(0);
            }
        }
    }
    m_nHideCount = 0;
    m_bInitialized = TRUE;
    return ERR_NONE;
}

ERROR_CODE CxCursor::ShutDown()
{
    CursorMutexHold hold;
    m_bInitialized = FALSE;
    m_nHideCount = 1;
    DeleteBackground(m_pBackground);
    m_bSaved = FALSE;
    RemoveAllCursors();
    // Only a pointer this module hid is shown again: the display counter stays balanced.
    if (m_bHidSystemCursor) {
        ZylShowCursor();
        m_bHidSystemCursor = FALSE;
    }
    return ERR_NONE;
}

ERROR_CODE CxCursor::AddCursor(CxDrawSurface* image, long id, long hotX, long hotY)
{
    if (!ZYL_CHECK(image != nullptr))
        return ERR_INVARG;
    long key = COLOR_KEY_INDEX;
    BIT_USAGE usage = EffectiveBitUsage(m_nBpp, m_nBitUsage);
    if (image->GetBpp() != m_nBpp || image->GetBitUsage() != usage) {
        image->ChangeFormat(m_nBpp, usage);
        if (m_nBpp > 8)
            key = image->PaletteToPixel(COLOR_KEY_INDEX);
    }
    CxCursorEntry* entry = ZYL_NEW CxCursorEntry(image, id);
    if (!entry) {
        delete image;
        return ERR_MEMORY;
    }
    image->SetColorKey(key);
    entry->SetHotSpot(hotX, hotY);
    if (!m_cCursorList.AddToTail(entry)) {   // the list could not take it
        delete entry;
        return ERR_MEMORY;
    }

    long width = image->GetWidth(), height = image->GetHeight();
    CursorMutexHold hold;
    if (m_pBackground &&
        (m_pBackground->GetWidth() < width || m_pBackground->GetHeight() < height)) {
        if (m_pBackground->GetWidth() > width)
            width = m_pBackground->GetWidth();
        if (m_pBackground->GetHeight() > height)
            height = m_pBackground->GetHeight();
        DeleteBackground(m_pBackground);
        m_bSaved = FALSE;
    }
    if (!m_pBackground && width > 0 && height > 0) {
        m_pBackground = ZYL_NEW CxDrawSurface(width, height, image->GetBpp(), nullptr, image->GetBitUsage());
        if (!m_pBackground)
            return ERR_MEMORY;
        if (m_pBackground->ErrorOccurred()) {
            delete m_pBackground;
            m_pBackground = nullptr;
            return ERR_MEMORY;
        }
        m_pBackground->Lock();
    }
    return ERR_NONE;
}

// A freshly loaded image becomes a cursor; one that did not load is no cursor, and its
// error goes back to the caller.
static ERROR_CODE AddLoadedCursor(CxBitmap* bitmap, long id, long hotX, long hotY)
{
    if (!bitmap)
        return ERR_NONE;
    if (bitmap->ErrorOccurred()) {
        ERROR_CODE code = bitmap->GetErrorCode();
        delete bitmap;
        return code;
    }
    return CxCursor::AddCursor(bitmap, id, hotX, hotY);
}

ERROR_CODE CxCursor::AddCursorFromFile(const char* name, long id, long hotX, long hotY)
{
    if (!ZYL_CHECK(name != nullptr && name[0] != '\0'))
        return ERR_INVARG;
    return AddLoadedCursor(CxBitmap::CreateFromFile(name), id, hotX, hotY);
}

ERROR_CODE CxCursor::AddCursorFromBitmap(const CxFileBuffer& buffer, long id, long hotX, long hotY)
{
    if (!ZYL_CHECK(buffer.GetSize() > 0))
        return ERR_INVARG;
    return AddLoadedCursor(CxBitmap::CreateFromBuffer(buffer), id, hotX, hotY);
}

CxCursorEntry* CxCursor::FindEntry(long id)
{
    for (CxListNode<CxCursorEntry*>* node = m_cCursorList.GetHead(); node; node = node->GetNext()) {
        CxCursorEntry* entry = node->GetData();
        if (entry && entry->GetID() == id)
            return entry;
    }
    return nullptr;
}

ERROR_CODE CxCursor::RemoveCursor(long id)
{
    CursorMutexHold hold;
    if (id == m_nDefaultCursor)
        m_nDefaultCursor = 0;
    CxCursorEntry* entry = FindEntry(id);
    if (entry) {
        if (m_pCurrent == entry)
            m_pCurrent = nullptr;
        m_cCursorList.RemoveItem(entry);
        delete entry;
    }
    return ERR_NONE;
}

ERROR_CODE CxCursor::RemoveAllCursors()
{
    CursorMutexHold hold;
    while (!m_cCursorList.IsEmpty()) {
        CxCursorEntry* entry = m_cCursorList.RemoveHead();
        delete entry;
    }
    m_pCurrent = nullptr;
    return ERR_NONE;
}

// The system cursors that stand for cursors 0 to 3 without the software cursor: the arrow,
// the hourglass, the text beam and the no-entry sign.
static const long kSystemCursorIds[4] = {(long)(uintptr_t)IDC_ARROW, (long)(uintptr_t)IDC_WAIT,
                                         (long)(uintptr_t)IDC_IBEAM, (long)(uintptr_t)IDC_NO};

ERROR_CODE CxCursor::SetCursor(long id)
{
    if (!m_bCustom) {
        long index = id;
        if (id < 0 || id > 3) {
            ZYL_LOG_INFO("Unknown cursor selected");
            index = 0;
        }
        const long* idc = kSystemCursorIds;
        if (idc[index] != m_nWindowsCursor) {
            HCURSOR handle = m_hResourceCursors[index];
            if (!handle)
                handle = LoadCursorA(nullptr, MAKEINTRESOURCEA(idc[index]));
            ::SetCursor(handle);
            m_nWindowsCursor = idc[index];
        }
        return ERR_NONE;
    }
    if (m_pCurrent && m_pCurrent->GetID() == id)
        return ERR_NONE;
    CxCursorEntry* entry = FindEntry(id);
    if (!entry)
        return ERR_NONE;
    CursorMutexHold hold;
    m_pCurrent = entry;
    FlipAppScreen();
    return ERR_NONE;
}

long CxCursor::GetCursor()
{
    if (!m_bCustom) {
        const long* idc = kSystemCursorIds;
        for (long i = 0; i < 4; ++i)
            if (idc[i] == m_nWindowsCursor)
                return i;
        ZYL_LOG_INFO("Unknown cursor resource");
        return 0;
    }
    return m_pCurrent ? m_pCurrent->GetID() : 0;
}

ERROR_CODE CxCursor::LoadResourceCursor(const char* name, long id)
{
    if (!ZYL_CHECK(name != nullptr && id >= 0 && id <= 3))
        return ERR_INVARG;
    HINSTANCE instance = nullptr;
    if (CxApp::GetApp() && CxApp::GetApp()->GetValidObjectTag() == CxObject::VALID_TAG)
        instance = (HINSTANCE)CxApp::GetApp()->GetInstanceHandle();
    if (!instance)
        instance = GetModuleHandleA(nullptr);
    HCURSOR handle = LoadCursorA(instance, name);
    if (!handle)
        return ERR_UNKNOWN;
    m_hResourceCursors[id] = handle;
    return ERR_NONE;
}

void CxCursor::ComputePosition(long& x, long& y, bool now)
{
    POINT mouse = {0, 0};
    SamplePointer(mouse, now);
    x = mouse.x;
    y = mouse.y;
    CxWindowApp* app = CxWindowApp::GetWindowApp();
    if (app) {
        const CxRect& window = app->GetWindowRect();
        const CxRect& client = app->GetClientRect();
        x -= window.left + client.left;
        y -= window.top + client.top;
    }
    if (m_pCurrent) {
        // No temporary point: the cursor thread comes here too.
        long hotX = 0, hotY = 0;
        m_pCurrent->GetHotSpot(hotX, hotY);
        x -= hotX;
        y -= hotY;
    }
}

// The pointer's desktop position, asked from the system only when needed:
// - within a frame, once (on the thread that began it);
// - on the input thread (the one that initialised the module, whose queue receives the
//   window's mouse messages), the last answer is kept while the pointer was over one of
//   that thread's windows and nothing since reports a move (PointerKeptStill): a move over
//   the window becomes a mouse message that the loop takes, taking any message changes the
//   thread's message position or time, and ZylSetCursorPos counts its moves;
// - any other thread (the DirectDraw cursor thread) asks every time outside a frame;
// - `now` asks in any case (and keeps the answer on the input thread).
void CxCursor::SamplePointer(POINT& p, bool now)
{
    PointerState& s = s_cPointer;
    DWORD thread = GetCurrentThreadId();
    bool inFrame = s.frameDepth > 0 && s.frameThread == thread;
    if (inFrame && s.frameSampled && !now) {
        p = s.frameAt;
        return;
    }
    bool input = thread == s.inputThread;
    if (!now && input && s.known && s.overOwnWindow && PointerKeptStill(s)) {
        p = s.at;
    } else {
        p.x = p.y = 0;
        ZylGetCursorPos(&p);
        ++s.queries;
        if (input) {
            s.at = p;
            s.known = true;
            s.tick = GetTickCount();
            s.messagePos = GetMessagePos();
            s.messageTime = GetMessageTime();
            s.moves = ZylGetCursorMoves();
            HWND under = WindowFromPoint(p);
            s.overOwnWindow = under && GetWindowThreadProcessId(under, nullptr) == thread;
        }
    }
    if (inFrame) {
        s.frameAt = p;
        s.frameSampled = true;
    }
}

void CxCursor::BeginFrame()
{
    PointerState& s = s_cPointer;
    DWORD thread = GetCurrentThreadId();
    if (s.frameDepth > 0 && s.frameThread != thread)
        return;   // another thread's frame is open: this thread asks for itself
    if (s.frameDepth++ == 0) {
        s.frameThread = thread;
        s.frameSampled = false;
    }
}

void CxCursor::EndFrame()
{
    PointerState& s = s_cPointer;
    if (s.frameDepth > 0 && s.frameThread == GetCurrentThreadId() && --s.frameDepth == 0)
        s.frameSampled = false;
}

long CxCursor::GetPointerQueryCount() { return s_cPointer.queries; }

CxPoint CxCursor::GetImagePosition()
{
    long x = 0, y = 0;
    ComputePosition(x, y, true);
    return CxPoint(x, y);
}

ERROR_CODE CxCursor::Draw(CxDrawSurface* dest)
{
    if (!m_bCustom)
        return ERR_NONE;
    if (m_nHideCount >= 1) {
        m_bSaved = FALSE;
        return ERR_NONE;
    }
    if (!m_pCurrent || !dest)
        return ERR_NONE;
    long x = 0, y = 0;
    ComputePosition(x, y);
    m_nDrawX = x;
    m_nDrawY = y;
    if (m_pBackground) {
        CxRect from(x, y, x + m_pBackground->GetWidth() - 1, y + m_pBackground->GetHeight() - 1);
        CxRect to(0, 0, m_pBackground->GetWidth() - 1, m_pBackground->GetHeight() - 1);
        dest->BlitTo(m_pBackground, &to, &from, -1, nullptr);
        m_bSaved = TRUE;
    }
    CxDrawSurface* image = m_pCurrent->GetSurface();
    if (!ZYL_CHECK(image != nullptr))
        return ERR_ASSERT;
    return image->Blit(dest, x, y, nullptr, -1, nullptr);
}

ERROR_CODE CxCursor::Restore(CxDrawSurface* dest)
{
    if (!m_bCustom || m_nHideCount >= 1 || !m_pBackground || !dest || !m_bSaved)
        return ERR_NONE;
    return m_pBackground->Blit(dest, m_nDrawX, m_nDrawY, nullptr, -1, nullptr);
}

BOOL CxCursor::HasMoved()
{
    if (!m_pCurrent)
        return FALSE;
    long x = 0, y = 0;
    ComputePosition(x, y);
    return (x != m_nDrawX || y != m_nDrawY) ? TRUE : FALSE;
}

void CxCursor::GetCursorRect(CxRect& out)
{
    if (!m_pCurrent || !m_pCurrent->GetSurface())
        return;
    CxDrawSurface* image = m_pCurrent->GetSurface();
    // Field by field: no temporary rectangle (the cursor thread comes here too).
    out.left = m_nDrawX;
    out.top = m_nDrawY;
    out.right = m_nDrawX + image->GetWidth();
    out.bottom = m_nDrawY + image->GetHeight();
}

void CxCursor::DrawOnto(const ZYL_PIXELS& target)
{
    if (!m_bCustom)
        return;
    // What the saved background holds is no longer beneath the cursor.
    m_bSaved = FALSE;
    if (m_nHideCount >= 1 || !m_pCurrent || !target.pBits)
        return;
    long x = 0, y = 0;
    ComputePosition(x, y);
    m_nDrawX = x;
    m_nDrawY = y;
    CxDrawSurface* image = m_pCurrent->GetSurface();
    if (!image)
        return;
    ZYL_PIXELS pixels = ZylLockedPixels(image);
    ZylCopyPixels(target, x, y, pixels, 0, 0, pixels.nWidth, pixels.nHeight, image->GetColorKey());
}

void CxCursor::Hide()
{
    ++m_nHideCount;
    if (!m_bCustom)
        ZylHideCursor();
}

void CxCursor::Show()
{
    --m_nHideCount;
    if (!m_bCustom)
        ZylShowCursor();
}

void CxCursor::BeginWait()
{
    if (m_bCustom) {
        ++m_nHideCount;
        FlipAppScreen();
        ZylShowCursor();
    }
    ZylBeginWaitCursor();
}

void CxCursor::EndWait()
{
    ZylEndWaitCursor();
    if (m_bCustom) {
        ZylHideCursor();
        --m_nHideCount;
        FlipAppScreen();
    }
}

void CxCursor::SetHotSpot(long id, long x, long y)
{
    CxCursorEntry* entry = FindEntry(id);
    if (entry)
        entry->SetHotSpot(x, y);
}

CxCursorEntry* CxCursor::GetEntry(long id)
{
    if (id == -1)
        return m_pCurrent;
    return FindEntry(id);
}
