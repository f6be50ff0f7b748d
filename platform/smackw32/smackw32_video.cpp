// The video part of the video library: opening a video file reads and checks its header and
// its frame tables and keeps them in the handle. Nothing is decoded.
//
// The file: a 104-byte header of little-endian words (the signature "SMK2" or "SMK4",
// width, height, frame count, frame rate, flags, seven audio sizes, the sizes of the
// trees, of the four tables, seven audio rates and a spare word), then one 32-bit size and
// one type byte per frame (one more frame when flag bit 0 says a ring frame follows), then
// the trees and the frames. A handle is given only when all of that fits in the file.
#define ZYL_SMACK_BUILD
#include "smack.h"
#include "zylbytes.h"
#include "zylfileptr.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

namespace {

const unsigned long HEADER_SIZE = 104;
const unsigned long MAX_DIMENSION = 4096;
const unsigned long RING_FRAME = 0x1;

std::mutex& OpenLock()
{
    static std::mutex lock;
    return lock;
}

std::set<Smack*>& OpenHandles()
{
    static std::set<Smack*> handles;
    return handles;
}

// Milliseconds per frame from the header's rate: positive values are milliseconds,
// negative ones hundred-thousandths of a millisecond, 0 the default of 10 frames a second.
unsigned long MSPerFrame(long rate)
{
    if (rate > 0)
        return (unsigned long)rate;
    if (rate < 0) {
        long long ms = -(long long)rate / 100000;
        return ms > 0 ? (unsigned long)ms : 1;
    }
    return 100;
}

void FreeVideo(Smack* v)
{
    if (!v)
        return;
    std::free(v->FrameSizes);
    std::free(v->FrameTypes);
    std::free(v);
}

// Owners of what a check allocates, so that every way out of it frees what it holds.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
struct VideoDeleter {
    void operator()(Smack* v) const { FreeVideo(v); }
};
typedef std::unique_ptr<Smack, VideoDeleter> VideoPtr;
typedef std::unique_ptr<unsigned char, FreeDeleter> BytesPtr;

// Reads the whole check; null on any fault.
Smack* ReadVideo(const char* name, unsigned long flags, unsigned long extraBuffer)
{
    ZylFilePtr file = ZylOpenFile(name, "rb");
    if (!file)
        return nullptr;
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return nullptr;
    long long fileSize = _ftelli64(file.get());
    if (fileSize < (long long)HEADER_SIZE || fileSize > 0x7FFFFFFFLL || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return nullptr;

    unsigned char h[HEADER_SIZE];
    if (std::fread(h, 1, HEADER_SIZE, file.get()) != HEADER_SIZE)
        return nullptr;
    if (h[0] != 'S' || h[1] != 'M' || h[2] != 'K' || (h[3] != '2' && h[3] != '4'))
        return nullptr;
    unsigned long width = ZylGetU32(h + 4);
    unsigned long height = ZylGetU32(h + 8);
    unsigned long frames = ZylGetU32(h + 12);
    long rate = ZylGetI32(h + 16);
    unsigned long type = ZylGetU32(h + 20);
    unsigned long treesSize = ZylGetU32(h + 52);
    if (width == 0 || height == 0 || width > MAX_DIMENSION || height > MAX_DIMENSION || frames == 0)
        return nullptr;

    // The frame tables must fit in the file before anything is allocated for them.
    unsigned long long entries = (unsigned long long)frames + ((type & RING_FRAME) ? 1 : 0);
    unsigned long long need = HEADER_SIZE + entries * 5ULL + treesSize;
    if (need > (unsigned long long)fileSize)
        return nullptr;

    VideoPtr v(static_cast<Smack*>(std::calloc(1, sizeof(Smack))));
    if (!v)
        return nullptr;
    v->FrameSizes = static_cast<unsigned long*>(std::calloc((size_t)entries, sizeof(unsigned long)));
    v->FrameTypes = static_cast<unsigned char*>(std::calloc((size_t)entries, 1));
    BytesPtr raw(static_cast<unsigned char*>(std::malloc((size_t)entries * 4)));
    if (!v->FrameSizes || !v->FrameTypes || !raw ||
        std::fread(raw.get(), 4, (size_t)entries, file.get()) != (size_t)entries ||
        std::fread(v->FrameTypes, 1, (size_t)entries, file.get()) != (size_t)entries)
        return nullptr;
    for (unsigned long long i = 0; i < entries; ++i) {
        v->FrameSizes[i] = ZylGetU32(raw.get() + i * 4);
        need += v->FrameSizes[i] & ~3UL;
    }
    if (need > (unsigned long long)fileSize)
        return nullptr;
    v->Version = (unsigned long)(h[3] - '0');
    v->Width = width;
    v->Height = height;
    v->Frames = frames;
    v->MSPerFrame = MSPerFrame(rate);
    v->SmackerType = type;
    v->TreesSize = treesSize;
    v->FileSize = (unsigned long)fileSize;
    v->FrameNum = 0;
    v->OpenFlags = flags;
    v->ExtraBuffer = extraBuffer;
    return v.release();
}

} // namespace

extern "C" SMACKEXPORT Smack* __stdcall SmackOpen(const char* name, unsigned long flags, unsigned long extraBuffer)
{
    if (!name)
        return nullptr;
    VideoPtr v(ReadVideo(name, flags, extraBuffer));
    if (!v)
        return nullptr;
    // No exception leaves the library: a handle that cannot be recorded is not given out.
    try {
        std::lock_guard<std::mutex> guard(OpenLock());
        OpenHandles().insert(v.get());
    } catch (...) {
        return nullptr;
    }
    return v.release();
}

extern "C" SMACKEXPORT void __stdcall SmackClose(Smack* video)
{
    if (!video)
        return;
    {
        std::lock_guard<std::mutex> guard(OpenLock());
        if (OpenHandles().erase(video) == 0)
            return;     // not open: closed already, or never ours
    }
    FreeVideo(video);
}
