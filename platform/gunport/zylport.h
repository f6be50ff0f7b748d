// Port input for the light-gun interface: one byte read from an I/O port.
//
// ZylPortRead answers from the device installed with ZylPortSetDevice when there is one;
// otherwise from the shared-memory device when the environment variable ZYL_GUNPORT names
// one (cxsharedport.h); otherwise from the hardware through the processor's port
// instruction. Where the system does not allow that instruction (protected-mode Windows,
// Wine) it faults; the fault is caught once, and from then on every hardware read answers
// as an empty slot does: all bits set (0xFF).
#ifndef ZYLPORT_H
#define ZYLPORT_H

#include <windows.h>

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

// --- what the gun says ---

// The gun code in a byte of the interface: its upper four bits.
inline long ZylGunCode(BYTE value) { return (long)((value >> 4) & 15); }
// The byte an interface answers for a gun code (the lower four bits, unused, set).
inline BYTE ZylGunAnswer(long code) { return (BYTE)(((code & 15) << 4) | 0x0F); }

// --- what the gun sees ---

// The code pattern that four vertically adjacent points show, each lit (1) or dark (0):
// one lit 1, two neighbours in the cycle p0-p1-p2-p3-p0 2, two alternate 0, three lit 3;
// none or all four lit -1.
int ZylGunPattern(int lit0, int lit1, int lit2, int lit3);

#endif
