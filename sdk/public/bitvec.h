#ifndef SDK_BITVEC_H
#define SDK_BITVEC_H

#include <string.h>

// Fixed-size bit set; the transmit lists of a snapshot are of this kind.
template <int NUM_BITS> class CBitVec
{
public:
    enum
    {
        NUM_INTS = (NUM_BITS + 31) / 32
    };

    CBitVec() { ClearAll(); }
    void ClearAll() { memset(m_Ints, 0, sizeof(m_Ints)); }
    void SetAll() { memset(m_Ints, 0xFF, sizeof(m_Ints)); }
    int GetNumBits() const { return NUM_BITS; }
    bool IsBitSet(int bit) const { return (m_Ints[bit >> 5] & (1u << (bit & 31))) != 0; }
    void Set(int bit) { m_Ints[bit >> 5] |= (1u << (bit & 31)); }
    void Clear(int bit) { m_Ints[bit >> 5] &= ~(1u << (bit & 31)); }
    void Set(int bit, bool value)
    {
        if (value)
            Set(bit);
        else
            Clear(bit);
    }
    // The words: bit b is bit b % 32 of word b / 32.
    const unsigned int *Base() const { return m_Ints; }

private:
    unsigned int m_Ints[NUM_INTS];
};

#endif
