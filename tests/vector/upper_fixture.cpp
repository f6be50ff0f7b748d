// Machine code for the check of the upper register state (scripts/check-upper-state.py):
// small functions that leave the vector registers clean or dirty in the ways a kernel can.
// Never linked into a program and never run; only disassembled. The check must report the
// functions named upper_bad_* and no other.
asm(".text\n"
    // clean: a wide store, then VZEROUPPER before the return
    "upper_good_ret:\n"
    "  vmovdqu (%rcx), %ymm0\n"
    "  vmovdqu %ymm0, (%rdx)\n"
    "  vzeroupper\n"
    "  ret\n"
    // clean: the wide loop ends in VZEROUPPER; the return of the other branch saw no wide register
    "upper_good_loop:\n"
    "  test %r8, %r8\n"
    "  je 2f\n"
    "1:\n"
    "  vmovdqu64 (%rcx), %zmm1\n"
    "  vmovdqu64 %zmm1, (%rdx)\n"
    "  add $64, %rcx\n"
    "  add $64, %rdx\n"
    "  dec %r8\n"
    "  jne 1b\n"
    "  vzeroupper\n"
    "2:\n"
    "  ret\n"
    // clean: VZEROALL too; a call with clean registers, and the callee returns them clean
    "upper_good_call:\n"
    "  sub $40, %rsp\n"
    "  vpxor %ymm2, %ymm2, %ymm2\n"
    "  vzeroall\n"
    "  call upper_good_ret\n"
    "  add $40, %rsp\n"
    "  ret\n"
    // clean: only 128-bit registers (VEX-encoded), nothing to clear
    "upper_good_narrow:\n"
    "  vmovdqu (%rcx), %xmm0\n"
    "  vpaddb %xmm0, %xmm0, %xmm0\n"
    "  vmovdqu %xmm0, (%rdx)\n"
    "  ret\n"
    // dirty: returns without VZEROUPPER (the fault of the wide CRC)
    "upper_bad_ret:\n"
    "  vmovdqu64 (%rcx), %zmm0\n"
    "  vmovdqu64 %zmm0, (%rdx)\n"
    "  ret\n"
    // dirty on one way out only: the early return skips the VZEROUPPER
    "upper_bad_branch:\n"
    "  vmovdqu (%rcx), %ymm0\n"
    "  test %r8, %r8\n"
    "  je 1f\n"
    "  vmovdqu %ymm0, (%rdx)\n"
    "  vzeroupper\n"
    "1:\n"
    "  ret\n"
    // dirty where the layout hides it: the return comes first in the code, the wide
    // register after it, reached by a jump back
    "upper_bad_backjump:\n"
    "  jmp 2f\n"
    "1:\n"
    "  ret\n"
    "2:\n"
    "  vmovdqu (%rcx), %ymm3\n"
    "  vmovdqu %ymm3, (%rdx)\n"
    "  jmp 1b\n"
    // dirty: calls narrower code before clearing (what the compiler left in the wide CRC)
    "upper_bad_call:\n"
    "  sub $40, %rsp\n"
    "  vmovdqu (%rcx), %ymm1\n"
    "  vmovdqu %ymm1, (%rdx)\n"
    "  call upper_good_narrow\n"
    "  vzeroupper\n"
    "  add $40, %rsp\n"
    "  ret\n"
    // dirty: a tail jump into another function
    "upper_bad_tail:\n"
    "  vmovdqu (%rcx), %ymm1\n"
    "  vmovdqu %ymm1, (%rdx)\n"
    "  jmp upper_good_narrow\n"
    // dirty: a tail jump into a function of another file
    "upper_bad_tail_extern:\n"
    "  vpxor %ymm4, %ymm4, %ymm4\n"
    "  jmp upper_somewhere_else\n"
    // not to be followed: a jump through a register in a function with wide registers
    "upper_bad_indirect:\n"
    "  vmovdqu (%rcx), %ymm1\n"
    "  vzeroupper\n"
    "  jmp *%rax\n");
