// The root object and its registry, assertions, the debug log and error reporting.
#include "zyltest.h"
#include "cxdbgopt.h"

#include <gtest/gtest.h>

#include <cstring>

using zyltest::CapturedLog;

namespace {

// SetTag overwrites the tag that the base class keeps, so a test can make the tag and the registry
// disagree; m_nValue gives copying something to show.
class Probe : public CxObject {
public:
    int m_nValue = 0;
    void SetTag(unsigned long tag) { m_lValidObjectTag = tag; }
};

// Goes through the library's own format pair, so an expected log line spells the address as the
// log does. The width varies: an address above 4 GB takes more than eight digits.
std::string Hex8(const void* p)
{
    char b[32];
    std::snprintf(b, sizeof(b), ZYL_PTRFMT, ZYL_PTRARG(p));
    return b;
}

} // namespace

TEST(Registry, NewestFirstAndRelinkOnDestroy)
{
    // Counts are compared with this starting value, because other objects may already be
    // registered when the test runs.
    long before = CxObject::GetNumObjects();
    Probe* a = ZYL_NEW Probe;
    Probe* b = ZYL_NEW Probe;
    Probe* c = ZYL_NEW Probe;
    EXPECT_EQ(CxObject::GetValidObjectList(), c);
    // Next leads to the older object and prev to the newer one, so the list reads c, b, a and its
    // head has no prev.
    EXPECT_EQ(c->GetNextValid(), b);
    EXPECT_EQ(b->GetNextValid(), a);
    EXPECT_EQ(c->GetPrevValid(), nullptr);
    EXPECT_EQ(CxObject::GetNumObjects(), before + 3);

    delete b;
    EXPECT_EQ(c->GetNextValid(), a);
    EXPECT_EQ(a->GetPrevValid(), c);
    EXPECT_EQ(CxObject::GetNumObjects(), before + 2);

    delete c;   // the head: the head moves to the next older object
    EXPECT_EQ(CxObject::GetValidObjectList(), a);
    EXPECT_EQ(a->GetPrevValid(), nullptr);
    delete a;
    EXPECT_EQ(CxObject::GetNumObjects(), before);
    CxObject::ValidateObjectList();
}

TEST(Registry, CopyRegistersAfreshAndAssignmentKeepsLinks)
{
    Probe a;
    a.m_nValue = 7;
    // The copy has to link itself in as the newest object. Had it taken over a's links and tag
    // along with the value, the list would not lead to it.
    Probe b(a);
    EXPECT_EQ(b.m_nValue, 7);
    EXPECT_EQ(CxObject::GetValidObjectList(), &b);
    EXPECT_EQ(b.GetNextValid(), &a);
    EXPECT_EQ(b.GetValidObjectTag(), CxObject::VALID_TAG);
    Probe c;
    // Taken before the assignment, and equal to &b here. Afterwards c must still be the head with
    // b behind it; had the links been copied from a, prev would point at b.
    CxObject* cNext = c.GetNextValid();
    c = a;
    EXPECT_EQ(c.GetNextValid(), cNext);
    EXPECT_EQ(c.GetPrevValid(), nullptr);
    EXPECT_EQ(c.GetValidObjectTag(), CxObject::VALID_TAG);
}

TEST(Registry, TagIsClearedByDestruction)
{
    // Storage that outlives the object, so the tag can be read after the destructor.
    alignas(Probe) unsigned char storage[sizeof(Probe)];
    Probe* p = ::new (storage) Probe;
    EXPECT_TRUE(CxObject::IsValidObject(p));
    p->~Probe();
    EXPECT_EQ(p->GetValidObjectTag(), 0u);
    CapturedLog log(2);
    EXPECT_FALSE(CxObject::IsValidObject(p));
    // rfind with start position 0 can match at the beginning alone, so this is a prefix test that
    // leaves the source location after "in" open.
    EXPECT_EQ(log.Lines().at(0).rfind("Error: CxObject: " + Hex8(p) + " is invalid in ", 0), 0u);
}

// Objects whose addresses need more than 32 bits: linked, found and named in full.
TEST(Registry, ObjectsAbove4GB)
{
    // MEM_TOP_DOWN asks for the highest free addresses. The block holds two probes with a gap of
    // 32 bytes between them, and b ends 32 bytes before the requested size.
    void* high = VirtualAlloc(nullptr, 2 * sizeof(Probe) + 64, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN,
                              PAGE_READWRITE);
    ASSERT_NE(high, nullptr);
    ASSERT_GT((uintptr_t)high, (uintptr_t)0xFFFFFFFFu) << "no memory above 4 GB to test with";
    const long before = CxObject::GetNumObjects();
    Probe* a = ::new (high) Probe;
    Probe* b = ::new ((char*)high + sizeof(Probe) + 32) Probe;
    EXPECT_EQ(CxObject::GetValidObjectList(), b);
    EXPECT_EQ(b->GetNextValid(), a);
    EXPECT_EQ(CxObject::GetNumObjects(), before + 2);
    // With the slow test on, validity is decided by finding the object in the list, so the walk
    // has to compare full 64-bit addresses. The flag is static and must go back to 0 for the tests
    // that follow.
    CxObject::m_bUseSlowTest = 1;
    EXPECT_TRUE(CxObject::IsValidObject(a));
    CxObject::m_bUseSlowTest = 0;
    // Destroying b, the newer one, makes a the head again. The memory stays committed, so b's tag
    // can still be read by the check below.
    b->~Probe();
    EXPECT_EQ(a->GetPrevValid(), nullptr);
    {
        CapturedLog log(2);
        EXPECT_FALSE(CxObject::IsValidObject(b));
        const std::string line = log.Lines().at(0);
        EXPECT_EQ(line.rfind("Error: CxObject: " + Hex8(b) + " is invalid in ", 0), 0u) << line;
        EXPECT_GT(Hex8(b).size(), 8u);
    }
    a->~Probe();
    EXPECT_EQ(CxObject::GetNumObjects(), before);
    CxObject::ValidateObjectList();
    // Both destructors have run by now; releasing the block earlier would leave the registry
    // pointing into unmapped memory. MEM_RELEASE requires a size of 0.
    VirtualFree(high, 0, MEM_RELEASE);
}

TEST(Registry, NullIsInvalidAndLoggedAtLevelTwo)
{
    {
        CapturedLog log(2);
        EXPECT_FALSE(CxObject::IsValidObject(nullptr));
        auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Error: CxObject: 00000000 is invalid in ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("cxobject.cpp("), std::string::npos);
    }
    {
        CapturedLog log(1);
        EXPECT_FALSE(CxObject::IsValidObject(nullptr));
        EXPECT_TRUE(log.Lines().empty());
    }
}

TEST(Registry, SlowTestLooksAtMembershipNotTag)
{
    Probe member;
    alignas(Probe) unsigned char fake[sizeof(Probe)];
    std::memcpy(fake, &member, sizeof(Probe));     // a correct tag, but not registered
    CxObject::m_bUseSlowTest = 1;
    EXPECT_FALSE(CxObject::IsValidObject(reinterpret_cast<Probe*>(fake)));
    // The reverse of the forged copy: a wrong tag on a registered object. The slow test accepts it
    // by membership, and the tag check rejects it once the flag is off.
    member.SetTag(0xBADBAD);
    EXPECT_TRUE(CxObject::IsValidObject(&member));
    CxObject::m_bUseSlowTest = 0;
    EXPECT_FALSE(CxObject::IsValidObject(&member));
    // The tag is restored so that the destructor runs on an object in its proper state.
    member.SetTag(CxObject::VALID_TAG);
}

TEST(Log, ErrorWithFileAndLineGetsSuffix)
{
    CapturedLog log(4, ZYL_LOG_ALLTYPES | ZYL_LOG_FILE);
    log.Log()->WriteMessage(ZYL_MSG_ERROR, "disk on fire", 0, "cxfile.cpp", 321);
    log.Log()->WriteMessage(ZYL_MSG_INFO, "all well", 0, "cxfile.cpp", 322);
    log.Log()->WriteMessage(ZYL_MSG_WARNING, "no file given", 0, nullptr, 0);
    log.Log()->WriteMessage(ZYL_MSG_FATAL, "fatal", 0, "a.cpp", 1);
    // The info message was given a file and line too but shows neither, while the error and the
    // fatal error show theirs.
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Error: disk on fire in cxfile.cpp(321)");
    EXPECT_EQ(lines[1], "Info: all well");
    EXPECT_EQ(lines[2], "Warning: no file given");
    EXPECT_EQ(lines[3], "Fatal Error: fatal in a.cpp(1)");
}

TEST(Log, FileStartsWithEmptyLineAndHasNoFinalBreak)
{
    CapturedLog log(2);
    log.Log()->WriteMessage(ZYL_MSG_INFO, "one", 0, nullptr, 0);
    std::string raw = zyltest::ReadFile(log.Path());
    ASSERT_GE(raw.size(), 2u);
    // A line break is written in front of each line instead of after it. That explains the empty
    // first line, the end of the file directly after "one", and the count of three lines below.
    EXPECT_EQ(raw.substr(0, 2), "\r\n");
    EXPECT_EQ(raw.substr(raw.size() - 3), "one");
    auto all = zyltest::ReadLogLines(log.Path());
    ASSERT_EQ(all.size(), 3u);
    // "Log Session Opened at HH:MM:SS on MM/DD/YY"
    const std::string& s = all[1];
    ASSERT_EQ(s.size(), std::string("Info: Log Session Opened at 00:00:00 on 00/00/00").size()) << s;
    EXPECT_EQ(s.rfind("Info: Log Session Opened at ", 0), 0u);
    // The prefix is 28 characters long, so the time fills positions 28 to 35 with colons at 30 and
    // 33, " on " fills 36 to 39, and the date starts at 40 with slashes at 42 and 45.
    EXPECT_EQ(s[30], ':');
    EXPECT_EQ(s[33], ':');
    EXPECT_EQ(s.substr(36, 4), " on ");
    EXPECT_EQ(s[42], '/');
    EXPECT_EQ(s[45], '/');
}

TEST(Log, TypeNotEnabledWritesNothingAndNoSuffixWithoutBit)
{
    // ZYL_LOG_FILE is set here as well, yet the error below gets no suffix. The suffix depends on
    // a bit that ZYL_LOG_ALLTYPES brings along and this combination lacks.
    CapturedLog log(4, ZYL_MSG_ERROR | ZYL_MSG_INFO | ZYL_LOG_FILE);
    log.Log()->WriteMessage(ZYL_MSG_WARNING, "hidden", 0, "x.cpp", 3);
    log.Log()->WriteMessage(ZYL_MSG_ERROR, "shown", 0, "x.cpp", 3);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Error: shown");
}

TEST(Log, LevelFilterOfTheConvention)
{
    // Each level admits one more type, in the order fatal, error, warning, info. Level 2, for
    // example, writes "f" and "e" and drops the other two.
    struct Case {
        long level;
        int lines;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
    for (const Case& c : cases) {
        CapturedLog log(c.level);
        ZYL_LOG_FATAL("f");
        ZYL_LOG_ERROR("e");
        ZYL_LOG_WARNING("w");
        ZYL_LOG_INFO("i");
        EXPECT_EQ((int)log.Lines().size(), c.lines) << "DebugLevel " << c.level;
    }
}

TEST(Log, LongMessageIsCutAndAssertsWithoutSecondLine)
{
    CapturedLog log;
    zyltest::ClearErrors();
    std::string big(1000, 'x');
    log.Log()->WriteMessage(ZYL_MSG_INFO, big.c_str(), 0, nullptr, 0);
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);       // the assertion's own message was dropped
    EXPECT_EQ(lines[0].size(), 399u);
    ASSERT_EQ(zyltest::Errors().size(), 1u);
    EXPECT_EQ(zyltest::Errors()[0].code, ERR_ASSERT);
}

TEST(Log, CloseWritesSessionClosed)
{
    std::string path;
    {
        CapturedLog log;
        path = log.Path();
        log.Log()->SetLogOptions(ZYL_LOG_ALLTYPES | ZYL_LOG_FILE);
    }
    // CapturedLog silences the log before deleting it; a plain log writes the line.
    CxLog* plain = ZYL_NEW CxLog(path.c_str(), ZYL_LOG_ALLTYPES | ZYL_LOG_FILE);
    delete plain;
    auto all = zyltest::ReadLogLines(path);
    EXPECT_EQ(all.back(), "Info: Log Session Closed");
}

TEST(Assert, FailedAssertionLogsWithFileDateAndCarriesOn)
{
    CapturedLog log(0);
    zyltest::ClearErrors();
    // The log is at level 0, which silences the message macros, and the failed assertions are
    // still written. The one whose condition is 1 leaves no trace in the log or with the handler.
    ZylAssert(0, 42, "foo.cpp", "Wed Dec 23 16:06:20 1998");
    ZylAssert(1, 43, "foo.cpp", nullptr);
    ZylAssert(0, 44, "bar.cpp", nullptr);
    std::string raw = zyltest::ReadFile(log.Path());
    EXPECT_NE(raw.find("\r\nFatal Error: Internal error: File foo.cpp at line 42 (FileDate: Wed Dec 23 16:06:20 1998)\r\n"),
              std::string::npos);
    EXPECT_NE(raw.find("\r\nFatal Error: Internal error: File bar.cpp at line 44\r\n"), std::string::npos);
    ASSERT_EQ(zyltest::Errors().size(), 2u);
    EXPECT_EQ(zyltest::Errors()[0].code, ERR_ASSERT);
    // The handler gets the text with a bare "\n" at its end; in the log file the same break
    // appears as "\r\n".
    EXPECT_EQ(zyltest::Errors()[0].text,
              "Internal error: File foo.cpp at line 42 (FileDate: Wed Dec 23 16:06:20 1998)\n");
}

TEST(Assert, HandlerOnlyWithMessageBoxOn)
{
    CapturedLog log(2);
    log.Options()->m_bMessageBoxOn = 0;
    zyltest::ClearErrors();
    ZylAssert(0, 1, "x.cpp", nullptr);
    EXPECT_TRUE(zyltest::Errors().empty());
    // The assertion text ends with its own line break: the line, then an empty one.
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[1], "");
}

namespace {
int s_nNested = 0;
// Asserts from within the handling of an assertion. Without a guard against nesting, the handler
// would call itself through ZylAssert without end, so a count of 1 shows that the guard held.
void NestingHandler(ERROR_CODE code, const char* text)
{
    ++s_nNested;
    ZylAssert(0, 99, "inner.cpp", nullptr);    // ignored: an assertion is being handled
}
} // namespace

TEST(Assert, AssertionInsideHandlingIsIgnored)
{
    CapturedLog log(2);
    CxError::InstallErrorHandler(NestingHandler);
    s_nNested = 0;
    ZylAssert(0, 1, "outer.cpp", nullptr);
    // The handler is static, so the recording one goes back in before the checks; a failing ASSERT
    // leaves the test at once and would otherwise keep this handler installed for later tests.
    CxError::InstallErrorHandler(zyltest::RecordingHandler);
    EXPECT_EQ(s_nNested, 1);
    auto lines = log.Lines();
    // The two lines are the outer assertion's text and the empty line made by its own trailing
    // break. Nothing from inner.cpp is among them.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Fatal Error: Internal error: File outer.cpp at line 1");
}

TEST(BuildString, SharedBufferAndBoundedResult)
{
    const char* a = BuildString("%d-%s", 5, "five");
    EXPECT_STREQ(a, "5-five");
    // The second call overwrites what the first returned: both pointers are the same buffer, so a
    // caller must use or copy a result before calling again.
    const char* b = BuildString("%s", "other");
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "other");
    zyltest::ClearErrors();
    CapturedLog log;
    std::string big(2000, 'y');
    const char* c = BuildString("%s", big.c_str());
    EXPECT_EQ(std::strlen(c), 1023u);
    EXPECT_EQ(zyltest::Errors().size(), 1u);
    EXPECT_EQ(BuildString(nullptr), nullptr);
}

namespace {
// Returns the stack depth measured in the innermost call, where n is 0. noinline and the volatile
// array make each level cost a real frame of at least 256 bytes, and reading pad after the call
// keeps the frame in use until the call returns.
__attribute__((noinline)) unsigned long Deep(int n)
{
    volatile char pad[256];
    pad[0] = (char)n;
    unsigned long d = n ? Deep(n - 1) : StackDepth();
    return d + (pad[0] & 0);
}
} // namespace

TEST(Stack, DepthGrowsWithCalls)
{
    StackStart();
    unsigned long d0 = StackDepth();
    EXPECT_LT(d0, 256u);  // measured from the frame that started it
    unsigned long d1 = Deep(8);
    // Deep(8) runs nine frames, n from 8 down to 0. The depth must therefore grow by more than
    // 2048 bytes, and by less than 6144 according to the next check.
    EXPECT_GT(d1, d0 + 8 * 256);
    EXPECT_LT(d1, d0 + 8 * 256 + 8 * 512);  // nine frames of a little more than 256 bytes
    EXPECT_GE(StackMaxDepth(), d1);
    EXPECT_LT(StackDepth(), d1);  // back in the starting frame: the depth shrinks again
    EXPECT_GE(StackMaxDepth(), d1);  // while the greatest depth stays
}

TEST(Errors, TextsAreTheSystemsOwn)
{
    // The position in the table is the numeric error code, for example 2 for a failed open and 13
    // for a CRC failure. The comparison is exact, so the spelling here must stay as the library
    // has it.
    const char* expected[] = {"No Error", "Out of memory", "Error opening file", "Error closing file",
                              "Error reading file", "Error writing file", "Error seeking file",
                              "Error deleting file", "Could not find file", "Invalid file type",
                              "Invalid Path", "Disk error", "Unknown Error", "CRC failure",
                              "Not enough disk space", "Invalid arguement", "Assertion Failure",
                              "Future Use #17"};
    for (int i = 0; i < 18; ++i)
        EXPECT_STREQ(CxError::GetErrorText((ERROR_CODE)i), expected[i]) << i;
    EXPECT_STREQ(CxError::GetErrorText((ERROR_CODE)1000), "Unknown Error");
    EXPECT_STREQ(CxError::GetErrorText((ERROR_CODE)-1), "Unknown Error");
}

TEST(Errors, ReportCountsLogsAndCallsHandler)
{
    CxError e;
    // The count, the last error and the recorded errors are shared by the whole program, so they
    // are reset before being compared with absolute values.
    CxError::ClearErrorCount();
    CxError::SetLastError(ERR_NONE);
    zyltest::ClearErrors();
    {
        CapturedLog log(1);
        e.ReportError(ERR_FOPEN, "LoadFile() failed");
        auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Fatal Error: errCode = 2, LoadFile() failed in ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("cxerror.cpp("), std::string::npos);
    }
    EXPECT_TRUE(e.ErrorOccurred());
    EXPECT_EQ(e.GetErrorCode(), ERR_FOPEN);
    EXPECT_EQ(CxError::GetLastError(), ERR_FOPEN);
    EXPECT_EQ(CxError::GetErrorCount(), 1);
    ASSERT_EQ(zyltest::Errors().size(), 1u);
    EXPECT_EQ(zyltest::Errors()[0].code, ERR_FOPEN);
    EXPECT_EQ(zyltest::Errors()[0].text, "LoadFile() failed");

    {
        CapturedLog log(4);
        e.ReportError(ERR_CRC, nullptr);
        ASSERT_EQ(log.Lines().size(), 1u);
        // A null text is logged as an empty one, which leaves two spaces after the comma, and it
        // reaches the handler as an empty string.
        EXPECT_EQ(log.Lines()[0].rfind("Fatal Error: errCode = 13,  in ", 0), 0u) << log.Lines()[0];
    }
    EXPECT_EQ(zyltest::Errors().back().text, "");
    {
        // Level 0 keeps the report out of the log, but it is still counted and passed to the
        // handler, hence three of each below.
        CapturedLog log(0);
        e.ReportError(ERR_DISK, "quiet");
        EXPECT_TRUE(log.Lines().empty());
    }
    EXPECT_EQ(CxError::GetErrorCount(), 3);
    EXPECT_EQ(zyltest::Errors().size(), 3u);
}

TEST(Errors, ReportNoneClearsOnly)
{
    CxError e;
    e.ReportError(ERR_MEMORY, "x");
    long count = CxError::GetErrorCount();
    zyltest::ClearErrors();
    // ERR_NONE resets the error of this object alone. The shared count and last error keep their
    // values, and the handler is not called.
    e.ReportError(ERR_NONE, "nothing");
    EXPECT_FALSE(e.ErrorOccurred());
    EXPECT_EQ(CxError::GetErrorCount(), count);
    EXPECT_EQ(CxError::GetLastError(), ERR_MEMORY);
    EXPECT_TRUE(zyltest::Errors().empty());
}

TEST(Errors, FreeReporterDoesNotCountAndNullHandlerIsSilent)
{
    long count = CxError::GetErrorCount();
    zyltest::ClearErrors();
    ZylReportError(ERR_PATH, "%s", "no path");
    EXPECT_EQ(CxError::GetErrorCount(), count);
    EXPECT_EQ(CxError::GetLastError(), ERR_PATH);
    ASSERT_EQ(zyltest::Errors().size(), 1u);
    CxError::InstallErrorHandler(nullptr);
    CxError e;
    e.ReportError(ERR_FREAD, "unseen");
    CxError::InstallErrorHandler(zyltest::RecordingHandler);
    // Still the one error from the free reporter: with no handler installed the report reaches
    // nobody, though it does raise the count.
    EXPECT_EQ(zyltest::Errors().size(), 1u);
    EXPECT_EQ(CxError::GetErrorCount(), count + 1);
}
