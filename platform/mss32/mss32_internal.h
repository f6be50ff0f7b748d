// Shared inner parts of the audio library: the one lock, the last-error text, the driver
// tables and the strict walk of chunked files. The file parsers read their fields with the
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
// mixing and the sequencer's ticks all take it.
void Lock();
void Unlock();
struct Guard {
    Guard() { Lock(); }
    ~Guard() { Unlock(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

void ClearError();
void SetError(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* GetError();
// The value given to AIL_set_preference (0 before any); lock held.
long GetPreference(unsigned long number);

inline long Clamp(long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// --- driver tables: a handle is followed only while the library's own table holds it ---

template <class D, size_t N>
D* FindDriver(D* const (&table)[N], const void* h, uint32_t tag)
{
    if (h)
        for (D* d : table)
            if (d == h && d->nTag == tag)
                return d;
    return nullptr;
}

// An item (sample, sequence) of the array `items` of an open driver, only while in use.
template <class Item, class D, size_t N, size_t M>
Item* FindItem(D* const (&table)[N], Item (D::*items)[M], const void* h)
{
    if (h)
        for (D* d : table) {
            if (!d)
                continue;
            for (Item& item : d->*items)
                if (&item == h)
                    return item.bInUse ? &item : nullptr;
        }
    return nullptr;
}

// Puts `d` into a free entry; false when all are taken.
template <class D, size_t N>
bool AddDriver(D* (&table)[N], D* d)
{
    for (D*& p : table)
        if (!p) {
            p = d;
            return true;
        }
    return false;
}

template <class D, size_t N>
void RemoveDriver(D* (&table)[N], D* d)
{
    for (D*& p : table)
        if (p == d)
            p = nullptr;
    d->nTag = 0;
}

// Closes every driver of the table with `close`, which takes the lock itself (its thread is
// joined outside the lock).
template <class D, size_t N, class Close>
void CloseAll(D* (&table)[N], Close close)
{
    for (;;) {
        D* d = nullptr;
        {
            Guard guard;
            for (D* p : table)
                if (p) {
                    d = p;
                    break;
                }
        }
        if (!d)
            return;
        close(d);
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
