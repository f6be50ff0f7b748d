// System information and processor identification: ZylGetCaps answers the start-up
// questions by number; CPUid identifies the processor with CPUID and measures its clock
// with the time-stamp counter, once, and caches the results.
#ifndef ZYLSYS_H
#define ZYLSYS_H

// Processor type codes (ZylGetCaps(1)).
enum : int {
    ZYL_CPU_UNKNOWN = 0,
    ZYL_CPU_80386 = 1,
    ZYL_CPU_80486 = 2,
    ZYL_CPU_PENTIUM = 3,
    ZYL_CPU_PENTIUMPRO = 4,
    ZYL_CPU_PENTIUMII = 5,
    ZYL_CPU_68K = 6,
    ZYL_CPU_POWERPC = 7,
    ZYL_CPU_AMDK5 = 8,
    ZYL_CPU_AMDK6 = 9,
    ZYL_CPU_AMDOTHER = 10,
    ZYL_CPU_CYRIXDX = 11,
    ZYL_CPU_CYRIX686 = 12,
    ZYL_CPU_CYRIXGXM = 13,
};

// Operating-system codes (ZylGetCaps(0)).
enum : unsigned long {
    ZYL_OS_UNKNOWN = 0,
    ZYL_OS_WIN31 = 1,
    ZYL_OS_WIN95 = 2,
    ZYL_OS_WIN98 = 3,
    ZYL_OS_NT3 = 4,
    ZYL_OS_NT4 = 5,
    ZYL_OS_NT5 = 6,
};

// The questions of ZylGetCaps.
enum : unsigned long {
    ZYL_CAPS_OS = 0,        // operating-system code
    ZYL_CAPS_CPU = 1,       // processor type code
    ZYL_CAPS_MMX = 2,       // 1 with MMX
    ZYL_CAPS_DIRECTX = 3,   // 1 when ddraw.dll can be loaded
    ZYL_CAPS_SPEED = 4,     // the clock in MHz
};

class CPUid {
public:
    // Measures the speed, identifies the processor and tests MMX, once (the first call
    // takes about a second).
    static void Initialize();
    static int ReportCPU();
    static unsigned char ReportMMX();
    static int ReportSpeed();
    static int IsInitialized() { return m_bInit; }

    // The type code for a processor: the 12 vendor characters, the signature (EAX of
    // function 1), the feature flags (EDX of function 1) and the number of extended
    // functions. With the brand string of a processor that has two or more extended
    // functions (printed for a vendor other than Intel); may be null.
    static int Classify(const char* vendor, unsigned long signature, unsigned long features,
                        unsigned long extCount, const char* brand);

protected:
    static int InitReportCPU();
    static unsigned char InitReportMMX();
    static int InitReportSpeed();

    static unsigned char m_bInit;
    static int m_nCPU;
    static unsigned char m_bMMX;
    static int m_nSpeed;
    static int m_nCPUCount;
};

unsigned long ZylGetCaps(unsigned long index);
// The operating-system code for the GetVersionExA platform and version numbers.
unsigned long ZylClassifyOS(unsigned long platform, unsigned long major, unsigned long minor);
// Empties `buffer` (at least 32 characters), fills it with the computer name, returns it.
char* ZylGetComputerName(char* buffer);

// True when bit 21 of the flags register can be changed (the processor has CPUID).
int ZylHasCPUID();
// CPUID for `function` (sub-function 0); each destination may be null.
void ZylCPUID(unsigned long function, unsigned long* eax, unsigned long* ebx, unsigned long* ecx,
              unsigned long* edx);
// What the processor's vector units offer, asked once with CPUID (the one place that asks
// for them): MMX, SSE2, the fast string move (large block copies use it), AVX2 and AVX-512
// with the system saving their registers, and the carry-less multiply on SSE registers
// (PCLMULQDQ) and on wide ones (VPCLMULQDQ, the system saving the AVX registers); the CRC
// uses the last two.
enum : unsigned long {
    ZYL_VEC_MMX = 1,
    ZYL_VEC_SSE2 = 2,
    ZYL_VEC_ERMS = 4,
    ZYL_VEC_AVX2 = 8,
    ZYL_VEC_PCLMUL = 16,
    ZYL_VEC_AVX512 = 32,
    ZYL_VEC_VPCLMUL = 64,
    ZYL_VEC_AVX512BW = 128,   // AVX-512's byte and word instructions (with AVX-512 itself)
};
unsigned long ZylGetVectorSupport();
// The ZYL_VEC_* bits for the registers of CPUID function 1 (ECX, EDX) and function 7
// (EBX, ECX), and the register state the system saves (XCR0; 0 without OSXSAVE).
unsigned long ZylClassifyVectorSupport(unsigned long ecx1, unsigned long edx1, unsigned long ebx7,
                                       unsigned long ecx7, unsigned long xcr0);
// Whether the upper halves of the vector registers (bits 128 and up of the AVX and AVX-512
// registers 0 to 15) are in use now, as XGETBV with ECX = 1 tells: 1 in use (dirty: plain
// SSE code then runs slowly until VZEROUPPER), 0 clean, -1 where the processor or the
// system does not tell it. Tests and benchmarks ask it after the wide kernels.
int ZylUpperStateInUse();
// Clears the upper halves of the vector registers (VZEROUPPER), where the processor has AVX.
void ZylClearUpperState();
// The 64-bit time-stamp counter.
void ZylReadTSC(unsigned long long* counter);
// Prints one line per byte of a CPUID function 2 register, lowest byte first: the
// caller's name for that byte (a 256-entry table, null entries meaning none; the table
// may be null), else the built-in description, nothing for 0, else
// "... Unknown Descriptor: %02Xh".
void ZylPrintCacheDescriptors(unsigned long value, const char* const* names);

#endif
