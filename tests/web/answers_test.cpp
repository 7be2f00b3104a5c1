/*
 * Exercises the parsers and checks behind the web features: authorisation answers, update offers
 * and manifests, file and version names, the loader line, and the verification of a download by
 * length, SHA-256 and Ed25519 signature. Tables of inputs cover the edges of each grammar, with
 * neighbouring accepted and refused values side by side. The functions take text or bytes
 * directly, so no server is needed; the download tests use a temporary file that grows between
 * steps. The signature test makes its own key pair, signs with OpenSSL and hands just the raw
 * public key and signature to the code under test.
 */
#include <openssl/evp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "web/auth_answer.h"
#include "web/base64.h"
#include "web/download_check.h"
#include "web/update_answer.h"

namespace
{
QXAuthAnswer ParseAuth(const std::string &body)
{
    // The same object is parsed into on each call and returned as a copy. A field that a parse
    // failed to reset would therefore carry over from the previous case and show up in the next.
    static QXAuthAnswer answer;
    QXParseAuthAnswer(body.c_str(), body.size(), &answer);
    return answer;
}

TEST(AuthAnswer, grammar_at_its_boundaries)
{
    struct Case
    {
        const char *body;
        QXAuthAnswerKind kind;
        int lines;
    };
    // Up to six pieces are accepted and a seventh makes the answer invalid. Empty pieces between
    // commas are skipped. An HTML tag in any letter case, even after a good piece, means an error
    // page and not an answer. The comma decides between "1", an accepted line, and "1,", a
    // refusal.
    const Case cases[] = {
        {"QUJD", QX_AUTH_ACCEPTED, 1},
        {"QQ==,Qg==,Qw==,RA==,RQ==,Rg==", QX_AUTH_ACCEPTED, 6},
        {"QQ,Qg,Qw,RA,RQ,Rg,Rw", QX_AUTH_INVALID, 0},
        {",,QUJD,,", QX_AUTH_ACCEPTED, 1},
        {"", QX_AUTH_INVALID, 0},
        {",,,", QX_AUTH_INVALID, 0},
        {"0", QX_AUTH_INVALID, 0},
        {"1", QX_AUTH_ACCEPTED, 1}, // "1" decodes to nothing: one empty line
        {"00", QX_AUTH_ACCEPTED, 1},
        {"<HTML><body>404</body>", QX_AUTH_OFFLINE, 0},
        {"QUJD,<hTmL", QX_AUTH_OFFLINE, 0},
        {"1,", QX_AUTH_REFUSED, 0},
    };
    for (const Case &c : cases)
    {
        QXAuthAnswer a = ParseAuth(c.body);
        EXPECT_EQ(a.eKind, c.kind) << c.body;
        EXPECT_EQ(a.iLines, c.lines) << c.body;
    }
    QXAuthAnswer six = ParseAuth("QQ==,Qg==,Qw==,RA==,RQ==,Rg==");
    EXPECT_STREQ(six.szLines[0], "A");
    EXPECT_STREQ(six.szLines[5], "F");
}

TEST(AuthAnswer, refusal_reason_is_the_decoded_piece_between_commas)
{
    QXAuthAnswer a = ParseAuth("1,QmFubmVkIGJ5IHRoZSBsZWFndWU=,");
    EXPECT_EQ(a.eKind, QX_AUTH_REFUSED);
    EXPECT_TRUE(a.bHasReason);
    EXPECT_STREQ(a.szReason, "Banned by the league");
    // Without a closing comma the reason is not shown; the refusal still stands.
    a = ParseAuth("1,QmFubmVk");
    EXPECT_EQ(a.eKind, QX_AUTH_REFUSED);
    EXPECT_FALSE(a.bHasReason);
}

TEST(AuthAnswer, a_piece_of_512_characters_or_more_is_left_out)
{
    // The limit lies between 511 and 512 characters: the long piece is dropped and counted, while
    // the pieces before and after it are kept, giving 2 lines.
    std::string longPiece(512, 'Q');
    QXAuthAnswer a = ParseAuth("QUJD," + longPiece + "," + std::string(511, 'Q'));
    EXPECT_EQ(a.eKind, QX_AUTH_ACCEPTED);
    EXPECT_EQ(a.iLines, 2);
    EXPECT_EQ(a.iTooLong, 1);
}

TEST(Base64, skips_foreign_characters_and_refuses_what_does_not_fit)
{
    unsigned char out[16];
    // The blank and the newline are skipped. The result counts the 5 decoded bytes without the
    // terminator that the string comparison below relies on.
    EXPECT_EQ(QXBase64Decode("SGV sbG8=\n", 10, out, sizeof out), 5);
    EXPECT_STREQ((const char *)out, "Hello");
    // Input without a single usable character is an empty result, not an error; -1 is kept for
    // output that does not fit.
    EXPECT_EQ(QXBase64Decode("%%%", 3, out, sizeof out), 0);
    EXPECT_EQ(QXBase64Decode("QUJDREVGR0hJSktMTU5PUA==", 24, out, sizeof out), -1); // 16 bytes + NUL
}

TEST(UpdateAnswer, kinds_and_the_checks_on_an_offer)
{
    struct Case
    {
        const char *body;
        QXUpdateAnswerKind kind;
    };
    // "N" counts only when it is the whole body. The last three rows differ in the leading number
    // alone: 0 and 11 are reported as odd although the rest is well formed, while 1 makes an
    // offer.
    const Case cases[] = {
        {"N", QX_UPDATE_CURRENT},
        {"N,", QX_UPDATE_INVALID},
        {"<html>gone", QX_UPDATE_PAGE_GONE},
        {"1,2,3", QX_UPDATE_INVALID},
        {"", QX_UPDATE_INVALID},
        {"0,a,4.80,0123456789abcdef0123456789abcdef", QX_UPDATE_ODD},
        {"11,a,4.80,0123456789abcdef0123456789abcdef", QX_UPDATE_ODD},
        {"1,a,4.80,0123456789abcdef0123456789abcdef", QX_UPDATE_OFFER},
    };
    for (const Case &c : cases)
    {
        QXUpdateAnswer a;
        QXParseUpdateAnswer(c.body, strlen(c.body), &a);
        EXPECT_EQ(a.eKind, c.kind) << c.body;
    }
    QXUpdateAnswer a;
    // A null body has a kind of its own, apart from the empty text in the table, which is invalid.
    QXParseUpdateAnswer(nullptr, 0, &a);
    EXPECT_EQ(a.eKind, QX_UPDATE_NO_BODY);

    // An offer with a path in its version is still parsed; the flags report what is wrong, so a
    // caller has to test them before using the fields.
    const char *unsafe = "1,a,../../x,0123456789abcdef0123456789abcdef,AAAA";
    QXParseUpdateAnswer(unsafe, strlen(unsafe), &a);
    EXPECT_FALSE(a.bVersionSafe);
    EXPECT_FALSE(a.bHasSignature);
    // The digest keeps its 32 characters, but the final g is no hex digit.
    const char *badMd5 = "1,a,4.80,0123456789abcdef0123456789abcdeg";
    QXParseUpdateAnswer(badMd5, strlen(badMd5), &a);
    EXPECT_FALSE(a.bMD5Valid);
    // 86 characters and two pads are 88 base64 characters, which decode to 64 bytes, the size of
    // an Ed25519 signature.
    const std::string sig = std::string(86, 'A') + "==";
    // The older form signed the module itself: a fifth piece alone is no manifest.
    std::string oldForm = "1,id 7,4.80,0123456789ABCDEF0123456789abcdef," + sig;
    QXParseUpdateAnswer(oldForm.c_str(), oldForm.size(), &a);
    EXPECT_FALSE(a.bHasManifest || a.bHasSignature);
    // The order is number, id, version, MD5, manifest, signature. The id may hold a blank and the
    // MD5 may mix upper and lower case.
    std::string signedOffer = "1,id 7,4.80,0123456789ABCDEF0123456789abcdef,bWFuaWZlc3Q=," + sig;
    QXParseUpdateAnswer(signedOffer.c_str(), signedOffer.size(), &a);
    EXPECT_TRUE(a.bIdFits && a.bVersionSafe && a.bMD5Valid && a.bHasManifest && a.bHasSignature);
    EXPECT_STREQ(a.szId, "id 7");
    EXPECT_EQ(std::string((const char *)a.manifest, a.uManifestLen), "manifest");
    // The object still holds the manifest flag from the accepted offer above, so this also shows
    // that a new parse clears it.
    std::string tooLong = "1,a,4.80,0123456789ABCDEF0123456789abcdef," + std::string(1024, 'A') + "," + sig;
    QXParseUpdateAnswer(tooLong.c_str(), tooLong.size(), &a);
    EXPECT_FALSE(a.bHasManifest);
}

TEST(UpdateManifest, only_a_complete_manifest_is_read)
{
    // 64 hex digits stand for 32 bytes, and "aa" becomes 0xaa in each of them.
    const std::string digest(64, 'a');
    const std::string good = "qorvex-update-manifest 1\nversion 4.74\narch x86_64\nsize 5012\nsha256 " + digest + "\n";
    QXUpdateManifest m;
    ASSERT_TRUE(QXParseUpdateManifest((const unsigned char *)good.data(), good.size(), &m));
    EXPECT_STREQ(m.szVersion, "4.74");
    EXPECT_STREQ(m.szArch, "x86_64");
    EXPECT_EQ(m.ullSize, 5012u);
    EXPECT_EQ(m.sha256[0], 0xaa);
    EXPECT_EQ(m.sha256[31], 0xaa);
    // The header line stays first, but the fields after it may come in any order.
    const std::string reordered = "qorvex-update-manifest 1\nsha256 " + digest + "\nsize 1\narch i386\nversion 5\n";
    EXPECT_TRUE(QXParseUpdateManifest((const unsigned char *)reordered.data(), reordered.size(), &m));
    EXPECT_STREQ(m.szArch, "i386");

    // Returns a copy of the good manifest with the first match replaced. The text to replace must
    // occur in it: otherwise find gives npos and replace throws.
    auto without = [&](const std::string &from, const std::string &to)
    {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Each entry spoils one thing, so a wrongly accepted one points at the rule that broke: the
    // header, a missing, repeated, unknown or empty line, a field's value, or the final newline.
    // Size 67108865 is one above 64 * 1024 * 1024. The last entry passes a length of 5 so that the
    // zero byte stays inside the version.
    const std::string bad[] = {
        without("qorvex-update-manifest 1\n", ""),
        without("manifest 1", "manifest 2"),
        without("arch x86_64\n", ""),
        without("x86_64", "arm64"),
        without("version 4.74", "version ../4.74"),
        without("size 5012", "size 0"),
        without("size 5012", "size 05012"),
        without("size 5012", "size 67108865"),
        without("size 5012", "size 12x"),
        without(digest, digest.substr(1)),
        without(digest, digest.substr(1) + "g"),
        without("arch x86_64\n", "arch x86_64\narch i386\n"),
        without("arch x86_64\n", "arch x86_64\nnote hello\n"),
        without("arch x86_64\n", "arch x86_64\n\n"),
        good.substr(0, good.size() - 1),
        without("4.74", std::string("4.74\0", 5)),
    };
    for (const std::string &text : bad)
        EXPECT_FALSE(QXParseUpdateManifest((const unsigned char *)text.data(), text.size(), &m)) << text;
}

TEST(UpdateFiles, where_the_x86_64_loader_lies_and_which_half_files_go)
{
    struct Case
    {
        const char *module;
        const char *loader;
    };
    // The tail qorvex/bin/linux64/ is removed only where qorvex is a whole directory name, so
    // myqorvex stays as it is. A relative path made of nothing but that tail leaves an empty
    // directory, which still counts as success.
    const Case cases[] = {
        {"/srv/cstrike/addons/qorvex/bin/linux64/", "/srv/cstrike/addons/"},
        {"/srv/cstrike/addons/", "/srv/cstrike/addons/"},
        {"/srv/cstrike/addons/myqorvex/bin/linux64/", "/srv/cstrike/addons/myqorvex/bin/linux64/"},
        {"qorvex/bin/linux64/", ""},
    };
    for (const Case &c : cases)
    {
        char out[256];
        ASSERT_TRUE(QXLoaderDirectory(c.module, out, sizeof out)) << c.module;
        EXPECT_STREQ(out, c.loader) << c.module;
    }
    // The path has 20 characters; a buffer of 8 must give a failure, not a shortened directory.
    char small[8];
    EXPECT_FALSE(QXLoaderDirectory("/srv/cstrike/addons/", small, sizeof small));

    for (const char *name : {"qorvex474.so.part", "qorvex4_74b.so.part", "qorvex-rc1.so.part"})
        EXPECT_TRUE(QXIsPartialDownloadName(name)) << name;
    // These names must be left alone: the one without a version part, other endings or prefixes, a
    // dot inside the version part, and anything with a path separator.
    for (const char *name : {"qorvex.so.part", "qorvex474.so", "qorvex474.so.part.x", "other474.so.part",
                             "qorvex4.74.so.part", "qorvex/../x.so.part", "qorvex474.vdf.part"})
        EXPECT_FALSE(QXIsPartialDownloadName(name)) << name;
}

TEST(UpdateVersion, safe_text_digits_and_numeric_order)
{
    EXPECT_TRUE(QXIsSafeVersion("4.74"));
    EXPECT_TRUE(QXIsSafeVersion("4.74-Beta_2"));
    EXPECT_FALSE(QXIsSafeVersion(""));
    EXPECT_FALSE(QXIsSafeVersion("../4"));
    EXPECT_FALSE(QXIsSafeVersion("4/74"));
    EXPECT_FALSE(QXIsSafeVersion("4 74"));
    // The longest version is 31 characters, which with its terminator fills 32 bytes.
    EXPECT_FALSE(QXIsSafeVersion(std::string(32, '1').c_str()));
    EXPECT_TRUE(QXIsSafeVersion(std::string(31, '1').c_str()));

    char digits[32];
    // Points are dropped and letters lowered while the hyphen stays, which gives the form used in
    // file names. Text made of points alone leaves nothing and fails.
    ASSERT_TRUE(QXVersionDigits("4.74-RC", digits, sizeof digits));
    EXPECT_STREQ(digits, "474-rc");
    EXPECT_FALSE(QXVersionDigits("...", digits, sizeof digits));

    EXPECT_GT(QXCompareVersions("4.74", "4.73"), 0);
    EXPECT_GT(QXCompareVersions("4.100", "4.73"), 0); // not a text comparison
    EXPECT_EQ(QXCompareVersions("4.73", "4.73"), 0);
    EXPECT_EQ(QXCompareVersions("4.73.0", "4.73"), 0);
    EXPECT_LT(QXCompareVersions("4.72.9", "4.73"), 0);
    EXPECT_LT(QXCompareVersions("3.99", "4.73"), 0);
}

TEST(LoaderFile, the_file_value_gets_the_new_digits_and_other_lines_stay)
{
    struct Case
    {
        const char *line;
        const char *expected;
        bool changed;
    };
    // The version digits follow the last path component, replacing old ones or being appended, so
    // the directory qorvex/ in the third row stays. The name inside a trailing remark does not
    // count, and the key is matched with its exact letter case. Lines that do not qualify are
    // copied through unchanged.
    const Case cases[] = {
        {"\t\"file\"\t\"addons/qorvex\"\n", "\t\"file\"\t\"addons/qorvex474\"\n", true},
        {"\t\"file\" \"addons/qorvex473\"\n", "\t\"file\" \"addons/qorvex474\"\n", true},
        {"\"file\" \"addons/qorvex/qorvex473\"\n", "\"file\" \"addons/qorvex/qorvex474\"\n", true},
        {"\"Plugin\"\n", "\"Plugin\"\n", false},
        {"\"file\" \"addons/other\"\n", "\"file\" \"addons/other\"\n", false},
        {"\"file\" \"addons/x\" // qorvex\n", "\"file\" \"addons/x\" // qorvex\n", false},
        {"\"File\" \"addons/qorvex\"\n", "\"File\" \"addons/qorvex\"\n", false},
    };
    for (const Case &c : cases)
    {
        char out[256];
        EXPECT_EQ(QXRewriteLoaderLine(c.line, "474", out, sizeof out), c.changed) << c.line;
        EXPECT_STREQ(out, c.expected);
    }
}

TEST(LoaderFile, a_line_too_long_for_the_buffer_comes_back_empty_whether_or_not_it_names_the_module)
{
    for (const char *line : {"\"Plugin\" \"a long line without the module\"\n", "\"file\" \"addons/qorvex473\"\n"})
    {
        char out[12];
        // The filling makes sure that the empty text was written by the call. False alone is also
        // the result for an ordinary unchanged line, so the empty output is what tells a caller
        // that the line did not fit.
        memset(out, 'X', sizeof out);
        EXPECT_FALSE(QXRewriteLoaderLine(line, "474", out, sizeof out)) << line;
        EXPECT_STREQ(out, "") << line;
    }
}

TEST(OldModuleNote, only_names_a_module_file_beside_the_plugin)
{
    for (const char *ok : {"qorvex.so", "qorvex473.so", "qorvex_mm_i486.so"})
        EXPECT_TRUE(QXIsOldModuleName(ok)) << ok;
    // Refused are path separators, a double dot, a wrong ending or prefix, and an overlong name:
    // the one with 14 digits has 23 characters, while the 17 of qorvex_mm_i486.so pass.
    for (const char *bad : {"qorvex..so", "../qorvex.so", "qorvex/x.so", "qorvex\\x.so", "qorvex.txt", "evil473.so",
                            "qorvex12345678901234.so", "qorvex"})
        EXPECT_FALSE(QXIsOldModuleName(bad)) << bad;
}

TEST(UrlEncode, download_id_cannot_add_parameters_or_paths)
{
    char out[64];
    ASSERT_TRUE(QXUrlEncode("a b&ext=sh/../#x", out, sizeof out));
    // The ampersand, equals sign, slash and hash are escaped, so the id stays a single value in
    // the query; dots may remain because no slash is left beside them.
    EXPECT_STREQ(out, "a%20b%26ext%3Dsh%2F..%2F%23x");
    // Each & becomes three characters, so four need 12 and a terminator: one byte more than given.
    EXPECT_FALSE(QXUrlEncode("&&&&", out, 12));
}

struct DownloadFile
{
    // mkstemp supplies a unique name by writing into the array. The file is removed again because
    // the tests need a path where nothing exists yet.
    DownloadFile()
    {
        char tmpl[] = "/tmp/qx_download_XXXXXX";
        int fd = mkstemp(tmpl);
        close(fd);
        path = tmpl;
        remove(tmpl);
    }
    ~DownloadFile() { remove(path.c_str()); }
    // Opens and closes the file on each call, so the data has left the stdio buffer before the
    // next Step reads it. The first call creates the file.
    void Append(const std::string &data)
    {
        FILE *f = fopen(path.c_str(), "ab");
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }
    std::string path;
};

void Sha256(const std::string &data, unsigned char out[32])
{
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out, &len, EVP_sha256(), nullptr);
}

// The check follows the writer and never reads more per call than it is given.
TEST(DownloadCheck, reads_behind_a_growing_file_in_bounded_steps)
{
    // The literal is split because E is a hex digit and would otherwise be taken into the \x7f
    // escape. The whole is 4 + 9000 = 9004 bytes.
    const std::string module = std::string("\x7f"
                                           "ELF") +
                               std::string(9000, 'm');
    unsigned char sha[32];
    Sha256(module, sha);
    DownloadFile file;
    QXDownloadCheck check;
    // Begin succeeds before the file exists; until the writer is done, a missing file just means
    // pending.
    ASSERT_TRUE(check.Begin(file.path.c_str(), module.size(), sha));
    EXPECT_EQ(check.Step(1 << 20, false), QX_DOWNLOAD_PENDING);
    file.Append(module.substr(0, 3000));
    EXPECT_EQ(check.Step(1 << 20, false), QX_DOWNLOAD_PENDING);
    EXPECT_EQ(check.BytesRead(), 3000u);
    file.Append(module.substr(3000));
    // The writer is done, but this call may read 1000 bytes: 3000 + 1000 = 4000. The next one
    // takes the remaining 5004 and has no allowance left to meet the end of the file, so the
    // verdict comes one call later.
    EXPECT_EQ(check.Step(1000, true), QX_DOWNLOAD_PENDING);
    EXPECT_EQ(check.BytesRead(), 4000u);
    EXPECT_EQ(check.Step(5004, true), QX_DOWNLOAD_PENDING);
    EXPECT_EQ(check.BytesRead(), module.size());
    EXPECT_EQ(check.Step(1000, true), QX_DOWNLOAD_MATCHES);
}

TEST(DownloadCheck, every_departure_from_the_manifest_is_named)
{
    const std::string module(5000, 'm');
    unsigned char sha[32];
    Sha256(module, sha);
    struct Case
    {
        const char *name;
        std::string written; // nothing written: the file never appears
        bool writerDone;
        QXDownloadVerdict verdict;
    };
    // Same length, last byte changed: the hash alone can tell it apart.
    std::string flipped = module;
    flipped[4999] = 'n';
    const Case cases[] = {
        {"exact", module, true, QX_DOWNLOAD_MATCHES},
        // Refused as soon as it is seen, before the writer is done.
        {"longer", module + "x", false, QX_DOWNLOAD_TOO_LARGE},
        {"shorter", module.substr(1), true, QX_DOWNLOAD_SHORT},
        {"other bytes", flipped, true, QX_DOWNLOAD_DIFFERS},
        {"never written", "", true, QX_DOWNLOAD_UNREADABLE},
        {"not yet written", "", false, QX_DOWNLOAD_PENDING},
    };
    for (const Case &c : cases)
    {
        DownloadFile file;
        if (!c.written.empty())
            file.Append(c.written);
        QXDownloadCheck check;
        ASSERT_TRUE(check.Begin(file.path.c_str(), module.size(), sha));
        // The allowance is far above 5000 bytes, so one step both reads the data and reaches the
        // end. For a file that is absent, the writer's state separates unreadable from pending.
        EXPECT_EQ(check.Step(1 << 20, c.writerDone), c.verdict) << c.name;
    }
}

TEST(Ed25519, a_signature_verifies_only_for_its_bytes_and_key)
{
    EVP_PKEY *pKey = nullptr;
    // A fresh key pair for each run, so the test needs no stored private key.
    EVP_PKEY_CTX *pCtx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    ASSERT_TRUE(pCtx && EVP_PKEY_keygen_init(pCtx) == 1 && EVP_PKEY_keygen(pCtx, &pKey) == 1);
    EVP_PKEY_CTX_free(pCtx);
    unsigned char pub[32];
    // Holds the buffer size on the way in and the number of bytes written on the way out; sigLen
    // below works the same way.
    size_t pubLen = sizeof pub;
    ASSERT_EQ(EVP_PKEY_get_raw_public_key(pKey, pub, &pubLen), 1);

    const std::string module = "\x7f"
                               "ELF module bytes";
    unsigned char sig[64];
    size_t sigLen = sizeof sig;
    EVP_MD_CTX *pMd = EVP_MD_CTX_new();
    // The digest argument stays null because Ed25519 does its own hashing, and OpenSSL signs with
    // it in a single call over the whole message.
    ASSERT_EQ(EVP_DigestSignInit(pMd, nullptr, nullptr, nullptr, pKey), 1);
    ASSERT_EQ(EVP_DigestSign(pMd, sig, &sigLen, (const unsigned char *)module.data(), module.size()), 1);
    EVP_MD_CTX_free(pMd);
    EVP_PKEY_free(pKey);

    EXPECT_TRUE(QXVerifyEd25519(pub, sig, (const unsigned char *)module.data(), module.size()));
    std::string altered = module;
    altered[3] ^= 1;
    EXPECT_FALSE(QXVerifyEd25519(pub, sig, (const unsigned char *)altered.data(), altered.size()));
    unsigned char otherKey[32];
    memcpy(otherKey, pub, 32);
    // One changed bit gives either another key or bytes that are no valid key; both have to come
    // back as false.
    otherKey[0] ^= 1;
    EXPECT_FALSE(QXVerifyEd25519(otherKey, sig, (const unsigned char *)module.data(), module.size()));

    unsigned char parsed[32];
    EXPECT_TRUE(QXParseHexKey(std::string(64, 'a').c_str(), parsed));
    EXPECT_FALSE(QXParseHexKey(std::string(63, 'a').c_str(), parsed));
    // The length is right at 64, so here the g is what must be refused.
    EXPECT_FALSE(QXParseHexKey((std::string(63, 'a') + "g").c_str(), parsed));
}
} // namespace
