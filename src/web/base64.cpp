/*
 * Decodes Base64 by collecting six bits per character and writing a byte whenever at least eight
 * are held.
 */
#include "web/base64.h"

namespace
{
int SextetOf(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

int QXBase64Decode(const char *pszIn, size_t uLen, unsigned char *pOut, size_t uOutSize)
{
    if (!pOut || uOutSize == 0)
        return -1;
    size_t uOut = 0;
    unsigned int uBits = 0;
    int iHeld = 0;
    for (size_t i = 0; i < uLen; i++)
    {
        int iSextet = SextetOf((unsigned char)pszIn[i]);
        if (iSextet < 0)
            continue;
        uBits = (uBits << 6) | (unsigned int)iSextet;
        iHeld += 6;
        if (iHeld < 8)
            continue;
        iHeld -= 8;
        if (uOut + 1 >= uOutSize)
            return -1;
        pOut[uOut++] = (unsigned char)(uBits >> iHeld);
        // Keeps only the unwritten bits: two characters bring 12, one byte takes 8, and 4 remain.
        uBits &= (1u << iHeld) - 1;
    }
    // Bits short of a byte are dropped: "QQ" gives 'A' and leaves 4.
    pOut[uOut] = '\0';
    return (int)uOut;
}
