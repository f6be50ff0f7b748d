// Chunked files (RIFF, IFF): a chunk is a 4-byte id, a 4-byte size (little-endian in RIFF,
// big-endian in IFF) and its data, padded to an even length. Header only, so that our
// outside components (platform/) walk the files the same way.
#ifndef ZYLCHUNK_H
#define ZYLCHUNK_H

#include <cstdint>
#include <cstring>

#include "zylbytes.h"

inline bool ZylIsChunkId(const unsigned char* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// A chunk's size from its four size bytes.
inline uint64_t ZylRiffChunkSize(const unsigned char* p) { return ZylGetU32(p); }
inline uint64_t ZylIffChunkSize(const unsigned char* p) { return ZylGetBeU32(p); }

// Walks the chunks of `base` from offset `at` up to offset `end`, reading each size with
// `sizeOf` (ZylRiffChunkSize or ZylIffChunkSize). `visit(chunk, size)` is called for every chunk
// that lies wholly before `end`; returning true from it stops the walk. The walk returns
// the first chunk whose data runs past `end`, or null when it reached `end` (fewer than
// eight bytes left over end it too) or was stopped.
template <class SizeOf, class Visit>
const unsigned char* ZylWalkChunks(const unsigned char* base, uint64_t at, uint64_t end, SizeOf sizeOf,
                                   Visit visit)
{
    while (at + 8 <= end) {
        const unsigned char* chunk = base + at;
        const uint64_t size = sizeOf(chunk + 4);
        if (at + 8 + size > end)
            return chunk;
        if (visit(chunk, size))
            return nullptr;
        at += 8 + size + (size & 1);
    }
    return nullptr;
}

#endif
