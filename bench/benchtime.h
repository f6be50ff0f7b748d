// Timing helpers of the benchmark programs.
#ifndef BENCHTIME_H
#define BENCHTIME_H

#include "zylcore.h"

#include <algorithm>
#include <vector>

namespace benchtime {

inline void QuietHandler(ERROR_CODE, const char*) {}

// Seconds on the performance counter.
inline double Now()
{
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)freq.QuadPart;
}

// The fastest single call of rounds x calls calls, in microseconds. Each call is timed on
// its own: on a loaded machine a round of many calls is nearly always cut by the scheduler,
// so averages over rounds measure the other processes rather than the code.
template <class F>
double Measure(F f, int calls = 200, int rounds = 15)
{
    f();   // warm up
    double best = 1e30;
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < calls; ++i) {
            double t0 = Now();
            f();
            double us = (Now() - t0) * 1e6;
            if (us < best)
                best = us;
        }
    return best;
}

// Microseconds per call as the mean of a round of calls, the best of several rounds. For
// calls that hand work on only now and then (a present that reaches the display on some
// calls), where a fastest single call would miss that work.
template <class F>
double MeasureMean(F f, int calls = 40, int rounds = 8)
{
    f();   // warm up
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        double t0 = Now();
        for (int i = 0; i < calls; ++i)
            f();
        double us = (Now() - t0) * 1e6 / calls;
        if (us < best)
            best = us;
    }
    return best;
}

// Per-call times of calls calls, in microseconds, appended to out.
template <class F>
void Sample(std::vector<double>& out, F f, int calls)
{
    for (int i = 0; i < calls; ++i) {
        double t0 = Now();
        f();
        out.push_back((Now() - t0) * 1e6);
    }
}

// The median of a set of times; 0 for none.
inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// The median of calls single calls, in microseconds, after a few calls of warm-up. For
// calls that talk to the X server: the fastest call would hide round trips that happen to
// be cheap.
template <class F>
double MeasureMedian(F f, int calls = 400, int warmup = 20)
{
    for (int i = 0; i < warmup; ++i)
        f();
    std::vector<double> times;
    times.reserve(calls > 0 ? calls : 0);
    Sample(times, f, calls);
    return Median(std::move(times));
}

} // namespace benchtime

#endif
