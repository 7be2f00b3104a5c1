// MD5 digests of files and downloads. The context is a plain value the caller keeps on the
// stack: MD5Init, any number of MD5Update, then MD5Final.
#ifndef TIER1_CHECKSUM_MD5_H
#define TIER1_CHECKSUM_MD5_H

#define MD5_DIGEST_LENGTH 16

struct MD5Context_t
{
    // Holds the running state; sized and checked where it is used.
    alignas(8) unsigned char state[128];
};

void MD5Init(MD5Context_t* context);
void MD5Update(MD5Context_t* context, const unsigned char* buf, unsigned int len);
void MD5Final(unsigned char digest[MD5_DIGEST_LENGTH], MD5Context_t* context);

// Lower-case hexadecimal text of the first hashlen (at most MD5_DIGEST_LENGTH) bytes. The
// text lives in a per-thread buffer that the next call on the same thread overwrites.
const char* MD5_Print(unsigned char* digest, int hashlen);

#endif // TIER1_CHECKSUM_MD5_H
