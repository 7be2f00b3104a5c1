// MD5 against the reference digests, however the input is split into updates.
#include <gtest/gtest.h>
#include <string>
#include <tier1/checksum_md5.h>

namespace
{

struct DigestCase
{
    std::string input;
    const char *pszDigest;
};

// Shows at most 16 characters of the input, with dots when more follow, to keep the long cases
// readable in test output.
void PrintTo(const DigestCase &c, std::ostream *os)
{
    *os << '"' << c.input.substr(0, 16) << (c.input.size() > 16 ? "...\"" : "\"");
}

// The chunk must be greater than zero or the loop would never advance. Empty input makes no update
// at all and goes straight to the final step.
std::string Digest(const std::string &input, size_t chunk)
{
    MD5Context_t ctx;
    MD5Init(&ctx);
    for (size_t pos = 0; pos < input.size(); pos += chunk)
    {
        // The last piece may be shorter: 26 bytes in chunks of 7 are fed as 7, 7, 7 and 5.
        size_t n = std::min(chunk, input.size() - pos);
        MD5Update(&ctx, (const unsigned char *)input.data() + pos, (unsigned int)n);
    }
    unsigned char digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &ctx);
    return MD5_Print(digest, MD5_DIGEST_LENGTH);
}

class ReferenceDigest : public ::testing::TestWithParam<DigestCase>
{
};

TEST_P(ReferenceDigest, matches_for_any_update_size)
{
    // One byte at a time, pieces that straddle the 64-byte block edge, exactly one block, and a
    // size larger than any input here, which feeds it all in one call.
    for (size_t chunk : {(size_t)1, (size_t)7, (size_t)64, (size_t)1024})
        EXPECT_EQ(Digest(GetParam().input, chunk), GetParam().pszDigest) << "chunk " << chunk;
}

// Padding takes at least one byte and the length eight, so 55 bytes fill one block exactly and 56
// need a second. Likewise 119 fill two blocks and 120 need a third.
INSTANTIATE_TEST_SUITE_P(
    MD5, ReferenceDigest,
    ::testing::Values(DigestCase{"", "d41d8cd98f00b204e9800998ecf8427e"},
                      DigestCase{"a", "0cc175b9c0f1b6a831c399e269772661"},
                      DigestCase{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                      DigestCase{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                      DigestCase{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
                      DigestCase{"1234567890123456789012345678901234567890123456789012345678901234567890123456"
                                 "7890",
                                 "57edf4a22be3c955ac49da2e2107b67a"},
                      // Around the block size: the length field fits after the padding, just does
                      // not, or needs a block of its own.
                      DigestCase{std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
                      DigestCase{std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
                      DigestCase{std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
                      DigestCase{std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
                      DigestCase{std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
                      DigestCase{std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"}));

TEST(MD5, print_shows_at_most_one_digest_in_lower_case)
{
    // Twice the size of a digest, so the request for 32 bytes has real data behind it and still
    // prints only the first 16, a0 to af.
    unsigned char digest[32];
    for (int i = 0; i < 32; ++i)
        digest[i] = (unsigned char)(0xA0 + i);
    EXPECT_STREQ(MD5_Print(digest, 2), "a0a1");
    EXPECT_STREQ(MD5_Print(digest, 32), "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf");
    EXPECT_STREQ(MD5_Print(digest, 0), "");
}

} // namespace
