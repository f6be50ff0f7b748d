// Shared inner parts of the audio library: the one lock, the last-error text, and the
// little-endian / big-endian readers of the file parsers.
#ifndef ZYL_MSS32_INTERNAL_H
#define ZYL_MSS32_INTERNAL_H

#define ZYL_MSS32_BUILD
#include "mss32.h"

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

inline uint32_t Le16(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
inline uint32_t Le32(const uint8_t* p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
inline uint32_t Be32(const uint8_t* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}
inline bool Is4(const uint8_t* p, const char* id)
{
    return p[0] == (uint8_t)id[0] && p[1] == (uint8_t)id[1] && p[2] == (uint8_t)id[2] &&
           p[3] == (uint8_t)id[3];
}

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

// Walks the chunks (4-byte id, 4-byte size read by `sizeOf`, data padded to an even size)
// from offset `q` to `end` of `base`. `visit(chunk, size)` returns true to stop. False, with
// the reason in `why`, when a chunk runs past `end` ("... past the end of <where>").
template <class SizeOf, class Visit>
bool WalkChunks(const uint8_t* base, uint64_t q, uint64_t end, const char* where, SizeOf sizeOf,
                Visit visit, char* why, size_t whySize)
{
    while (q + 8 <= end) {
        const uint8_t* chunk = base + q;
        const uint64_t size = sizeOf(chunk + 4);
        if (q + 8 + size > end) {
            snprintf(why, whySize, "Chunk '%.4s' runs past the end of %s", (const char*)chunk, where);
            return false;
        }
        if (visit(chunk, size))
            return true;
        q += 8 + size + (size & 1);
    }
    return true;
}

// Closing every driver at AIL_shutdown.
void CloseAllDigital();
void CloseAllMidi();

} // namespace mss

#endif
