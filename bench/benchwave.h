// WAV images built in memory for the sound benchmarks.
#ifndef BENCHWAVE_H
#define BENCHWAVE_H

#include <cstdint>
#include <vector>

namespace benchwave {

inline void Put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}

inline void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A RIFF/WAVE image of PCM frames (`bytes` holds them as the format says).
inline std::vector<uint8_t> Wave(uint32_t rate, uint32_t channels, uint32_t bits, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> b;
    const uint32_t frameBytes = channels * bits / 8;
    for (const char* id : {"RIFF"})
        b.insert(b.end(), id, id + 4);
    Put32(b, 36 + (uint32_t)bytes.size());
    for (const char* id : {"WAVEfmt "})
        b.insert(b.end(), id, id + 8);
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * frameBytes);
    Put16(b, frameBytes);
    Put16(b, bits);
    for (const char* id : {"data"})
        b.insert(b.end(), id, id + 4);
    Put32(b, (uint32_t)bytes.size());
    b.insert(b.end(), bytes.begin(), bytes.end());
    return b;
}

} // namespace benchwave

#endif
