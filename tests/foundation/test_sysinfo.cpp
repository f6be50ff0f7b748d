// System information and processor identification.
#include "zyltest.h"
#include "zylsys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <io.h>
#include <string>

namespace {

// Runs `f` with the standard output going to a file, and returns what it printed.
template <class F>
std::string CaptureStdout(F f)
{
    std::string path = zyltest::TempDir("sysinfo") + "\\stdout.txt";
    // Empty the buffer before redirecting, or text printed earlier would land in the file and in
    // the returned string.
    std::fflush(stdout);
    // The duplicate keeps the original output open. The _dup2 below closes what the stdout
    // descriptor referred to, so `saved` is the only way back to it.
    int saved = _dup(_fileno(stdout));
    FILE* file = std::fopen(path.c_str(), "w");
    _dup2(_fileno(file), _fileno(stdout));
    f();
    // What `f` printed may still sit in the stdout buffer, so it has to be flushed while the
    // descriptor points to the file. After the next line it would go to the original output
    // instead.
    std::fflush(stdout);
    _dup2(saved, _fileno(stdout));
    _close(saved);
    std::fclose(file);
    std::string text = zyltest::ReadFile(path);
    std::string out;
    // The file is opened in text mode, where "\n" is written as "\r\n". Dropping the carriage
    // returns lets callers compare with plain "\n" literals.
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}

// Bit 23 of EDX from CPUID function 1. It serves as made-up input for Classify and as the bit the
// running processor itself must report.
const unsigned long MMX = 1UL << 23;

} // namespace

TEST(CpuId, ClassifiesByVendorFamilyAndSignature)
{
    // The signature has the layout of EAX from CPUID function 1: stepping in bits 0-3, model in
    // 4-7, family in 8-11 and type in 12-13. So 0x0652 is family 6, model 5, stepping 2, and
    // 0x1200 is family 2 with type 1.
    struct Case {
        const char* vendor;
        unsigned long signature;
        unsigned long features;
        unsigned long ext;
        int code;
    } cases[] = {
        {"GenuineIntel", 0x0300, 0, 0, ZYL_CPU_80386},
        {"GenuineIntel", 0x0435, 0, 0, ZYL_CPU_80486},
        {"GenuineIntel", 0x0543, 0, 0, ZYL_CPU_PENTIUM},
        {"GenuineIntel", 0x0652, 0, 0, ZYL_CPU_PENTIUMPRO},
        {"GenuineIntel", 0x0652, MMX, 0, ZYL_CPU_PENTIUMII},
        {"GenuineIntel", 0x0F29, MMX, 8, ZYL_CPU_PENTIUMII},     // a family above 7
        {"GenuineIntel", 0x1200, 0, 0, ZYL_CPU_PENTIUM},         // family 2, type 1
        {"GenuineIntel", 0x0200, 0, 0, ZYL_CPU_UNKNOWN},         // family 2, type 0
        {"GenuineIntel", 0x1700, 0, 0, ZYL_CPU_PENTIUM},         // family 7, type 1
        {"GenuineIntel", 0x2700, 0, 0, ZYL_CPU_UNKNOWN},         // family 7, type 2
        {"AuthenticAMD", 0x0501, 0, 0, ZYL_CPU_AMDK5},
        {"AuthenticAMD", 0x053F, 0, 1, ZYL_CPU_AMDK5},
        {"AuthenticAMD", 0x0540, 0, 0, ZYL_CPU_AMDK6},
        {"AuthenticAMD", 0x058C, 0, 0, ZYL_CPU_AMDK6},
        {"AuthenticAMD", 0x0591, 0, 0, ZYL_CPU_AMDK6},
        {"AuthenticAMD", 0x05A0, 0, 0, ZYL_CPU_AMDOTHER},
        {"AuthenticAMD", 0x0540, 0, 2, ZYL_CPU_UNKNOWN},         // two extended functions
        {"CyrixInstead", 0x0440, 0, 0, ZYL_CPU_CYRIXDX},
        {"CyrixInstead", 0x0524, 0, 0, ZYL_CPU_CYRIX686},
        {"CyrixInstead", 0x0600, 0, 0, ZYL_CPU_CYRIX686},
        {"CyrixInstead", 0x0545, 0, 0, ZYL_CPU_CYRIXGXM},
        {"CyrixInstead", 0x0460, 0, 0, ZYL_CPU_UNKNOWN},
        {"UMC UMC UMC ", 0x0430, 0, 0, ZYL_CPU_UNKNOWN},
    };
    // The brand is null in every row, so Classify has to cope with that even where `ext` is 2 or
    // 8. The message omits features and ext, so the two 0x0652 rows differ only in the codes
    // shown.
    for (const Case& c : cases)
        EXPECT_EQ(CPUid::Classify(c.vendor, c.signature, c.features, c.ext, nullptr), c.code)
            << c.vendor << " " << std::hex << c.signature;
}

TEST(CpuId, OtherVendorWithExtendedFunctionsPrintsBrand)
{
    std::string out = CaptureStdout([] {
        EXPECT_EQ(CPUid::Classify("AuthenticAMD", 0x0F00, MMX, 8, "AMD Test Processor"), ZYL_CPU_UNKNOWN);
        EXPECT_EQ(CPUid::Classify("GenuineIntel", 0x0652, MMX, 8, "Intel Test"), ZYL_CPU_PENTIUMII);
    });
    // Both calls share one capture, so the exact match proves two things: the AMD brand is printed
    // as it stands, without a line end, and the recognised Intel processor prints nothing.
    EXPECT_EQ(out, "AMD Test Processor");
}

TEST(CpuId, OperatingSystemCodes)
{
    struct Case {
        unsigned long platform, major, minor, code;
    } cases[] = {
        {VER_PLATFORM_WIN32_NT, 5, 1, ZYL_OS_NT5},   {VER_PLATFORM_WIN32_NT, 4, 0, ZYL_OS_NT4},
        {VER_PLATFORM_WIN32_NT, 3, 51, ZYL_OS_NT3},  {VER_PLATFORM_WIN32_NT, 6, 1, ZYL_OS_UNKNOWN},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, ZYL_OS_WIN95}, {VER_PLATFORM_WIN32_WINDOWS, 4, 10, ZYL_OS_WIN98},
        {VER_PLATFORM_WIN32s, 3, 11, ZYL_OS_WIN31},  {7, 1, 0, ZYL_OS_UNKNOWN},
    };
    // The minor version matters on the Windows 9x platform, where 4.0 and 4.10 give different
    // codes. A known platform with a newer version, such as NT 6.1, and the platform number 7 both
    // give the unknown code.
    for (const Case& c : cases)
        EXPECT_EQ(ZylClassifyOS(c.platform, c.major, c.minor), c.code)
            << c.platform << " " << c.major << "." << c.minor;
}

TEST(CpuId, LowLevelInstructions)
{
    EXPECT_TRUE(ZylHasCPUID());
    unsigned long highest = 0, b = 0, c = 0, d = 0;
    ZylCPUID(0, &highest, &b, &c, &d);
    // Function 1 is queried further down, so the processor has to offer at least that one.
    EXPECT_GE(highest, 1u);
    char vendor[13];
    // Function 0 spreads the vendor name over EBX, EDX and ECX in that order, hence `d` before
    // `c`: "Genu", "ineI", "ntel". Each register gives four characters without a terminator, so
    // the 13th byte is set by hand.
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    vendor[12] = 0;
    EXPECT_EQ(std::strlen(vendor), 12u);
    ZylCPUID(1, nullptr, nullptr, nullptr, &d);      // null destinations are skipped
    EXPECT_TRUE(d & MMX);
    unsigned long long t1 = 0, t2 = 0;
    ZylReadTSC(&t1);
    Sleep(5);
    ZylReadTSC(&t2);
    EXPECT_GT(t2, t1);
}

// ---------------------------------------------------------------------------------------
// Vector support

TEST(VectorSupport, FeatureBitsCountOnlyWithTheRegistersTheSystemSaves)
{
    const unsigned long MMX_ = 1ul << 23, SSE2 = 1ul << 26, PCLMUL = 1ul << 1;   // function 1
    const unsigned long AVX2 = 1ul << 5, ERMS = 1ul << 9, AVX512F = 1ul << 16;   // function 7, EBX
    const unsigned long AVX512BW = 1ul << 30;
    const unsigned long VPCLMUL = 1ul << 10;                                     // function 7, ECX
    // Bits 0-2 stand for the x87, SSE and AVX state, and 0xE7 adds bits 5-7 for the AVX-512 mask
    // and wide registers. ZMM therefore includes all of YMM.
    const unsigned long YMM = 0x07, ZMM = 0xE7;                                  // XCR0
    struct Case {
        unsigned long ecx1, edx1, ebx7, ecx7, xcr0, caps;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},
        {0, MMX_, 0, 0, 0, ZYL_VEC_MMX},
        {PCLMUL, MMX_ | SSE2, ERMS, 0, 0, ZYL_VEC_MMX | ZYL_VEC_SSE2 | ZYL_VEC_PCLMUL | ZYL_VEC_ERMS},
        {PCLMUL, MMX_, 0, 0, 0, ZYL_VEC_MMX},   // no carry-less multiply without SSE2
        // AVX2 and the wide multiply need the AVX registers saved, AVX-512 its own as well.
        {PCLMUL, SSE2, AVX2 | AVX512F, VPCLMUL, 0, ZYL_VEC_SSE2 | ZYL_VEC_PCLMUL},
        {PCLMUL, SSE2, AVX2 | AVX512F, VPCLMUL, YMM,
         ZYL_VEC_SSE2 | ZYL_VEC_PCLMUL | ZYL_VEC_AVX2 | ZYL_VEC_VPCLMUL},
        {PCLMUL, SSE2, AVX2 | AVX512F, VPCLMUL, ZMM,
         ZYL_VEC_SSE2 | ZYL_VEC_PCLMUL | ZYL_VEC_AVX2 | ZYL_VEC_AVX512 | ZYL_VEC_VPCLMUL},
        {0, SSE2, AVX2, VPCLMUL, YMM, ZYL_VEC_SSE2 | ZYL_VEC_AVX2},   // VPCLMULQDQ without PCLMULQDQ
        // The byte and word instructions count only with AVX-512 itself.
        {0, SSE2, AVX2 | AVX512F | AVX512BW, 0, ZMM, ZYL_VEC_SSE2 | ZYL_VEC_AVX2 | ZYL_VEC_AVX512 | ZYL_VEC_AVX512BW},
        {0, SSE2, AVX2 | AVX512F | AVX512BW, 0, YMM, ZYL_VEC_SSE2 | ZYL_VEC_AVX2},
        {0, SSE2, AVX2 | AVX512BW, 0, ZMM, ZYL_VEC_SSE2 | ZYL_VEC_AVX2},
    };
    // Whole masks are compared, so a surplus capability fails as well as a lacking one. The three
    // rows with equal feature bits show the effect of XCR0: 0 leaves SSE2 and PCLMUL, YMM adds
    // AVX2 and VPCLMUL, and ZMM adds AVX512.
    for (const Case& c : cases)
        EXPECT_EQ(ZylClassifyVectorSupport(c.ecx1, c.edx1, c.ebx7, c.ecx7, c.xcr0), c.caps)
            << std::hex << c.ecx1 << " " << c.edx1 << " " << c.ebx7 << " " << c.ecx7 << " " << c.xcr0;
}

// The host system's own view of the processor (its flags list only what the processor has
// and the system supports) agrees with what the library finds.
TEST(VectorSupport, AgreesWithTheHostSystem)
{
    std::string info = zyltest::ReadFile("Z:\\proc\\cpuinfo");
    // The leading newline ties the match to the start of a line, so a line that merely contains
    // "flags" further in is passed over. Only the first processor listed is looked at.
    size_t at = info.find("\nflags");
    if (at == std::string::npos)
        GTEST_SKIP() << "no processor flags from the host system";
    size_t colon = info.find(':', at);
    // The list is padded with spaces so that each name can be looked up as a whole word. Without
    // them "pclmulqdq" would also be found inside "vpclmulqdq", and the first and last flags could
    // not match.
    std::string flags = " " + info.substr(colon + 1, info.find('\n', colon) - colon - 1) + " ";
    auto has = [&](const char* name) { return flags.find(std::string(" ") + name + " ") != std::string::npos; };
    unsigned long caps = ZylGetVectorSupport();
    struct Unit {
        const char* flag;
        unsigned long bit;
    } units[] = {
        {"mmx", ZYL_VEC_MMX},     {"sse2", ZYL_VEC_SSE2},       {"pclmulqdq", ZYL_VEC_PCLMUL},
        {"erms", ZYL_VEC_ERMS},   {"avx2", ZYL_VEC_AVX2},       {"avx512f", ZYL_VEC_AVX512},
        {"vpclmulqdq", ZYL_VEC_VPCLMUL},
    };
    // Both sides are reduced to yes or no, so a capability the library wrongly claims fails just
    // like one it misses.
    for (const Unit& u : units)
        EXPECT_EQ((caps & u.bit) != 0, has(u.flag)) << u.flag;
    // These machines have the carry-less multiply.
    EXPECT_TRUE(caps & ZYL_VEC_PCLMUL);
}

// Needs a process in which CPUid has not been initialized yet. An earlier test that calls
// ZylGetCaps would make the first assertion fail, so the order of tests matters here.
TEST(SysInfo, CapsMeasureOnceAndCache)
{
    // Before Initialize the reports are computed afresh.
    ASSERT_FALSE(CPUid::IsInitialized());
    EXPECT_EQ(CPUid::ReportMMX(), 1);
    DWORD start = GetTickCount();
    unsigned long speed = ZylGetCaps(ZYL_CAPS_SPEED);   // the first call measures (about 1 s)
    DWORD first = GetTickCount() - start;
    EXPECT_TRUE(CPUid::IsInitialized());
    // The bound lies below the full second to leave room for the coarse steps of GetTickCount.
    EXPECT_GE(first, 900u);
    EXPECT_GT(speed, 100u);
    start = GetTickCount();
    EXPECT_EQ(ZylGetCaps(ZYL_CAPS_SPEED), speed);
    // A new measurement would take at least the 900 ms checked above, so a quick answer with the
    // same value must come from the cache.
    EXPECT_LT(GetTickCount() - start, 100u);
    EXPECT_EQ(ZylGetCaps(ZYL_CAPS_MMX), 1u);
    EXPECT_EQ(ZylGetCaps(7), 0u);
    EXPECT_EQ(ZylGetCaps(ZYL_CAPS_DIRECTX), 1u);       // Wine has a ddraw.dll
    // The exact system and processor codes depend on the machine, so these two checks only set an
    // upper limit.
    EXPECT_LE(ZylGetCaps(ZYL_CAPS_OS), (unsigned long)ZYL_OS_NT5);
    EXPECT_LE(ZylGetCaps(ZYL_CAPS_CPU), (unsigned long)ZYL_CPU_CYRIXGXM);
    EXPECT_EQ(ZylGetCaps(ZYL_CAPS_CPU), (unsigned long)CPUid::ReportCPU());
}

TEST(SysInfo, ComputerName)
{
    char buffer[32];
    // Filling the buffer with 'x' means the terminator has to come from ZylGetComputerName. Zeroed
    // memory would hide its absence.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(ZylGetComputerName(buffer), buffer);
    char expect[MAX_COMPUTERNAME_LENGTH + 1];
    // On input this is the size of the buffer including room for the terminator; GetComputerNameA
    // replaces it with the length of the name.
    DWORD n = sizeof(expect);
    ASSERT_TRUE(GetComputerNameA(expect, &n));
    EXPECT_STREQ(buffer, expect);
    EXPECT_GT(std::strlen(buffer), 0u);
}

TEST(SysInfo, CacheDescriptorLines)
{
    // One entry for each possible descriptor byte, all null except those set below. Being static,
    // the table can be used in the lambda without a capture.
    static const char* names[256] = {};
    names[0x41] = "... my own unified cache\n";
    std::string out = CaptureStdout([] {
        // The bytes are taken from the lowest up, so 0x0C0A0801 yields the lines for 01, 08, 0A
        // and 0C in that order. With a null table the built-in texts are used.
        ZylPrintCacheDescriptors(0x0C0A0801UL, nullptr);
        // This splits into 41, 00, FF and 00. The zero bytes print nothing, 41 takes its text from
        // `names`, and FF, which has no entry there, gives the "Unknown Descriptor" line.
        ZylPrintCacheDescriptors(0x00FF0041UL, names);
    });
    EXPECT_EQ(out,
              "... Instruction TLB: 4 KB pages, 4-way set associative, 32 entries\n"
              "... Instruction cache: 16 KB, 2-way set associative, 32 byte line size\n"
              "... Data cache: 8 KB, 2-way set associative, 32 byte line size\n"
              "... Data cache: 16 KB, 2-way set associative, 32 byte line size\n"
              "... my own unified cache\n"
              "... Unknown Descriptor: FFh\n");
}
