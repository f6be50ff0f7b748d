#!/usr/bin/env python3
"""Checks that machine code leaves the vector registers clean.

Code that has written 256- or 512-bit registers must execute VZEROUPPER (or VZEROALL)
before control leaves it: before every return, every call and every jump to another
function. Otherwise the upper halves stay dirty and every plain-SSE instruction run
afterwards, anywhere in the program, pays for it.

    check-upper-state.py [--objdump PROGRAM] [--expect NAME,...] FILE...

FILE is an object file, a static library or a linked program. Each file is disassembled
with `objdump -dr`, the flow of every text section is followed from every function's
entry (where the registers are clean), and every return, call or jump out of the function
reached with dirty registers is reported. Only functions that name a ymm or zmm register
are followed; a function that does and jumps through a register cannot be followed and is
reported too. Exit status 0 when nothing is reported.

With --expect, the functions reported must be exactly the ones named (a check of the
checker on a file made for it); functions are named as objdump prints their symbols.
"""

import argparse
import bisect
import re
import subprocess
import sys

WIDE = re.compile(r"%[yz]mm\d+")
LABEL = re.compile(r"^([0-9a-f]+) <(.+)>:$")
INSN = re.compile(r"^\s*([0-9a-f]+):\t(.*)$")
RELOC = re.compile(r"^\s*([0-9a-f]+): (?:IMAGE_REL_|R_)\S*\s+(\S+)")
TARGET = re.compile(r"^([0-9a-f]+)(?: <.*>)?$")
PREFIXES = {"rep", "repz", "repnz", "repe", "repne", "lock", "notrack", "bnd", "data16",
            "addr32", "cs", "ds", "es", "ss", "fs", "gs", "rex", "rex.w", "{vex}", "{evex}"}


class Insn:
    __slots__ = ("addr", "text", "mnem", "ops", "reloc")

    def __init__(self, addr, text):
        self.addr = addr
        self.text = text
        words = text.split()
        while words and (words[0] in PREFIXES or words[0].startswith("rex.")):
            words.pop(0)
        self.mnem = words[0] if words else ""
        self.ops = " ".join(words[1:])
        self.reloc = None


class Section:
    def __init__(self, obj, name):
        self.obj = obj
        self.name = name
        self.insns = []
        self.labels = {}      # address -> symbol


def disassemble(objdump, path):
    out = subprocess.run([objdump, "-dr", "-w", "--no-show-raw-insn", path],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if out.returncode != 0:
        sys.exit("check-upper-state: %s failed on %s: %s" % (objdump, path, out.stderr.strip()))
    obj = path
    sections = []
    sec = None
    for line in out.stdout.splitlines():
        if "file format" in line:
            obj = line.split(":")[0].strip()
            sec = None
            continue
        if line.startswith("Disassembly of section "):
            sec = Section(obj, line[len("Disassembly of section "):].rstrip(":"))
            sections.append(sec)
            continue
        if sec is None:
            continue
        m = LABEL.match(line)
        if m:
            sec.labels[int(m.group(1), 16)] = m.group(2)
            continue
        m = RELOC.match(line)
        if m and sec.insns:
            sec.insns[-1].reloc = m.group(2)
            continue
        m = INSN.match(line)
        if m:
            sec.insns.append(Insn(int(m.group(1), 16), m.group(2).strip()))
    return sections


def is_jump(mnem):
    return mnem.startswith("j") or mnem in ("loop", "loope", "loopne", "loopz", "loopnz")


def direct_target(insn):
    """The address a direct jump or call goes to, or None."""
    ops = insn.ops
    if ops.startswith("*"):
        return None
    m = TARGET.match(ops)
    return int(m.group(1), 16) if m else None


def check_section(sec):
    """The functions of one section that leave dirty registers, with the reason."""
    if not sec.insns:
        return {}
    starts = sorted(sec.labels)
    index = {insn.addr: i for i, insn in enumerate(sec.insns)}

    def owner(addr):
        k = bisect.bisect_right(starts, addr)
        return sec.labels[starts[k - 1]] if k else None

    # Follow only the functions that touch wide registers.
    wide = set()
    for insn in sec.insns:
        if WIDE.search(insn.ops):
            wide.add(owner(insn.addr))
    if not wide:
        return {}

    problems = {}

    def report(insn, why):
        fn = owner(insn.addr)
        problems.setdefault(fn, "%s at 0x%x (%s)" % (why, insn.addr, insn.text))

    dirty = [False] * len(sec.insns)   # the state on entry to each instruction: dirty or not
    seen = [False] * len(sec.insns)
    work = []

    def reach(i, state):
        if i is None or i >= len(sec.insns):
            return
        if not seen[i] or (state and not dirty[i]):
            seen[i] = True
            dirty[i] = dirty[i] or state
            work.append(i)

    for addr, name in sec.labels.items():
        if name in wide and addr in index:
            reach(index[addr], False)

    while work:
        i = work.pop()
        insn = sec.insns[i]
        fn = owner(insn.addr)
        state = dirty[i]
        mnem = insn.mnem
        if mnem in ("vzeroupper", "vzeroall"):
            state = False
        elif WIDE.search(insn.ops):
            state = True
        nxt = i + 1
        # Falling through into another function's entry ends the path.
        if nxt < len(sec.insns) and sec.insns[nxt].addr in sec.labels:
            nxt = None
        if mnem.startswith("ret") or mnem in ("iret", "iretq", "sysret"):
            if state:
                report(insn, "returns with the upper halves dirty")
            continue
        if mnem in ("ud2", "int3", "hlt"):
            continue
        if mnem.startswith("call"):
            if state:
                report(insn, "calls out with the upper halves dirty")
            reach(nxt, False)   # the callee returns them clean
            continue
        if is_jump(mnem):
            conditional = mnem not in ("jmp", "jmpq")
            target = None if insn.reloc else direct_target(insn)
            if insn.reloc or (target is not None and target in sec.labels
                              and sec.labels[target] != fn):
                # A jump to another function (a tail call).
                if state:
                    report(insn, "jumps to another function with the upper halves dirty")
            elif target is None:
                report(insn, "jumps through a register in a function that uses wide registers")
            elif target in index:
                reach(index[target], state)
            else:
                report(insn, "jumps to 0x%x, which is no instruction" % target)
            if conditional:
                reach(nxt, state)
            continue
        reach(nxt, state)
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--objdump", default="objdump")
    ap.add_argument("--expect", default=None,
                    help="comma-separated functions that must be exactly the ones reported")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()

    reported = {}
    checked = 0
    for path in args.files:
        for sec in disassemble(args.objdump, path):
            checked += len(sec.insns)
            for fn, why in check_section(sec).items():
                reported[(sec.obj, fn)] = why
    if checked == 0:
        sys.exit("check-upper-state: no instructions found in %s" % " ".join(args.files))

    for (obj, fn), why in sorted(reported.items()):
        print("%s: %s: %s" % (obj, fn, why))

    if args.expect is not None:
        want = set(n for n in args.expect.split(",") if n)
        got = set(fn for (_, fn) in reported)
        if got != want:
            print("check-upper-state: expected exactly %s, reported %s"
                  % (sorted(want), sorted(got)))
            return 1
        print("check-upper-state: the %d expected functions reported, no other" % len(want))
        return 0
    if reported:
        print("check-upper-state: %d function(s) leave the vector registers dirty" % len(reported))
        return 1
    print("check-upper-state: every function that uses 256- or 512-bit registers leaves them clean")
    return 0


if __name__ == "__main__":
    sys.exit(main())
