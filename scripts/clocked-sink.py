#!/usr/bin/env python3
"""A sound device with a clock, for the programs that play through ALSA's file plugin.

The plugin writes what a program plays into a FIFO (cmake/ZylSoundSink.cmake); this reader
drains it at the format's byte rate, a page at a time, as a device with a long period takes
its data: the writer blocks while the FIFO is full, so the program's output is paced by this
clock and taken in bursts. The FIFO holds a ring of two pages, as a device's buffer holds two
periods. Each page is due one page's time after the last (the clock starts with the first
whole page); what a page lacks when it is due (the FIFO ran empty before it) is heard as
silence. Pages short in a row that lack more than a quarter of a page in all are an underrun:
the file plugin and Wine between them leave a page a few milliseconds short now and then
however deep the program's queue is, and those are counted only as short pages.

    clocked-sink.py --fifo F --status S --stop P --rate BYTES [--page N] [--ring N]
                    [--capture C] [--silence V] [--lifetime SECONDS] [--log L]

The status file S is rewritten (whole, by a rename) after every page:
    ready 1              the FIFO is open for reading (a program may open the device now)
    pages N              pages taken since the reader started
    underruns N          runs of short pages that lacked more than a quarter of a page
    short_bytes N        bytes those runs lacked (heard as silence)
    short_pages N        pages short at all
    late_wakes N         times this reader woke later than half a page after a page was due
                         (it then starts its clock again, rather than find the FIFO short of
                         pages it was too late to ask for)
    running 0|1          a writer is feeding the FIFO (0 between two opens of the device)
The reader ends when the file P exists, or after its lifetime (so that it never outlives a
test that could not stop it).
"""
import argparse
import errno
import fcntl
import os
import stat
import sys
import time

F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)


def write_status(path, fields):
    tmp = path + ".tmp"
    with open(tmp, "w") as f:
        for k, v in fields.items():
            f.write("%s %d\n" % (k, v))
    os.replace(tmp, path)


def read_some(fd, want):
    """Up to `want` bytes from the FIFO without waiting; (bytes, eof)."""
    got = bytearray()
    while len(got) < want:
        try:
            chunk = os.read(fd, want - len(got))
        except OSError as e:
            if e.errno in (errno.EAGAIN, errno.EWOULDBLOCK):
                return bytes(got), False
            raise
        if not chunk:
            return bytes(got), True
        got += chunk
    return bytes(got), False


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fifo", required=True)
    ap.add_argument("--status", required=True)
    ap.add_argument("--stop", required=True)
    ap.add_argument("--rate", type=int, required=True, help="bytes a second")
    ap.add_argument("--page", type=int, default=4096)
    ap.add_argument("--ring", type=int, default=2, help="pages the FIFO holds")
    ap.add_argument("--capture", default="")
    ap.add_argument("--silence", type=int, default=0x80)
    ap.add_argument("--lifetime", type=float, default=900.0)
    ap.add_argument("--log", default="", help="one line a page: its time and the bytes it got")
    a = ap.parse_args()
    # A device's clock does not wait for a busy machine: the reader runs before the other
    # programs where the system lets it (as root), else at the best priority it may have.
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))
    except (AttributeError, OSError):
        try:
            os.nice(-10)
        except OSError:
            pass

    for p in (a.stop, a.status):
        try:
            os.unlink(p)
        except FileNotFoundError:
            pass
    try:
        if not stat.S_ISFIFO(os.stat(a.fifo).st_mode):
            os.unlink(a.fifo)
    except FileNotFoundError:
        pass
    if not os.path.exists(a.fifo):
        os.mkfifo(a.fifo, 0o600)
    fd = os.open(a.fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        fcntl.fcntl(fd, F_SETPIPE_SZ, a.page * a.ring)
    except OSError:
        pass
    capture = open(a.capture, "ab") if a.capture else None
    log = open(a.log, "a") if a.log else None

    period = a.page / float(a.rate)
    st = {"ready": 1, "pages": 0, "underruns": 0, "short_bytes": 0, "short_pages": 0, "late_wakes": 0,
          "running": 0}
    write_status(a.status, st)
    born = time.monotonic()
    pending = bytearray()   # a first page being gathered (the clock starts once it is whole)
    due = None              # when the next page is due (None: idle, no writer feeding)
    run = 0                 # what the pages short in a row so far lacked
    counted = False         # ... which is an underrun already
    while not os.path.exists(a.stop) and time.monotonic() - born < a.lifetime:
        now = time.monotonic()
        if due is None:
            data, eof = read_some(fd, a.page - len(pending))
            pending += data
            if len(pending) < a.page:
                time.sleep(0.002)
                continue
            page = bytes(pending)
            pending = bytearray()
            due = time.monotonic() + period
            run = 0
            counted = False
            st["running"] = 1
        else:
            if now < due:
                time.sleep(min(due - now, 0.05))
                continue
            if now - due > period / 2:
                st["late_wakes"] += 1
                due = now
            page, eof = read_some(fd, a.page)
            due += period
            if eof and not page:
                # The writer closed (the device closed): idle until the next one.
                due = None
                st["running"] = 0
                write_status(a.status, st)
                continue
            if log:
                log.write("%.4f %d\n" % (now, len(page)))
                log.flush()
            lack = a.page - len(page)
            if lack > 0:
                st["short_pages"] += 1
                page += bytes([a.silence]) * lack
                run += lack
                if run > a.page // 4:
                    if not counted:
                        st["underruns"] += 1
                        st["short_bytes"] += run - lack
                        counted = True
                    st["short_bytes"] += lack
            else:
                run = 0
                counted = False
        st["pages"] += 1
        if capture:
            capture.write(page)
            capture.flush()
        write_status(a.status, st)
    os.close(fd)
    if capture:
        capture.close()
    st["ready"] = 0
    st["running"] = 0
    write_status(a.status, st)
    return 0


if __name__ == "__main__":
    sys.exit(main())
