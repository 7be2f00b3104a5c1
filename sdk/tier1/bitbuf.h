/*
 * Writes and reads little-endian messages in memory that the caller supplies and keeps alive. Each
 * typed write cuts its value to width and hands it to WriteBits, which places single bits at a
 * moving cursor; each typed read builds its value from bytes taken at a byte cursor. Both sides
 * handle running out of room alike: a flag is set and stays set while further calls go on without
 * touching memory past the end. A caller can therefore run a whole series of calls and test
 * IsOverflowed once.
 */
#ifndef TIER1_BITBUF_H
#define TIER1_BITBUF_H

#include <stdint.h>
#include <string.h>

// Message buffers. The writer is the engine's bit buffer; the reader only ever reads whole
// bytes, which is all user messages carry.
class bf_write
{
public:
    // With a size of zero bits the first write overflows before it could touch the null pointer.
    bf_write()
        : m_pData(0), m_nDataBytes(0), m_nDataBits(0), m_iCurBit(0), m_bOverflow(false), m_bAssertOnOverflow(true),
          m_pDebugName(0)
    {
    }
    bf_write(void* pData, int nBytes) { StartWriting(pData, nBytes); }

    // Old contents are not cleared. nMaxBits of -1 means the whole buffer, so 4 bytes give 32
    // bits; any other value must not exceed nBytes * 8, because WriteBits checks only the bit
    // limit.
    void StartWriting(void* pData, int nBytes, int iStartBit = 0, int nMaxBits = -1)
    {
        m_pData = (uint32_t*)pData;
        m_nDataBytes = nBytes;
        m_nDataBits = nMaxBits == -1 ? nBytes * 8 : nMaxBits;
        m_iCurBit = iStartBit;
        m_bOverflow = false;
        m_bAssertOnOverflow = true;
        m_pDebugName = 0;
    }
    // Rewinds to bit 0, even when StartWriting was given a later start bit.
    void Reset()
    {
        m_iCurBit = 0;
        m_bOverflow = false;
    }
    void SetDebugName(const char* pName) { m_pDebugName = pName; }

    void WriteOneBit(int nValue) { WriteBits(nValue ? 1u : 0u, 1); }
    void WriteUBitLong(unsigned int data, int numbits) { WriteBits(data, numbits); }
    void WriteByte(int val) { WriteBits((unsigned int)val & 0xFF, 8); }
    void WriteChar(int val) { WriteBits((unsigned int)val & 0xFF, 8); }
    void WriteShort(int val) { WriteBits((unsigned int)val & 0xFFFF, 16); }
    void WriteWord(int val) { WriteBits((unsigned int)val & 0xFFFF, 16); }
    void WriteLong(long val) { WriteBits((unsigned int)val, 32); }
    // Sends the bit pattern, not a converted number: 1.0f goes out as 0x3F800000, lowest byte
    // first.
    void WriteFloat(float val)
    {
        unsigned int u;
        memcpy(&u, &val, sizeof(u));
        WriteBits(u, 32);
    }
    // Not all or nothing: on overflow the part that fitted stays in the buffer.
    bool WriteBytes(const void* pBuf, int nBytes)
    {
        const unsigned char* p = (const unsigned char*)pBuf;
        for (int i = 0; i < nBytes; i++)
            WriteByte(p[i]);
        return !m_bOverflow;
    }
    bool WriteString(const char* pStr)
    {
        if (pStr)
        {
            // Testing after the write sends the terminator too, so "ab" takes 3 bytes.
            do
            {
                WriteByte((unsigned char)*pStr);
            } while (*pStr++);
        }
        else
        {
            WriteByte(0);
        }
        return !m_bOverflow;
    }

    // Rounds up, so 9 bits count as 2 bytes; GetNumBytesLeft rounds down, so 15 free bits count as
    // 1.
    int GetNumBytesWritten() const { return (m_iCurBit + 7) >> 3; }
    int GetNumBitsWritten() const { return m_iCurBit; }
    int GetMaxNumBits() const { return m_nDataBits; }
    int GetNumBitsLeft() const { return m_nDataBits - m_iCurBit; }
    int GetNumBytesLeft() const { return GetNumBitsLeft() >> 3; }
    unsigned char* GetData() { return (unsigned char*)m_pData; }
    const unsigned char* GetData() const { return (const unsigned char*)m_pData; }
    bool IsOverflowed() const { return m_bOverflow; }

private:
    // Bits go least significant first into little-endian words, so whole bytes written from a
    // byte boundary land in memory in order, as the engine reads them.
    void WriteBits(unsigned int data, int nBits)
    {
        unsigned char* pBytes = (unsigned char*)m_pData;
        for (int i = 0; i < nBits; ++i)
        {
            if (m_iCurBit >= m_nDataBits)
            {
                m_bOverflow = true;
                return;
            }
            unsigned char mask = (unsigned char)(1u << (m_iCurBit & 7));
            // Zero bits are cleared explicitly because the buffer may hold old data. Bit 10, for
            // example, is mask 4 in byte 1.
            if ((data >> i) & 1u)
                pBytes[m_iCurBit >> 3] |= mask;
            else
                pBytes[m_iCurBit >> 3] &= (unsigned char)~mask;
            ++m_iCurBit;
        }
    }

    // The engine's layout: it hands out its own buffer object from UserMessageBegin and a
    // module writes straight into it. The buffer is 32-bit words on every architecture.
    uint32_t* m_pData;
    int m_nDataBytes;
    int m_nDataBits;
    int m_iCurBit;
    bool m_bOverflow;
    bool m_bAssertOnOverflow;
    const char* m_pDebugName;
};

class bf_read
{
public:
    bf_read() : m_pData(0), m_nDataBytes(0), m_nCurByte(0), m_bOverflow(false) {}
    bf_read(const void* pData, int nBytes) { StartReading(pData, nBytes); }

    void StartReading(const void* pData, int nBytes)
    {
        m_pData = (const unsigned char*)pData;
        m_nDataBytes = nBytes;
        m_nCurByte = 0;
        m_bOverflow = false;
    }

    int ReadByte() { return ReadRaw(); }
    // The cast extends the sign: 0xFF reads as -1 here and as 255 in ReadByte.
    int ReadChar() { return (signed char)ReadRaw(); }
    int ReadShort()
    {
        // Two statements fix the order of the reads; bytes 0x34, 0x12 give 0x1234.
        int lo = ReadRaw();
        int hi = ReadRaw();
        return (short)(lo | (hi << 8));
    }
    int ReadWord() { return (unsigned short)ReadShort(); }
    long ReadLong()
    {
        unsigned long v = 0;
        for (int i = 0; i < 4; i++)
            v |= (unsigned long)ReadRaw() << (8 * i);
        // Going through int keeps the sign where long has 64 bits: four 0xFF bytes give -1, not
        // 4294967295.
        return (long)(int)v;
    }
    // Reads up to maxLen-1 characters and always terminates; false when the string was cut or ran out.
    bool ReadString(char* pStr, int maxLen)
    {
        bool ok = true;
        int n = 0;
        for (;;)
        {
            if (m_nCurByte >= m_nDataBytes)
            {
                m_bOverflow = true;
                ok = false;
                break;
            }
            unsigned char c = m_pData[m_nCurByte++];
            if (c == 0)
                break;
            // Excess characters are still consumed, so the next read starts after the terminator.
            // With maxLen 4, "abcdef" gives "abc" and false, but no overflow.
            if (n < maxLen - 1)
                pStr[n++] = (char)c;
            else
                ok = false;
        }
        if (maxLen > 0)
            pStr[n] = 0;
        return ok;
    }
    int GetNumBytesLeft() const { return m_nDataBytes - m_nCurByte; }
    bool IsOverflowed() const { return m_bOverflow; }

private:
    int ReadRaw()
    {
        // At the end the cursor stays put and every further read gives 0.
        if (m_nCurByte >= m_nDataBytes)
        {
            m_bOverflow = true;
            return 0;
        }
        return m_pData[m_nCurByte++];
    }

    const unsigned char* m_pData;
    int m_nDataBytes;
    int m_nCurByte;
    bool m_bOverflow;
};

#endif
