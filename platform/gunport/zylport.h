// Port input for the light-gun interface: one byte read from an I/O port.
//
// ZylPortRead answers from the device installed with ZylPortSetDevice when there is one;
// otherwise from the shared-memory device when the environment variable ZYL_GUNPORT names
// one (see CxSharedPort); otherwise from the hardware through the processor's port
// instruction. Where the system does not allow that instruction (protected-mode Windows,
// Wine) it faults; the fault is caught once, and from then on every hardware read answers
// as an empty slot does: all bits set (0xFF).
#ifndef ZYLPORT_H
#define ZYLPORT_H

#include <windows.h>

#include <deque>
#include <functional>

// The ports of the light-gun interface.
enum : unsigned short {
    ZYL_GUNPORT_FIRST = 0x200,
    ZYL_GUNPORT_LAST = 0x20F,
    ZYL_GUNPORT_COUNT = 16,
};

static_assert(ZYL_GUNPORT_LAST - ZYL_GUNPORT_FIRST + 1 == ZYL_GUNPORT_COUNT, "one slot per interface port");

// The index of a port among the interface's ports (0 for ZYL_GUNPORT_FIRST); -1 outside.
inline int ZylGunPortSlot(unsigned short port)
{
    return port >= ZYL_GUNPORT_FIRST && port <= ZYL_GUNPORT_LAST ? port - ZYL_GUNPORT_FIRST : -1;
}

// What a port without a device answers.
enum : BYTE { ZYL_PORT_EMPTY = 0xFF };

// A device answering port reads in place of the hardware.
class CxPortDevice {
public:
    virtual ~CxPortDevice() {}
    virtual BYTE Read(unsigned short port) = 0;
};

// Reads one byte from the port.
BYTE ZylPortRead(unsigned short port);

// Installs the device that answers every read (null: back to the shared-memory device
// or the hardware). The caller keeps the device; returns the one installed before.
CxPortDevice* ZylPortSetDevice(CxPortDevice* device);
CxPortDevice* ZylPortGetDevice();

// The hardware read alone: TRUE with the byte when the port instruction ran, FALSE (and
// 0xFF) once it has faulted. After the first fault the instruction is not tried again.
BOOL ZylPortReadHardware(unsigned short port, BYTE* value);
// Whether the port instruction has faulted in this process.
BOOL ZylPortHardwareFaulted();

// --- what the gun sees ---

// The code pattern that four vertically adjacent points show, each lit (1) or dark (0):
// one lit 1, two neighbours in the cycle p0-p1-p2-p3-p0 2, two alternate 0, three lit 3;
// none or all four lit -1.
int ZylGunPattern(int lit0, int lit1, int lit2, int lit3);

// A millisecond clock of the performance counter, for timing shots.
double ZylGunClockMs();

// --- the shared-memory device ---
//
// A named file mapping holding one block: the answers of the sixteen interface ports and
// a count of the reads made. The side that plays the interface (the gun simulator, a
// test) creates it with CxSharedPort::Create and writes the answers; the program opens
// it by the name in ZYL_GUNPORT on its first read (and again, at most every 100 ms,
// until it exists).
enum : DWORD { ZYL_GUNPORT_MAGIC = 0x4E554751UL };   // "QGUN"

struct ZylGunPortBlock {
    DWORD dwMagic;                          // ZYL_GUNPORT_MAGIC
    DWORD dwSize;                           // sizeof(ZylGunPortBlock)
    volatile LONG lReads;                   // reads of the interface ports so far
    volatile LONG lReserved;
    volatile BYTE abPorts[ZYL_GUNPORT_COUNT];   // the answer of port 0x200 + i
};

class CxSharedPort : public CxPortDevice {
public:
    CxSharedPort();
    ~CxSharedPort() override;

    // The interface side: creates (or opens) the named block and sets every port empty
    // when it is new. FALSE when the mapping cannot be made.
    BOOL Create(const char* name);
    // The program side: opens an existing block; FALSE when there is none or it is not
    // a gun-port block.
    BOOL Open(const char* name);
    void Close();
    BOOL IsOpen() const { return m_pBlock != nullptr; }

    // Reads a port of the block (counted); ports outside the interface range and a
    // closed device answer ZYL_PORT_EMPTY.
    BYTE Read(unsigned short port) override;
    // Sets the answer of a port in the interface range (ignored elsewhere).
    void Write(unsigned short port, BYTE value);
    long GetReadCount() const;
    ZylGunPortBlock* GetBlock() const { return m_pBlock; }

    // The environment variable that names the program's shared block.
    static const char* EnvName() { return "ZYL_GUNPORT"; }

private:
    BOOL Map(HANDLE mapping, BOOL fresh);

    HANDLE m_hMapping;
    ZylGunPortBlock* m_pBlock;
};

// --- the scripted device, for tests inside one process ---
//
// Each port answers from its own script: a queue of steps, each a value given for a
// number of reads, and after the last step its steady value (empty until set). A reader
// function, when set, answers every read instead.
class CxScriptedPort : public CxPortDevice {
public:
    CxScriptedPort();

    BYTE Read(unsigned short port) override;

    // The steady answer of a port once its queue is empty.
    void SetValue(unsigned short port, BYTE value);
    // Appends a step: `value` for the next `reads` reads of the port (at least one).
    void Queue(unsigned short port, BYTE value, long reads = 1);
    // Every read of every port goes to the function instead (empty function: scripts).
    void SetReader(std::function<BYTE(unsigned short port)> reader);
    // Reads of the port so far, and of all ports.
    long GetReadCount(unsigned short port) const;
    long GetTotalReads() const { return m_lTotalReads; }
    void Reset();

private:
    struct Step {
        BYTE value;
        long reads;
    };
    struct Port {
        BYTE steady = ZYL_PORT_EMPTY;
        long reads = 0;
        std::deque<Step> steps;
    };

    Port m_aPorts[ZYL_GUNPORT_COUNT];
    long m_lTotalReads;
    long m_lOtherReads;
    std::function<BYTE(unsigned short)> m_fnReader;
};

#endif
