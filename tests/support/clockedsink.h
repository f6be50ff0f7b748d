// The clocked sound sink (cmake/ZylSoundSink.cmake, CLOCKED): a reader of the tests' own,
// a host program, that drains the FIFO the default PCM writes into at the format's byte
// rate, a page at a time, as a device with a clock and a long period does, and says what it
// heard. A program starts it before it opens the wave output (the device's open waits for
// a reader) and stops it once the output is closed.
#ifndef CLOCKEDSINK_H
#define CLOCKEDSINK_H

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace soundtest {

// What the reader heard (its status file; see scripts/clocked-sink.py).
struct ClockFigures {
    bool read = false;          // the status file was there and whole
    long ready = 0;             // the FIFO is open for reading
    long pages = 0;             // pages taken
    long underruns = 0;         // runs of pages the FIFO could not fill (more than a quarter short)
    long shortBytes = 0;        // what they lacked, heard as silence
    long shortPages = 0;        // pages short at all
    long lateWakes = 0;         // times the reader itself woke late and started its clock again
    long running = 0;           // a writer feeds the FIFO

    // What was heard since `before` (the counts; the state as now).
    ClockFigures Since(const ClockFigures& before) const
    {
        ClockFigures c = *this;
        c.pages -= before.pages;
        c.underruns -= before.underruns;
        c.shortBytes -= before.shortBytes;
        c.shortPages -= before.shortPages;
        c.lateWakes -= before.lateWakes;
        return c;
    }
};

class ClockedSink {
public:
    // True when the environment names a clocked sink.
    static bool Configured() { return !Env("ZYL_SOUND_CLOCK").empty() && !Env("ZYL_SOUND_FIFO").empty(); }

    // Starts the reader for a device of `bytesPerSecond` and waits (at most `waitMs`) until
    // its FIFO is open; false when it did not come.
    bool Start(unsigned long bytesPerSecond, DWORD waitMs = 60000)
    {
        if (!Configured())
            return false;
        DeleteFileA(Windows(Env("ZYL_SOUND_CLOCK_STATUS")).c_str());
        DeleteFileA(Windows(Env("ZYL_SOUND_CLOCK_STOP")).c_str());
        const std::string clock = Env("ZYL_SOUND_CLOCK");
        const size_t space = clock.find(' ');
        std::string cmd = "\"" + Windows(clock.substr(0, space)) + "\"" + clock.substr(space) +
                          " --fifo " + Env("ZYL_SOUND_FIFO") + " --status " + Env("ZYL_SOUND_CLOCK_STATUS") +
                          " --stop " + Env("ZYL_SOUND_CLOCK_STOP") + " --rate " + std::to_string(bytesPerSecond);
        if (!Env("ZYL_SOUND_CAPTURE").empty())
            cmd += " --capture " + Env("ZYL_SOUND_CAPTURE");
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back('\0');
        // Wine hands back no usable handles for a host program: the reader is watched through
        // its status file, and none is closed.
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return false;
        m_started = true;
        for (const DWORD t0 = GetTickCount(); GetTickCount() - t0 < waitMs; Sleep(10))
            if (Figures().ready)
                return true;
        return false;
    }

    // Stops the reader (once the device is closed) and waits until it has ended.
    void Stop(DWORD waitMs = 30000)
    {
        if (!m_started)
            return;
        m_started = false;
        if (FILE* f = std::fopen(Windows(Env("ZYL_SOUND_CLOCK_STOP")).c_str(), "w"))
            std::fclose(f);
        for (const DWORD t0 = GetTickCount(); GetTickCount() - t0 < waitMs; Sleep(10)) {
            const ClockFigures c = Figures();
            if (c.read && !c.ready)
                return;
        }
    }

    ~ClockedSink() { Stop(); }

    // What the reader heard so far (read = false while its status file is being replaced).
    static ClockFigures Figures()
    {
        ClockFigures c;
        FILE* f = std::fopen(Windows(Env("ZYL_SOUND_CLOCK_STATUS")).c_str(), "r");
        if (!f)
            return c;
        std::map<std::string, long> v;
        char key[64];
        long value;
        while (std::fscanf(f, "%63s %ld", key, &value) == 2)
            v[key] = value;
        std::fclose(f);
        if (!v.count("running"))
            return c;
        c.read = true;
        c.ready = v["ready"];
        c.pages = v["pages"];
        c.underruns = v["underruns"];
        c.shortBytes = v["short_bytes"];
        c.shortPages = v["short_pages"];
        c.lateWakes = v["late_wakes"];
        c.running = v["running"];
        return c;
    }

    // The figures, waited for until the status file reads whole (it is replaced by a rename).
    static ClockFigures Read()
    {
        ClockFigures c;
        for (int i = 0; i < 500 && !(c = Figures()).read; ++i)
            Sleep(2);
        return c;
    }

private:
    static std::string Env(const char* name)
    {
        const char* v = std::getenv(name);
        return v ? v : "";
    }
    // The Windows path of a host path.
    static std::string Windows(const std::string& unixPath)
    {
        std::string p = "Z:" + unixPath;
        for (char& ch : p)
            if (ch == '/')
                ch = '\\';
        return p;
    }

    bool m_started = false;
};

// Every other thread of this process held still while it lives: the program stopped, as a
// machine that did not run it for a while would (the system's own threads of the process
// too, so that nothing feeds the device meanwhile).
class StoppedProgram {
public:
    StoppedProgram()
    {
        m_threads.reserve(256);   // nothing may allocate once a thread holding the heap is held
        HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        if (snap == INVALID_HANDLE_VALUE)
            return;
        THREADENTRY32 te = {};
        te.dwSize = sizeof te;
        for (BOOL more = Thread32First(snap, &te); more && m_threads.size() < m_threads.capacity();
             more = Thread32Next(snap, &te)) {
            if (te.th32OwnerProcessID != GetCurrentProcessId() || te.th32ThreadID == GetCurrentThreadId())
                continue;
            HANDLE h = OpenThread(THREAD_SUSPEND_RESUME, FALSE, te.th32ThreadID);
            if (h && SuspendThread(h) != (DWORD)-1)
                m_threads.push_back(h);
            else if (h)
                CloseHandle(h);
        }
        CloseHandle(snap);
    }
    ~StoppedProgram()
    {
        for (HANDLE h : m_threads) {
            ResumeThread(h);
            CloseHandle(h);
        }
    }
    size_t Held() const { return m_threads.size(); }
    StoppedProgram(const StoppedProgram&) = delete;
    StoppedProgram& operator=(const StoppedProgram&) = delete;

private:
    std::vector<HANDLE> m_threads;
};

} // namespace soundtest

#endif
