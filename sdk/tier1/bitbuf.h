#ifndef TIER1_BITBUF_H
#define TIER1_BITBUF_H

#include <string.h>

// Message buffers. User messages only ever carry whole bytes, so these keep byte alignment
// while offering the engine's bit-buffer operations.
class bf_write
{
public:
    bf_write() : m_pData(0), m_nDataBytes(0), m_nCurByte(0), m_bOverflow(false), m_pDebugName(0) {}
    bf_write(void *pData, int nBytes) { StartWriting(pData, nBytes); }

    void StartWriting(void *pData, int nBytes, int iStartBit = 0)
    {
        m_pData = (unsigned char *)pData;
        m_nDataBytes = nBytes;
        m_nCurByte = iStartBit / 8;
        m_bOverflow = false;
        m_pDebugName = 0;
    }
    void Reset() { m_nCurByte = 0; m_bOverflow = false; }
    void SetDebugName(const char *pName) { m_pDebugName = pName; }

    void WriteOneBit(int nValue) { WriteByte(nValue ? 1 : 0); }
    void WriteByte(int val) { WriteRaw((unsigned char)val); }
    void WriteChar(int val) { WriteRaw((unsigned char)(signed char)val); }
    void WriteShort(int val) { WriteRaw((unsigned char)(val & 0xFF)); WriteRaw((unsigned char)((val >> 8) & 0xFF)); }
    void WriteWord(int val) { WriteShort(val); }
    void WriteLong(long val)
    {
        for (int i = 0; i < 4; i++)
            WriteRaw((unsigned char)((unsigned long)val >> (8 * i)));
    }
    void WriteFloat(float val)
    {
        unsigned int u;
        memcpy(&u, &val, sizeof(u));
        WriteLong((long)u);
    }
    bool WriteBytes(const void *pBuf, int nBytes)
    {
        const unsigned char *p = (const unsigned char *)pBuf;
        for (int i = 0; i < nBytes; i++)
            WriteRaw(p[i]);
        return !m_bOverflow;
    }
    bool WriteString(const char *pStr)
    {
        if (pStr)
        {
            do
            {
                WriteRaw((unsigned char)*pStr);
            } while (*pStr++);
        }
        else
        {
            WriteRaw(0);
        }
        return !m_bOverflow;
    }

    int GetNumBytesWritten() const { return m_nCurByte; }
    int GetNumBitsWritten() const { return m_nCurByte * 8; }
    int GetMaxNumBits() const { return m_nDataBytes * 8; }
    int GetNumBytesLeft() const { return m_nDataBytes - m_nCurByte; }
    unsigned char *GetData() { return m_pData; }
    const unsigned char *GetData() const { return m_pData; }
    bool IsOverflowed() const { return m_bOverflow; }

private:
    void WriteRaw(unsigned char c)
    {
        if (m_nCurByte >= m_nDataBytes)
        {
            m_bOverflow = true;
            return;
        }
        m_pData[m_nCurByte++] = c;
    }

    unsigned char *m_pData;
    int m_nDataBytes;
    int m_nCurByte;
    bool m_bOverflow;
    const char *m_pDebugName;
};

class bf_read
{
public:
    bf_read() : m_pData(0), m_nDataBytes(0), m_nCurByte(0), m_bOverflow(false) {}
    bf_read(const void *pData, int nBytes) { StartReading(pData, nBytes); }

    void StartReading(const void *pData, int nBytes)
    {
        m_pData = (const unsigned char *)pData;
        m_nDataBytes = nBytes;
        m_nCurByte = 0;
        m_bOverflow = false;
    }

    int ReadByte() { return ReadRaw(); }
    int ReadChar() { return (signed char)ReadRaw(); }
    int ReadShort()
    {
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
        return (long)(int)v;
    }
    // Reads up to maxLen-1 characters and always terminates; false when the string was cut or ran out.
    bool ReadString(char *pStr, int maxLen)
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
        if (m_nCurByte >= m_nDataBytes)
        {
            m_bOverflow = true;
            return 0;
        }
        return m_pData[m_nCurByte++];
    }

    const unsigned char *m_pData;
    int m_nDataBytes;
    int m_nCurByte;
    bool m_bOverflow;
};

#endif
