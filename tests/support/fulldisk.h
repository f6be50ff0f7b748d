// A disk that fills up, for the tests of what a refused write leaves behind. It works
// through the file layer's writer seam (ZylSetSystemWriter): every write of the library's
// own files passes it.
#ifndef ZYL_TESTS_FULLDISK_H
#define ZYL_TESTS_FULLDISK_H

#include "zylfile.h"

#include <cerrno>
#include <cstdio>
#include <vector>

namespace testdisk {

// The length no file may grow past (-1: no limit), and what the writes did.
struct State {
    long long limit = -1;
    long long furthest = 0;   // the furthest end of a write asked for
    long refused = 0;         // writes cut short
};

inline State& Disk()
{
    static State s_state;
    return s_state;
}

// A write that would take the file past the limit writes the part below it and refuses
// the rest, as a full disk does; writes inside the limit go through.
inline size_t LimitedWrite(FILE* stream, const void* data, size_t count)
{
    State& d = Disk();
    long long pos = _ftelli64(stream);
    size_t allowed = count;
    if (pos >= 0) {
        if (pos + (long long)count > d.furthest)
            d.furthest = pos + (long long)count;
        if (d.limit >= 0 && pos + (long long)count > d.limit)
            allowed = pos >= d.limit ? 0 : (size_t)(d.limit - pos);
    }
    size_t written = allowed ? std::fwrite(data, 1, allowed, stream) : 0;
    if (written < count) {
        ++d.refused;
        errno = ENOSPC;
    }
    return written;
}

// While it lives, no file written by the library grows past `limit` bytes (-1: any length,
// with the writes still watched).
class DiskLimit {
public:
    explicit DiskLimit(long long limit)
    {
        Disk() = State();
        Disk().limit = limit;
        ZylSetSystemWriter(LimitedWrite);
    }
    ~DiskLimit()
    {
        ZylSetSystemWriter(nullptr);
        Disk().limit = -1;
    }
    long Refused() const { return Disk().refused; }
    // The furthest end of a write asked for since the limit was set.
    long long Furthest() const { return Disk().furthest; }

private:
    DiskLimit(const DiskLimit&) = delete;
    DiskLimit& operator=(const DiskLimit&) = delete;
};

// The limits to try from `from` to `to`: every one when there are few, else steps of about
// `chunk` bytes, always with both ends and the two just below `to` (the last refusals).
inline std::vector<long long> Limits(long long from, long long to, long long chunk = 0)
{
    std::vector<long long> out;
    if (to < from)
        to = from;
    long long step = chunk > 0 && to - from > 2 * chunk ? chunk : 1;
    for (long long l = from; l < to - 2; l += step)
        out.push_back(l);
    for (long long l = to - 2 > from ? to - 2 : from; l <= to; ++l)
        if (out.empty() || l > out.back())
            out.push_back(l);
    return out;
}

} // namespace testdisk

#endif
