// The owner of a C runtime stream: the stream is closed when its owner goes, on every way
// out of the code that opened it. ZylCloseFile closes it at once and tells whether the
// close succeeded (for a stream written, a failed close can lose its last data).
#ifndef ZYLFILEPTR_H
#define ZYLFILEPTR_H

#include <cstdio>
#include <memory>

struct ZylFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
typedef std::unique_ptr<std::FILE, ZylFileCloser> ZylFilePtr;

inline ZylFilePtr ZylOpenFile(const char* name, const char* mode) { return ZylFilePtr(std::fopen(name, mode)); }

// Closes the stream now (a stream already closed or never opened closes well).
inline bool ZylCloseFile(ZylFilePtr& file)
{
    std::FILE* f = file.release();
    return !f || std::fclose(f) == 0;
}

#endif
