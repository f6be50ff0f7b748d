// Sound files built in memory for the tests of the sound classes and of the audio library:
// WAV and XMIDI images and XMIDI events, images fenced so that a read past their end
// faults, the messages of the library's MIDI recorder, and the raw file of the sound sink
// (cmake/ZylSoundSink.cmake) read back.
#ifndef SOUNDFILES_H
#define SOUNDFILES_H

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "zyltest.h"

namespace soundtest {

typedef std::vector<uint8_t> Bytes;

inline void Put16(Bytes& b, uint32_t v)
{
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void PutBe32(Bytes& b, uint32_t v)
{
    b.push_back((uint8_t)(v >> 24));
    b.push_back((uint8_t)(v >> 16));
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}
inline void PutId(Bytes& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((uint8_t)id[i]);
}

// The PCM format of an output or a sample.
inline PCMWAVEFORMAT PcmFormat(WORD channels, DWORD rate, WORD bits)
{
    PCMWAVEFORMAT f = {};
    f.wf.wFormatTag = WAVE_FORMAT_PCM;
    f.wf.nChannels = channels;
    f.wf.nSamplesPerSec = rate;
    f.wf.nBlockAlign = (WORD)(channels * bits / 8);
    f.wf.nAvgBytesPerSec = rate * f.wf.nBlockAlign;
    f.wBitsPerSample = bits;
    return f;
}

// A RIFF/WAVE image of PCM frames.
inline Bytes MakeWav(uint32_t rate, uint32_t channels, uint32_t bits, const Bytes& frames)
{
    Bytes b;
    PutId(b, "RIFF");
    Put32(b, (uint32_t)(4 + 8 + 16 + 8 + frames.size() + (frames.size() & 1)));
    PutId(b, "WAVE");
    PutId(b, "fmt ");
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * channels * bits / 8);
    Put16(b, channels * bits / 8);
    Put16(b, bits);
    PutId(b, "data");
    Put32(b, (uint32_t)frames.size());
    b.insert(b.end(), frames.begin(), frames.end());
    if (frames.size() & 1)
        b.push_back(0);
    return b;
}

// 8-bit mono frames of a saw tooth that never touches the silent value 128.
inline Bytes Saw8(size_t n, uint32_t seed = 0)
{
    Bytes f(n);
    for (size_t i = 0; i < n; ++i) {
        uint8_t v = (uint8_t)(16 + (i * 7 + seed) % 100);   // 16..115
        f[i] = (i / 50) % 2 ? (uint8_t)(255 - v) : v;
    }
    return f;
}

// 16-bit frames (little-endian values, `channels` interleaved) from a value function.
template <class F>
Bytes Pcm16(size_t frames, uint32_t channels, F value)
{
    Bytes b;
    for (size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            Put16(b, (uint16_t)(int16_t)value(i, c));
    return b;
}

// A chunk: id, big-endian size, data, pad byte.
inline Bytes IffChunk(const char* id, const Bytes& data)
{
    Bytes b;
    PutId(b, id);
    PutBe32(b, (uint32_t)data.size());
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1)
        b.push_back(0);
    return b;
}
inline Bytes IffGroup(const char* id, const char* type, const Bytes& body)
{
    Bytes data;
    PutId(data, type);
    data.insert(data.end(), body.begin(), body.end());
    return IffChunk(id, data);
}

// An XMIDI file of one or more event streams: FORM XDIR (INFO) + CAT XMID of FORM XMID.
inline Bytes MakeXmidi(const std::vector<Bytes>& events)
{
    Bytes info;
    Put16(info, (uint32_t)events.size());
    Bytes out = IffGroup("FORM", "XDIR", IffChunk("INFO", info));
    Bytes forms;
    for (const Bytes& e : events) {
        Bytes f = IffGroup("FORM", "XMID", IffChunk("EVNT", e));
        forms.insert(forms.end(), f.begin(), f.end());
    }
    Bytes cat = IffGroup("CAT ", "XMID", forms);
    out.insert(out.end(), cat.begin(), cat.end());
    return out;
}

// An event stream written by `f`.
inline Bytes Events(const std::function<void(Bytes&)>& f)
{
    Bytes e;
    f(e);
    return e;
}

// One message the recorder got: the interval count it was sent at, and the message.
struct Message {
    unsigned long tick;
    unsigned long msg;
    bool operator==(const Message& o) const { return tick == o.tick && msg == o.msg; }
};

inline std::ostream& operator<<(std::ostream& os, const Message& m)
{
    char text[40];
    std::snprintf(text, sizeof text, "{%lu, %06lX}", m.tick, m.msg);
    return os << text;
}

// The MIDI messages a recording driver sent (MssRecordMidi with Record).
inline std::vector<Message> g_heard;

inline void WINAPI Record(void*, unsigned long tick, unsigned long msg) { g_heard.push_back({tick, msg}); }

// XMIDI event stream builders.
inline void Wait(Bytes& e, uint32_t ticks)
{
    while (ticks > 0x7F) {
        e.push_back(0x7F);
        ticks -= 0x7F;
    }
    if (ticks)
        e.push_back((uint8_t)ticks);
}
inline void Vlq(Bytes& e, uint32_t v)
{
    uint8_t tmp[5];
    int n = 0;
    tmp[n++] = v & 0x7F;
    while (v >>= 7)
        tmp[n++] = (uint8_t)(0x80 | (v & 0x7F));
    while (n)
        e.push_back(tmp[--n]);
}
inline void NoteOn(Bytes& e, uint8_t ch, uint8_t key, uint8_t vel, uint32_t duration)
{
    e.insert(e.end(), {(uint8_t)(0x90 | ch), key, vel});
    Vlq(e, duration);
}
inline void Control(Bytes& e, uint8_t ch, uint8_t c, uint8_t v)
{
    e.insert(e.end(), {(uint8_t)(0xB0 | ch), c, v});
}
inline void Program(Bytes& e, uint8_t ch, uint8_t p) { e.insert(e.end(), {(uint8_t)(0xC0 | ch), p}); }
inline void End(Bytes& e) { e.insert(e.end(), {0xFF, 0x2F, 0x00}); }

// A short MIDI message as the recorder gets it.
inline unsigned long Msg(unsigned long status, unsigned long a, unsigned long b)
{
    return status | (a << 8) | (b << 16);
}

// Messages with ticks counted from the first one.
inline std::vector<Message> Heard()
{
    std::vector<Message> out = g_heard;
    for (Message& m : out)
        m.tick -= g_heard.front().tick;
    return out;
}

inline void WriteBytes(const std::string& path, const Bytes& b)
{
    zyltest::WriteFile(path, std::string(b.begin(), b.end()));
}

// The Windows path of the raw file the ALSA sink writes ("" without a sink).
inline std::string CapturePath()
{
    const char* unix = std::getenv("ZYL_SOUND_CAPTURE");
    if (!unix || !*unix)
        return std::string();
    std::string p = std::string("Z:") + unix;
    for (char& c : p)
        if (c == '/')
            c = '\\';
    return p;
}

// The value of silence in the sink's 8-bit output.
const uint8_t SILENCE = 0x80;

inline Bytes ReadCapture()
{
    std::string s = zyltest::ReadFile(CapturePath());
    return Bytes(s.begin(), s.end());
}

// What the sink has written from byte `from` on (empty when nothing more, or no file): for
// watching the end of the file while it grows, without reading it all each time.
inline Bytes ReadCaptureFrom(size_t from)
{
    HANDLE f = CreateFileA(CapturePath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return Bytes();
    Bytes out;
    LARGE_INTEGER size, at;
    at.QuadPart = (LONGLONG)from;
    if (GetFileSizeEx(f, &size) && size.QuadPart > at.QuadPart && SetFilePointerEx(f, at, nullptr, FILE_BEGIN)) {
        out.resize((size_t)(size.QuadPart - at.QuadPart));
        DWORD got = 0;
        if (!::ReadFile(f, out.data(), (DWORD)out.size(), &got, nullptr))
            got = 0;
        out.resize(got);
    }
    CloseHandle(f);
    return out;
}

// What the sink got of a sound that is never silent (Saw8, say) from `from` on, without
// the silences a busy machine makes the system insert.
inline Bytes Unbroken(const Bytes& got, size_t from)
{
    Bytes out;
    for (size_t i = from; i < got.size(); ++i)
        if (got[i] != SILENCE)
            out.push_back(got[i]);
    return out;
}

// An image placed so that its last byte is the last readable byte: any read past it
// faults.
class FencedImage {
public:
    explicit FencedImage(const Bytes& image)
    {
        const size_t page = 4096, pages = (image.size() + page - 1) / page + 1;
        m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, pages * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(m_base + (pages - 1) * page, page, PAGE_NOACCESS, &old);
        m_data = m_base + (pages - 1) * page - image.size();
        std::memcpy(m_data, image.data(), image.size());
    }
    ~FencedImage() { VirtualFree(m_base, 0, MEM_RELEASE); }
    const uint8_t* Data() const { return m_data; }

private:
    uint8_t* m_base;
    uint8_t* m_data;
};

} // namespace soundtest

#endif
