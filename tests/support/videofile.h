// Video files built in memory, for the tests of the video library and of the video states
// of multi-state sprites.
#ifndef VIDEOFILE_H
#define VIDEOFILE_H

#include <string>

namespace zyltest {

// A minimal video file: the 104-byte header, `frames` frame sizes and types, the frames.
inline std::string VideoBytes(unsigned long frames, unsigned long frameSize = 8, const char* signature = "SMK2")
{
    std::string h(104, '\0');
    auto put = [&](size_t at, unsigned long v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = (char)((v >> (8 * i)) & 0xFF);
    };
    h.replace(0, 4, signature, 4);
    put(4, 32);             // width
    put(8, 16);             // height
    put(12, frames);
    put(16, 66);            // ms per frame
    for (unsigned long i = 0; i < frames; ++i) {
        std::string s(4, '\0');
        for (int b = 0; b < 4; ++b)
            s[b] = (char)((frameSize >> (8 * b)) & 0xFF);
        h += s;
    }
    h += std::string(frames, '\0');            // frame types
    h += std::string(frames * frameSize, 'x');  // the frames
    return h;
}

} // namespace zyltest

#endif
