// The shared-memory gun-port device: a named mapping of one ZylGunPortBlock.
#include "cxsharedport.h"

#include <cstdint>
#include <cstring>
#include <memory>

CxSharedPort::CxSharedPort() : m_hMapping(nullptr), m_pBlock(nullptr) {}

CxSharedPort::~CxSharedPort() { Close(); }

void CxSharedPort::Close()
{
    if (m_pBlock)
        UnmapViewOfFile((void*)m_pBlock);
    if (m_hMapping)
        CloseHandle(m_hMapping);
    m_pBlock = nullptr;
    m_hMapping = nullptr;
}

BOOL CxSharedPort::IsUsableView(const void* view, SIZE_T bytes)
{
    if (!view || bytes == 0 || (uintptr_t)view > UINTPTR_MAX - bytes)
        return FALSE;
    uintptr_t p = (uintptr_t)view;
    const uintptr_t end = p + bytes;
    // One region of pages alike at a time, until the bytes are covered.
    while (p < end) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery((const void*)p, &info, sizeof(info)) != sizeof(info) || info.State != MEM_COMMIT)
            return FALSE;
        const DWORD access = info.Protect & 0xFF;   // the rest: guard, caching
        if ((info.Protect & PAGE_GUARD) || (access != PAGE_READWRITE && access != PAGE_EXECUTE_READWRITE))
            return FALSE;
        const uintptr_t next = (uintptr_t)info.BaseAddress + info.RegionSize;
        if (next <= p)
            return FALSE;
        p = next;
    }
    return TRUE;
}

BOOL CxSharedPort::Map(HANDLE mapping, BOOL fresh)
{
    // The mapping and its view stay owned here until the block is accepted.
    std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> handle(mapping, CloseHandle);
    // A view of the block's size: the system refuses it on a mapping shorter than that.
    std::unique_ptr<void, BOOL(WINAPI*)(LPCVOID)> view(
        MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(ZylGunPortBlock)), UnmapViewOfFile);
    if (!view)
        return FALSE;
    // Whoever made the name chose the pages: nothing is read or written before they are
    // known to be there for both.
    if (!IsUsableView(view.get(), sizeof(ZylGunPortBlock)))
        return FALSE;
    ZylGunPortBlock* block = (ZylGunPortBlock*)view.get();
    if (fresh) {
        block->lReads = 0;
        block->lReserved = 0;
        for (int i = 0; i < ZYL_GUNPORT_COUNT; ++i)
            block->abPorts[i] = ZYL_PORT_EMPTY;
        block->dwSize = sizeof(ZylGunPortBlock);
        MemoryBarrier();
        block->dwMagic = ZYL_GUNPORT_MAGIC;
    } else if (block->dwMagic != ZYL_GUNPORT_MAGIC || block->dwSize != sizeof(ZylGunPortBlock)) {
        // Somebody else's mapping of that name, or one not yet filled in: not ours to read.
        return FALSE;
    }
    m_hMapping = handle.release();
    m_pBlock = (ZylGunPortBlock*)view.release();
    return TRUE;
}

BOOL CxSharedPort::Create(const char* name)
{
    Close();
    if (!name || !*name)
        return FALSE;
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ZylGunPortBlock), name);
    if (!h)
        return FALSE;
    BOOL existed = GetLastError() == ERROR_ALREADY_EXISTS;
    // An existing block is joined as it is, provided it is a gun-port block.
    return Map(h, existed ? FALSE : TRUE);
}

BOOL CxSharedPort::Open(const char* name)
{
    Close();
    if (!name || !*name)
        return FALSE;
    HANDLE h = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
    if (!h)
        return FALSE;
    return Map(h, FALSE);
}

BYTE CxSharedPort::Read(unsigned short port)
{
    const int s = ZylGunPortSlot(port);
    if (!m_pBlock || s < 0)
        return ZYL_PORT_EMPTY;
    BYTE v = m_pBlock->abPorts[s];
    InterlockedIncrement(&m_pBlock->lReads);
    return v;
}

void CxSharedPort::Write(unsigned short port, BYTE value)
{
    const int s = ZylGunPortSlot(port);
    if (!m_pBlock || s < 0)
        return;
    m_pBlock->abPorts[s] = value;
    MemoryBarrier();
}

long CxSharedPort::GetReadCount() const { return m_pBlock ? m_pBlock->lReads : 0; }
