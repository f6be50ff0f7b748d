// CRC-32 of the library's stored data: the reflected polynomial 0xEDB88320, table driven,
// with no inversion before or after. Every caller starts from 0: the CRC of "123456789"
// is then 0x2DFD2D88.
#ifndef ZYLCRC_H
#define ZYLCRC_H

// The CRC of `length` bytes (1 or more) continuing from `start`.
unsigned long ZylCrc(const void* data, unsigned long length, unsigned long start);
// One step: the CRC after one more byte.
unsigned long ZylCrcByte(unsigned char byte, unsigned long crc);

#endif
