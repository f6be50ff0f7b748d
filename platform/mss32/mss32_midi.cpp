// MIDI output: XMIDI sequences (IFF FORM/CAT XMID with an optional FORM XDIR, events in
// the EVNT chunk, note-ons carrying their duration, intervals counted at 120 Hz) played as
// MIDI messages to the system's MIDI output on a timing thread, or to a recorder.
//
// A MIDI port takes about 1 ms for a message (31 250 baud), so no message is sent with the
// library's lock held: the sequencer and the calls post their messages to the driver under
// the lock, and one thread at a time sends them after it, one by one, in the order that
// mss32.h gives (the sequence's stream first, then the volumes the program set). A driver
// takes all its memory when it opens: its stream has a fixed room, in which the note-off of
// every sounding note has its place kept, so that nothing that silences a note ever needs
// memory.
#include "mss32_internal.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

enum : uint32_t {
    MAX_DRIVERS = 4,
    MAX_SEQUENCES = 8,
    MAX_NOTES = 128,              // notes sounding at once in one sequence
    MAX_FOR_LOOPS = 4,            // nested loops of the XMIDI loop controllers
    MAX_EVENTS_AT_ONCE = 100000,  // events of one moment before a sequence counts as endless
    TICKS_PER_SECOND = 120,
    STREAM_ROOM = AIL_MIDI_STREAM_ROOM,   // messages of a driver's stream not yet sent
    EVENT_ROOM = 3,               // the most one event adds to the stream: the channel's first
                                  // volume, the message, and a note-off (made or kept room for)
    RAMP_ROOM = 16,               // the most one step of a volume ramp adds: a channel volume each
    MAX_VALUES = MAX_SEQUENCES * 16,   // volumes the program set: one a sequence and channel
    CC_VOLUME = 7,
    CC_FOR = 116,                 // XMIDI: start of a loop, the value its count (0: ever)
    CC_NEXT = 117,                // XMIDI: end of a loop
    CC_XMIDI_FIRST = 110,         // 110 to 120 are XMIDI's own controllers, never sent
    CC_XMIDI_LAST = 120,
    DEFAULT_CHANNEL_VOLUME = 100,
};

struct Note {
    uint32_t nLeft;               // intervals until its note-off
    uint8_t nChannel;
    uint8_t nKey;
};

struct ForLoop {
    uint32_t nStart;              // event offset after the FOR controller
    uint32_t nLeft;               // passes still to make (0: for ever)
    int bForever;
    uint32_t nPassTime;           // the sequence's time when the running pass began
};

struct MidiDriver;

struct Sequence {
    MidiDriver* pDriver;
    int bInUse;
    uintptr_t nSerial;            // of its handle (0 while free)
    unsigned long nStatus;
    const uint8_t* pEvents;       // the EVNT chunk's data
    uint32_t nEventBytes;
    uint32_t nPos;
    uint32_t nWait;               // intervals before the next event
    long nLoopCount;              // 0: until stopped
    long nLoopsLeft;
    long nVolume;                 // 0 to 127
    long nRampFrom;
    long nRampTicks;              // length of the running volume ramp (0: none)
    long nRampDone;
    long nRampTo;
    Note aNotes[MAX_NOTES];
    uint32_t nNotes;
    ForLoop aLoops[MAX_FOR_LOOPS];
    uint32_t nLoops;
    uint8_t aChannelVolume[16];   // the sequence's own CC 7 values
    uint16_t nUsedChannels;       // bit per channel the sequence has spoken on
    int bEnded;                   // the events are used up; waits for its notes
    uint32_t nTime;               // intervals its events have waited since the start
    uint32_t nMomentEvents;       // events read since time last passed
};

// A message posted under the lock, sent after it.
struct Pending {
    uint32_t nTick;               // the interval it was made in
    uint32_t nMessage;
};

// A channel volume that the program set, waiting for the port.
struct Value {
    uint32_t nTick;
    uint32_t nMessage;
    uint32_t nSequence;           // the sequence it was set for (its place in the driver)
};

static_assert((STREAM_ROOM & (STREAM_ROOM - 1)) == 0, "message numbers wrap onto the ring");
static_assert(STREAM_ROOM >= MAX_SEQUENCES * MAX_NOTES + 1024, "room beyond the kept note-offs");

struct MidiDriver {
    uint32_t nSlot;               // its entry in the table
    uintptr_t nSerial;            // of its handle (0 once closed)
    HMIDIOUT hMidiOut;            // null for a recording driver
    MSSMIDIRECORDER pRecorder;
    void* pRecorderUser;
    int bManualClock;
    uint32_t nTick;               // intervals since the driver opened
    long nMasterVolume;
    Sequence aSequences[MAX_SEQUENCES];
    // The stream: a ring of messages numbered as they were posted; those from nSent to
    // nPosted wait for the port.
    Pending aStream[STREAM_ROOM];
    uint32_t nPosted;
    uint32_t nSent;
    // Per channel: the number of the volume step of a ramp that waits in the stream and may
    // take a newer step's value (no other volume of the channel was posted after it), and
    // the sequence it belongs to; bit c of nRampWaiting tells whether there is one.
    uint32_t aRampAt[16];
    uint32_t aRampOf[16];
    uint16_t nRampWaiting;
    // The volumes the program set, oldest first.
    Value aValues[MAX_VALUES];
    uint32_t nValues;
    int bSending;                 // a thread has the turn to send (one at a time)
    HANDLE hThread;
    HANDLE hQuit;                 // set with bQuit: wakes the timing thread when it sleeps
    std::atomic<int> bQuit{0};    // what the timing thread reads between two messages
};

MidiDriver* g_apDrivers[MAX_DRIVERS];
MSSMIDIRECORDER g_pRecorder;
void* g_pRecorderUser;
long g_bManualClock;

// ---------------------------------------------------------------------------------------
// Parsing

// A variable-length quantity of at most four bytes at p[*pos] within `end`.
bool ReadVlq(const uint8_t* p, uint32_t end, uint32_t* pos, uint32_t* value)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (*pos >= end)
            return false;
        const uint8_t b = p[(*pos)++];
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;
}

uint32_t DataBytes(uint8_t status)
{
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 1;
    default:
        return 2;
    }
}

// Walks the whole event stream once, so that playing never meets a damaged event.
bool CheckEvents(const uint8_t* p, uint32_t size, char* why, size_t whySize)
{
    uint32_t pos = 0;
    while (pos < size) {
        const uint8_t b = p[pos];
        if (b < 0x80) {
            ++pos;   // an interval byte
            continue;
        }
        const uint32_t at = pos++;
        if (b == 0xFF) {
            uint32_t len;
            if (pos >= size || p[pos] >= 0x80 || (++pos, !ReadVlq(p, size, &pos, &len)) ||
                len > size - pos) {
                snprintf(why, whySize, "Damaged meta event at offset %u", (unsigned)at);
                return false;
            }
            pos += len;
        } else if (b == 0xF0 || b == 0xF7) {
            uint32_t len;
            if (!ReadVlq(p, size, &pos, &len) || len > size - pos) {
                snprintf(why, whySize, "Damaged system exclusive event at offset %u", (unsigned)at);
                return false;
            }
            pos += len;
        } else if (b >= 0xF0) {
            snprintf(why, whySize, "Unknown event 0x%02X at offset %u", (unsigned)b, (unsigned)at);
            return false;
        } else {
            const uint32_t n = DataBytes(b);
            if (n > size - pos) {
                snprintf(why, whySize, "Event at offset %u runs past the end", (unsigned)at);
                return false;
            }
            for (uint32_t i = 0; i < n; ++i)
                if (p[pos + i] >= 0x80) {
                    snprintf(why, whySize, "Damaged event data at offset %u", (unsigned)at);
                    return false;
                }
            pos += n;
            uint32_t duration;
            if ((b & 0xF0) == 0x90 && !ReadVlq(p, size, &pos, &duration)) {
                snprintf(why, whySize, "Damaged note duration at offset %u", (unsigned)at);
                return false;
            }
        }
    }
    return true;
}

// The EVNT chunk of sequence `number` of an XMIDI image, read only within the chunk
// sizes that the image itself gives.
bool FindEvents(const uint8_t* p, long number, const uint8_t** events, uint32_t* size, char* why,
                size_t whySize)
{
    const auto sizeOf = ZylIffChunkSize;
    uint64_t off = 0;
    // An optional FORM XDIR first: its INFO chunk names the number of sequences.
    long count = -1;
    // A group's type is read only when its size says it holds one.
    auto damagedForm = [&](uint64_t at) {
        const uint64_t formSize = ZylGetBeU32(p + at + 4);
        if (formSize >= 4 && formSize <= 0x7FFFFFF0u)
            return false;
        snprintf(why, whySize, "Damaged FORM chunk");
        return true;
    };
    if (ZylIsChunkId(p, "FORM") && damagedForm(0))
        return false;
    if (ZylIsChunkId(p, "FORM") && ZylIsChunkId(p + 8, "XDIR")) {
        const uint64_t dirSize = ZylGetBeU32(p + 4);
        if (!mss::WalkWholeChunks(p, 12, 8 + dirSize, "the XDIR chunk", sizeOf,
                                  [&](const uint8_t* chunk, uint64_t sz) {
                                      if (ZylIsChunkId(chunk, "INFO") && sz >= 2)
                                          count = (long)ZylGetU16(chunk + 8);
                                      return false;
                                  },
                                  why, whySize))
            return false;
        off = 8 + dirSize + (dirSize & 1);
    }
    if (count >= 0 && number >= count) {
        snprintf(why, whySize, "No sequence %ld (the file holds %ld)", number, count);
        return false;
    }
    const uint8_t* form = nullptr;
    uint64_t formSize = 0;
    if (ZylIsChunkId(p + off, "CAT ")) {
        const uint64_t catSize = ZylGetBeU32(p + off + 4);
        if (catSize < 4 || catSize > 0x7FFFFFF0u || !ZylIsChunkId(p + off + 8, "XMID")) {
            snprintf(why, whySize, "Damaged CAT chunk");
            return false;
        }
        long index = 0;
        if (!mss::WalkWholeChunks(p, off + 12, off + 8 + catSize, "the CAT chunk", sizeOf,
                                  [&](const uint8_t* chunk, uint64_t sz) {
                                      if (!ZylIsChunkId(chunk, "FORM") || sz < 4 || !ZylIsChunkId(chunk + 8, "XMID"))
                                          return false;
                                      if (index++ != number)
                                          return false;
                                      form = chunk;
                                      formSize = sz;
                                      return true;
                                  },
                                  why, whySize))
            return false;
    } else if (ZylIsChunkId(p + off, "FORM") && damagedForm(off)) {
        return false;
    } else if (ZylIsChunkId(p + off, "FORM") && ZylIsChunkId(p + off + 8, "XMID") && number == 0) {
        form = p + off;
        formSize = ZylGetBeU32(p + off + 4);
    } else if (!ZylIsChunkId(p + off, "FORM")) {
        snprintf(why, whySize, "Not an XMIDI file");
        return false;
    }
    if (!form) {
        snprintf(why, whySize, "No sequence %ld in the file", number);
        return false;
    }
    *events = nullptr;
    if (!mss::WalkWholeChunks(form, 12, 8 + formSize, "its sequence", sizeOf,
                              [&](const uint8_t* chunk, uint64_t sz) {
                                  if (!ZylIsChunkId(chunk, "EVNT"))
                                      return false;
                                  *events = chunk + 8;
                                  *size = (uint32_t)sz;
                                  return true;
                              },
                              why, whySize))
        return false;
    if (!*events) {
        snprintf(why, whySize, "The sequence has no EVNT chunk");
        return false;
    }
    return CheckEvents(*events, *size, why, whySize);
}

// ---------------------------------------------------------------------------------------
// Sending

inline uint32_t Msg(uint32_t status, uint32_t a, uint32_t b) { return status | (a << 8) | (b << 16); }

inline uint32_t ChannelOf(uint32_t message) { return message & 0x0F; }
inline bool IsVolume(uint32_t message) { return (message & 0x7FF0) == (0xB0 | (CC_VOLUME << 8)); }

uint32_t Waiting(const MidiDriver* d) { return d->nPosted - d->nSent; }

// The note-offs the sounding notes of the driver's sequences will need.
uint32_t KeptForNotes(const MidiDriver* d)
{
    uint32_t n = 0;
    for (const Sequence& s : d->aSequences)
        if (s.bInUse)
            n += s.nNotes;
    return n;
}

// The room left in the stream beside the place kept for every sounding note's note-off.
uint32_t Room(const MidiDriver* d)
{
    const uint32_t used = Waiting(d) + KeptForNotes(d);
    return used < STREAM_ROOM ? STREAM_ROOM - used : 0;
}

// A message numbered `n` still waits for the port.
bool IsWaiting(const MidiDriver* d, uint32_t n) { return n - d->nSent < Waiting(d); }

// The program's volumes for channel c give way to a volume the stream has for it now.
void DropValues(MidiDriver* d, uint32_t c)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < d->nValues; ++i)
        if (ChannelOf(d->aValues[i].nMessage) != c)
            d->aValues[kept++] = d->aValues[i];
    d->nValues = kept;
}

// Puts a message at the end of the stream (lock held). The sequencer makes room for what it
// posts before it reads an event, and every note-off has its place kept, so the stream is
// never full here; were it so, the message would be refused with the reason noted.
void Post(MidiDriver* d, uint32_t message)
{
    if (Waiting(d) >= STREAM_ROOM) {
        mss::SetError("The MIDI stream is full: a message was dropped");
        return;
    }
    d->aStream[d->nPosted % STREAM_ROOM] = Pending{d->nTick, message};
    ++d->nPosted;
    if (IsVolume(message)) {
        const uint32_t c = ChannelOf(message);
        d->nRampWaiting &= (uint16_t)~(1u << c);
        DropValues(d, c);
    }
}

// A volume step of the ramp of sequence `seq`: it takes the place of the step before it
// while that one still waits and no other volume of the channel came after it.
void PostRampVolume(MidiDriver* d, uint32_t seq, uint32_t message)
{
    const uint32_t c = ChannelOf(message);
    const uint32_t at = d->aRampAt[c];
    if ((d->nRampWaiting & (1u << c)) && d->aRampOf[c] == seq && IsWaiting(d, at)) {
        d->aStream[at % STREAM_ROOM] = Pending{d->nTick, message};
        DropValues(d, c);
        return;
    }
    Post(d, message);
    d->aRampAt[c] = d->nPosted - 1;
    d->aRampOf[c] = seq;
    d->nRampWaiting |= (uint16_t)(1u << c);
}

// A volume the program set for sequence `seq`: a value of the same sequence and channel
// still waiting gives way to it, and it waits behind the values set before it.
void PostValue(MidiDriver* d, uint32_t seq, uint32_t message)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < d->nValues; ++i) {
        const Value& v = d->aValues[i];
        if (v.nSequence != seq || ChannelOf(v.nMessage) != ChannelOf(message))
            d->aValues[kept++] = v;
    }
    d->nValues = kept;
    if (d->nValues == MAX_VALUES)
        return;   // one a sequence and channel: never more than the table holds
    d->aValues[d->nValues++] = Value{d->nTick, message, seq};
}

// The next message for the port (lock held): the oldest of the stream, else the oldest of the
// program's volumes; false when nothing waits.
bool TakeNext(MidiDriver* d, Pending* next)
{
    if (Waiting(d) > 0) {
        *next = d->aStream[d->nSent % STREAM_ROOM];
        ++d->nSent;
        return true;
    }
    if (d->nValues > 0) {
        *next = Pending{d->aValues[0].nTick, d->aValues[0].nMessage};
        std::memmove(d->aValues, d->aValues + 1, (d->nValues - 1) * sizeof(Value));
        --d->nValues;
        return true;
    }
    return false;
}

// Hands one message to the device or the recorder (outside the lock).
void Send(MidiDriver* d, const Pending& m)
{
    if (d->pRecorder)
        d->pRecorder(d->pRecorderUser, m.nTick, m.nMessage);
    else if (d->hMidiOut)
        midiOutShortMsg(d->hMidiOut, m.nMessage);
}

// Gives the calling thread the turn to send the messages waiting for `d`, when there are
// some and no other thread has it (lock held).
bool TakeTurn(MidiDriver* d)
{
    if (d->bSending || (Waiting(d) == 0 && d->nValues == 0))
        return false;
    d->bSending = 1;
    return true;
}

// Sends the messages waiting for `d`, one by one, until none is left, then gives the turn
// back. Runs outside the lock, in the thread that took the turn; the driver lives while the
// turn is held (a close waits for it).
void Deliver(MidiDriver* d)
{
    for (;;) {
        Pending next;
        {
            mss::Guard guard;
            if (!TakeNext(d, &next)) {
                d->bSending = 0;
                return;
            }
        }
        Send(d, next);
    }
}

// The sending that a call arranges under the lock and that happens after it: an object of
// it is made before the lock's guard, so that it acts once the guard has let go.
class Outgoing {
public:
    Outgoing() = default;
    Outgoing(const Outgoing&) = delete;
    Outgoing& operator=(const Outgoing&) = delete;
    // What a call of the program or an interval of a manual clock posted for `d` goes out
    // after the lock (lock held): sent by this thread with a manual clock, else by the timing
    // thread between two messages or with its next interval (the sequencer's own resolution;
    // waking it at once would have it wait for this lock). Nothing here waits for the port.
    void After(MidiDriver* d)
    {
        if (d->bManualClock && TakeTurn(d))
            m_pSender = d;
    }
    ~Outgoing()
    {
        if (m_pSender)
            Deliver(m_pSender);
    }

private:
    MidiDriver* m_pSender = nullptr;
};

// The CC 7 value the device gets: the sequence's own value scaled by the sequence volume
// and the driver's master volume.
uint32_t ScaledVolume(const Sequence& s, uint32_t own)
{
    return (uint32_t)((own * (uint32_t)s.nVolume * (uint32_t)s.pDriver->nMasterVolume) /
                      (AIL_MAX_VOLUME * AIL_MAX_VOLUME));
}

bool FullVolume(const Sequence& s)
{
    return s.nVolume == AIL_MAX_VOLUME && s.pDriver->nMasterVolume == AIL_MAX_VOLUME;
}

uint32_t PlaceOf(const Sequence& s) { return (uint32_t)(&s - s.pDriver->aSequences); }

// Who changed the volume that every used channel gets again.
enum class VolumeFrom { Ramp, Program };

// Sends the scaled volume of every channel the sequence has used: a ramp's steps in the
// stream, the program's as values.
void ResendVolumes(Sequence& s, VolumeFrom from)
{
    for (uint32_t c = 0; c < 16; ++c) {
        if (!(s.nUsedChannels & (1u << c)))
            continue;
        const uint32_t m = Msg(0xB0 | c, CC_VOLUME, ScaledVolume(s, s.aChannelVolume[c]));
        if (from == VolumeFrom::Ramp)
            PostRampVolume(s.pDriver, PlaceOf(s), m);
        else
            PostValue(s.pDriver, PlaceOf(s), m);
    }
}

// Before the first message on a channel: a sequence below full volume sets the channel's
// volume first.
void UseChannel(Sequence& s, uint32_t c)
{
    if (s.nUsedChannels & (1u << c))
        return;
    s.nUsedChannels |= (uint16_t)(1u << c);
    if (!FullVolume(s))
        Post(s.pDriver, Msg(0xB0 | c, CC_VOLUME, ScaledVolume(s, s.aChannelVolume[c])));
}

// Every sounding note of the sequence ends (into the room kept for its note-off).
void NotesOff(Sequence& s)
{
    for (uint32_t i = 0; i < s.nNotes; ++i)
        Post(s.pDriver, Msg(0x80 | s.aNotes[i].nChannel, s.aNotes[i].nKey, 0));
    s.nNotes = 0;
}

void Rewind(Sequence& s)
{
    s.nPos = 0;
    s.nWait = 0;
    s.nLoops = 0;
    s.bEnded = 0;
    s.nTime = 0;
    s.nMomentEvents = 0;
}

// A sequence whose moment never passes is ended, its notes silenced.
void EndEndless(Sequence& s)
{
    NotesOff(s);
    s.nStatus = AIL_DONE;
}

// ---------------------------------------------------------------------------------------
// Playing

// Plays the events due now, up to the next interval. When the stream has no room for what
// an event may add, the rest of the moment waits for the next interval (the port is that far
// behind: the music waits for it rather than lose a message).
void RunEvents(Sequence& s)
{
    const uint8_t* p = s.pEvents;
    const uint32_t size = s.nEventBytes;
    while (s.nStatus == AIL_PLAYING && !s.bEnded) {
        // A moment that never passes (a loop without any interval in it) would hold the
        // sequencer: such a sequence is ended.
        if (s.nMomentEvents == MAX_EVENTS_AT_ONCE) {
            EndEndless(s);
            return;
        }
        if (s.nPos >= size) {
            s.bEnded = 1;
            return;
        }
        const uint8_t b = p[s.nPos];
        if (b < 0x80) {
            ++s.nMomentEvents;
            while (s.nPos < size && p[s.nPos] < 0x80)
                s.nWait += p[s.nPos++];
            if (s.nWait > 0) {
                s.nTime += s.nWait;
                s.nMomentEvents = 0;
                return;
            }
            continue;
        }
        if (b < 0xF0 && Room(s.pDriver) < EVENT_ROOM)
            return;
        ++s.nMomentEvents;
        ++s.nPos;
        if (b == 0xFF) {
            const uint8_t type = p[s.nPos++];
            uint32_t len = 0;
            ReadVlq(p, size, &s.nPos, &len);
            s.nPos += len;
            if (type == 0x2F)
                s.bEnded = 1;   // end of track
            continue;
        }
        if (b == 0xF0 || b == 0xF7) {
            uint32_t len = 0;
            ReadVlq(p, size, &s.nPos, &len);
            s.nPos += len;   // system exclusive data is not sent
            continue;
        }
        const uint32_t c = b & 0x0F;
        const uint32_t a = p[s.nPos];
        const uint32_t v = DataBytes(b) == 2 ? p[s.nPos + 1] : 0;
        s.nPos += DataBytes(b);
        switch (b & 0xF0) {
        case 0x90: {
            uint32_t duration = 0;
            ReadVlq(p, size, &s.nPos, &duration);
            UseChannel(s, c);
            Post(s.pDriver, Msg(b, a, v));
            if (v == 0)
                break;
            if (duration == 0) {
                Post(s.pDriver, Msg(0x80 | c, a, 0));
                break;
            }
            if (s.nNotes == MAX_NOTES) {
                // The oldest note gives way.
                Post(s.pDriver, Msg(0x80 | s.aNotes[0].nChannel, s.aNotes[0].nKey, 0));
                std::memmove(s.aNotes, s.aNotes + 1, (MAX_NOTES - 1) * sizeof(Note));
                --s.nNotes;
            }
            s.aNotes[s.nNotes++] = Note{duration, (uint8_t)c, (uint8_t)a};
            break;
        }
        case 0xB0:
            if (a >= CC_XMIDI_FIRST && a <= CC_XMIDI_LAST) {
                if (a == CC_FOR && s.nLoops < MAX_FOR_LOOPS) {
                    s.aLoops[s.nLoops++] = ForLoop{s.nPos, v, v == 0, s.nTime};
                } else if (a == CC_NEXT && s.nLoops > 0) {
                    ForLoop& l = s.aLoops[s.nLoops - 1];
                    if (l.bForever && l.nPassTime == s.nTime) {
                        EndEndless(s);   // for ever, and no time passes in a pass
                        return;
                    }
                    if (l.bForever || --l.nLeft > 0) {
                        s.nPos = l.nStart;
                        l.nPassTime = s.nTime;
                    } else {
                        --s.nLoops;
                    }
                }
                break;
            }
            UseChannel(s, c);
            if (a == CC_VOLUME) {
                s.aChannelVolume[c] = (uint8_t)v;
                Post(s.pDriver, Msg(b, a, FullVolume(s) ? v : ScaledVolume(s, v)));
            } else {
                Post(s.pDriver, Msg(b, a, v));
            }
            break;
        default:
            UseChannel(s, c);
            Post(s.pDriver, Msg(b, a, v));
            break;
        }
    }
}

// One interval of one playing sequence. A ramp's step waits while the stream has no room for
// it.
void TickSequence(Sequence& s)
{
    if (s.nRampTicks > 0 && Room(s.pDriver) >= RAMP_ROOM) {
        ++s.nRampDone;
        const long vol = s.nRampFrom + (s.nRampTo - s.nRampFrom) * s.nRampDone / s.nRampTicks;
        if (s.nRampDone >= s.nRampTicks)
            s.nRampTicks = 0;
        if (vol != s.nVolume) {
            s.nVolume = vol;
            ResendVolumes(s, VolumeFrom::Ramp);
        }
    }
    // Notes whose time is up go off first.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < s.nNotes; ++i) {
        Note n = s.aNotes[i];
        if (--n.nLeft == 0)
            Post(s.pDriver, Msg(0x80 | n.nChannel, n.nKey, 0));
        else
            s.aNotes[kept++] = n;
    }
    s.nNotes = kept;
    if (s.nWait > 0 && --s.nWait > 0)
        return;
    RunEvents(s);
    if (s.bEnded && s.nNotes == 0) {
        if (s.nLoopCount == 0 || s.nLoopsLeft > 0) {
            if (s.nLoopCount != 0)
                --s.nLoopsLeft;
            Rewind(s);
            RunEvents(s);
        } else {
            s.nStatus = AIL_DONE;
        }
    }
}

// One interval of a driver: the clock moves, then every playing sequence runs.
void TickDriver(MidiDriver* d)
{
    for (Sequence& s : d->aSequences)
        if (s.bInUse && s.nStatus == AIL_PLAYING)
            TickSequence(s);
    ++d->nTick;
}

DWORD WINAPI TimerThread(LPVOID param)
{
    MidiDriver* d = static_cast<MidiDriver*>(param);
    timeBeginPeriod(1);
    const DWORD start = timeGetTime();
    uint64_t done = 0;
    // Between two messages the thread only takes the lock and reads the quit flag: a look at
    // the event is a call into the system that costs far more than the lock and the intervals
    // do, and more again on a busy machine, while the port stands idle (a port of 1 ms a
    // message stood idle a tenth of its time). The event is waited on only when nothing is
    // left to send.
    while (!d->bQuit.load()) {
        // The intervals that are due run first, then one message goes to the port (outside
        // the lock), and so on: an interval's messages never wait behind more than the one
        // message on the port when it came.
        Pending next;
        bool sending;
        {
            mss::Guard guard;
            const uint64_t due = (uint64_t)(timeGetTime() - start) * TICKS_PER_SECOND / 1000 + 1;
            if (due > done + TICKS_PER_SECOND)
                done = due - 1;   // far behind (the process stood still): no burst of catching up
            for (; done < due; ++done)
                TickDriver(d);
            sending = TakeNext(d, &next);
        }
        if (sending) {
            Send(d, next);
            continue;
        }
        const uint64_t nextMs = (done * 1000 + TICKS_PER_SECOND - 1) / TICKS_PER_SECOND;
        const DWORD elapsed = timeGetTime() - start;
        const DWORD wait = nextMs > elapsed ? (DWORD)(nextMs - elapsed) : 0;
        if (wait > 0 && WaitForSingleObject(d->hQuit, wait) == WAIT_OBJECT_0)
            break;
    }
    timeEndPeriod(1);
    return 0;
}

// The open driver or the allocated sequence a handle names; null, noted as the last error,
// for a stale or foreign handle (lock held).
MidiDriver* FindDriver(HMDIDRIVER h) { return mss::FindDriver(g_apDrivers, h, "Not an open MIDI driver"); }

Sequence* FindSequence(HSEQUENCE h)
{
    return mss::FindItem(g_apDrivers, &MidiDriver::aSequences, h, "Not an allocated sequence handle");
}

void StopSequence(Sequence& s)
{
    if (s.nStatus == AIL_PLAYING) {
        NotesOff(s);
        s.nStatus = AIL_STOPPED;
    }
}

// Ends the thread of a driver that is not (or no longer) in the table, sends what is still
// waiting (a close's note-offs reach the device before it closes), then closes the device
// and frees the driver.
void DestroyDriver(MidiDriver* d)
{
    if (d->hThread) {
        d->bQuit = 1;
        SetEvent(d->hQuit);
        WaitForSingleObject(d->hThread, INFINITE);
        CloseHandle(d->hThread);
    }
    // A call still sending (with a manual clock) finishes first.
    for (;;) {
        bool busy, turn = false;
        {
            mss::Guard guard;
            busy = d->bSending;
            if (!busy)
                turn = TakeTurn(d);
        }
        if (turn)
            Deliver(d);
        if (!busy)
            break;
        Sleep(1);
    }
    if (d->hQuit)
        CloseHandle(d->hQuit);
    if (d->hMidiOut) {
        midiOutReset(d->hMidiOut);
        midiOutClose(d->hMidiOut);
    }
    delete d;
}

// Owner of a driver not yet in the table: every error path gives back what was made.
struct DriverOwner {
    void operator()(MidiDriver* d) const { DestroyDriver(d); }
};

// Opens the device of a new driver (a recording driver has none) and starts its timing
// thread (a manual clock has none); false, with the reason in `why`, when that fails. Runs
// outside the lock, so it never touches the library's error text itself.
bool StartDriver(MidiDriver* d, long device, char* why, size_t whySize)
{
    if (!d->pRecorder) {
        if (midiOutGetNumDevs() == 0) {
            snprintf(why, whySize, "No MIDI output device");
            return false;
        }
        const UINT id = device < 0 ? MIDI_MAPPER : (UINT)device;
        MMRESULT r = midiOutOpen(&d->hMidiOut, id, 0, 0, CALLBACK_NULL);
        if (r != MMSYSERR_NOERROR) {
            d->hMidiOut = nullptr;
            snprintf(why, whySize, "MIDI output device %ld could not be opened (error %u)", device, (unsigned)r);
            return false;
        }
    }
    if (!d->bManualClock) {
        // The thread is the last thing made: once it runs, nothing here fails any more.
        d->hQuit = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        d->hThread = d->hQuit ? CreateThread(nullptr, 0, TimerThread, d, 0, nullptr) : nullptr;
        if (!d->hThread) {
            snprintf(why, whySize, "Could not start the timing thread");
            return false;
        }
        SetThreadPriority(d->hThread, THREAD_PRIORITY_TIME_CRITICAL);
    }
    return true;
}

bool TableFull()
{
    for (MidiDriver* p : g_apDrivers)
        if (!p)
            return false;
    return true;
}

void CloseDriver(HMDIDRIVER driver)
{
    MidiDriver* d;
    {
        mss::Guard guard;
        d = FindDriver(driver);
        if (!d)
            return;
        for (Sequence& s : d->aSequences)
            if (s.bInUse)
                StopSequence(s);
        mss::RemoveDriver(g_apDrivers, d);
    }
    DestroyDriver(d);
}

} // namespace

void mss::CloseAllMidi() { CloseAll(g_apDrivers, [](HMDIDRIVER h) { CloseDriver(h); }); }

extern "C" {

AILEXPORT long AILCALL AIL_midiOutOpen(HMDIDRIVER* driver, HMIDIOUT* midiOut, long device)
{
    if (driver)
        *driver = nullptr;
    if (midiOut)
        *midiOut = nullptr;
    // The new driver, its device, events and thread are owned here until it joins the table.
    std::unique_ptr<MidiDriver, DriverOwner> d(new (std::nothrow) MidiDriver());
    {
        mss::Guard guard;
        mss::ClearError();
        if (!d) {
            mss::SetError("Out of memory");
            return -1;
        }
        if (!driver || TableFull()) {
            mss::SetError(driver ? "Too many MIDI drivers open" : "No driver pointer given");
            return -1;
        }
        d->nMasterVolume = AIL_MAX_VOLUME;
        d->pRecorder = g_pRecorder;
        d->pRecorderUser = g_pRecorderUser;
        d->bManualClock = d->pRecorder && g_bManualClock;
        for (Sequence& s : d->aSequences) {
            s.pDriver = d.get();
            s.nStatus = AIL_FREE;
        }
    }
    // The device is opened and the thread started outside the lock; the driver joins the
    // table once they run.
    char why[160] = "";
    if (StartDriver(d.get(), device, why, sizeof why)) {
        mss::Guard guard;
        if ((*driver = mss::AddDriver(g_apDrivers, d.get()))) {
            if (midiOut)
                *midiOut = d->hMidiOut;
            d.release();
            return 0;
        }
        snprintf(why, sizeof why, "Too many MIDI drivers open");
    }
    d.reset();   // its thread is joined outside the lock
    mss::Guard guard;
    mss::SetError("%s", why);
    return -1;
}

AILEXPORT void AILCALL AIL_midiOutClose(HMDIDRIVER driver) { CloseDriver(driver); }

AILEXPORT void AILCALL AIL_set_XMIDI_master_volume(HMDIDRIVER driver, long volume)
{
    Outgoing out;
    mss::Guard guard;
    MidiDriver* d = FindDriver(driver);
    if (!d)
        return;
    d->nMasterVolume = mss::Clamp(volume, 0, AIL_MAX_VOLUME);
    for (Sequence& s : d->aSequences)
        if (s.bInUse && s.nStatus == AIL_PLAYING)
            ResendVolumes(s, VolumeFrom::Program);
    out.After(d);
}

AILEXPORT long AILCALL AIL_XMIDI_master_volume(HMDIDRIVER driver)
{
    mss::Guard guard;
    MidiDriver* d = FindDriver(driver);
    return d ? d->nMasterVolume : 0;
}

AILEXPORT HSEQUENCE AILCALL AIL_allocate_sequence_handle(HMDIDRIVER driver)
{
    mss::Guard guard;
    mss::ClearError();
    MidiDriver* d = FindDriver(driver);
    if (!d)
        return nullptr;
    for (Sequence& s : d->aSequences) {
        if (s.bInUse)
            continue;
        std::memset(&s, 0, sizeof s);
        s.pDriver = d;
        s.nStatus = AIL_DONE;
        s.nLoopCount = 1;
        s.nVolume = AIL_MAX_VOLUME;
        std::memset(s.aChannelVolume, DEFAULT_CHANNEL_VOLUME, sizeof s.aChannelVolume);
        return mss::GiveItem(d, &MidiDriver::aSequences, s);
    }
    mss::SetError("All %u sequence handles are in use", (unsigned)MAX_SEQUENCES);
    return nullptr;
}

AILEXPORT void AILCALL AIL_release_sequence_handle(HSEQUENCE sequence)
{
    Outgoing out;
    mss::Guard guard;
    if (Sequence* s = FindSequence(sequence)) {
        StopSequence(*s);
        mss::ForgetItem(*s);
        s->nStatus = AIL_FREE;
        s->pEvents = nullptr;
        out.After(s->pDriver);
    }
}

AILEXPORT long AILCALL AIL_init_sequence(HSEQUENCE sequence, const void* file, long number)
{
    Outgoing out;
    mss::Guard guard;
    mss::ClearError();
    Sequence* s = FindSequence(sequence);
    if (!s)
        return 0;
    StopSequence(*s);
    out.After(s->pDriver);
    s->nStatus = AIL_DONE;
    s->pEvents = nullptr;
    s->nEventBytes = 0;
    Rewind(*s);
    if (!file) {
        mss::SetError("No sequence file given");
        return 0;
    }
    char why[160];
    const uint8_t* events = nullptr;
    uint32_t size = 0;
    if (!FindEvents(static_cast<const uint8_t*>(file), number, &events, &size, why, sizeof why)) {
        mss::SetError("%s", why);
        return 0;
    }
    s->pEvents = events;
    s->nEventBytes = size;
    s->nUsedChannels = 0;
    std::memset(s->aChannelVolume, DEFAULT_CHANNEL_VOLUME, sizeof s->aChannelVolume);
    return 1;
}

AILEXPORT void AILCALL AIL_set_sequence_volume(HSEQUENCE sequence, long volume, long milliseconds)
{
    Outgoing out;
    mss::Guard guard;
    Sequence* s = FindSequence(sequence);
    if (!s)
        return;
    volume = mss::Clamp(volume, 0, AIL_MAX_VOLUME);
    const long ticks = milliseconds > 0 ? milliseconds * (long)TICKS_PER_SECOND / 1000 : 0;
    if (ticks > 0) {
        s->nRampFrom = s->nVolume;
        s->nRampTo = volume;
        s->nRampTicks = ticks;
        s->nRampDone = 0;
        return;
    }
    s->nRampTicks = 0;
    if (volume != s->nVolume) {
        s->nVolume = volume;
        ResendVolumes(*s, VolumeFrom::Program);
        out.After(s->pDriver);
    }
}

AILEXPORT void AILCALL AIL_set_sequence_loop_count(HSEQUENCE sequence, long count)
{
    mss::Guard guard;
    if (Sequence* s = FindSequence(sequence)) {
        s->nLoopCount = count < 0 ? 1 : count;
        s->nLoopsLeft = s->nLoopCount > 0 ? s->nLoopCount - 1 : 0;
    }
}

AILEXPORT void AILCALL AIL_start_sequence(HSEQUENCE sequence)
{
    Outgoing out;
    mss::Guard guard;
    mss::ClearError();
    Sequence* s = FindSequence(sequence);
    if (!s)
        return;
    if (!s->pEvents) {
        mss::SetError("The sequence has no file");
        s->nStatus = AIL_DONE;
        return;
    }
    StopSequence(*s);
    out.After(s->pDriver);
    Rewind(*s);
    s->nLoopsLeft = s->nLoopCount > 0 ? s->nLoopCount - 1 : 0;
    s->nStatus = AIL_PLAYING;
}

AILEXPORT void AILCALL AIL_stop_sequence(HSEQUENCE sequence)
{
    Outgoing out;
    mss::Guard guard;
    if (Sequence* s = FindSequence(sequence)) {
        StopSequence(*s);
        out.After(s->pDriver);
    }
}

AILEXPORT void AILCALL AIL_resume_sequence(HSEQUENCE sequence)
{
    mss::Guard guard;
    Sequence* s = FindSequence(sequence);
    if (s && s->nStatus == AIL_STOPPED)
        s->nStatus = AIL_PLAYING;
}

AILEXPORT unsigned long AILCALL AIL_sequence_status(HSEQUENCE sequence)
{
    mss::Guard guard;
    Sequence* s = FindSequence(sequence);
    return s ? s->nStatus : (unsigned long)AIL_FREE;
}

AILEXPORT void AILCALL MssRecordMidi(MSSMIDIRECORDER recorder, void* user, long manualClock)
{
    mss::Guard guard;
    g_pRecorder = recorder;
    g_pRecorderUser = user;
    g_bManualClock = manualClock;
}

AILEXPORT void AILCALL MssAdvanceMidi(HMDIDRIVER driver, long ticks)
{
    // One interval at a time, as the timing thread runs them.
    for (long i = 0;; ++i) {
        Outgoing out;
        mss::Guard guard;
        MidiDriver* d = FindDriver(driver);
        if (!d || !d->bManualClock || i >= ticks)
            return;
        TickDriver(d);
        out.After(d);
    }
}

} // extern "C"
