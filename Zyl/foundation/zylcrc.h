// CRC-32 of the library's stored data: the reflected polynomial 0xEDB88320, table driven,
// with no inversion before or after. Every caller starts from 0: the CRC of "123456789"
// is then 0x2DFD2D88.
#ifndef ZYLCRC_H
#define ZYLCRC_H

// The CRC of `length` bytes (1 or more) continuing from `start`.
unsigned long ZylCrc(const void* data, unsigned long length, unsigned long start);
// One step: the CRC after one more byte.
unsigned long ZylCrcByte(unsigned char byte, unsigned long crc);

// The paths of ZylCrc, which give the same CRC: the table path runs everywhere; the
// carry-less-multiply path (PCLMULQDQ) takes inputs of 128 bytes and more, the wide one
// (VPCLMULQDQ on AVX-512 registers) inputs of 512 bytes and more, where the processor has
// them (ZylGetVectorSupport). The widest path the processor runs is chosen at the first call.
enum ZYL_CRC_PATH {
    ZYL_CRC_TABLE = 0,
    ZYL_CRC_CLMUL = 1,
    ZYL_CRC_CLMUL_WIDE = 2,
};
int ZylGetCrcPath();
// Forces a path (tests and benchmarks compare them); a path the processor cannot run is
// lowered to the widest one it can. Returns the path now in use.
int ZylSetCrcPath(int path);
// The constants of a carry-less-multiply fold over `bits` bits (4096 and 1024 between the
// steps of the two kernels, 512 between AVX-512 registers, 128 between 16-byte blocks):
// x^(bits+31) mod P for the first eight bytes of a block and x^(bits-33) mod P for the last
// eight, as reflected 32-bit values. False for any other distance.
int ZylCrcFoldConstants(unsigned long bits, unsigned long* hi, unsigned long* lo);

#endif
