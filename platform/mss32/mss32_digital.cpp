// Digital output: RIFF/WAVE images parsed in place, mixed in software into the driver's
// format and written to the system's wave output from a thread of the library.
#include "mss32_internal.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

enum : uint32_t {
    MAX_DRIVERS = 4,
    MAX_SAMPLES = 32,
    // The wave output: blocks of BLOCK_MS, each mixed and handed to the device again as
    // soon as the device has played it. A sample started now goes out in the next block
    // that comes back, behind the blocks still queued: the output's depth. The depth adapts
    // to the machine, down to MIN_BLOCKS (40 ms, or what AIL_PREF_MIN_LATENCY asks for when
    // the driver opens). It starts at MAX_BLOCKS, a guess: it gives up one block after
    // every FIRST_SHRINK_MS in which the device, whenever blocks came back, still held
    // SAFE_BLOCKS or more (MAX_BLOCKS to MIN_BLOCKS in under 2.5 s). When the device has
    // played and given back every block before the next one goes out (the output fell
    // behind), or runs dry holding less than DRY_BLOCKS (see DRY_MS), it gains GROW_BLOCKS
    // at once and stays there for CALM_MS at least; from then on the depth is a measure of
    // the machine, and it gives up one block per SHRINK_MS only. (A device that runs dry
    // because the system is late to take what it was handed, see DRY_MS, is not helped by a
    // deeper queue.) A device that plays again after it was lost starts again at
    // MAX_BLOCKS, calm and coming down one block at a time. One block at a time: a queue
    // cut by many blocks at once left the system's own output here handing blocks back in
    // bursts, three times later and with silences of its own, for as long as the output
    // stayed open.
    BLOCK_MS = 5,
    MAX_BLOCKS = 32,
    MIN_BLOCKS = 8,
    SAFE_BLOCKS = 2,
    GROW_BLOCKS = 8,
    FIRST_SHRINK_MS = 100,
    SHRINK_MS = 500,
    CALM_MS = 2000,
    // A device that has given back no block for LOST_MS has stopped playing (paused,
    // removed or hung): the output counts as lost until a block comes back again. The
    // thread watches only while it runs: of a wake later than LATE_MS it counts LATE_MS
    // only (a process held still for long, by a debugger or a machine asleep, is not lost
    // on its first look; one that a busy machine wakes late time after time still is).
    LOST_MS = 4 * MAX_BLOCKS * BLOCK_MS,
    LATE_MS = LOST_MS / 4,
    // The device's position (waveOutGetPosition) counts the frames the system has taken
    // from the blocks handed to it, as it takes them (here its wave thread wakes about every
    // 10 ms and takes all that waits), not what was heard; a block comes back once the
    // system's mixer has played it. What the device holds is what it has taken and not yet
    // given back. It runs dry (a gap) when it holds less than DRY_BLOCKS (10 ms, what the
    // mixer here plays at a time): because the output was late with its blocks (it then
    // holds nothing, and a thread that was away for longer than the sound it had left finds
    // it so even where the system is late to give the played blocks back), or because the
    // queue is too shallow for the way the system takes and gives back (at 40 ms the system
    // here fell at times into taking one block while giving back seven, and the mixer
    // inserted a block of silence every 30 ms, for seconds, until the queue deepened). A
    // system late to take what waits leaves the position standing while the device still
    // holds more: that is a gap once the thread has watched the position stand for DRY_MS
    // with blocks waiting (measured here, quiet and with every core busy: of the stands
    // watched that long four in five left silence, of those watched 10 to 20 ms one in
    // fifty, of shorter ones hardly any). A look more than 10 ms after the last one counts
    // as 10 ms of watching: a busy machine that holds this thread back as well still lets
    // it see a long stand, but a single late look is no gap. Once a gap, until the position
    // moves with the device holding DRY_BLOCKS again. Not seen: what the device does while
    // a busy machine holds this thread back (nLateLooks counts those looks), and whether a
    // late system's stand that was counted left silence after all.
    DRY_BLOCKS = 2,
    DRY_MS = 4 * BLOCK_MS,
    // A device with a clock of its own and a long period (buffers of its own deeper than
    // what this output queues, which its position does not count) takes its data in bursts:
    // it fills its buffers, then its position stands, blocks waiting, until its clock has
    // played a period of them. At every burst it takes all this output has, and between two
    // its position stands for far longer than DRY_MS; neither is a gap, and neither is
    // helped by a deeper queue (a device of 186 ms periods here stood some 170 ms between
    // bursts and took every block at each: the rules above counted five gaps a second that
    // nobody heard). Such a device is paced: over PACE_MS its position counted no more than
    // PACE_SLACK_PER_8 eighths of what the format's rate plays in that time, and it is not
    // seconds ahead of that rate (its lead, what its position counted less what the rate
    // played since the output opened, stands within LEAD_MS of the lowest it had since it
    // started); once paced it stays so until it runs LEAD_MS ahead (a device making up for
    // a stall takes faster for a while). The raw sink here takes faster than its rate and
    // runs seconds ahead: it is never paced. A paced device plays no faster than its rate,
    // and its buffers hold nothing or more where its lead was lowest: so at any look they
    // hold at least as much as its lead stands above that lowest, and with the blocks it
    // has not taken yet that is sound it certainly had. While a device is paced, the only
    // gap is the output thread away for longer than that, by more than DRY_MS (a stall of
    // the process); only such gaps deepen the queue. Not seen: a stall shorter than what its buffers held beyond
    // that bound (here, with a ring of two periods, twelve stalls of 300 ms starved the
    // device three times and were counted six times), and the rare pages a device takes
    // short by its own fault.
    PACE_MS = 1000,
    PACE_SLACK_PER_8 = 9,
    LEAD_MS = 4000,
    MIX_FRAMES = 512,             // frames mixed at a time into the accumulator
    MAX_RATE = 384000,
};

struct WaveData {
    const uint8_t* pFrames;       // the first frame of the data chunk
    uint32_t nFrames;             // whole frames in the data chunk
    uint32_t nRate;
    uint32_t nChannels;           // 1 or 2
    uint32_t nBits;               // 8 or 16
};

struct Driver;

struct Sample {
    Driver* pDriver;
    int bInUse;
    uintptr_t nSerial;            // of its handle (0 while free)
    unsigned long nStatus;
    int bHasData;
    WaveData wave;
    uint64_t nPos;                // source frame, 32.32 fixed point
    uint64_t nStep;               // source frames per output frame, 32.32
    long nLoopCount;              // 0: until stopped
    long nLoopsLeft;              // play-throughs after the current one
    long nVolume;                 // 0 to AIL_SAMPLE_MAX_VOLUME
    int64_t nStartCounter;        // when AIL_start_sample started it, until it is handed on
    int bCut;                     // its last play ended because the output was lost
    char szRefusal[160];          // why the last file was refused (empty when taken)
};

struct Driver {
    uint32_t nSlot;               // its entry in the table
    uintptr_t nSerial;            // of its handle (0 once closed)
    HWAVEOUT hWaveOut;            // null for a mixer-only driver
    uint32_t nRate;
    uint32_t nChannels;
    uint32_t nBits;
    uint32_t nFrameBytes;
    long nMasterVolume;
    Sample aSamples[MAX_SAMPLES];
    HANDLE hThread;
    HANDLE hEvent;                // set by the device as each block is played
    volatile LONG bQuit;
    uint32_t nBlockFrames;        // BLOCK_MS of frames
    uint32_t nNext;               // the block to hand on next (the ring's order)
    uint32_t nDepth;              // blocks to keep handed on
    uint32_t nMinDepth;           // ... at the least
    uint32_t nFewest;             // the fewest found handed on when one came back, ...
    DWORD nWindowStart;           // ... since this tick
    DWORD nCalmUntil;             // no shrinking before this tick (after a gap)
    DWORD nSilentMs;              // how long the thread watched the device give nothing back
    DWORD nLastWake;              // when the thread last looked at the device
    int bLost;                    // the device stopped playing: samples end, none start
    uint32_t nHanded;             // frames handed to the device (modulo 2^32)
    uint32_t nLastPos;            // the device's position at the thread's last look ...
    int64_t nLastLook;            // ... taken then
    int64_t nStillFrom;           // since when the position has stood at nLastPos
    int64_t nWatched;             // how long the thread watched it stand there while
                                  // blocks waited for the device (counter counts)
    uint32_t nBackFrames;         // frames given back at the thread's last look
    int bPlaying;                 // the position has moved: the device plays
    int bFed;                     // the device has held DRY_BLOCKS since it started or was
                                  // lost
    int bDry;                     // in a gap (counted): until the position moves with the
                                  // device holding DRY_BLOCKS again
    int bMeasured;                // a gap or a loss was seen: the depth comes down slowly
    int64_t nOpened;              // when the output opened (counter): the rate's origin
    int64_t nTaken;               // frames the position has counted since then
    int64_t nLeadLow;             // the lowest lead since the device started (see PACE_MS)
    int64_t nLeadLast;            // the lead at the last look
    int64_t nPaceFrom;            // when the present window of PACE_MS began ...
    int64_t nPaceTaken;           // ... and nTaken then
    int bPaced;                   // the device takes its data at a clock's pace (PACE_MS)
    WAVEHDR aHeaders[MAX_BLOCKS]; // dwUser: 1 while handed to the device
    uint8_t* pBuffers;
    MSSOUTPUTSTATS stats;
    int32_t aAccum[MIX_FRAMES * 2];
};

Driver* g_apDrivers[MAX_DRIVERS];

// ---------------------------------------------------------------------------------------
// Parsing

// Reads the RIFF/WAVE image at `p`, never past the RIFF chunk's own size. Fills `out` and
// returns true, or writes the reason to `why`. As the widely used readers do, a data chunk
// cut short holds what is there, and a damaged chunk after it is passed over.
bool ParseWave(const uint8_t* p, WaveData* out, char* why, size_t whySize)
{
    if (!ZylIsChunkId(p, "RIFF")) {
        snprintf(why, whySize, "Not a RIFF file");
        return false;
    }
    const uint64_t riffSize = ZylGetU32(p + 4);
    if (riffSize < 4 || !ZylIsChunkId(p + 8, "WAVE")) {
        snprintf(why, whySize, "Not a WAVE file");
        return false;
    }
    const uint64_t end = 8 + riffSize;
    const uint8_t* fmt = nullptr;
    uint64_t fmtSize = 0;
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    bool fmtShort = false;
    auto visit = [&](const uint8_t* chunk, uint64_t size) {
        if (ZylIsChunkId(chunk, "fmt ")) {
            fmtShort = size < 16;
            if (fmtShort)
                snprintf(why, whySize, "Format chunk too short (%u bytes)", (unsigned)size);
            fmt = chunk + 8;
            fmtSize = size;
        } else if (ZylIsChunkId(chunk, "data") && !data) {
            data = chunk + 8;
            dataSize = size;
        }
        return fmtShort;
    };
    const uint8_t* cut = ZylWalkChunks(p, 12, end, ZylRiffChunkSize, visit);
    if (fmtShort)
        return false;
    if (cut && !data) {
        if (!ZylIsChunkId(cut, "data")) {
            snprintf(why, whySize, "Chunk '%.4s' runs past the end of the file", (const char*)cut);
            return false;
        }
        data = cut + 8;
        dataSize = end - (uint64_t)(data - p);
    }
    if (!fmt) {
        snprintf(why, whySize, "No format chunk");
        return false;
    }
    if (!data) {
        snprintf(why, whySize, "No data chunk");
        return false;
    }
    const uint32_t tag = ZylGetU16(fmt), channels = ZylGetU16(fmt + 2), rate = ZylGetU32(fmt + 4);
    const uint32_t bits = ZylGetU16(fmt + 14);
    // The extensible form names PCM in the first two bytes of its sub-format GUID.
    static const uint8_t PCM_GUID_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    const bool extensiblePcm = tag == 0xFFFE && fmtSize >= 40 && ZylGetU16(fmt + 24) == WAVE_FORMAT_PCM &&
                               std::memcmp(fmt + 26, PCM_GUID_TAIL, sizeof PCM_GUID_TAIL) == 0;
    if (tag != WAVE_FORMAT_PCM && !extensiblePcm) {
        snprintf(why, whySize, "Not PCM data (format %u)", (unsigned)tag);
        return false;
    }
    if (channels != 1 && channels != 2) {
        snprintf(why, whySize, "Unsupported channel count %u", (unsigned)channels);
        return false;
    }
    if (bits != 8 && bits != 16) {
        snprintf(why, whySize, "Unsupported sample size %u bits", (unsigned)bits);
        return false;
    }
    if (rate == 0 || rate > MAX_RATE) {
        snprintf(why, whySize, "Unsupported sample rate %u", (unsigned)rate);
        return false;
    }
    const uint64_t frames = dataSize / (channels * bits / 8);
    if (frames == 0) {
        snprintf(why, whySize, "No sound data");
        return false;
    }
    out->pFrames = data;
    out->nChannels = channels;
    out->nBits = bits;
    out->nRate = rate;
    out->nFrames = (uint32_t)frames;
    return true;
}

// ---------------------------------------------------------------------------------------
// Mixing

// One source frame as 16-bit left and right values.
template <uint32_t BITS, uint32_t CH>
inline void Fetch(const uint8_t* frames, uint32_t i, int32_t& l, int32_t& r)
{
    if (BITS == 8) {
        const uint8_t* f = frames + i * CH;
        l = ((int32_t)f[0] - 128) << 8;
        r = CH == 2 ? ((int32_t)f[1] - 128) << 8 : l;
    } else {
        const uint8_t* f = frames + i * CH * 2;
        l = (int16_t)(f[0] | (f[1] << 8));
        r = CH == 2 ? (int16_t)(f[2] | (f[3] << 8)) : l;
    }
}

// Adds `frames` output frames of one sample into `acc` (OUT_CH values a frame) with gain
// `gain` (16.16), linear interpolation between source frames, looping as the sample says.
// Returns false when the sample has ended.
template <uint32_t BITS, uint32_t CH, uint32_t OUT_CH>
bool MixInto(Sample& s, int32_t* acc, uint32_t frames, int32_t gain)
{
    const uint8_t* src = s.wave.pFrames;
    const uint64_t total = (uint64_t)s.wave.nFrames << 32;
    uint64_t pos = s.nPos;
    const uint64_t step = s.nStep;
    for (uint32_t n = 0; n < frames; ++n) {
        if (pos >= total) {
            if (s.nLoopCount == 0 || s.nLoopsLeft > 0) {
                if (s.nLoopCount != 0)
                    --s.nLoopsLeft;
                pos -= total;
                if (pos >= total)
                    pos = 0;
            } else {
                s.nPos = pos;
                return false;
            }
        }
        const uint32_t i = (uint32_t)(pos >> 32);
        const int32_t frac = (int32_t)((uint32_t)pos >> 16);   // 0..65535
        int32_t l, r;
        Fetch<BITS, CH>(src, i, l, r);
        if (frac != 0) {
            int32_t l2, r2;
            Fetch<BITS, CH>(src, i + 1 < s.wave.nFrames ? i + 1 : i, l2, r2);
            l += (int32_t)(((int64_t)(l2 - l) * frac) >> 16);
            r += (int32_t)(((int64_t)(r2 - r) * frac) >> 16);
        }
        if (OUT_CH == 1) {
            const int32_t m = CH == 2 ? (l + r) >> 1 : l;
            acc[n] += (int32_t)(((int64_t)m * gain) >> 16);
        } else {
            acc[2 * n] += (int32_t)(((int64_t)l * gain) >> 16);
            acc[2 * n + 1] += (int32_t)(((int64_t)r * gain) >> 16);
        }
        pos += step;
    }
    s.nPos = pos;
    // Ended with its last frame: done now, not one mixing pass later.
    return !(pos >= total && s.nLoopCount != 0 && s.nLoopsLeft == 0);
}

typedef bool (*MIXFUNC)(Sample&, int32_t*, uint32_t, int32_t);

MIXFUNC PickMixer(uint32_t bits, uint32_t ch, uint32_t outCh)
{
    static const MIXFUNC table[2][2][2] = {
        {{MixInto<8, 1, 1>, MixInto<8, 1, 2>}, {MixInto<8, 2, 1>, MixInto<8, 2, 2>}},
        {{MixInto<16, 1, 1>, MixInto<16, 1, 2>}, {MixInto<16, 2, 1>, MixInto<16, 2, 2>}},
    };
    return table[bits == 16][ch == 2][outCh == 2];
}

// Mixes `frames` frames of every playing sample of `d` into `out` in the driver's format.
// Called with the lock held.
void MixDriver(Driver* d, uint8_t* out, uint32_t frames)
{
    while (frames > 0) {
        const uint32_t n = frames < MIX_FRAMES ? frames : MIX_FRAMES;
        const uint32_t values = n * d->nChannels;
        std::memset(d->aAccum, 0, values * sizeof(int32_t));
        for (Sample& s : d->aSamples) {
            if (!s.bInUse || s.nStatus != AIL_PLAYING)
                continue;
            // Unity at full sample volume and master volume 127.
            const int32_t gain = (int32_t)(((int64_t)s.nVolume * d->nMasterVolume * 65536) /
                                           ((int64_t)AIL_SAMPLE_FULL_VOLUME * AIL_MAX_VOLUME));
            MIXFUNC mix = PickMixer(s.wave.nBits, s.wave.nChannels, d->nChannels);
            if (!mix(s, d->aAccum, n, gain))
                s.nStatus = AIL_DONE;
        }
        if (d->nBits == 8) {
            for (uint32_t i = 0; i < values; ++i) {
                int32_t v = d->aAccum[i];
                v = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
                out[i] = (uint8_t)((v >> 8) + 128);
            }
            out += values;
        } else {
            int16_t* o = reinterpret_cast<int16_t*>(out);
            for (uint32_t i = 0; i < values; ++i) {
                int32_t v = d->aAccum[i];
                o[i] = (int16_t)(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
            }
            out += values * 2;
        }
        frames -= n;
    }
}

// ---------------------------------------------------------------------------------------
// Driver and handle tables

// The open driver or the allocated sample a handle names; null, noted as the last error,
// for a stale or foreign handle (lock held).
Driver* FindDriver(HDIGDRIVER h) { return mss::FindDriver(g_apDrivers, h, "Not an open digital driver"); }

Sample* FindSample(HSAMPLE h)
{
    return mss::FindItem(g_apDrivers, &Driver::aSamples, h, "Not an allocated sample handle");
}

int64_t Counter()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
}

int64_t CounterRate()
{
    static const int64_t rate = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    return rate;
}

// Counter counts in `ms` milliseconds, and milliseconds in `counts`.
int64_t CountsOf(uint32_t ms) { return CounterRate() * ms / 1000; }
int64_t MsOf(int64_t counts) { return counts * 1000 / CounterRate(); }

// Blocks handed to the device and not yet played back.
uint32_t BlocksQueued(const Driver* d)
{
    uint32_t n = 0;
    for (const WAVEHDR& h : d->aHeaders)
        n += !(h.dwFlags & WHDR_DONE);
    return n;
}

// The depth after a gap or a loss: at least `depth` blocks, kept for CALM_MS (lock held).
void Deepen(Driver* d, uint32_t depth, DWORD now)
{
    d->nDepth = depth < MAX_BLOCKS ? depth : MAX_BLOCKS;
    d->nCalmUntil = now + CALM_MS;
    d->nWindowStart = now;
    d->nFewest = MAX_BLOCKS;
    d->bMeasured = 1;
}

// The depth after blocks came back with `queued` blocks still at the device, `dry` when
// a gap began with the device holding less than DRY_BLOCKS (lock held).
void AdaptDepth(Driver* d, uint32_t queued, bool dry, DWORD now)
{
    // (A paced device takes every block at each burst: only its gaps count.)
    if ((queued == 0 && !d->bPaced) || dry) {
        Deepen(d, d->nDepth + GROW_BLOCKS, now);
        return;
    }
    if (queued < d->nFewest)
        d->nFewest = queued;
    if ((LONG)(now - d->nCalmUntil) < 0 || now - d->nWindowStart < (d->bMeasured ? SHRINK_MS : FIRST_SHRINK_MS))
        return;
    if (d->nFewest >= SAFE_BLOCKS) {
        if (d->nDepth > d->nMinDepth)
            --d->nDepth;
    } else {
        ++d->stats.nThinWindows;
    }
    d->nWindowStart = now;
    d->nFewest = MAX_BLOCKS;
}

// The reason a lost output gives, as the calling thread's last error.
void SetLostError()
{
    mss::SetError("The wave output device stopped playing (no block came back in %u ms)", (unsigned)LOST_MS);
}

// The device gave nothing back for LOST_MS: every sample on the output ends, cut short
// (lock held). The output thread writes no error text: the program learns of the cut from
// its own calls (AIL_sample_cut, and the refusals of a lost output).
void LoseOutput(Driver* d)
{
    d->bLost = 1;
    d->bFed = 0;
    d->bDry = 0;
    d->bPaced = 0;
    d->bPlaying = 0;
    ++d->stats.nLosses;
    for (Sample& s : d->aSamples)
        if (s.bInUse && (s.nStatus == AIL_PLAYING || s.nStatus == AIL_STOPPED)) {
            s.nStatus = AIL_DONE;
            s.nStartCounter = 0;
            s.bCut = 1;
        }
}

// The device's position in frames (outside the lock: the system takes its own lock for
// it); false when the device does not tell it.
bool DevicePosition(const Driver* d, uint32_t* frames)
{
    MMTIME t = {};
    t.wType = TIME_SAMPLES;
    if (waveOutGetPosition(d->hWaveOut, &t, sizeof t) != MMSYSERR_NOERROR)
        return false;
    if (t.wType == TIME_SAMPLES)
        *frames = t.u.sample;
    else if (t.wType == TIME_BYTES)
        *frames = t.u.cb / d->nFrameBytes;
    else
        return false;
    return true;
}

// The frames the output's rate plays in `counts` of the counter.
int64_t FramesIn(const Driver* d, int64_t counts) { return counts * d->nRate / CounterRate(); }

// Whether the device takes its data at its own clock's pace (see PACE_MS), from a look at
// `now` whose lead is `lead` (lock held). A device becomes paced at the end of a window of
// PACE_MS in which it took no faster than its rate allows, and stays so until it runs
// LEAD_MS ahead of its rate (a device that makes up for a stall takes faster for a while).
void WatchPace(Driver* d, int64_t lead, int64_t now)
{
    if (lead < d->nLeadLow)
        d->nLeadLow = lead;
    const bool within = lead - d->nLeadLow <= FramesIn(d, CountsOf(LEAD_MS));
    if (!within)
        d->bPaced = 0;
    if (now - d->nPaceFrom < CountsOf(PACE_MS))
        return;
    if (within && (d->nTaken - d->nPaceTaken) * 8 <= FramesIn(d, now - d->nPaceFrom) * PACE_SLACK_PER_8)
        d->bPaced = 1;
    d->nPaceFrom = now;
    d->nPaceTaken = d->nTaken;
}

// A gap begins, counted once until the device is fed again (lock held); false when the
// device is in one already.
bool CountGap(Driver* d)
{
    if (d->bDry)
        return false;
    d->bDry = 1;
    ++d->stats.nGaps;
    return true;
}

// A look at the device's position `pos`, read at `now` after `queued` blocks were found
// still at the device (lock held): counts a gap when the device runs dry (see DRY_MS and
// PACE_MS), and adds how long the position stood in it once it moves again (as far as the
// thread saw it stand). Not for a lost output, which has its own rule, nor before the device
// plays (its start, however late it came, and its start again after a loss). A thread that
// comes late to look and finds the device with nothing left to play takes it to have stood
// since its last look. True when a gap begins that a deeper queue could have spared: the
// device held less than DRY_BLOCKS (or was left with nothing for the time the thread was
// away), or a paced device ran dry.
bool WatchPosition(Driver* d, uint32_t pos, uint32_t queued, int64_t now)
{
    static const int64_t lateCounts = CountsOf(2 * BLOCK_MS), dryCounts = CountsOf(DRY_MS);
    const int64_t last = d->nLastLook;
    const bool late = now - last > lateCounts;
    d->nLastLook = now;
    d->stats.nLateLooks += late;
    // The blocks were counted before the position was read: a block given back since then
    // is still counted as held, never the other way round.
    const uint32_t back = d->nHanded - queued * d->nBlockFrames;
    const int32_t held = (int32_t)(pos - back);
    // The sound it still had at the last look: what it had not given back then, and the
    // blocks handed on after the look.
    const int64_t had = (int64_t)(d->nHanded - d->nBackFrames) * CounterRate() / d->nRate;
    d->nBackFrames = back;
    const bool empty = held < (int32_t)(DRY_BLOCKS * d->nBlockFrames) || now - last > had;
    const bool waiting = (int32_t)(d->nHanded - pos) > 0;
    const bool moved = pos != d->nLastPos;
    // What a paced device had at the last look, at the least (frames): the blocks it had not
    // taken yet, and in its own buffers as much as its lead stood above the lowest it had
    // (where its buffers held nothing or more; it plays no faster than its rate).
    const int64_t paced = (int32_t)(d->nHanded - d->nLastPos) + (d->nLeadLast - d->nLeadLow);
    if (moved) {
        if (d->bDry && !d->bPaced)
            d->stats.nGapMs += (unsigned long)MsOf((late ? last : now) - d->nStillFrom);
        d->nTaken += (int32_t)(pos - d->nLastPos);
        d->nLastPos = pos;
        d->nStillFrom = now;
        d->nWatched = 0;
        if (!d->bPlaying) {
            // The device starts: its lead and its pace are measured from here.
            d->nLeadLow = d->nLeadLast = d->nTaken - FramesIn(d, now - d->nOpened);
            d->nPaceFrom = now;
            d->nPaceTaken = d->nTaken;
        }
        d->bPlaying = 1;
    } else if (waiting) {
        d->nWatched += late ? lateCounts : now - last;   // of a late look, a timely one's share
    }
    if (late && !waiting && last < d->nStillFrom)
        d->nStillFrom = last;
    if (d->bLost || !d->bPlaying)
        return false;
    const int64_t lead = d->nTaken - FramesIn(d, now - d->nOpened);
    WatchPace(d, lead, now);
    d->nLeadLast = lead;
    if (d->bPaced) {
        // Only a thread away for longer than the sound it had left (see PACE_MS), by more
        // than the DRY_MS that the other rules let a device stand: that bound leaves out the
        // device's own buffers, and a busy machine's short holds of the thread went past it
        // by a few ms with nothing heard.
        const int64_t away = FramesIn(d, now - last);
        if (away <= paced + FramesIn(d, dryCounts)) {
            d->bDry = 0;
            return false;
        }
        if (!CountGap(d))
            return false;
        d->stats.nGapMs += (unsigned long)((away - paced) * 1000 / d->nRate);
        return true;
    }
    if (!d->bFed) {
        d->bFed = !empty;
        return false;
    }
    if (!empty && d->nWatched < dryCounts) {
        if (moved)
            d->bDry = 0;
        return false;
    }
    return CountGap(d) && empty;
}

// Takes back the blocks the device has played, adapts the depth to what it still holds
// (`dry`: a gap began with it holding less than DRY_BLOCKS), and applies the rule for a
// device that stopped playing (lock held). A lost output whose device gives a block back
// again is used again.
void WatchDevice(Driver* d, bool dry)
{
    const DWORD now = GetTickCount();
    uint32_t back = 0;
    for (WAVEHDR& h : d->aHeaders)
        if (h.dwUser && (h.dwFlags & WHDR_DONE)) {
            h.dwUser = 0;
            ++back;
        }
    const DWORD since = now - d->nLastWake;
    d->nLastWake = now;
    if (back) {
        d->nSilentMs = 0;
        if (d->bLost) {
            d->bLost = 0;
            Deepen(d, MAX_BLOCKS, now);
        } else {
            AdaptDepth(d, BlocksQueued(d), dry, now);
        }
        d->stats.nBlocks = d->nDepth;
    } else if (!d->bLost) {
        d->nSilentMs += since < (DWORD)LATE_MS ? since : (DWORD)LATE_MS;
        if (d->nSilentMs >= LOST_MS)
            LoseOutput(d);
        else if (dry)
            Deepen(d, d->nDepth + GROW_BLOCKS, now);   // a gap seen while none came back
        d->stats.nBlocks = d->nDepth;
    }
}

// Mixes the blocks the device has played back and hands them on again, in the ring's
// order, up to the output's depth. Takes the lock for the mixing only: the device may take
// its time over a block, and the program's calls need not wait for it.
void RefillBlocks(Driver* d)
{
    for (;;) {
        WAVEHDR& h = d->aHeaders[d->nNext];
        // The samples started since the last block, which this one is the first to hold.
        int64_t starts[MAX_SAMPLES];
        uint32_t numStarts = 0;
        uint32_t ahead;
        // Only this thread hands blocks on and takes them back: the count needs no lock.
        const uint32_t queued = BlocksQueued(d);
        uint32_t pos = 0;
        const bool known = DevicePosition(d, &pos);
        {
            mss::Guard guard;
            WatchDevice(d, known && WatchPosition(d, pos, queued, Counter()));
            ahead = BlocksQueued(d);
            if (d->bQuit || !(h.dwFlags & WHDR_DONE) || ahead >= d->nDepth)
                return;
            if (h.dwUser)
                continue;   // it came back just after the look: taken back first
            for (Sample& s : d->aSamples)
                if (s.bInUse && s.nStatus == AIL_PLAYING && s.nStartCounter) {
                    starts[numStarts++] = s.nStartCounter;
                    s.nStartCounter = 0;
                }
            MixDriver(d, reinterpret_cast<uint8_t*>(h.lpData), d->nBlockFrames);
            h.dwFlags &= ~WHDR_DONE;
            h.dwUser = 1;
        }
        const MMRESULT written = waveOutWrite(d->hWaveOut, &h, sizeof h);
        const int64_t now = Counter();
        mss::Guard guard;
        // A device that refuses the block keeps it for the next round: the samples still
        // move on, and a device that takes nothing for LOST_MS counts as lost.
        if (written != MMSYSERR_NOERROR) {
            h.dwUser = 0;
            h.dwFlags |= WHDR_DONE;
            return;
        }
        MSSOUTPUTSTATS& st = d->stats;
        for (uint32_t i = 0; i < numStarts; ++i) {
            ++st.nHandoffs;
            st.nLastStart = starts[i];
            st.nLastHandoff = now;
            st.nLastAheadFrames = ahead * d->nBlockFrames;
        }
        ++st.nBlocksWritten;
        d->nHanded += d->nBlockFrames;
        d->nNext = (d->nNext + 1) % MAX_BLOCKS;
    }
}

DWORD WINAPI WaveThread(LPVOID param)
{
    Driver* d = static_cast<Driver*>(param);
    while (!d->bQuit) {
        RefillBlocks(d);
        // The device sets the event as each block is played; the time-out paces the retries
        // of a block the device refused.
        WaitForSingleObject(d->hEvent, BLOCK_MS);
    }
    return 0;
}

// Waits until the device has played every block handed to it, at most LOST_MS, four times
// as long as the deepest output lasts (a busy machine may be late with them; a device that
// stopped playing cannot hold the close, and a lost one is not waited for).
void PlayOut(Driver* d)
{
    const DWORD start = GetTickCount();
    while (!d->bLost && BlocksQueued(d) > 0 && GetTickCount() - start < LOST_MS)
        WaitForSingleObject(d->hEvent, 1);
}

// Reads a PCMWAVEFORMAT; false (with the error set) when the library cannot mix into it.
bool ReadFormat(const void* format, uint32_t& rate, uint32_t& channels, uint32_t& bits)
{
    if (!format) {
        mss::SetError("No output format given");
        return false;
    }
    const PCMWAVEFORMAT* f = static_cast<const PCMWAVEFORMAT*>(format);
    rate = f->wf.nSamplesPerSec;
    channels = f->wf.nChannels;
    bits = f->wBitsPerSample;
    if (f->wf.wFormatTag != WAVE_FORMAT_PCM || (channels != 1 && channels != 2) ||
        (bits != 8 && bits != 16) || rate == 0 || rate > MAX_RATE) {
        mss::SetError("Unsupported output format");
        return false;
    }
    return true;
}

// A new driver, not yet in the table, or null (error set).
Driver* NewDriver(uint32_t rate, uint32_t channels, uint32_t bits)
{
    Driver* d = new (std::nothrow) Driver();
    if (!d) {
        mss::SetError("Out of memory");
        return nullptr;
    }
    d->nRate = rate;
    d->nChannels = channels;
    d->nBits = bits;
    d->nFrameBytes = channels * bits / 8;
    d->nMasterVolume = AIL_MAX_VOLUME;
    const long least = mss::Clamp(mss::GetPreference(AIL_PREF_MIN_LATENCY), 0, MAX_BLOCKS * BLOCK_MS);
    d->nMinDepth = (uint32_t)mss::Clamp((least + BLOCK_MS - 1) / BLOCK_MS, MIN_BLOCKS, MAX_BLOCKS);
    for (Sample& s : d->aSamples) {
        s.pDriver = d;
        s.nStatus = AIL_FREE;
    }
    return d;
}

// Puts a driver into a free table entry and gives out its handle; null (error set) when all
// are taken.
HDIGDRIVER AddDriver(Driver* d)
{
    if (HDIGDRIVER h = mss::AddDriver(g_apDrivers, d))
        return h;
    mss::SetError("Too many digital drivers open");
    return nullptr;
}

// Ends the thread and the wave output of a driver taken out of the table, then frees it.
// What the thread handed on plays out first, so that a sample's end is heard even when
// the output closes right after it.
void DestroyDriver(Driver* d)
{
    if (d->hThread) {
        InterlockedExchange(&d->bQuit, 1);
        SetEvent(d->hEvent);
        WaitForSingleObject(d->hThread, INFINITE);
        CloseHandle(d->hThread);
        PlayOut(d);
    }
    if (d->hWaveOut) {
        waveOutReset(d->hWaveOut);
        for (WAVEHDR& h : d->aHeaders)
            if (h.dwFlags & WHDR_PREPARED)
                waveOutUnprepareHeader(d->hWaveOut, &h, sizeof h);
        waveOutClose(d->hWaveOut);
    }
    if (d->hEvent)
        CloseHandle(d->hEvent);
    delete[] d->pBuffers;
    delete d;
}

// Opens the wave output of a new driver and starts its thread; false, with the reason in
// `why`, when the device refuses. Runs outside the lock, so it never touches the library's
// error text itself.
bool StartOutput(Driver* d, long device, HWAVEOUT* waveOut, char* why, size_t whySize)
{
    if (waveOutGetNumDevs() == 0) {
        snprintf(why, whySize, "No wave output device");
        return false;
    }
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = (WORD)d->nChannels;
    f.nSamplesPerSec = d->nRate;
    f.wBitsPerSample = (WORD)d->nBits;
    f.nBlockAlign = (WORD)d->nFrameBytes;
    f.nAvgBytesPerSec = d->nRate * d->nFrameBytes;
    d->hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!d->hEvent) {
        snprintf(why, whySize, "Could not create the output event");
        return false;
    }
    const UINT id = device < 0 ? WAVE_MAPPER : (UINT)device;
    MMRESULT r = waveOutOpen(&d->hWaveOut, id, &f, (DWORD_PTR)d->hEvent, 0, CALLBACK_EVENT);
    if (r != MMSYSERR_NOERROR) {
        d->hWaveOut = nullptr;
        snprintf(why, whySize, "Wave output device %ld refused the format (error %u)", device, (unsigned)r);
        return false;
    }
    d->nBlockFrames = d->nRate * BLOCK_MS / 1000;
    if (d->nBlockFrames == 0)
        d->nBlockFrames = 1;
    const uint32_t bytes = d->nBlockFrames * d->nFrameBytes;
    d->pBuffers = new (std::nothrow) uint8_t[(size_t)bytes * MAX_BLOCKS];
    if (!d->pBuffers) {
        snprintf(why, whySize, "Out of memory");
        return false;
    }
    d->stats.nRate = d->nRate;
    d->stats.nBlockFrames = d->nBlockFrames;
    d->nDepth = MAX_BLOCKS;
    d->nFewest = MAX_BLOCKS;
    d->nWindowStart = d->nCalmUntil = d->nLastWake = GetTickCount();
    d->nLastLook = d->nStillFrom = d->nOpened = Counter();
    d->stats.nBlocks = d->nDepth;
    for (uint32_t i = 0; i < MAX_BLOCKS; ++i) {
        WAVEHDR& h = d->aHeaders[i];
        h.lpData = reinterpret_cast<LPSTR>(d->pBuffers + (size_t)i * bytes);
        h.dwBufferLength = bytes;
        std::memset(h.lpData, d->nBits == 8 ? 0x80 : 0, bytes);
        if (waveOutPrepareHeader(d->hWaveOut, &h, sizeof h) != MMSYSERR_NOERROR) {
            snprintf(why, whySize, "Could not prepare the output buffers");
            return false;
        }
        h.dwFlags |= WHDR_DONE;   // the thread fills every block first
    }
    d->hThread = CreateThread(nullptr, 0, WaveThread, d, 0, nullptr);
    if (!d->hThread) {
        snprintf(why, whySize, "Could not start the output thread");
        return false;
    }
    SetThreadPriority(d->hThread, THREAD_PRIORITY_TIME_CRITICAL);
    d->stats.hWaveOut = d->hWaveOut;
    if (waveOut)
        *waveOut = d->hWaveOut;
    return true;
}

// Owner of a driver not yet in the table: every error path gives back what was made.
struct DriverOwner {
    void operator()(Driver* d) const { DestroyDriver(d); }
};

long OpenDriver(HDIGDRIVER* driver, HWAVEOUT* waveOut, long device, const void* format, bool output)
{
    if (driver)
        *driver = nullptr;
    if (waveOut)
        *waveOut = nullptr;
    std::unique_ptr<Driver, DriverOwner> d;
    {
        mss::Guard guard;
        mss::ClearError();
        if (!driver) {
            mss::SetError("No driver pointer given");
            return -1;
        }
        uint32_t rate, channels, bits;
        if (!ReadFormat(format, rate, channels, bits))
            return -1;
        d.reset(NewDriver(rate, channels, bits));
        if (!d)
            return -1;
        if (!output) {
            if (!(*driver = AddDriver(d.get())))
                return -1;
            d.release();
            return 0;
        }
    }
    // The device is opened outside the lock (the system may call back into the process);
    // the driver joins the table once its output runs.
    char why[256] = "";
    if (StartOutput(d.get(), device, waveOut, why, sizeof why)) {
        mss::Guard guard;
        if ((*driver = AddDriver(d.get()))) {
            d.release();
            return 0;
        }
        snprintf(why, sizeof why, "%s", mss::GetError());
    }
    // The output goes (its thread is joined outside the lock); the reason stays.
    if (waveOut)
        *waveOut = nullptr;
    d.reset();
    mss::Guard guard;
    mss::SetError("%s", why);
    return -1;
}

void CloseDriver(HDIGDRIVER driver)
{
    Driver* d;
    {
        mss::Guard guard;
        d = FindDriver(driver);
        if (!d)
            return;
        mss::RemoveDriver(g_apDrivers, d);
    }
    DestroyDriver(d);
}

} // namespace

void mss::CloseAllDigital() { CloseAll(g_apDrivers, [](HDIGDRIVER h) { CloseDriver(h); }); }

extern "C" {

AILEXPORT long AILCALL AIL_waveOutOpen(HDIGDRIVER* driver, HWAVEOUT* waveOut, long device,
                                       const void* format)
{
    return OpenDriver(driver, waveOut, device, format, true);
}

AILEXPORT long AILCALL MssOpenMixer(HDIGDRIVER* driver, const void* format)
{
    return OpenDriver(driver, nullptr, 0, format, false);
}

AILEXPORT void AILCALL AIL_waveOutClose(HDIGDRIVER driver) { CloseDriver(driver); }

AILEXPORT void AILCALL AIL_set_digital_master_volume(HDIGDRIVER driver, long volume)
{
    mss::Guard guard;
    if (Driver* d = FindDriver(driver))
        d->nMasterVolume = mss::Clamp(volume, 0, AIL_MAX_VOLUME);
}

AILEXPORT long AILCALL AIL_digital_master_volume(HDIGDRIVER driver)
{
    mss::Guard guard;
    Driver* d = FindDriver(driver);
    return d ? d->nMasterVolume : 0;
}

AILEXPORT HSAMPLE AILCALL AIL_allocate_sample_handle(HDIGDRIVER driver)
{
    mss::Guard guard;
    mss::ClearError();
    Driver* d = FindDriver(driver);
    if (!d)
        return nullptr;
    if (d->bLost) {
        SetLostError();
        return nullptr;
    }
    for (Sample& s : d->aSamples) {
        if (s.bInUse)
            continue;
        std::memset(&s.wave, 0, sizeof s.wave);
        s.nStatus = AIL_DONE;
        s.bHasData = 0;
        s.nPos = 0;
        s.nStep = 1ULL << 32;
        s.nLoopCount = 1;
        s.nLoopsLeft = 0;
        s.nVolume = AIL_SAMPLE_FULL_VOLUME;
        s.nStartCounter = 0;
        s.bCut = 0;
        s.szRefusal[0] = 0;
        return mss::GiveItem(d, &Driver::aSamples, s);
    }
    mss::SetError("All %u sample handles are in use", (unsigned)MAX_SAMPLES);
    return nullptr;
}

AILEXPORT void AILCALL AIL_release_sample_handle(HSAMPLE sample)
{
    mss::Guard guard;
    if (Sample* s = FindSample(sample)) {
        mss::ForgetItem(*s);
        s->nStatus = AIL_FREE;
        s->bHasData = 0;
        s->bCut = 0;
    }
}

AILEXPORT void AILCALL AIL_init_sample(HSAMPLE sample)
{
    mss::Guard guard;
    if (Sample* s = FindSample(sample)) {
        s->nStatus = AIL_DONE;
        s->bHasData = 0;
        s->nPos = 0;
        s->nLoopCount = 1;
        s->nLoopsLeft = 0;
        s->nVolume = AIL_SAMPLE_FULL_VOLUME;
        s->nStartCounter = 0;
        s->bCut = 0;
        s->szRefusal[0] = 0;
    }
}

AILEXPORT long AILCALL AIL_set_sample_file(HSAMPLE sample, const void* file, long block)
{
    mss::Guard guard;
    mss::ClearError();
    Sample* s = FindSample(sample);
    if (!s)
        return 0;
    s->nStatus = AIL_DONE;
    s->bHasData = 0;
    s->nPos = 0;
    s->bCut = 0;
    if (!file) {
        snprintf(s->szRefusal, sizeof s->szRefusal, "No sample file given");
        mss::SetError("%s", s->szRefusal);
        return 0;
    }
    WaveData w;
    if (!ParseWave(static_cast<const uint8_t*>(file), &w, s->szRefusal, sizeof s->szRefusal)) {
        mss::SetError("%s", s->szRefusal);
        return 0;
    }
    s->wave = w;
    s->bHasData = 1;
    s->szRefusal[0] = 0;
    s->nStep = ((uint64_t)w.nRate << 32) / s->pDriver->nRate;
    return 1;
}

AILEXPORT void AILCALL AIL_set_sample_loop_count(HSAMPLE sample, long count)
{
    mss::Guard guard;
    if (Sample* s = FindSample(sample)) {
        s->nLoopCount = count < 0 ? 1 : count;
        s->nLoopsLeft = s->nLoopCount > 0 ? s->nLoopCount - 1 : 0;
    }
}

AILEXPORT void AILCALL AIL_set_sample_volume(HSAMPLE sample, long volume)
{
    mss::Guard guard;
    if (Sample* s = FindSample(sample))
        s->nVolume = mss::Clamp(volume, 0, AIL_SAMPLE_MAX_VOLUME);
}

AILEXPORT void AILCALL AIL_start_sample(HSAMPLE sample)
{
    mss::Guard guard;
    mss::ClearError();
    Sample* s = FindSample(sample);
    if (!s)
        return;
    s->bCut = 0;
    if (!s->bHasData) {
        mss::SetError("%s", s->szRefusal[0] ? s->szRefusal : "The sample has no file");
        s->nStatus = AIL_DONE;
        return;
    }
    if (s->pDriver->bLost) {
        // Refused, and never to be heard: cut short as the samples the loss ended were.
        SetLostError();
        s->nStatus = AIL_DONE;
        s->bCut = 1;
        return;
    }
    s->nPos = 0;
    s->nLoopsLeft = s->nLoopCount > 0 ? s->nLoopCount - 1 : 0;
    s->nStatus = AIL_PLAYING;
    s->nStartCounter = Counter();
}

AILEXPORT void AILCALL AIL_stop_sample(HSAMPLE sample)
{
    mss::Guard guard;
    Sample* s = FindSample(sample);
    if (s && s->nStatus == AIL_PLAYING)
        s->nStatus = AIL_STOPPED;
}

AILEXPORT void AILCALL AIL_resume_sample(HSAMPLE sample)
{
    mss::Guard guard;
    Sample* s = FindSample(sample);
    if (s && s->nStatus == AIL_STOPPED)
        s->nStatus = AIL_PLAYING;
}

AILEXPORT unsigned long AILCALL AIL_sample_status(HSAMPLE sample)
{
    mss::Guard guard;
    Sample* s = FindSample(sample);
    return s ? s->nStatus : (unsigned long)AIL_FREE;
}

AILEXPORT long AILCALL AIL_sample_cut(HSAMPLE sample)
{
    mss::Guard guard;
    mss::ClearError();
    Sample* s = FindSample(sample);
    if (!s || !s->bCut)
        return 0;
    SetLostError();
    return 1;
}

AILEXPORT void AILCALL MssMixFrames(HDIGDRIVER driver, void* out, long frames)
{
    mss::Guard guard;
    Driver* d = FindDriver(driver);
    if (!d || !out || frames <= 0)
        return;
    MixDriver(d, static_cast<uint8_t*>(out), (uint32_t)frames);
}

AILEXPORT long AILCALL MssGetOutputStats(HDIGDRIVER driver, MSSOUTPUTSTATS* stats)
{
    mss::Guard guard;
    Driver* d = FindDriver(driver);
    if (!d || !d->hWaveOut || !stats)
        return -1;
    *stats = d->stats;
    stats->bPaced = d->bPaced;
    return 0;
}

} // extern "C"
