// The shared-memory gun-port device: the interface played from another process.
//
// A named file mapping holding one block: the answers of the sixteen interface ports and
// a count of the reads made. The side that plays the interface (the gun simulator, a
// test) creates it with CxSharedPort::Create and writes the answers; the program opens
// it by the name in ZYL_GUNPORT on its first read (and again, at most every 100 ms,
// until it exists), through ZylPortRead.
//
// The name belongs to whoever made it first, so what it maps is checked before a byte of
// it is read or written: the view must be committed, readable and writable memory as large
// as the block (not reserved pages, which fault when touched, nor a read-only or shorter
// mapping), and then hold the block's magic and size. Anything else is no device.
#ifndef CXSHAREDPORT_H
#define CXSHAREDPORT_H

#include "zylport.h"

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
    // when it is new. FALSE when the mapping cannot be made, or when the name is taken by
    // anything but a usable gun-port block.
    BOOL Create(const char* name);
    // The program side: opens an existing block; FALSE when there is none or it is not
    // a usable gun-port block.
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

    // Whether the `bytes` bytes from `view` are committed memory that can be read and
    // written (no guard page); asks the system and touches none of them.
    static BOOL IsUsableView(const void* view, SIZE_T bytes);

private:
    BOOL Map(HANDLE mapping, BOOL fresh);

    HANDLE m_hMapping;
    ZylGunPortBlock* m_pBlock;
};

#endif
