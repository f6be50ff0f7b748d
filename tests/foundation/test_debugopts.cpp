// Debug options from ZYL.INI, the debug start-up and shut-down, and guard objects.
#include "zyltest.h"
#include "cxdbgopt.h"
#include "zylfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string WindowsFile(const char* name)
{
    char dir[ZYL_PATH_MAX];
    GetSystemDir(dir);
    return std::string(dir) + "\\" + name;
}

// Runs the debug start-up on the real Windows directory, keeping the test main's globals.
class DebugStartup : public testing::Test {
protected:
    void SetUp() override
    {
        // The pointers the test program itself runs with are put aside, so that a shut-down inside
        // a test cannot touch them.
        m_pOldLog = g_pDebugLog;
        m_pOldOptions = g_pDebugOptions;
        g_pDebugLog = nullptr;
        g_pDebugOptions = nullptr;
        m_ini = WindowsFile("ZYL.INI");
        m_log = WindowsFile("DEBUG.LOG");
        // A leftover ZYL.INI would change the options read, and a leftover log could upset the
        // exact line counts.
        zyltest::RemoveFile(m_ini);
        zyltest::RemoveFile(m_log);
    }
    void TearDown() override
    {
        // Catches a test that an ASSERT ended before its own shut-down. This has to come before
        // the pointers are restored, or the shut-down would act on the program's own log and
        // options. After a normal shut-down both are null and it is skipped.
        if (g_pDebugLog || g_pDebugOptions)
            ZylDebugShutdown();
        g_pDebugLog = m_pOldLog;
        g_pDebugOptions = m_pOldOptions;
        zyltest::RemoveFile(m_ini);
        zyltest::RemoveFile(m_log);
    }
    std::vector<std::string> LogLines() { return zyltest::ReadLogLines(m_log); }

    CxLog* m_pOldLog = nullptr;
    CxDebugOptions* m_pOldOptions = nullptr;
    std::string m_ini, m_log;
};

bool IsSessionOpened(const std::string& s)
{
    // "Info: Log Session Opened at HH:MM:SS on MM/DD/YY"
    if (s.size() != std::string("Info: Log Session Opened at 00:00:00 on 00/00/00").size())
        return false;
    // The prefix has 28 characters, so the hour sits at 28 and 29, the colons at 30 and 33, " on "
    // at 36 to 39 and the slashes at 42 and 45. The length test above keeps these indexes in
    // range. The digits themselves are not checked.
    return s.rfind("Info: Log Session Opened at ", 0) == 0 && s[30] == ':' && s[33] == ':' &&
           s.substr(36, 4) == " on " && s[42] == '/' && s[45] == '/';
}

// The member order matters: Read, kDefaults and the case table fill this record by position.
struct Values {
    long level;
    int aborts, box, random, io, spy, brk, file, window;
};

Values Read(const CxDebugOptions& o)
{
    // Must follow the member order of Values. The eight flags share one type, so two swapped
    // entries would still compile. The spy value comes from m_bShowMessages, which the file key
    // MessageSpy sets.
    return {o.m_nDebugLevel,    o.m_bAbortsOn,     o.m_bMessageBoxOn,  o.m_bRandomOn,  o.m_bShowIO,
            o.m_bShowMessages, o.m_bUseDebugBreak, o.m_bUseLogFile, o.m_bUseLogWindow};
}

bool operator==(const Values& a, const Values& b)
{
    return a.level == b.level && a.aborts == b.aborts && a.box == b.box && a.random == b.random &&
           a.io == b.io && a.spy == b.spy && a.brk == b.brk && a.file == b.file && a.window == b.window;
}

// Makes a failed EXPECT_EQ readable: the defaults print as "4 11100111", the level and then the
// eight flags.
std::ostream& operator<<(std::ostream& os, const Values& v)
{
    return os << v.level << " " << v.aborts << v.box << v.random << v.io << v.spy << v.brk << v.file
              << v.window;
}

const Values kDefaults = {4, 1, 1, 1, 0, 0, 1, 1, 1};

} // namespace

TEST(DebugOptions, DefaultsAndKeysFromAFile)
{
    CxDebugOptions* plain = ZYL_NEW CxDebugOptions();
    EXPECT_EQ(Read(*plain), kDefaults);
    delete plain;

    std::string path = zyltest::TempDir("debugopts") + "\\opts.ini";
    // Null content means no file, "" an empty one. The lower-case section name shows that its case
    // does not matter. An empty "DebugLevel=" keeps the default 4, and "LogFile=7" is stored as 7,
    // not reduced to 1. DebugAudio and UseMSS have no field in Values, so their row shows just
    // that they do not disturb the other keys.
    struct Case {
        const char* content;
        Values expect;
    } cases[] = {
        {nullptr, kDefaults},
        {"", kDefaults},
        {"[Other]\nDebugLevel=1\n", kDefaults},
        {"[DebugOptions]\nDebugLevel=2\nShowIO=1\nMessageSpy=1\n", {2, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"[debugoptions]\r\nAbortsOn=0\r\nMessageBoxOn=0\r\nRandomOn=0\r\nUseDebugBreak=0\r\n"
         "LogFile=0\r\nLogWindow=0\r\nDebugAudio=0\r\nUseMSS=0\r\n",
         {4, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"[DebugOptions]\nDebugLevel=\nLogFile=7 ; any non-zero\n", {4, 1, 1, 1, 0, 0, 1, 7, 1}},
    };
    for (const Case& c : cases) {
        zyltest::RemoveFile(path);
        if (c.content)
            zyltest::WriteFile(path, c.content);
        std::string before = zyltest::ReadFile(path);
        CxDebugOptions* o = ZYL_NEW CxDebugOptions(path.c_str());
        EXPECT_EQ(Read(*o), c.expect) << (c.content ? c.content : "(no file)");
        delete o;
        // Nothing is ever written to the file.
        EXPECT_EQ(zyltest::FileExists(path), c.content != nullptr);
        EXPECT_EQ(zyltest::ReadFile(path), before);
    }
}

TEST_F(DebugStartup, WithoutZylIniLogsEverythingToDebugLog)
{
    EXPECT_EQ(ZylDebugInit(), ERR_NONE);
    ASSERT_NE(g_pDebugOptions, nullptr);
    ASSERT_NE(g_pDebugLog, nullptr);
    EXPECT_EQ(Read(*g_pDebugOptions), kDefaults);
    // The defaults have both outputs on. LogFileAndLogWindowOffWriteNowhere shows which bit
    // belongs to which key.
    EXPECT_EQ(g_pDebugLog->GetLogOptions(), 0x1F0000UL | 0x200000UL | 0x400000UL);
    char logName[ZYL_PATH_MAX];
    g_pDebugLog->GetLogFile(logName);
    EXPECT_EQ(_stricmp(logName, m_log.c_str()), 0) << logName;
    ZYL_LOG_INFO("level %d", 4);
    // Shut-down writes the closing line, so the log is read after it.
    EXPECT_EQ(ZylDebugShutdown(), ERR_NONE);
    EXPECT_EQ(g_pDebugLog, nullptr);
    EXPECT_EQ(g_pDebugOptions, nullptr);
    EXPECT_FALSE(zyltest::FileExists(m_ini));    // nothing written to ZYL.INI
    auto lines = LogLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "");
    EXPECT_TRUE(IsSessionOpened(lines[1])) << lines[1];
    EXPECT_EQ(lines[2], "Info: level 4");
    EXPECT_EQ(lines[3], "Info: Log Session Closed");
}

TEST_F(DebugStartup, DebugLevelZeroKeepsOnlyAssertionsAndSessionLines)
{
    // Breaking into the debugger is on by default and is turned off here, because an assertion
    // fails on purpose below.
    zyltest::WriteFile(m_ini, "[DebugOptions]\r\nDebugLevel=0\r\nUseDebugBreak=0\r\n");
    ASSERT_EQ(ZylDebugInit(), ERR_NONE);
    EXPECT_EQ(g_pDebugOptions->m_nDebugLevel, 0);
    // From here two reports are expected: ReportError and the assertion. The four log macros do
    // not reach the handler.
    zyltest::ClearErrors();
    ZYL_LOG_FATAL("fatal");
    ZYL_LOG_ERROR("error");
    ZYL_LOG_WARNING("warning");
    ZYL_LOG_INFO("info");
    CxError e;
    e.ReportError(ERR_FOPEN, "reported");     // counted and handed on, not logged
    // Holds the line number of the assertion, so the two statements must stay on adjacent lines.
    int line = __LINE__ + 1;
    ZYL_ASSERT(1 == 2);
    ZylDebugShutdown();
    auto lines = LogLines();
    // An empty line, the opening line, two lines from the assertion and the closing line. The four
    // macros and ReportError leave no trace at level 0.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(IsSessionOpened(lines[1])) << lines[1];
    // Compared as a prefix, so the file date and what follows it stay out of the test.
    EXPECT_EQ(lines[2].rfind("Fatal Error: Internal error: File " + std::string(__FILE__) + " at line " +
                                 std::to_string(line) + " (FileDate: ",
                             0),
              0u)
        << lines[2];
    EXPECT_EQ(lines[3], "");     // the assertion text ends in a line break
    EXPECT_EQ(lines[4], "Info: Log Session Closed");
    ASSERT_EQ(zyltest::Errors().size(), 2u);
    EXPECT_EQ(zyltest::Errors()[0].code, ERR_FOPEN);
    EXPECT_EQ(zyltest::Errors()[1].code, ERR_ASSERT);    // MessageBoxOn: the handler is called
}

TEST_F(DebugStartup, LogFileAndLogWindowOffWriteNowhere)
{
    zyltest::WriteFile(m_ini, "[DebugOptions]\nLogFile=0\nLogWindow=0\n");
    ASSERT_EQ(ZylDebugInit(), ERR_NONE);
    ASSERT_NE(g_pDebugLog, nullptr);
    // The log object exists even with both outputs off; just the two output bits are missing.
    EXPECT_EQ(g_pDebugLog->GetLogOptions(), 0x1F0000UL);
    ZYL_LOG_ERROR("nowhere");
    ZylDebugShutdown();
    // Not even the session lines create the file when LogFile is 0.
    EXPECT_FALSE(zyltest::FileExists(m_log));

    zyltest::WriteFile(m_ini, "[DebugOptions]\nLogWindow=0\n");
    ASSERT_EQ(ZylDebugInit(), ERR_NONE);
    // With the window alone turned off, 0x200000 is gone and 0x400000 stays. The latter therefore
    // goes with the file and the former with the window.
    EXPECT_EQ(g_pDebugLog->GetLogOptions(), 0x1F0000UL | 0x400000UL);
    ZylDebugShutdown();
    EXPECT_TRUE(zyltest::FileExists(m_log));
}

TEST_F(DebugStartup, RandomOnZeroRepeatsTheSequence)
{
    zyltest::WriteFile(m_ini, "[DebugOptions]\nRandomOn=0\nLogFile=0\nLogWindow=0\n");
    std::vector<int> runs[2];
    // Both rounds run a complete start-up and shut-down, so the second repeats the numbers only if
    // ZylDebugInit seeds the generator again.
    for (auto& run : runs) {
        ASSERT_EQ(ZylDebugInit(), ERR_NONE);
        for (int i = 0; i < 5; ++i)
            run.push_back(std::rand());
        ZylDebugShutdown();
    }
    EXPECT_EQ(runs[0], runs[1]);
    // Seeding by hand with 0 gives the same five numbers, which pins the fixed seed to 0 and not
    // just to some constant.
    std::srand(0);
    std::vector<int> seeded;
    for (int i = 0; i < 5; ++i)
        seeded.push_back(std::rand());
    EXPECT_EQ(runs[0], seeded);
}

TEST_F(DebugStartup, OptionsReadInTheLibrarysOwnSection)
{
    zyltest::WriteFile(m_ini, "[DebugOptions]\nShowIO=1\nDebugLevel=3\nLogWindow=0\n");
    ASSERT_EQ(ZylDebugInit(), ERR_NONE);
    EXPECT_EQ(ZylDebugLevel(), 3);
    EXPECT_EQ(g_pDebugOptions->m_bShowIO, 1);
    ZylDebugShutdown();
    // The level falls to 0 once shut-down has removed the options, although the file still says 3.
    EXPECT_EQ(ZylDebugLevel(), 0);
}

TEST(DebugPath, WindowsDirectoryWithOneBackslash)
{
    char path[ZYL_PATH_MAX];
    ZylDebugPath(path, "ZYL.INI");
    EXPECT_EQ(std::string(path), WindowsFile("ZYL.INI"));
    // The literal is two backslashes, as would appear if a separator were added to a directory
    // that already ends in one.
    EXPECT_EQ(std::string(path).find("\\\\"), std::string::npos);
}

TEST(DebugObject, KeysRevealOverwrites)
{
    // Counts are compared with this starting value, since other debug objects may already be in
    // the list.
    long before = CxDebugObject::GetObjectList()->GetCount();
    CxDebugObject* a = ZYL_NEW CxDebugObject;
    CxDebugObject* b = ZYL_NEW CxDebugObject;
    CxDebugObject* c = ZYL_NEW CxDebugObject;
    EXPECT_EQ(CxDebugObject::GetObjectList()->GetHead()->GetData(), c);   // newest first
    EXPECT_EQ(a->m_lKey1, 0x01234567UL);
    EXPECT_EQ(c->m_lKey4, 0x01234567UL);
    EXPECT_EQ(CxDebugObject::VerifyObjects(), ERR_NONE);
    // Imitates a stray write into the middle object. Its own Verify and the walk over the list
    // report it, while its neighbour a still verifies.
    b->m_lKey3 = 0xDEADBEEF;
    EXPECT_EQ(b->Verify(), ERR_UNKNOWN);
    EXPECT_EQ(a->Verify(), ERR_NONE);
    EXPECT_EQ(CxDebugObject::VerifyObjects(), ERR_UNKNOWN);
    delete b;
    // Deleting b took it out of the list along with its damaged key, so the walk succeeds again
    // with two of the three objects left.
    EXPECT_EQ(CxDebugObject::VerifyObjects(), ERR_NONE);
    EXPECT_EQ(CxDebugObject::GetObjectList()->GetCount(), before + 2);
    delete a;
    delete c;
    EXPECT_EQ(CxDebugObject::GetObjectList()->GetCount(), before);
}
