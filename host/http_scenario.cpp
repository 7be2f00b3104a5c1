// The scenario side of simds's web pages: "-http" on the command line starts the loopback
// server before any plugin loads (so "{http}" and "{httpkey}" in other arguments can name it
// and its update-signing key), every frame polls it, and sim_http sets what a page answers.
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "console_text.h"
#include "http_server.h"
#include "simds.h"

namespace
{
CSimHttpServer s_Http;
// Stays null until SimHttpPrepareCommandLine makes the key. SignBase64 depends on it, so signing
// is possible only after that.
EVP_PKEY *s_Key = 0;

// The search resumes behind the inserted text, so a replacement that itself contains the pattern
// is not expanded again. The pattern must not be empty, or the loop would never end.
std::string Replace(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The digest of the data by that EVP method, as lower-case hex.
std::string DigestHex(const std::string &data, const EVP_MD *md)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), d, &len, md, 0);
    std::string hex;
    // Two digits and the terminator. The %02x format keeps leading zeros, so the byte 7 gives "07"
    // and the text is always twice the digest's length.
    char byte[3];
    for (unsigned int i = 0; i < len; i++)
    {
        snprintf(byte, sizeof(byte), "%02x", d[i]);
        hex += byte;
    }
    return hex;
}

std::string Md5Hex(const std::string &data)
{
    return DigestHex(data, EVP_md5());
}

std::string SignBase64(const std::string &data)
{
    unsigned char sig[64];
    size_t len = sizeof sig;
    EVP_MD_CTX *md = EVP_MD_CTX_new();
    // No digest is named because Ed25519 does its own hashing. For the same reason the data is
    // signed in one call and not fed in pieces.
    EVP_DigestSignInit(md, 0, 0, 0, s_Key);
    EVP_DigestSign(md, sig, &len, (const unsigned char *)data.data(), data.size());
    EVP_MD_CTX_free(md);
    // 64 bytes of signature become 88 Base64 characters plus a terminator, 89 in all.
    unsigned char b64[100];
    EVP_EncodeBlock(b64, sig, 64);
    return (const char *)b64;
}

std::string Base64(const std::string &data)
{
    // Room for one group of four characters more than the full triples need, plus the terminator.
    // 4 bytes of data give 4 * (1 + 1) + 1 = 9, exactly the 8 characters and the terminator.
    std::vector<unsigned char> out(4 * (data.size() / 3 + 1) + 1);
    EVP_EncodeBlock(out.data(), (const unsigned char *)data.data(), (int)data.size());
    return (const char *)out.data();
}

#if defined(__x86_64__)
const char kArch[] = "x86_64", kOtherArch[] = "i386";
#else
const char kArch[] = "i386", kOtherArch[] = "x86_64";
#endif

// The update service's signed manifest of a module file: "FILE VERSION ARCH" gives
// "<Base64 manifest>,<Base64 signature>". ARCH "native" is simds's own, "foreign" the other.
bool ManifestPieces(CSimServer *sim, const std::string &arg, std::string &value)
{
    char file[512], version[64], arch[32];
    // The widths leave room for the terminator in each buffer. The words are split at white space,
    // so a file name can't contain a space.
    if (sscanf(arg.c_str(), "%511s %63s %31s", file, version, arch) != 3)
        return false;
    std::string data;
    if (!simtext::ReadWholeFile(sim->GamePath(file), data))
        return false;
    // Any other word is used as written, so a manifest can also name an architecture that is
    // neither of the two.
    std::string archName = strcmp(arch, "native") == 0 ? kArch : strcmp(arch, "foreign") == 0 ? kOtherArch : arch;
    std::string hex = DigestHex(data, EVP_sha256());
    // The signature covers these exact bytes, the final newline included. The size and the hash
    // come from the same read of the file, so they always agree.
    std::string manifest = std::string("qorvex-update-manifest 1\nversion ") + version + "\narch " + archName +
                           "\nsize " + std::to_string(data.size()) + "\nsha256 " + hex + "\n";
    value = Base64(manifest) + "," + SignBase64(manifest);
    return true;
}

// {md5:FILE}, {sig:FILE}, {manifest:FILE VERSION ARCH} (files under the game directory) and
// {b64:TEXT} inside a body.
bool Expand(CSimServer *sim, std::string &body)
{
    for (;;)
    {
        // A failed search passes npos on to the next, so a single test of close covers all three.
        size_t open = body.find('{');
        size_t colon = open == std::string::npos ? open : body.find(':', open);
        size_t close = colon == std::string::npos ? colon : body.find('}', colon);
        if (close == std::string::npos)
            return true;
        std::string kind = body.substr(open + 1, colon - open - 1);
        std::string arg = body.substr(colon + 1, close - colon - 1);
        std::string value;
        if (kind == "b64")
        {
            unsigned char out[4096];
            EVP_EncodeBlock(out, (const unsigned char *)arg.data(), (int)arg.size());
            value = (const char *)out;
        }
        else if (kind == "manifest")
        {
            if (!ManifestPieces(sim, arg, value))
                return false;
        }
        else if (kind == "md5" || kind == "sig")
        {
            std::string data;
            if (!simtext::ReadWholeFile(sim->GamePath(arg), data))
                return false;
            value = kind == "md5" ? Md5Hex(data) : SignBase64(data);
        }
        else
        {
            // An unknown kind ends the whole expansion, not just this marker. In a JSON body such
            // as {"v":"{md5:f}"} the first brace gives the kind "v" in quotes, so the body stays
            // as it is.
            return true;
        }
        // The next round starts from the beginning of the body. The inserted hex or Base64 never
        // contains a brace, so each round leaves one marker fewer.
        body.replace(open, close - open + 1, value);
    }
}
} // namespace

void SimHttpPrepareCommandLine(int argc, char **argv)
{
    bool wanted = false;
    for (int i = 1; i < argc; i++)
        wanted = wanted || strcmp(argv[i], "-http") == 0;
    // The server has to be running first, because its port goes into the arguments below. When it
    // can't start, the arguments keep their markers.
    if (!wanted || !s_Http.Start())
        return;
    // A new Ed25519 pair is made on each run and the private half is not written out here. The
    // plugin learns the public half through "{httpkey}".
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, 0);
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1)
        EVP_PKEY_keygen(ctx, &s_Key);
    EVP_PKEY_CTX_free(ctx);
    unsigned char pub[32] = {};
    size_t len = sizeof pub;
    if (s_Key)
        EVP_PKEY_get_raw_public_key(s_Key, pub, &len);
    // 32 bytes as two digits each, plus one terminator. Each snprintf writes three characters, and
    // the next one overwrites the terminator before it.
    char hex[65];
    for (int i = 0; i < 32; i++)
        snprintf(hex + i * 2, 3, "%02x", pub[i]);
    std::string host = "127.0.0.1:" + std::to_string(s_Http.Port());
    for (int i = 1; i < argc; i++)
    {
        std::string a = Replace(Replace(argv[i], "{http}", host), "{httpkey}", hex);
        // argv keeps the pointer for the rest of the run, so the copy is never freed. Arguments
        // without a marker keep their original text.
        if (a != argv[i])
            argv[i] = strdup(a.c_str());
    }
}

std::string SimHttpExpand(const std::string &line)
{
    if (!s_Http.IsRunning() || line.find("{http}") == std::string::npos)
        return line;
    return Replace(line, "{http}", "127.0.0.1:" + std::to_string(s_Http.Port()));
}

void SimHttpPoll(CRecords &records)
{
    if (!s_Http.IsRunning())
        return;
    s_Http.Poll();
    // One record line per request: "GET /a", or "POST /a x=1" when there is a body.
    for (const SimHttpRequest &r : s_Http.Requests())
        records.Append("http", r.method + " " + r.target + (r.body.empty() ? "" : " " + r.body) + "\n");
    // Without this the next poll would record the same requests again.
    s_Http.ClearRequests();
}

void SimHttpBlockingCall(bool starting)
{
    if (!s_Http.IsRunning())
        return;
    // The background state changes before the poll, so requests that came in during the blocking
    // call are recorded as soon as it ends.
    s_Http.RunInBackground(starting);
    if (!starting && g_Sim)
        SimHttpPoll(g_Sim->m_Records);
}

namespace
{
// The page commands need the web pages running and a path.
bool CheckPageCommand(const std::vector<std::string> &w, std::string &error)
{
    if (!s_Http.IsRunning())
    {
        error = "sim_http needs simds started with -http";
        return false;
    }
    if (w.size() < 2)
    {
        error = "too few arguments";
        return false;
    }
    return true;
}
} // namespace

// sim_http_file PATH FILE: the page answers the bytes of a file under the game directory.
bool SimHttpFileCommand(CSimServer *sim, const std::vector<std::string> &w, std::string &error)
{
    if (!CheckPageCommand(w, error))
        return false;
    SimHttpAnswer a;
    // The count is tested first, so w[2] is never read when the file name is missing.
    if (w.size() < 3 || !simtext::ReadWholeFile(sim->GamePath(w[2]), a.body))
    {
        error = "cannot read " + (w.size() > 2 ? w[2] : std::string());
        return false;
    }
    s_Http.SetAnswer(w[1], a);
    return true;
}

// sim_http PATH [status=N] [mode=body|hang|drip|disconnect|stream] [drip=SECONDS] [bytes=N] ["body"]
bool SimHttpCommand(CSimServer *sim, const std::vector<std::string> &w, std::string &error)
{
    if (!CheckPageCommand(w, error))
        return false;
    // Starts from a fresh answer, so options left out take the defaults of SimHttpAnswer and not
    // those of an earlier command.
    SimHttpAnswer a;
    for (size_t i = 2; i < w.size(); i++)
    {
        const std::string &word = w[i];
        // Base64 bodies hold '=' too: only the four option names make a word an option.
        size_t eq = word.find('=');
        // "status=404" splits into key and value. "aGk=" gives the key "aGk", which is not an
        // option, so the whole word becomes the body. When several words are bodies, the last one
        // wins.
        std::string key = eq == std::string::npos ? "" : word.substr(0, eq);
        if (key != "status" && key != "drip" && key != "bytes" && key != "mode")
            key.clear();
        std::string value = key.empty() ? word : word.substr(eq + 1);
        if (key == "status")
            a.status = atoi(value.c_str());
        else if (key == "drip")
            a.dripSeconds = atof(value.c_str());
        else if (key == "bytes")
            a.streamBytes = strtoull(value.c_str(), 0, 10);
        else if (key == "mode")
            a.mode = value == "hang"         ? SimHttpAnswer::HANG
                     : value == "drip"       ? SimHttpAnswer::DRIP
                     : value == "disconnect" ? SimHttpAnswer::DISCONNECT
                     : value == "stream"     ? SimHttpAnswer::STREAM
                                             : SimHttpAnswer::BODY;
        else
            a.body = simtext::Unescape(value.size() >= 2 && value.front() == '"' ? value.substr(1, value.size() - 2)
                                                                                 : value);
    }
    // Expansion waits until all words are read and comes before SetAnswer, so a body that names an
    // unreadable file leaves the page's earlier answer in place.
    if (!Expand(sim, a.body))
    {
        error = "a file named in the body cannot be read";
        return false;
    }
    s_Http.SetAnswer(w[1], a);
    return true;
}
