// CxBitBuffer: a memory buffer read or written one bit at a time, most significant bit
// first. The LZW method carries its 12-bit codes in one.
//
// A bit buffer is used either for writing or for reading, from its start; reading and
// writing share one byte position and one bit mask.
#ifndef CXBITBUF_H
#define CXBITBUF_H

#include "cxbuffer.h"

class CxBitBuffer : public CxBuffer {
public:
    CxBitBuffer();
    explicit CxBitBuffer(unsigned long size);
    CxBitBuffer(unsigned char* memory, unsigned long size, int bPrivate);
    // Completes a partly written byte (Flush); borrowed memory is never freed.
    virtual ~CxBitBuffer();

    // Resets the position, then CxBuffer::Alloc.
    virtual ERROR_CODE Alloc(unsigned long size);

    void WriteBit(int bit);
    // The low `count` bits of `value` (1 to 32), most significant first.
    void WriteBits(unsigned long value, int count);
    int ReadBit();
    // `count` bits (1 to 32; the low 8 bits of `count` are used), the first read being the
    // most significant.
    unsigned long ReadBits(int count);
    // Stores a partly written byte (its unwritten low bits 0); the mask starts a new byte.
    void Flush();
    // Whole bytes written or read so far; after Flush of a writer, the bytes written.
    unsigned long GetBytePos() const { return m_lBytePos; }

protected:
    unsigned long m_lBytePos;      // whole bytes written or read so far
    unsigned char m_nCurrent;      // the byte being assembled or taken apart
    unsigned char m_nMask;         // the next bit of m_nCurrent; 0x80 when none is in use
    unsigned char m_bWriting;      // the current byte holds written bits not yet stored

private:
    void Reset();
};

#endif
