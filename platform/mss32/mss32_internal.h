// Shared inner parts of the audio library: the one lock, the last-error text, and the
// little-endian / big-endian readers of the file parsers.
#ifndef ZYL_MSS32_INTERNAL_H
#define ZYL_MSS32_INTERNAL_H

#define ZYL_MSS32_BUILD
#include "mss32.h"

#include <cstdint>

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

// Closing every driver at AIL_shutdown.
void CloseAllDigital();
void CloseAllMidi();

} // namespace mss

#endif
