// CxBitBuffer: bits in and out of a memory buffer, most significant bit first.
#include "cxbitbuf.h"

#include "zylcore.h"

CxBitBuffer::CxBitBuffer() : CxBuffer()
{
    Reset();
}

CxBitBuffer::CxBitBuffer(unsigned long size) : CxBuffer()
{
    Reset();
    Alloc(size);
}

CxBitBuffer::CxBitBuffer(unsigned char* memory, unsigned long size, int bPrivate)
    : CxBuffer(memory, size, bPrivate)
{
    Reset();
}

CxBitBuffer::~CxBitBuffer()
{
    Flush();
}

void CxBitBuffer::Reset()
{
    m_lBytePos = 0;
    m_nCurrent = 0;
    m_nMask = 0x80;
    m_bWriting = 0;
}

ERROR_CODE CxBitBuffer::Alloc(unsigned long size)
{
    ZYL_VALIDATE_RET(ERR_ASSERT);
    Reset();
    return CxBuffer::Alloc(size);
}

void CxBitBuffer::WriteBit(int bit)
{
    ZYL_VALIDATE_VOID();
    if (!m_pBuffer)
        return;
    if (bit)
        m_nCurrent |= m_nMask;
    m_bWriting = 1;
    m_nMask >>= 1;
    if (m_nMask == 0) {
        // Never past the end: a full byte beyond the size is dropped.
        if (ZYL_CHECK(m_lBytePos < m_lBufSize))
            m_pBuffer[m_lBytePos++] = m_nCurrent;
        m_nCurrent = 0;
        m_nMask = 0x80;
        m_bWriting = 0;
    }
}

void CxBitBuffer::WriteBits(unsigned long value, int count)
{
    ZYL_VALIDATE_VOID();
    if (!ZYL_CHECK(count >= 1 && count <= 32))
        return;
    if (!m_pBuffer)
        return;
    // As many bits at a time as the current byte has room for.
    while (count > 0) {
        int room = __builtin_ctz(m_nMask) + 1;   // bits left in the current byte
        int take = count < room ? count : room;
        unsigned long chunk = (value >> (count - take)) & ((1UL << take) - 1);
        m_nCurrent |= (unsigned char)(chunk << (room - take));
        count -= take;
        m_bWriting = 1;
        if (take == room) {
            if (ZYL_CHECK(m_lBytePos < m_lBufSize))
                m_pBuffer[m_lBytePos++] = m_nCurrent;
            m_nCurrent = 0;
            m_nMask = 0x80;
            m_bWriting = 0;
        } else {
            m_nMask = (unsigned char)(m_nMask >> take);
        }
    }
}

int CxBitBuffer::ReadBit()
{
    ZYL_VALIDATE_RET(0);
    if (!m_pBuffer)
        return 0;
    if (m_nMask == 0x80) {
        // Reading past the end gives zero bits.
        if (!ZYL_CHECK(m_lBytePos < m_lBufSize))
            return 0;
        m_nCurrent = m_pBuffer[m_lBytePos++];
        m_bWriting = 0;
    }
    int bit = (m_nCurrent & m_nMask) ? 1 : 0;
    m_nMask >>= 1;
    if (m_nMask == 0)
        m_nMask = 0x80;
    return bit;
}

unsigned long CxBitBuffer::ReadBits(int count)
{
    ZYL_VALIDATE_RET(0);
    count &= 0xFF;
    if (!ZYL_CHECK(count >= 1 && count <= 32))
        return 0;
    if (!m_pBuffer)
        return 0;
    unsigned long value = 0;
    while (count > 0) {
        if (m_nMask == 0x80) {
            if (!ZYL_CHECK(m_lBytePos < m_lBufSize))
                return count >= 32 ? 0 : value << count;
            m_nCurrent = m_pBuffer[m_lBytePos++];
            m_bWriting = 0;
        }
        int room = __builtin_ctz(m_nMask) + 1;   // bits left in the current byte
        int take = count < room ? count : room;
        unsigned long bits = ((unsigned long)m_nCurrent >> (room - take)) & ((1UL << take) - 1);
        value = (value << take) | bits;
        count -= take;
        if (take == room)
            m_nMask = 0x80;
        else
            m_nMask = (unsigned char)(m_nMask >> take);
    }
    return value;
}

void CxBitBuffer::Flush()
{
    ZYL_VALIDATE_VOID();
    // Only a writer has a byte to complete: a reader part-way through a byte must leave the
    // memory it reads untouched.
    if (m_pBuffer && m_nMask != 0x80 && m_bWriting && m_lBytePos < m_lBufSize)
        m_pBuffer[m_lBytePos++] = m_nCurrent;
    m_nCurrent = 0;
    m_nMask = 0x80;
    m_bWriting = 0;
}
