// Port reads: the installed device, the shared-memory device of ZYL_GUNPORT, or the
// processor's port instruction with its fault caught.
#include "zylport.h"

#include "cxsharedport.h"

// The port instruction, with labels at the instruction itself so that the fault handler
// knows the fault is ours and can step over it. Leaf code, no stack use.
//   unsigned zyl_port_in_byte(unsigned port): AL = in(DX); on a fault AL stays 0xFF.
extern "C" unsigned zyl_port_in_byte(unsigned port);
extern "C" char zyl_port_in_insn[];
extern "C" char zyl_port_in_after[];

#if defined(__x86_64__)
asm(".text\n"
    ".globl zyl_port_in_byte\n"
    ".globl zyl_port_in_insn\n"
    ".globl zyl_port_in_after\n"
    "zyl_port_in_byte:\n"
    "    movl %ecx, %edx\n"
    "    movl $0xFF, %eax\n"
    "zyl_port_in_insn:\n"
    "    inb %dx, %al\n"
    "zyl_port_in_after:\n"
    "    movzbl %al, %eax\n"
    "    ret\n");
#elif defined(__i386__)
asm(".text\n"
    ".globl _zyl_port_in_byte\n"
    ".globl _zyl_port_in_insn\n"
    ".globl _zyl_port_in_after\n"
    "_zyl_port_in_byte:\n"
    "    movl 4(%esp), %edx\n"
    "    movl $0xFF, %eax\n"
    "_zyl_port_in_insn:\n"
    "    inb %dx, %al\n"
    "_zyl_port_in_after:\n"
    "    movzbl %al, %eax\n"
    "    ret\n");
#else
#error "port input needs an x86 processor"
#endif

namespace {

CxPortDevice* s_pDevice = nullptr;
volatile LONG s_lFaulted = 0;
volatile LONG s_lHandlerInstalled = 0;

// Steps over a faulting port instruction of ours: the result stays 0xFF (set before the
// instruction) and the fault is remembered. Any other exception is not ours.
LONG CALLBACK PortFaultHandler(EXCEPTION_POINTERS* info)
{
    EXCEPTION_RECORD* rec = info->ExceptionRecord;
    if (rec->ExceptionAddress != (void*)zyl_port_in_insn)
        return EXCEPTION_CONTINUE_SEARCH;
    if (rec->ExceptionCode != EXCEPTION_PRIV_INSTRUCTION && rec->ExceptionCode != EXCEPTION_ACCESS_VIOLATION &&
        rec->ExceptionCode != EXCEPTION_ILLEGAL_INSTRUCTION)
        return EXCEPTION_CONTINUE_SEARCH;
    InterlockedExchange(&s_lFaulted, 1);
#if defined(__x86_64__)
    info->ContextRecord->Rax = 0xFF;
    info->ContextRecord->Rip = (DWORD64)(uintptr_t)zyl_port_in_after;
#else
    info->ContextRecord->Eax = 0xFF;
    info->ContextRecord->Eip = (DWORD)(uintptr_t)zyl_port_in_after;
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The shared-memory device named by the environment, opened on first use and retried at
// most every 100 ms while the block does not exist yet.
class EnvPort {
public:
    EnvPort() : m_bChecked(FALSE), m_bNamed(FALSE), m_dwLastTry(0) { m_szName[0] = '\0'; }

    CxSharedPort* Get()
    {
        if (!m_bChecked) {
            m_bChecked = TRUE;
            DWORD n = GetEnvironmentVariableA(CxSharedPort::EnvName(), m_szName, sizeof(m_szName));
            m_bNamed = n > 0 && n < sizeof(m_szName);
            if (!m_bNamed)
                m_szName[0] = '\0';
            else
                TryOpen();
        }
        if (!m_bNamed)
            return nullptr;
        if (!m_cPort.IsOpen()) {
            DWORD now = GetTickCount();
            if (now - m_dwLastTry >= 100)
                TryOpen();
        }
        return &m_cPort;
    }

private:
    void TryOpen()
    {
        m_dwLastTry = GetTickCount();
        m_cPort.Open(m_szName);
    }

    BOOL m_bChecked;
    BOOL m_bNamed;
    DWORD m_dwLastTry;
    char m_szName[128];
    CxSharedPort m_cPort;
};

EnvPort& TheEnvPort()
{
    static EnvPort port;
    return port;
}

} // namespace

BOOL ZylPortHardwareFaulted() { return s_lFaulted != 0; }

BOOL ZylPortReadHardware(unsigned short port, BYTE* value)
{
    BYTE v = ZYL_PORT_EMPTY;
    BOOL ran = FALSE;
    if (!s_lFaulted) {
        if (InterlockedCompareExchange(&s_lHandlerInstalled, 1, 0) == 0)
            AddVectoredExceptionHandler(1, PortFaultHandler);
        unsigned r = zyl_port_in_byte(port);
        if (!s_lFaulted) {
            v = (BYTE)r;
            ran = TRUE;
        }
    }
    if (value)
        *value = v;
    return ran;
}

CxPortDevice* ZylPortSetDevice(CxPortDevice* device)
{
    CxPortDevice* old = s_pDevice;
    s_pDevice = device;
    return old;
}

CxPortDevice* ZylPortGetDevice() { return s_pDevice; }

BYTE ZylPortRead(unsigned short port)
{
    if (s_pDevice)
        return s_pDevice->Read(port);
    if (CxSharedPort* shared = TheEnvPort().Get())
        return shared->Read(port);
    BYTE v;
    ZylPortReadHardware(port, &v);
    return v;
}

int ZylGunPattern(int lit0, int lit1, int lit2, int lit3)
{
    switch (lit0 + lit1 + lit2 + lit3) {
    case 1: return 1;
    case 3: return 3;
    case 2: return (lit0 && lit2) || (lit1 && lit3) ? 0 : 2;
    default: return -1;
    }
}
