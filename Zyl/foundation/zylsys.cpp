/*
 * Tells the rest of the program what machine it runs on: processor type, MMX, clock rate, vector
 * units, Windows version and computer name. ZylGetCaps is the entry for the numbered questions; it
 * first has CPUid::Initialize fill the class's static fields, and later questions read those. The
 * processor answers go through IdentifyBasic and IdentifyMore down to ZylCPUID, which must not run
 * before ZylHasCPUID has said yes. Vector support is asked separately and kept in function
 * statics. The Classify functions work from the numbers they are given, so they can be called with
 * the values of another machine.
 */
#include "zylsys.h"
#include "zylcore.h"
#include "zylmisc.h"
#include "zylvec.h"

#include <cpuid.h>
#include <cstdio>
#include <cstring>
#include <x86intrin.h>

// The cached answers mean nothing until m_bInit is 1; before that the Report functions ask the
// processor instead of reading them.
unsigned char CPUid::m_bInit = 0;
int CPUid::m_nCPU = 0;
unsigned char CPUid::m_bMMX = 0;
int CPUid::m_nSpeed = 0;
int CPUid::m_nCPUCount = 0;

namespace {

enum : unsigned long {
    FEATURE_TSC = 1UL << 4,
    FEATURE_MMX = 1UL << 23,
    MAX_CACHE_RESULTS = 16,
};

// What the identification read; filled by Identify.
struct CpuInfo {
    unsigned long highest;             // highest standard function
    char vendor[13];
    unsigned long signature;           // EAX of function 1
    unsigned long features;            // EDX of function 1
    unsigned long cache[MAX_CACHE_RESULTS][4];
    unsigned long cacheCount;
    unsigned long extCount;            // extended functions above 0x80000000
    char brand[49];
};

// Filled by InitReportCPU alone; the MMX and speed tests use a CpuInfo of their own and leave this
// one as it is.
CpuInfo s_info;

// Steps 1 and 2 of the identification: false without CPUID.
bool IdentifyBasic(CpuInfo& info)
{
    // Clearing comes before the CPUID test, so a caller finds empty strings and zero counts even
    // when the answer is false. IdentifyMore also relies on cacheCount starting at 0.
    std::memset(&info, 0, sizeof(info));
    if (!ZylHasCPUID())
        return false;
    unsigned long b = 0, c = 0, d = 0;
    ZylCPUID(0, &info.highest, &b, &c, &d);
    // The vendor name comes in the order EBX, EDX, ECX: "Genu", "ineI", "ntel" make
    // "GenuineIntel".
    std::memcpy(info.vendor + 0, &b, 4);
    std::memcpy(info.vendor + 4, &d, 4);
    std::memcpy(info.vendor + 8, &c, 4);
    info.vendor[12] = '\0';
    // Where function 1 does not exist, signature and features stay 0, which reads as family 0
    // without MMX or time-stamp counter.
    if (info.highest >= 1)
        ZylCPUID(1, &info.signature, nullptr, nullptr, &info.features);
    return true;
}

// Adds the cache descriptors and the brand string. Call it only after IdentifyBasic has returned
// true for the same `info`, since it relies on `highest` and the cleared counts.
void IdentifyMore(CpuInfo& info)
{
    if (info.highest > 1) {
        unsigned long r[4];
        ZylCPUID(2, &r[0], &r[1], &r[2], &r[3]);
        // The low byte of EAX says how often function 2 must be called for the full set. The first
        // result is already in `r`, so the loop asks again only from its second round on.
        unsigned long calls = r[0] & 0xFF;
        for (unsigned long i = 0; i < calls; ++i) {
            if (i > 0)
                ZylCPUID(2, &r[0], &r[1], &r[2], &r[3]);
            // The count can be as high as 255; results past the sixteenth are read but dropped, so
            // the table cannot overrun.
            if (info.cacheCount < MAX_CACHE_RESULTS)
                std::memcpy(info.cache[info.cacheCount++], r, sizeof(r));
        }
    }
    unsigned long top = 0;
    ZylCPUID(0x80000000UL, &top, nullptr, nullptr, nullptr);
    // A processor without extended functions answers with something below 0x80000000, which counts
    // as none. An answer of 0x80000004 gives 4.
    info.extCount = top < 0x80000000UL ? 0 : top - 0x80000000UL;
    unsigned long brand[12] = {0};
    for (unsigned long f = 0x80000001UL; f <= 0x80000004UL && f <= top; ++f) {
        unsigned long r[4];
        ZylCPUID(f, &r[0], &r[1], &r[2], &r[3]);
        // Functions 0x80000002 to 0x80000004 each bring 16 characters of the brand. Function
        // 0x80000003, for example, goes to brand[4], the characters 16 to 31. Parts the processor
        // does not have stay zero and end the string early.
        if (f >= 0x80000002UL)
            std::memcpy(&brand[(f - 0x80000002UL) * 4], r, sizeof(r));
    }
    std::memcpy(info.brand, brand, 48);
    info.brand[48] = '\0';
}

struct CacheText {
    unsigned char code;
    const char* text;
};

// Codes are unique, so the order of the rows does not matter. ZylPrintCacheDescriptors reports a
// nonzero code without a row, and without a name from the caller, as unknown.
const CacheText s_aCacheTexts[] = {
    {0x01, "... Instruction TLB: 4 KB pages, 4-way set associative, 32 entries\n"},
    {0x02, "... Instruction TLB: 4096 KB pages, 4-way set associative, 4 entries\n"},
    {0x03, "... Data TLB: 4 KB pages, 4-way set associative, 32 entries\n"},
    {0x04, "... Data TLB: 4096 KB pages, 4-way set associative, 4 entries\n"},
    {0x06, "... Instruction cache: 8 KB, 2-way set associative, 32 byte line size\n"},
    {0x08, "... Instruction cache: 16 KB, 2-way set associative, 32 byte line size\n"},
    {0x0A, "... Data cache: 8 KB, 2-way set associative, 32 byte line size\n"},
    {0x0C, "... Data cache: 16 KB, 2-way set associative, 32 byte line size\n"},
    {0x40, "... No unified cache\n"},
    {0x41, "... Unified cache: 128 KB, 4-way set associative, 32 byte line size\n"},
    {0x42, "... Unified cache: 256 KB, 4-way set associative, 32 byte line size\n"},
    {0x43, "... Unified cache: 512 KB, 4-way set associative, 32 byte line size\n"},
    {0x44, "... Unified cache: 1024 KB, 4-way set associative, 32 byte line size\n"},
};

} // namespace

int ZylHasCPUID()
{
#if defined(__x86_64__)
    // The flags are pushed twice: the second copy is popped into `before`, the first stays on the
    // stack until the last popf restores it. In between, bit 21 is flipped, written to the flags
    // and read back into `after`.
    unsigned long long before, after;
    __asm__ __volatile__("pushfq\n\t"
                         "pushfq\n\t"
                         "popq %0\n\t"
                         "movq %0, %1\n\t"
                         "xorq $0x200000, %1\n\t"
                         "pushq %1\n\t"
                         "popfq\n\t"
                         "pushfq\n\t"
                         "popq %1\n\t"
                         "popfq"
                         : "=&r"(before), "=&r"(after)
                         :
                         : "cc");
#else
    unsigned long before, after;
    __asm__ __volatile__("pushfl\n\t"
                         "pushfl\n\t"
                         "popl %0\n\t"
                         "movl %0, %1\n\t"
                         "xorl $0x200000, %1\n\t"
                         "pushl %1\n\t"
                         "popfl\n\t"
                         "pushfl\n\t"
                         "popl %1\n\t"
                         "popfl"
                         : "=&r"(before), "=&r"(after)
                         :
                         : "cc");
#endif
    // Only bit 21 counts: if the flip was kept, the two values differ there and the processor has
    // CPUID.
    return ((before ^ after) & 0x200000) ? 1 : 0;
}

void ZylCPUID(unsigned long function, unsigned long* eax, unsigned long* ebx, unsigned long* ecx,
              unsigned long* edx)
{
    unsigned int a = 0, b = 0, c = 0, d = 0;
    // Sub-function 0 is passed explicitly because some functions, 7 among them, take ECX as an
    // input and would otherwise answer for whatever it held.
    __cpuid_count((unsigned int)function, 0, a, b, c, d);
    if (eax)
        *eax = a;
    if (ebx)
        *ebx = b;
    if (ecx)
        *ecx = c;
    if (edx)
        *edx = d;
}

// The order of the tests matters: AVX512BW and VPCLMUL look at bits already set in `caps`, so
// AVX512 and PCLMUL must be decided first.
unsigned long ZylClassifyVectorSupport(unsigned long ecx1, unsigned long edx1, unsigned long ebx7,
                                       unsigned long ecx7, unsigned long xcr0)
{
    const bool sse2 = (edx1 & (1ul << 26)) != 0;
    // The system saves the SSE and AVX registers (XCR0 bits 1 and 2), and for AVX-512 the
    // mask registers and both halves of the upper registers too (bits 5 to 7).
    const bool ymmSaved = (xcr0 & 0x06) == 0x06;
    // With xcr0 = 0x07 the first mask gives 0x06 and AVX2 may be reported, but this one also gives
    // 0x06 instead of 0xE6, so AVX-512 is refused even if the processor has it.
    const bool zmmSaved = (xcr0 & 0xE6) == 0xE6;
    unsigned long caps = 0;
    if (edx1 & (1ul << 23))
        caps |= ZYL_VEC_MMX;
    if (sse2)
        caps |= ZYL_VEC_SSE2;
    if ((ecx1 & (1ul << 1)) && sse2)
        caps |= ZYL_VEC_PCLMUL;
    if (ebx7 & (1ul << 9))
        caps |= ZYL_VEC_ERMS;
    if ((ebx7 & (1ul << 5)) && ymmSaved)
        caps |= ZYL_VEC_AVX2;
    if ((ebx7 & (1ul << 16)) && zmmSaved)
        caps |= ZYL_VEC_AVX512;
    if ((ebx7 & (1ul << 30)) && (caps & ZYL_VEC_AVX512))
        caps |= ZYL_VEC_AVX512BW;
    if ((ecx7 & (1ul << 10)) && (caps & ZYL_VEC_PCLMUL) && ymmSaved)
        caps |= ZYL_VEC_VPCLMUL;
    return caps;
}

unsigned long ZylGetVectorSupport()
{
    static unsigned long s_lCaps;
    static int s_bAsked;
    if (!s_bAsked) {
        // Everything starts at 0, so whatever cannot be asked counts as absent; without CPUID the
        // result is no bits at all.
        unsigned long highest = 0, ecx1 = 0, edx1 = 0, ebx7 = 0, ecx7 = 0, xcr0 = 0;
        if (ZylHasCPUID())
            ZylCPUID(0, &highest, nullptr, nullptr, nullptr);
        if (highest >= 1) {
            ZylCPUID(1, nullptr, nullptr, &ecx1, &edx1);
            // Which registers the system saves: XGETBV, when the processor has it (XSAVE)
            // and the system has turned it on (OSXSAVE).
            if ((ecx1 & (1ul << 26)) && (ecx1 & (1ul << 27))) {
                // XGETBV is an invalid instruction until the system has turned XSAVE on, hence the
                // test before it. The register bits that are classified all lie in the low half.
                unsigned int lo, hi;
                __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
                xcr0 = lo;
            }
        }
        if (highest >= 7)
            ZylCPUID(7, nullptr, &ebx7, &ecx7, nullptr);
        s_lCaps = ZylClassifyVectorSupport(ecx1, edx1, ebx7, ecx7, xcr0);
        s_bAsked = 1;
    }
    return s_lCaps;
}

int ZylUpperStateInUse()
{
    // XGETBV with ECX = 1 (the components in use) needs the processor's word for it (CPUID
    // function 0Dh, sub-function 1, EAX bit 2) and the system's XSAVE (OSXSAVE).
    static int s_nKnown = -1;
    // -1 means not asked yet. The answer about the processor is kept, while the register state
    // itself is read anew on each call.
    if (s_nKnown < 0) {
        unsigned long highest = 0, ecx1 = 0;
        unsigned int a = 0, b = 0, c = 0, d = 0;
        if (ZylHasCPUID())
            ZylCPUID(0, &highest, nullptr, nullptr, nullptr);
        if (highest >= 0x0D)
            ZylCPUID(1, nullptr, nullptr, &ecx1, nullptr);
        if ((ecx1 & (1ul << 27)) && (ecx1 & (1ul << 26)))
            __cpuid_count(0x0D, 1, a, b, c, d);
        s_nKnown = (a & (1u << 2)) ? 1 : 0;
    }
    if (!s_nKnown)
        return -1;
    unsigned int lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    // Bit 2: the upper halves of YMM0-15; bit 6: the upper halves of ZMM0-15.
    return (lo & 0x44u) ? 1 : 0;
}

namespace {

// The guard's destructor can only be inlined into code compiled for AVX, so it sits in this small
// function and the rest of the file needs no AVX. The clearing happens as the scope ends.
__attribute__((target("avx"))) void ClearUpperAvx() { ZylUpperGuard clean; }

} // namespace

// The AVX2 bit is set only when the system saves the YMM registers, so VZEROUPPER is also allowed
// to run here.
void ZylClearUpperState()
{
    // AVX2 implies AVX; a processor with AVX alone has nothing of ours to leave dirty.
    if (ZylGetVectorSupport() & ZYL_VEC_AVX2)
        ClearUpperAvx();
}

void ZylReadTSC(unsigned long long* counter)
{
    if (!ZYL_CHECK(counter != nullptr))
        return;
    *counter = __rdtsc();
}

void ZylPrintCacheDescriptors(unsigned long value, const char* const* names)
{
    for (int i = 0; i < 4; ++i) {
        unsigned char code = (unsigned char)(value >> (8 * i));
        // The caller's names come first, even for code 0, which is otherwise skipped. A value of
        // 0x00000C04 with no names prints the rows 0x04 and 0x0C, then nothing for the two zero
        // bytes.
        if (names && names[code]) {
            std::printf("%s", names[code]);
            continue;
        }
        if (code == 0)
            continue;
        const char* text = nullptr;
        for (const CacheText& t : s_aCacheTexts)
            if (t.code == code)
                text = t.text;
        if (text)
            std::printf("%s", text);
        else
            std::printf("... Unknown Descriptor: %02Xh\n", code);
    }
}

// `vendor` must hold at least 12 characters, as exactly that many are compared; it needs no
// terminator.
int CPUid::Classify(const char* vendor, unsigned long signature, unsigned long features,
                    unsigned long extCount, const char* brand)
{
    if (!vendor)
        return ZYL_CPU_UNKNOWN;
    // Only the four basic family bits are read: signature 0x306A9 gives family 6, and with MMX the
    // Pentium II code.
    unsigned long family = (signature >> 8) & 0xF;
    unsigned long model = signature & 0xFFF0;     // bits 4 to 15, stepping cleared
    if (std::memcmp(vendor, "GenuineIntel", 12) == 0) {
        switch (family) {
        case 3: return ZYL_CPU_80386;
        case 4: return ZYL_CPU_80486;
        case 5: return ZYL_CPU_PENTIUM;
        case 6: return (features & FEATURE_MMX) ? ZYL_CPU_PENTIUMII : ZYL_CPU_PENTIUMPRO;
        default:
            // Newer Intel families, such as 15, are reported as the highest Intel code there is.
            if (family > 7)
                return ZYL_CPU_PENTIUMII;
            // Families 0 to 2 and 7: a Pentium by its processor type field.
            return ((signature >> 12) & 3) == 1 ? ZYL_CPU_PENTIUM : ZYL_CPU_UNKNOWN;
        }
    }
    // This comes before the AMD and Cyrix tests, so those see only processors with fewer than two
    // extended functions; the others are printed by brand and returned as unknown.
    if (extCount >= 2) {
        if (brand)
            std::printf("%s", brand);
        return ZYL_CPU_UNKNOWN;
    }
    if (std::memcmp(vendor, "AuthenticAMD", 12) == 0) {
        if (model == 0x500 || model == 0x510 || model == 0x520 || model == 0x530)
            return ZYL_CPU_AMDK5;
        // The stepping is already cleared, so 0x58C is compared as 0x580 and falls in the K6
        // range.
        if (model >= 0x540 && model <= 0x590)
            return ZYL_CPU_AMDK6;
        return ZYL_CPU_AMDOTHER;
    }
    if (std::memcmp(vendor, "CyrixInstead", 12) == 0) {
        if (model == 0x440)
            return ZYL_CPU_CYRIXDX;
        if (model == 0x520 || model == 0x600)
            return ZYL_CPU_CYRIX686;
        if (model == 0x540)
            return ZYL_CPU_CYRIXGXM;
    }
    return ZYL_CPU_UNKNOWN;
}

int CPUid::InitReportCPU()
{
    if (!IdentifyBasic(s_info)) {
        std::printf("CPUID not supported\n");
        return ZYL_CPU_UNKNOWN;
    }
    IdentifyMore(s_info);
    return Classify(s_info.vendor, s_info.signature, s_info.features, s_info.extCount, s_info.brand);
}

unsigned char CPUid::InitReportMMX()
{
    CpuInfo info;
    if (!IdentifyBasic(info))
        return 0;
    return (info.features & FEATURE_MMX) ? 1 : 0;
}

int CPUid::InitReportSpeed()
{
    // Returns 0 when there is no CPUID or no time-stamp counter, since reading the counter would
    // then not work.
    CpuInfo info;
    if (!IdentifyBasic(info) || !(info.features & FEATURE_TSC))
        return 0;
    unsigned long long start = 0, end = 0;
    ZylReadTSC(&start);
    ZylSleep(1000);
    ZylReadTSC(&end);
    // The ticks of about one second divided by a million are MHz: 3,000,000,000 ticks give 3000. A
    // sleep that runs longer makes the figure a little higher.
    return (int)((end - start) / 1000000ULL);
}

void CPUid::Initialize()
{
    if (m_bInit)
        return;
    m_nSpeed = InitReportSpeed();
    m_nCPU = InitReportCPU();
    m_bMMX = InitReportMMX();
    // Set last, so the Report functions turn to the cached fields only once all three are filled.
    m_bInit = 1;
}

// Before Initialize, each Report call asks anew and stores nothing in the fields; for ReportSpeed
// that means waiting about a second every time.
int CPUid::ReportCPU() { return m_bInit ? m_nCPU : InitReportCPU(); }

unsigned char CPUid::ReportMMX() { return m_bInit ? m_bMMX : InitReportMMX(); }

int CPUid::ReportSpeed() { return m_bInit ? m_nSpeed : InitReportSpeed(); }

// NT 5.1 gives the NT5 code, as only the major number counts there. On the Windows 95 line it is
// the minor number: 0 is Windows 95, anything else is reported as Windows 98.
unsigned long ZylClassifyOS(unsigned long platform, unsigned long major, unsigned long minor)
{
    switch (platform) {
    case VER_PLATFORM_WIN32_NT:
        if (major == 5)
            return ZYL_OS_NT5;
        if (major == 4)
            return ZYL_OS_NT4;
        if (major < 4)
            return ZYL_OS_NT3;
        return ZYL_OS_UNKNOWN;
    case VER_PLATFORM_WIN32_WINDOWS:
        return minor == 0 ? ZYL_OS_WIN95 : ZYL_OS_WIN98;
    case VER_PLATFORM_WIN32s:
        return ZYL_OS_WIN31;
    default:
        return ZYL_OS_UNKNOWN;
    }
}

static unsigned long GetOSCode()
{
    OSVERSIONINFOA info;
    std::memset(&info, 0, sizeof(info));
    // GetVersionExA fails unless the structure's size is filled in before the call.
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info))
        return ZYL_OS_UNKNOWN;
    return ZylClassifyOS(info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
}

static unsigned long HasDirectDraw()
{
    // Only the system's own copy counts.
    HMODULE dll = ZylLoadSystemLibrary("ddraw.dll");
    if (!dll)
        return 0;
    // Only whether the library loads matters, so the reference is given back at once.
    FreeLibrary(dll);
    return 1;
}

unsigned long ZylGetCaps(unsigned long index)
{
    // Runs for every index, so the first question takes about a second even if it is only about
    // the system. An unknown index also pays this before it gets 0.
    CPUid::Initialize();
    switch (index) {
    case ZYL_CAPS_OS: return GetOSCode();
    case ZYL_CAPS_CPU: return (unsigned long)CPUid::ReportCPU();
    case ZYL_CAPS_MMX: return CPUid::ReportMMX();
    case ZYL_CAPS_DIRECTX: return HasDirectDraw();
    case ZYL_CAPS_SPEED: return (unsigned long)CPUid::ReportSpeed();
    default: return 0;
    }
}

char* ZylGetComputerName(char* buffer)
{
    if (!ZYL_CHECK(buffer != nullptr))
        return buffer;
    buffer[0] = '\0';
    // On entry `size` is the room including the terminator, on return the length of the name. A
    // failed call may leave the buffer in any state, so it is emptied again.
    DWORD size = 32;
    if (!GetComputerNameA(buffer, &size))
        buffer[0] = '\0';
    buffer[31] = '\0';
    return buffer;
}
