// What the X screen shows, read from outside Wine: a picture of the whole X screen taken by
// xwd (a Linux program started through Wine), and real X input through xdotool. A test that
// reads these sees what the user sees, whatever a DirectDraw primary or a window's memory
// holds.
#ifndef XSCREEN_FIXTURE_H
#define XSCREEN_FIXTURE_H

#include "zylwin.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace xscreen {

// Starts a Linux program (its full path first) and waits up to ten seconds for it when Wine
// gives back a handle. Wine starts a Linux program without giving back process or thread
// handles (the process handle is null and the thread field is not set): closing the thread
// field would close some other handle of this process. Only real handles are waited on and
// closed; the callers wait for the effect itself.
inline bool RunLinux(const std::string& commandLine)
{
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    if (pi.hProcess) {
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hProcess);
        if (pi.hThread)
            CloseHandle(pi.hThread);
    }
    return true;
}

// Real X input: xdotool with the arguments ("mousemove 10 20", "key F4").
inline bool XInput(const std::string& args) { return RunLinux("Z:\\usr\\bin\\xdotool " + args); }

// Waits until `done` returns true, asking it every 20 ms, for at most `ms` milliseconds; X
// input and what follows it arrive late on a busy machine, so the deadline is meant to be
// generous. True once done.
template <class Done> bool WaitFor(Done done, DWORD ms)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (done())
            return true;
        if (GetTickCount() - start >= ms)
            return false;
        Sleep(20);
    }
}

// One picture of the X screen, as 0x00RRGGBB per pixel, top row first.
struct Picture {
    long width = 0;
    long height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(long x, long y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0xFF000000u;   // outside: no colour of the screen
        return pixels[(size_t)y * (size_t)width + (size_t)x];
    }
    // How many pixels of the rectangle (inclusive corners) have the colour.
    long Count(long left, long top, long right, long bottom, uint32_t rgb) const
    {
        long n = 0;
        for (long y = top; y <= bottom; ++y)
            for (long x = left; x <= right; ++x)
                n += At(x, y) == rgb;
        return n;
    }
};

namespace detail {

inline uint32_t Big32(const unsigned char* p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

inline int Shift(uint32_t mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// A whole XWD file (version 7, ZPixmap, 24 or 32 bits per pixel, true colour) into a
// picture; false for anything else or a file that is not complete yet.
inline bool ParseXwd(const std::vector<unsigned char>& f, Picture& out)
{
    if (f.size() < 100)
        return false;
    const unsigned char* h = f.data();
    uint32_t headerSize = Big32(h), version = Big32(h + 4), format = Big32(h + 8);
    uint32_t width = Big32(h + 16), height = Big32(h + 20), byteOrder = Big32(h + 28);
    uint32_t bpp = Big32(h + 44), bytesPerLine = Big32(h + 48);
    uint32_t red = Big32(h + 56), green = Big32(h + 60), blue = Big32(h + 64), colours = Big32(h + 76);
    if (version != 7 || format != 2 || (bpp != 32 && bpp != 24) || width == 0 || height == 0 || width > 8192 ||
        height > 8192 || headerSize < 100 || headerSize > 4096 || colours > 65536 ||
        bytesPerLine < width * (bpp / 8))
        return false;
    size_t start = (size_t)headerSize + (size_t)colours * 12;
    if (f.size() < start + (size_t)bytesPerLine * height)
        return false;
    out.width = (long)width;
    out.height = (long)height;
    out.pixels.assign((size_t)width * height, 0);
    const int bytes = (int)bpp / 8;
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = h + start + (size_t)y * bytesPerLine;
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = row + (size_t)x * bytes;
            uint32_t v = 0;
            for (int i = 0; i < bytes; ++i)
                v |= (uint32_t)p[byteOrder == 0 ? i : bytes - 1 - i] << (8 * i);
            uint32_t r = (v & red) >> Shift(red), g = (v & green) >> Shift(green), b = (v & blue) >> Shift(blue);
            out.pixels[(size_t)y * width + x] = (r << 16) | (g << 8) | b;
        }
    }
    return true;
}

inline bool ReadWhole(const std::string& path, std::vector<unsigned char>& data)
{
    data.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

} // namespace detail

// Takes a picture of the whole X screen (the DISPLAY this program runs on) with xwd. The
// file goes into the test's own prefix (ZYL_TEST_PREFIX, a Linux path); Wine reaches it as
// drive Z:. Waits up to ten seconds for a whole file.
inline bool Shot(Picture& out)
{
    const char* prefix = std::getenv("ZYL_TEST_PREFIX");
    std::string unixDir = prefix && *prefix ? prefix : "/tmp";
    static int count = 0;
    std::string unixPath = unixDir + "/xscreen-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(++count) + ".xwd";
    std::string winPath = "Z:" + unixPath;
    for (char& c : winPath)
        if (c == '/')
            c = '\\';
    DeleteFileA(winPath.c_str());
    if (!RunLinux("Z:\\usr\\bin\\xwd -root -silent -out " + unixPath))
        return false;
    std::vector<unsigned char> data;
    bool ok = false;
    for (int i = 0; i < 500 && !ok; ++i) {
        ok = detail::ReadWhole(winPath, data) && detail::ParseXwd(data, out);
        if (!ok)
            Sleep(20);
    }
    DeleteFileA(winPath.c_str());
    return ok;
}

// The count of wrong pixels that `wrong` finds in a picture of the X screen, once Wine has
// painted it: pictures are taken (up to ten, 50 ms apart) until one has none. Between two
// pictures `settle` runs: a window that X maps after the frame was drawn is exposed black
// and shows the frame again only when its paint message is handled. -1 when no picture
// could be taken.
template <class Count, class Settle> long WrongPixels(Count wrong, Settle settle)
{
    long n = -1;
    for (int i = 0; i < 10 && n != 0; ++i) {
        if (i > 0) {
            Sleep(50);
            settle();
        }
        Picture shot;
        if (!Shot(shot))
            return -1;
        n = wrong(shot);
    }
    return n;
}

template <class Count> long WrongPixels(Count wrong)
{
    return WrongPixels(wrong, [] {});
}

} // namespace xscreen

#endif
