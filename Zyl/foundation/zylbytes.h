// Little-endian fields in byte memory: the one set of readers and writers for the file
// formats, the tracked blocks' bookkeeping and pixel memory, and the big-endian reader of
// the IFF formats. On x86 the compiler turns the 16 and 32-bit ones into single loads and
// stores. Header only, so that our outside components (platform/) use them too.
#ifndef ZYLBYTES_H
#define ZYLBYTES_H

#include <cstdint>

inline unsigned ZylGetU16(const unsigned char* p) { return (unsigned)p[0] | ((unsigned)p[1] << 8); }
inline unsigned long ZylGetU24(const unsigned char* p)
{
    return (unsigned long)p[0] | ((unsigned long)p[1] << 8) | ((unsigned long)p[2] << 16);
}
inline unsigned long ZylGetU32(const unsigned char* p)
{
    return (unsigned long)p[0] | ((unsigned long)p[1] << 8) | ((unsigned long)p[2] << 16) |
           ((unsigned long)p[3] << 24);
}
// A big-endian 32-bit field (the chunk sizes of IFF files).
inline unsigned long ZylGetBeU32(const unsigned char* p)
{
    return ((unsigned long)p[0] << 24) | ((unsigned long)p[1] << 16) | ((unsigned long)p[2] << 8) |
           (unsigned long)p[3];
}
inline int ZylGetI16(const unsigned char* p) { return (int)(int16_t)(uint16_t)ZylGetU16(p); }
inline long ZylGetI32(const unsigned char* p) { return (long)(int32_t)(uint32_t)ZylGetU32(p); }

inline void ZylPutU16(unsigned char* p, unsigned v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}
inline void ZylPutU24(unsigned char* p, unsigned long v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
}
inline void ZylPutU32(unsigned char* p, unsigned long v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

#endif
