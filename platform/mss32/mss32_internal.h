// Shared inner parts of the audio library: the one lock, the last-error texts, the handles,
// the driver tables and the strict walk of chunked files. The file parsers read their fields with the
// library's byte readers (zylbytes.h, zylchunk.h: header only).
#ifndef ZYL_MSS32_INTERNAL_H
#define ZYL_MSS32_INTERNAL_H

#define ZYL_MSS32_BUILD
#include "mss32.h"
#include "mss32_test.h"
#include "zylbytes.h"
#include "zylchunk.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace mss {

// Every table of the library is guarded by this one lock: the API calls, the wave thread's
// mixing and the sequencer's ticks all take it. Nothing that waits for a device (a block
// handed to the wave output, a MIDI message, an open or a close) is done while it is held.
void Lock();
void Unlock();
struct Guard {
    Guard() { Lock(); }
    ~Guard() { Unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

// The calling thread's last-error text (each thread has its own: what one thread writes no
// other reads). Taking the lock is not needed for it.
void ClearError();
void SetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* GetError();
// The value given to AIL_set_preference (0 before any); lock held.
long GetPreference(unsigned long number);

inline long Clamp(long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// --- handles ---
//
// A handle names a place (a driver's entry in its table, or a sample's or sequence's entry
// among those of the drivers) and carries the serial number the library gave what it
// handed out there. Every handle handed out takes a new serial (one count for the whole
// library), and a place forgets its serial when it is released or closed: a stale handle
// never names what later takes its place, and a handle of one kind names nothing of
// another. Only the tables are read to check a handle; a handle is never followed.

enum : uint32_t { HANDLE_PLACE_BITS = 7 };

// A serial number not given out before (lock held); never 0. After 2^25 (32-bit) or 2^57
// handles it starts again from 1.
uintptr_t NewSerial();

inline void* MakeHandle(uintptr_t serial, uint32_t place)
{
    return reinterpret_cast<void*>((serial << HANDLE_PLACE_BITS) | place);
}
inline uint32_t HandlePlace(const void* h)
{
    return (uint32_t)(reinterpret_cast<uintptr_t>(h) & ((1u << HANDLE_PLACE_BITS) - 1));
}
inline uintptr_t HandleSerial(const void* h) { return reinterpret_cast<uintptr_t>(h) >> HANDLE_PLACE_BITS; }

// --- driver tables: a driver has its entry (nSlot) and serial (nSerial); its items (samples,
// sequences) have bInUse and nSerial ---

// The open driver a handle names, or null, with `missing` (when given) as the last error
// (lock held).
template <class D, size_t N>
D* FindDriver(D* const (&table)[N], const void* h, const char* missing)
{
    static_assert(N <= (1u << HANDLE_PLACE_BITS), "driver places fit in a handle");
    const uint32_t slot = HandlePlace(h);
    D* d = slot < N ? table[slot] : nullptr;
    if (d && d->nSerial == HandleSerial(h))
        return d;
    if (missing)
        SetError("%s", missing);
    return nullptr;
}

template <class D>
void* DriverHandle(const D* d)
{
    return MakeHandle(d->nSerial, d->nSlot);
}

// The item (sample, sequence) of the array `items` of an open driver that a handle names,
// only while in use; else null, with `missing` (when given) as the last error (lock held).
template <class Item, class D, size_t N, size_t M>
Item* FindItem(D* const (&table)[N], Item (D::*items)[M], const void* h, const char* missing)
{
    static_assert(N * M <= (1u << HANDLE_PLACE_BITS), "item places fit in a handle");
    const uint32_t place = HandlePlace(h);
    if (D* d = place / M < N ? table[place / M] : nullptr) {
        Item& item = (d->*items)[place % M];
        if (item.bInUse && item.nSerial == HandleSerial(h))
            return &item;
    }
    if (missing)
        SetError("%s", missing);
    return nullptr;
}

// Marks a free item of `d` in use and gives out its handle (lock held).
template <class Item, class D, size_t M>
void* GiveItem(D* d, Item (D::*items)[M], Item& item)
{
    item.bInUse = 1;
    item.nSerial = NewSerial();
    return MakeHandle(item.nSerial, d->nSlot * (uint32_t)M + (uint32_t)(&item - d->*items));
}

// Frees an item: every handle of it is stale from now on (lock held).
template <class Item>
void ForgetItem(Item& item)
{
    item.bInUse = 0;
    item.nSerial = 0;
}

// Puts `d` into a free entry with a new serial and gives out its handle; null when all
// are taken (lock held).
template <class D, size_t N>
void* AddDriver(D* (&table)[N], D* d)
{
    for (uint32_t i = 0; i < N; ++i)
        if (!table[i]) {
            table[i] = d;
            d->nSlot = i;
            d->nSerial = NewSerial();
            return DriverHandle(d);
        }
    return nullptr;
}

// Takes `d` out of its table: every handle of it and of its items is stale from now on.
template <class D, size_t N>
void RemoveDriver(D* (&table)[N], D* d)
{
    if (d->nSlot < N && table[d->nSlot] == d)
        table[d->nSlot] = nullptr;
    d->nSerial = 0;
}

// Closes every driver of the table with `close` (given its handle), which takes the lock
// itself (its thread is joined outside the lock).
template <class D, size_t N, class Close>
void CloseAll(D* (&table)[N], Close close)
{
    for (;;) {
        void* h = nullptr;
        {
            Guard guard;
            for (D* p : table)
                if (p) {
                    h = DriverHandle(p);
                    break;
                }
        }
        if (!h)
            return;
        close(h);
    }
}

// --- chunked files ---

// A strict walk (ZylWalkChunks): a chunk that runs past `end` refuses the file, with the
// reason in `why` ("Chunk '<id>' runs past the end of <where>").
template <class SizeOf, class Visit>
bool WalkWholeChunks(const uint8_t* base, uint64_t q, uint64_t end, const char* where, SizeOf sizeOf,
                     Visit visit, char* why, size_t whySize)
{
    if (const uint8_t* cut = ZylWalkChunks(base, q, end, sizeOf, visit)) {
        snprintf(why, whySize, "Chunk '%.4s' runs past the end of %s", (const char*)cut, where);
        return false;
    }
    return true;
}

// Closing every driver at AIL_shutdown.
void CloseAllDigital();
void CloseAllMidi();

} // namespace mss

#endif
