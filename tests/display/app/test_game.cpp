// The game application: path macros, the index of installed files with different install
// and CD paths, files read from the vault before the disk, the activity table and stack,
// and the frame-rate and mouse labels on a controllable clock.
#include "zyltest.h"
#include "cxgame.h"
#include "cxanim.h"
#include "cxsuper.h"
#include "cxbitmap.h"
#include "cxtext.h"
#include "cxsurf.h"
#include "cxvault.h"
#include "cxfile.h"
#include "zylmsgbox.h"
#include "zylmisc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// AnswerContinue and RecActivity both write here. RecActivity's destructor writes too, so entries
// can still arrive while a fixture is shutting the game down.
std::vector<std::string> s_log;     // activity calls and message boxes, in order

// GameLife installs this in place of the real message box. It returns 0 whatever is asked, so no
// test waits for a user, and a null message is logged as plain "box ".
long AnswerContinue(const char* title, const char* message, const char*, const char*)
{
    s_log.push_back(std::string("box ") + (message ? message : ""));
    return 0;
}

// Start, Stop and the destructor log themselves before the base class runs, so s_log shows the
// order in which the game makes its calls.
class RecActivity : public ActivityBase {
public:
    explicit RecActivity(long id) : m_id(id) {}
    ~RecActivity() override { s_log.push_back("delete " + std::to_string(m_id)); }
    ERROR_CODE Start() override
    {
        s_log.push_back("start " + std::to_string(m_id));
        return ActivityBase::Start();
    }
    ERROR_CODE Stop() override
    {
        s_log.push_back("stop " + std::to_string(m_id));
        return ActivityBase::Stop();
    }
    // Frames are counted rather than logged, so calling game->Update leaves the start and stop
    // sequences in s_log undisturbed.
    void Update() override { ++updates; }
    long m_id;
    long updates = 0;
};

// The using line makes InitPaths callable from the tests, so GamePaths can set up paths without
// going through PreInit and a window.
class TestGame : public CxGame {
public:
    explicit TestGame(const CxAppDescription& d) : CxGame(d) {}
    // Activities 0, 1, 2 and 5; the other numbers have none.
    ActivityBase* CreateActivity(long id) override
    {
        // Ownership passes to the game, which deletes these objects in ShutDown. The gaps at 3 and
        // 4 give the tests numbers that are in range but have no object.
        if (id <= 2 || id == 5)
            return ZYL_NEW RecActivity(id);
        return nullptr;
    }
    using CxGame::InitPaths;
};

const char* const INI = "gametest.ini";

// A bare INI name is looked up by the Windows profile functions in the Windows directory, so that
// is where the settings file has to be removed.
std::string WindowsIni()
{
    char dir[MAX_PATH];
    UINT n = GetWindowsDirectoryA(dir, sizeof(dir));
    // The returned length does not count the terminator, so exactly the path's characters are
    // taken.
    return std::string(dir, n) + "\\" + INI;
}

std::string Upper(std::string s)
{
    // toupper is undefined for negative values other than EOF, which a plain char above 127 could
    // be; hence the cast to unsigned char.
    for (char& c : s)
        c = (char)toupper((unsigned char)c);
    return s;
}

// The vault pointer is put in as it is, not copied here. The 640 by 480 size and 8-bit depth are
// what the label positions and the byte-per-pixel reads further down rely on.
CxAppDescription Description(const char* vault = nullptr)
{
    CxAppDescription d = {"Zyl Game Test", INI, 0, 0, 640, 480, 8, ZYL_APP_FRAMED, vault, 0, 0};
    return d;
}

// A game object without window: the paths and the index only.
class GamePaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings left by an interrupted run would steer InitPaths, so the INI file goes before a
        // game is made.
        zyltest::RemoveFile(WindowsIni());
        zyltest::ClearErrors();
    }
    void TearDown() override
    {
        // A test that makes no game leaves the pointer null, and deleting null does nothing.
        delete game;
        zyltest::RemoveFile(WindowsIni());
        zyltest::ClearErrors();
        CxError::ClearErrorCount();
    }
    // Call this once per test. The fixture keeps a single pointer, so a second call would lose the
    // first game and TearDown would delete only the later one.
    TestGame* Make(const char* vault = nullptr)
    {
        game = new TestGame(Description(vault));
        return game;
    }
    TestGame* game = nullptr;
};

} // namespace

TEST_F(GamePaths, DefaultsAreTheStartDirectoryWithoutAnIndex)
{
    // With no INI file both paths fall back to the startup directory, in upper case and ending in
    // a backslash.
    Make()->InitPaths();
    std::string start = Upper((const char*)game->GetStartupPath());
    if (start.empty() || start.back() != '\\')
        start += '\\';
    EXPECT_EQ(std::string((const char*)game->GetInstallPath()), start);
    EXPECT_EQ(std::string((const char*)game->GetCDPath()), start);
    EXPECT_FALSE(game->HasFileIndex());
    // Without an index $GAMEPATH stands for the CD path, which equals the start directory here.
    // Only the stored path is upper case; the rest keeps the case it was given.
    EXPECT_EQ(std::string(CxGame::ExpandPath("$GAMEPATH\\images\\back.pcx")), start + "images\\back.pcx");
}

TEST_F(GamePaths, MacroTable)
{
    Make();
    // The setters are used without InitPaths, so the two paths differ and yet no index exists.
    game->SetInstallPath(CxString("C:\\GAME\\"));
    game->SetCDPath(CxString("D:\\CD\\"));
    // Backslashes are folded pair by pair in one pass, after the macro is replaced: "D:\CD\" plus
    // "\a.txt" has one pair at the joint, which becomes one. Three in a row are a pair and a
    // single, so two remain; four are two pairs, so again two remain. The result is not scanned a
    // second time.
    const struct {
        const char* path;
        const char* expanded;
    } cases[] = {
        {"$GAMEPATH\\images\\back.pcx", "D:\\CD\\images\\back.pcx"},     // no index: the CD
        {"$GAMEPATH", "D:\\CD\\"},
        {"$CDPATH\\a.txt", "D:\\CD\\a.txt"},
        {"$INSTALLPATH\\save\\x.dat", "C:\\GAME\\save\\x.dat"},
        {"$CDPATH$INSTALLPATH", "D:\\CD\\C:\\GAME\\"},
        {"$CDPATH\\$GAMEPATH", "$CDPATH\\D:\\CD\\"},                     // only $GAMEPATH
        {"$gamepath\\x", "$gamepath\\x"},                                 // lower case stays
        {"$cdpath\\x", "$cdpath\\x"},
        {"a\\\\\\b", "a\\\\b"},                                           // three become two
        {"a\\\\\\\\b", "a\\\\b"},                                         // four become two
        {"plain.txt", "plain.txt"},
        {"", ""},
        {"\\\\server\\share\\\\x", "\\\\server\\share\\x"},               // a network path keeps its two
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(CxGame::ExpandPath(c.path)), c.expanded) << c.path;
    // Null is treated like an empty path and is no error, as the check at the end of this test
    // confirms.
    EXPECT_EQ(std::string(CxGame::ExpandPath(nullptr)), "");
    // Its own result handed back in expands again, not to an emptied buffer.
    EXPECT_EQ(std::string(CxGame::ExpandPath(CxGame::ExpandPath("$CDPATH\\a.txt"))), "D:\\CD\\a.txt");

    // The leading pair of a network path must also survive when it comes from the macro's value
    // and not from the argument, while the pair at the joint is still folded.
    game->SetInstallPath(CxString("\\\\SERVER\\GAMES\\"));
    EXPECT_EQ(std::string(CxGame::ExpandPath("$INSTALLPATH\\images\\a.pcx")), "\\\\SERVER\\GAMES\\images\\a.pcx");
    game->SetCDPath(CxString("\\\\SERVER\\CD\\"));
    EXPECT_EQ(std::string(CxGame::ExpandPath("$GAMEPATH\\a.pcx")), "\\\\SERVER\\CD\\a.pcx");
    EXPECT_TRUE(zyltest::Errors().empty());
}

TEST_F(GamePaths, LongPathsAtTheLimit)
{
    Make();
    // An InstallPath of 250 characters, as an INI file may hold it.
    std::string install = "C:\\" + std::string(246, 'I') + "\\";
    // The count is 3 for the drive, 246 letters and 1 closing backslash. The length cases below
    // are all worked out from this 250.
    ASSERT_EQ(install.size(), 250u);
    // The settings have to be written before InitPaths, which reads them.
    game->WriteSetting("Startup", "InstallPath", install.c_str());
    game->WriteSetting("Startup", "CDPath", "D:\\CD");
    game->InitPaths();
    ASSERT_EQ(std::string((const char*)game->GetInstallPath()), install);

    // The limit of 255 applies to the joined text before folding. "$INSTALLPATH\xxxx" gives 250 +
    // 1 + 4 = 255, is accepted, and then shrinks to 254. "\images\back.pcx" adds 16 and makes 266,
    // so it is refused under $INSTALLPATH, while $GAMEPATH still has the short CD path to turn to.
    const struct {
        std::string path;
        std::string expanded;       // empty: refused
    } cases[] = {
        {"$INSTALLPATH" + std::string(5, 'x'), install + std::string(5, 'x')},   // 255: fits
        {"$INSTALLPATH" + std::string(6, 'x'), ""},                              // 256: refused
        {"$INSTALLPATH\\images\\back.pcx", ""},
        {"$INSTALLPATH\\" + std::string(4, 'x'), install + std::string(4, 'x')},   // 255, then folded
        {"$GAMEPATH\\images\\back.pcx", "D:\\CD\\images\\back.pcx"},             // the CD copy still fits
        {std::string(255, 'p'), std::string(255, 'p')},
    };
    for (const auto& c : cases) {
        // Cleared for each row, because a refused row must add exactly one error and an accepted
        // row none.
        zyltest::ClearErrors();
        EXPECT_EQ(std::string(CxGame::ExpandPath(c.path.c_str())), c.expanded) << c.path.substr(0, 30);
        if (c.expanded.empty()) {
            ASSERT_EQ(zyltest::Errors().size(), 1u) << c.path.substr(0, 30);
            EXPECT_EQ(zyltest::Errors()[0].code, ERR_PATH);
        } else {
            EXPECT_TRUE(zyltest::Errors().empty()) << c.path.substr(0, 30);
        }
    }

    // A read whose name cannot be expanded fails in the buffer, not only in the report.
    zyltest::ClearErrors();
    CxFileBuffer buffer;
    CxGame::LoadFile(("$INSTALLPATH" + std::string(6, 'x')).c_str(), buffer);
    EXPECT_EQ(buffer.GetErrorCode(), ERR_PATH);
    EXPECT_EQ(buffer.GetSize(), 0u);
    // Only the failed expansion is reported; the read that was given up adds no second error.
    EXPECT_EQ(zyltest::Errors().size(), 1u);

    // A path of 256 characters or more is a caller error: asserted, and the result is empty.
    zyltest::AssertWatch watch;
    EXPECT_EQ(std::string(CxGame::ExpandPath(std::string(256, 'p').c_str())), "");
    EXPECT_EQ(watch.Count(), 1);

    // Read with such a name, the file is not read, and the buffer says so.
    for (size_t length : {256u, 259u, 400u}) {
        // Emptied for each length so that the two expected entries are those of this round alone.
        zyltest::ClearErrors();
        CxFileBuffer tooLong;
        // 256 is the first length that is too long, 259 is the longest that still fits a MAX_PATH
        // buffer with its terminator, and 400 is beyond both.
        CxGame::LoadFile(std::string(length, 'p').c_str(), tooLong);
        EXPECT_EQ(tooLong.GetErrorCode(), ERR_PATH) << length;
        EXPECT_EQ(tooLong.GetSize(), 0u) << length;
        EXPECT_EQ(tooLong.GetBuffer(), nullptr) << length;
        EXPECT_EQ(watch.Count(), 1) << length;              // the caller's error, asserted
        ASSERT_EQ(zyltest::Errors().size(), 2u) << length;  // and the failed read, reported
        EXPECT_EQ(zyltest::Errors()[1].code, ERR_PATH) << length;
    }
}

TEST_F(GamePaths, TheIndexNamesTheInstalledCopyElseTheCD)
{
    std::string install = zyltest::TempDir("game_install");
    std::string cd = zyltest::TempDir("game_cd");
    // CreateDirectoryA makes one level at a time; the parent directories come from TempDir.
    CreateDirectoryA((install + "\\images").c_str(), nullptr);
    CreateDirectoryA((cd + "\\images").c_str(), nullptr);
    // The contents differ between the two copies, so the text that is read shows which one was
    // opened.
    zyltest::WriteFile(install + "\\images\\back.pcx", "installed");
    zyltest::WriteFile(cd + "\\images\\back.pcx", "cd");
    zyltest::WriteFile(cd + "\\images\\spr1.pcx", "cd only");

    Make();
    game->WriteSetting("Startup", "InstallPath", install.c_str());     // mixed case, no backslash
    game->WriteSetting("Startup", "CDPath", cd.c_str());
    game->InitPaths();
    // These are the forms InitPaths is expected to store: upper case with a closing backslash,
    // although the settings had neither.
    const std::string I = Upper(install) + "\\", C = Upper(cd) + "\\";
    EXPECT_EQ(std::string((const char*)game->GetInstallPath()), I);
    EXPECT_EQ(std::string((const char*)game->GetCDPath()), C);
    // An index exists here because the install and CD paths differ; where they are the same, as in
    // the defaults test, there is none.
    ASSERT_TRUE(game->HasFileIndex());
    EXPECT_TRUE(game->IsFileInstalled(CxString((I + "IMAGES\\BACK.PCX").c_str())));
    EXPECT_TRUE(game->IsFileInstalled(CxString((install + "\\images\\back.pcx").c_str())));   // any case
    EXPECT_FALSE(game->IsFileInstalled(CxString((I + "IMAGES").c_str())));                     // no directories

    EXPECT_EQ(std::string(CxGame::ExpandPath("$GAMEPATH\\images\\back.pcx")), I + "images\\back.pcx");
    EXPECT_EQ(std::string(CxGame::ExpandPath("$GAMEPATH\\images\\spr1.pcx")), C + "images\\spr1.pcx");
    // The CD path is the answer for anything not in the index, whether or not the file exists
    // there.
    EXPECT_EQ(std::string(CxGame::ExpandPath("$GAMEPATH\\images\\none.pcx")), C + "images\\none.pcx");

    CxFileBuffer a, b;
    CxGame::LoadFile("$GAMEPATH\\images\\back.pcx", a);
    CxGame::LoadFile("$GAMEPATH\\images\\spr1.pcx", b);
    // Built from pointer and size, so the buffer needs no terminator.
    EXPECT_EQ(std::string((const char*)a.GetBuffer(), a.GetSize()), "installed");
    EXPECT_EQ(std::string((const char*)b.GetBuffer(), b.GetSize()), "cd only");
    EXPECT_EQ(std::string((const char*)a.GetFileName()), I + "images\\back.pcx");    // the disk read names it
}

TEST_F(GamePaths, FilesAreReadFromTheVaultBeforeTheDisk)
{
    std::string cd = zyltest::TempDir("game_vcd");
    std::string src = zyltest::TempDir("game_vsrc");
    CreateDirectoryA((src + "\\data").c_str(), nullptr);
    zyltest::WriteFile(src + "\\data\\level.txt", "from the vault");
    std::string vaultPath = cd + "\\game.vlt";
    {
        // The block ends the life of this vault object before the game is made and opens the same
        // file.
        CxVault v;
        ASSERT_EQ(v.Build(vaultPath.c_str(), (src + "\\*.*").c_str(), VAULT_RECURSE, 0), ERR_NONE);
        const std::string named = "also in the vault";
        // The string is declared before the buffer built on its memory, so it is destroyed after
        // it.
        CxBuffer buf((unsigned char*)named.data(), (unsigned long)named.size(), 1);
        // Stored under a full path, in just the spelling that "$GAMEPATH\extra.txt" expands to:
        // upper-case directory, then the name as given.
        std::string cdName = Upper(cd) + "\\extra.txt";
        ASSERT_EQ(v.AddFile(cdName.c_str(), buf, 0), ERR_NONE);
    }
    CreateDirectoryA((cd + "\\data").c_str(), nullptr);
    zyltest::WriteFile(cd + "\\data\\level.txt", "from the disk");
    zyltest::WriteFile(cd + "\\disk.txt", "disk only");

    std::string vaultMacro = "$CDPATH\\game.vlt";
    Make(vaultMacro.c_str());
    // Only InstallPath is set, and CDPath follows it. That is why the $CDPATH in the vault's own
    // name leads to this directory.
    game->WriteSetting("Startup", "InstallPath", cd.c_str());
    game->InitPaths();
    ASSERT_NE(game->GetVault(), nullptr);
    EXPECT_TRUE(CxGame::VaultHasFile(game->GetVault(), "DATA\\LEVEL.TXT"));

    // The name is tried in the vault as given, then expanded, and then on the disk.
    // "data\level.txt" matches at once. "$CDPATH\data\level.txt" becomes a full path, which the
    // vault does not hold since Build stored the name relative to its source, so the disk copy is
    // read.
    const struct {
        const char* name;
        const char* content;
    } cases[] = {
        {"data\\level.txt", "from the vault"},            // the vault holds the name as given
        {"$GAMEPATH\\extra.txt", "also in the vault"},    // the expanded name is in the vault
        {"$CDPATH\\disk.txt", "disk only"},
        {"$CDPATH\\data\\level.txt", "from the disk"},    // expanded to a name the vault lacks
    };
    for (const auto& c : cases) {
        CxFileBuffer buffer;
        CxGame::LoadFile(c.name, buffer);
        EXPECT_EQ(buffer.GetErrorCode(), ERR_NONE) << c.name;
        EXPECT_EQ(std::string((const char*)buffer.GetBuffer(), buffer.GetSize()), c.content) << c.name;
    }
    CxFileBuffer missing;
    CxGame::LoadFile("$CDPATH\\nowhere.txt", missing);
    EXPECT_NE(missing.GetErrorCode(), ERR_NONE);
    zyltest::ClearErrors();
}

namespace {

// This is not reset between tests, so they advance it by steps and do not depend on its absolute
// value.
unsigned long s_lNow = 5000;
unsigned long Clock() { return s_lNow; }

// A game through its real life cycle: window, screen, display root, sound, activities, labels.
class GameLife : public ::testing::Test {
protected:
    void SetUp() override
    {
        zyltest::RemoveFile(WindowsIni());
        s_log.clear();
        // Installed before PreInit so that a message box raised during start-up is answered too.
        m_pOldBox = ZylSetMessageBoxFunc(AnswerContinue);
        game = new TestGame(Description());
        ASSERT_EQ(game->PreInit(), ERR_NONE);
        game->Initialize();
        // Set after PreInit and Initialize, so that a handler installed by either of them does not
        // stay in place of the recording one.
        CxError::InstallErrorHandler(zyltest::RecordingHandler);
        zyltest::ClearErrors();
    }
    void TearDown() override
    {
        s_log.clear();
        // ShutDown must run once only. A test that calls it itself sets m_bShutDown, and
        // PostShutDown and the delete then follow as usual.
        if (!m_bShutDown)
            game->ShutDown();
        game->PostShutDown();
        delete game;
        ZylSetMessageBoxFunc(m_pOldBox);
        CxError::InstallErrorHandler(zyltest::RecordingHandler);
        zyltest::RemoveFile(WindowsIni());
        zyltest::ClearErrors();
        CxError::ClearErrorCount();
    }
    // The cast holds because CreateActivity makes nothing but RecActivity objects; a number
    // without an activity gives null.
    RecActivity* Act(long id) { return static_cast<RecActivity*>(game->GetActivity(id)); }
    // Swapping empties the log, so the next check sees only what happened since this one.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(s_log);
        return out;
    }

    TestGame* game = nullptr;
    ZYLMESSAGEBOXFUNC m_pOldBox = nullptr;
    bool m_bShutDown = false;
};

} // namespace

TEST_F(GameLife, TheFactoryFillsTheTableAndTheStackSwitchesActivities)
{
    EXPECT_EQ(Take(), std::vector<std::string>{});      // nothing is started by Initialize
    for (long i = 0; i < CxGame::NUM_ACTIVITIES; ++i)
        EXPECT_EQ(game->GetActivity(i) != nullptr, i <= 2 || i == 5) << i;
    EXPECT_EQ(game->GetCurrentActivity(), nullptr);
    // The ID is 0 even though nothing is current, so it cannot tell an empty stack from activity
    // 0; the pointer can.
    EXPECT_EQ(game->GetCurrentActivityID(), 0);

    game->PushActivity(0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"start 0"}));
    EXPECT_TRUE(Act(0)->HasFocus());
    game->PushActivity(2);
    EXPECT_EQ(Take(), (std::vector<std::string>{"stop 0", "start 2"}));
    EXPECT_TRUE(Act(2)->HasFocus());
    EXPECT_EQ(game->GetCurrentActivityID(), 2);
    // The number 3 still takes a place on the stack although it has no object. The next pop
    // removes it and brings back 2, with no stop logged.
    game->PushActivity(3);                               // no activity 3: only the stop
    EXPECT_EQ(Take(), (std::vector<std::string>{"stop 2"}));
    EXPECT_EQ(game->GetCurrentActivity(), nullptr);
    // PopActivity returns the number that has become current, not the one removed.
    EXPECT_EQ(game->PopActivity(), 2);
    EXPECT_EQ(Take(), (std::vector<std::string>{"start 2"}));
    EXPECT_EQ(game->PopActivity(), 0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"stop 2", "start 0"}));
    // The bottom entry is never popped: activity 0 is stopped and started again.
    EXPECT_EQ(game->PopActivity(), 0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"stop 0", "start 0"}));
    EXPECT_EQ(game->GetActivityStackDepth(), 1);

    // The current activity's hook runs in every frame.
    long before = Act(0)->updates;
    game->Update(0);
    game->Update(0);
    EXPECT_EQ(Act(0)->updates, before + 2);
}

TEST_F(GameLife, PushesPastTheStacksLimitAndBadNumbersChangeNothing)
{
    // Nine pushes, 0, 1, 0 and so on up to 0, leave one free place, which the 5 takes as the tenth
    // entry.
    for (int i = 0; i < CxGame::ACTIVITY_STACK_SIZE - 1; ++i)
        game->PushActivity(i % 2);
    game->PushActivity(5);
    EXPECT_EQ(game->GetActivityStackDepth(), 10);
    EXPECT_EQ(game->GetCurrentActivity(), Act(5));
    Take();
    {
        zyltest::AssertWatch watch;
        game->PushActivity(1);       // the eleventh
        game->PushActivity(60);
        game->PushActivity(-1);
        EXPECT_EQ(watch.Count(), 3);
    }
    // The refused pushes are turned away before the current activity is stopped, so nothing is
    // logged and 5 keeps running.
    EXPECT_EQ(Take(), std::vector<std::string>{});
    EXPECT_EQ(game->GetActivityStackDepth(), 10);
    EXPECT_EQ(game->GetCurrentActivity(), Act(5));
    EXPECT_EQ(game->GetCurrentActivityID(), 5);
    // Popping walks back down: 0, 1, 0, ... pushed in that order under the 5.
    EXPECT_EQ(game->PopActivity(), 0);
    EXPECT_EQ(game->PopActivity(), 1);
    // Eight entries are left at this point. Seven pops reach the bottom, and the other thirteen
    // merely restart activity 0.
    for (int i = 0; i < 20; ++i)
        game->PopActivity();
    EXPECT_EQ(game->GetActivityStackDepth(), 1);
    EXPECT_EQ(game->GetCurrentActivity(), Act(0));
}

TEST_F(GameLife, ShutDownStopsAndDeletesEveryActivityInOrder)
{
    // Only activity 1 is started, yet ShutDown stops all four. Stop therefore has to work on an
    // activity that was not started.
    game->PushActivity(1);
    Take();
    game->ShutDown();
    m_bShutDown = true;
    EXPECT_EQ(Take(), (std::vector<std::string>{"stop 0", "delete 0", "stop 1", "delete 1", "stop 2", "delete 2",
                                                "stop 5", "delete 5"}));
    EXPECT_EQ(CxGame::GetFrameRateLabel(), nullptr);
    EXPECT_EQ(CxGame::GetMouseLabel(), nullptr);
    EXPECT_EQ(game->GetCurrentActivity(), nullptr);
    EXPECT_FALSE(game->HasFileIndex());
}

TEST_F(GameLife, LabelsShowTheFrameRateAndTheMouseOnTheirClock)
{
    CxText* fps = CxGame::GetFrameRateLabel();
    CxText* mouse = CxGame::GetMouseLabel();
    ASSERT_NE(fps, nullptr);
    ASSERT_NE(mouse, nullptr);
    EXPECT_TRUE(fps->IsVisible());
    EXPECT_EQ(fps->GetPos(), CxPoint(0, 0));
    EXPECT_EQ(fps->GetSize(), CxSize(100, 20));
    // 540 leaves 100 pixels to the right edge of the 640-wide screen; the label's width of 639
    // runs on past it.
    EXPECT_EQ(mouse->GetPos(), CxPoint(540, 0));
    EXPECT_EQ(mouse->GetSize(), CxSize(639, 20));
    EXPECT_EQ(fps->GetPriority(), 0u);
    EXPECT_EQ(fps->GetParent(), CxDisplayObject::GetRoot());

    ZYLTICKSOURCE old = CxTimer::GetTickSource();
    CxTimer::SetTickSource(Clock);
    POINT at = {123, 45};
    ZylSetCursorPos(&at);
    // The position is read back, and the label is compared with what the system reports and not
    // with what was asked for.
    POINT seen;
    ZylGetCursorPos(&seen);

    game->Update(0);                                    // the first frame starts the clock
    EXPECT_EQ(std::string((const char*)fps->GetText()), "0000");
    EXPECT_EQ(std::string((const char*)mouse->GetText()), "000, 000");

    // The frame drew the label into the screen: black glyphs on colour 255 inside the 100 x 20
    // box, the four-pixel margin left of the text all background.
    CxDrawSurface* screen = CxDisplayObject::GetScreenSurface();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(game->IsActive());
    screen->Lock();
    const unsigned char* bits = static_cast<const unsigned char*>(screen->GetBits());
    // Rows are stepped by the pitch, which can be larger than the visible width.
    long pitch = screen->GetPitch();
    int glyph = 0, back = 0, margin = 0;
    for (long y = 0; y < 20; ++y)
        for (long x = 0; x < 100; ++x) {
            unsigned char v = bits[y * pitch + x];
            glyph += v == 0;
            back += v == 255;
            if (x < 4)
                margin += v == 255;
        }
    screen->UnLock();
    EXPECT_GT(glyph, 20);
    // All 100 x 20 = 2000 pixels are one of the two colours, so the text is drawn without blended
    // edges. The margin is 4 x 20 = 80 pixels.
    EXPECT_EQ(glyph + back, 2000);
    EXPECT_EQ(margin, 80);
    // One millisecond short of the 100 ms the mouse label waits for, so its starting text must
    // still be there.
    s_lNow += 99;
    game->Update(0);
    EXPECT_EQ(std::string((const char*)mouse->GetText()), "000, 000");
    for (int i = 0; i < 8; ++i) {
        s_lNow += 100;
        game->Update(0);
    }
    EXPECT_EQ(std::string((const char*)mouse->GetText()), std::to_string(seen.x) + ", " + std::to_string(seen.y));
    EXPECT_EQ(std::string((const char*)fps->GetText()), "0000");
    s_lNow += 101;                                      // 1000 ms after the first frame
    game->Update(0);
    // Ten frames came after the first: one at 99 ms, eight at 100 ms steps and this one. Ten in
    // 1000 ms give 10; the frame that started the clock is not counted.
    EXPECT_EQ(std::string((const char*)fps->GetText()), "00010 FPS");
    s_lNow += 1500;
    game->Update(0);
    // One frame in 1500 ms is about 0.67 per second, and the label shows 1, so the value is not
    // cut down to 0.
    EXPECT_EQ(std::string((const char*)fps->GetText()), "00001 FPS");
    CxTimer::SetTickSource(old);
}

TEST_F(GameLife, PreInitSetsThePathsAndAnimationsDriveThemselvesThroughTheLoop)
{
    EXPECT_EQ(game->GetInstallPath(), game->GetCDPath());
    EXPECT_EQ(game->GetInstallPath().GetLastChar(), '\\');
    EXPECT_FALSE(game->HasFileIndex());

    // The first animation registers the loop callback that advances them all; the last one
    // to go removes it.
    long before = game->GetNumLoopCallbacks();
    {
        CxAnimation a;
        EXPECT_EQ(game->GetNumLoopCallbacks(), before + 1);
        CxAnimation b;
        EXPECT_EQ(game->GetNumLoopCallbacks(), before + 1);
    }
    EXPECT_EQ(game->GetNumLoopCallbacks(), before);
}

TEST_F(GamePaths, AnApplicationThatIsNoGameLeavesPathsAsTheyAre)
{
    // The fixture's game pointer stays null in this test, so the application has to be deleted
    // here and not in TearDown.
    CxDisplayApp* plain = new CxDisplayApp(Description());
    EXPECT_EQ(std::string(CxGame::ExpandPath("$GAMEPATH\\images\\back.pcx")), "$GAMEPATH\\images\\back.pcx");
    CxFileBuffer buffer;
    CxGame::LoadFile("$CDPATH\\x.txt", buffer);
    // The read is still tried with the macro text as a plain file name, and the buffer keeps that
    // name.
    EXPECT_EQ(std::string((const char*)buffer.GetFileName()), "$CDPATH\\x.txt");
    EXPECT_EQ(buffer.GetSize(), 0u);
    delete plain;
}

// A multi-state sprite played by the main loop's animation callback, seen on the screen.
TEST_F(GameLife, TheLoopPlaysAStateFrameByFrameOnTheScreen)
{
    std::string dir = zyltest::TempDir("game_play");
    std::string strip = dir + "\\blink.pcx";
    {
        CxBitmap image(16, 6, 8);
        // The rectangles include their right and bottom edges: 0 to 7 and 8 to 15 are two frames
        // of eight pixels each, coloured 10 and 20.
        CxRect left(0, 0, 7, 5), right(8, 0, 15, 5);
        image.FillRect(&left, 10);
        image.FillRect(&right, 20);
        ASSERT_EQ(image.SavePCX(CxString(strip.c_str())), ERR_NONE);
    }
    std::string file = dir + "\\blink.ini";
    // The frames lie at x 100 to 107 and 120 to 127, so they do not overlap. The test points (102,
    // 102) and (122, 102) each fall inside one of them only.
    zyltest::WriteFile(file, "[ZylSprite]\nNumStates=1\n[State000]\nNumFrames=2\nFileName=" + strip +
                                 "\nXYPerFrame=1\nFrame000=100, 100, 0\nFrame001=120, 100, 1\n");

    ZYLTICKSOURCE old = CxTimer::GetTickSource();
    CxTimer::SetTickSource(Clock);
    {
        // A black background, lowest among the root's children, so that a vacated place is
        // redrawn black.
        CxSprite background;
        background.CreateSurface(640, 480, 8);
        background.GetImage()->FillRect(nullptr, 0);
        background.SetPriority(ZYL_PRIORITY_BOTTOM);
        background.SetParent(nullptr);
        background.MoveTo(0, 0);
        CxSuperSprite s;
        ASSERT_EQ(s.CxSuperBase::Load(CxString(file.c_str())), ERR_NONE);
        s.SetParent(nullptr);
        // The state has two frames, and the last step below expects frame 0 again, which needs
        // more than one pass.
        s.SetLoopCount(10);
        s.StartAnimation(0, 0);
        CxDrawSurface* screen = CxDisplayObject::GetScreenSurface();
        ASSERT_NE(screen, nullptr);
        // The surface is unlocked again before returning, so that the loop can draw the next frame
        // into it.
        auto pixel = [&](long x, long y) {
            screen->Lock();
            unsigned char v = static_cast<unsigned char*>(screen->GetBits())[y * screen->GetPitch() + x];
            screen->UnLock();
            return (int)v;
        };
        game->ProcessMessages(1);
        EXPECT_EQ(s.GetFrame(), 0);
        EXPECT_EQ(pixel(102, 102), 10);         // frame 0 at the first frame's place
        EXPECT_EQ(pixel(122, 102), 0);
        s_lNow += 100;                          // past the 83 ms of the first frame
        game->ProcessMessages(1);
        EXPECT_EQ(s.GetFrame(), 1);
        EXPECT_EQ(pixel(122, 102), 20);         // frame 1 at the second frame's place
        EXPECT_EQ(pixel(102, 102), 0);          // the old place redrawn without it
        s_lNow += 10;                           // within the pacing interval: nothing moves
        game->ProcessMessages(1);
        EXPECT_EQ(s.GetFrame(), 1);
        // Together with the 10 ms before, 110 ms have passed since frame 1 appeared, so the state
        // wraps round to frame 0.
        s_lNow += 100;
        game->ProcessMessages(1);
        EXPECT_EQ(s.GetFrame(), 0);
        EXPECT_EQ(pixel(102, 102), 10);
        // Both sprites leave the display tree before the block destroys them, while the game and
        // its root still exist.
        s.Hide();
        s.Detach();
        background.Hide();
        background.Detach();
    }
    CxTimer::SetTickSource(old);
}
