// IFileSystem over real directories. Relative names are looked up through the search paths
// of a path ID (all of them when none is given, the game's own first); new files go to the
// first path of the ID.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console_text.h"
#include "engine_keyvalues.h"
#include "simds.h"
#include "tier1/KeyValues.h"

namespace
{

// What a FileHandle_t points at. Open allocates one only after fopen has succeeded, so fp is not
// null in a live handle, and Close ends both the stream and this object.
struct SimFile
{
    FILE *fp;
};

// A null handle gives a null stream. The methods that use this check for it and answer as for an
// empty file, for example 0 bytes read or end of file.
FILE *Fp(FileHandle_t h)
{
    return h ? static_cast<SimFile *>(h)->fp : 0;
}

// Gives a directory one spelling, absolute and ending in a slash, so that a file name can be
// appended directly and search paths can be compared as text. With the working directory /srv,
// "cstrike" becomes "/srv/cstrike/". Dots and symbolic links are not resolved: "." becomes
// "/srv/./".
std::string AbsoluteDir(const char *path)
{
    std::string p = path ? path : "";
    if (p.empty() || p[0] != '/')
    {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd))
            p = std::string(cwd) + "/" + p;
    }
    if (p.empty() || p.back() != '/')
        p += '/';
    return p;
}

bool Exists(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// Grows the path one character at a time and makes a directory at each slash and at the end.
// "/a/b" makes "/a/" and then "/a/b"; the lone root slash is skipped. The last part becomes a
// directory even without a closing slash, so callers must pass a directory and not a file's path.
bool MakeDirs(const std::string &path)
{
    std::string cur;
    for (size_t i = 0; i < path.size(); i++)
    {
        cur += path[i];
        if ((path[i] == '/' || i + 1 == path.size()) && cur.size() > 1)
        {
            // EEXIST is the usual answer for the leading parts of a path and must not stop the
            // walk.
            if (mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

} // namespace

// The pointers lead into m_Paths and hold only until a search path is added or removed, so callers
// use them at once and don't keep them.
std::vector<const CSimFileSystem::SearchPath *> CSimFileSystem::Candidates(const char *pathID) const
{
    std::vector<const SearchPath *> out;
    if (pathID && *pathID)
    {
        for (const SearchPath &p : m_Paths)
            if (strcasecmp(p.id.c_str(), pathID) == 0)
                out.push_back(&p);
        // An ID that no path carries gives an empty list. It does not fall back to the other
        // paths.
        return out;
    }
    // Two passes with opposite tests put MOD and GAME first and list each path exactly once.
    // Within each group the order of m_Paths is kept.
    for (const SearchPath &p : m_Paths)
        if (!strcasecmp(p.id.c_str(), "MOD") || !strcasecmp(p.id.c_str(), "GAME"))
            out.push_back(&p);
    for (const SearchPath &p : m_Paths)
        if (strcasecmp(p.id.c_str(), "MOD") && strcasecmp(p.id.c_str(), "GAME"))
            out.push_back(&p);
    return out;
}

// An empty string means not found. Directories count as found, since only stat is asked, and a
// name that starts with a slash bypasses both the search paths and the ID.
std::string CSimFileSystem::ResolveExisting(const char *name, const char *pathID) const
{
    if (!name || !*name)
        return std::string();
    if (name[0] == '/')
        return Exists(name) ? std::string(name) : std::string();
    for (const SearchPath *p : Candidates(pathID))
    {
        std::string full = p->path + name;
        if (Exists(full))
            return full;
    }
    return std::string();
}

// Does not test whether the file exists. The result is empty when there is no name or when no path
// carries the ID.
std::string CSimFileSystem::ResolveForWrite(const char *name, const char *pathID) const
{
    if (!name || !*name)
        return std::string();
    if (name[0] == '/')
        return name;
    std::vector<const SearchPath *> c = Candidates(pathID);
    return c.empty() ? std::string() : c[0]->path + name;
}

int CSimFileSystem::Read(void *pOutput, int size, FileHandle_t file)
{
    FILE *f = Fp(file);
    if (!f || size <= 0)
        return 0;
    // With an element size of 1, fread counts bytes, so a read cut short by the end of the file
    // returns the bytes it got.
    return (int)fread(pOutput, 1, (size_t)size, f);
}

int CSimFileSystem::Write(void const *pInput, int size, FileHandle_t file)
{
    FILE *f = Fp(file);
    if (!f || size <= 0)
        return 0;
    return (int)fwrite(pInput, 1, (size_t)size, f);
}

FileHandle_t CSimFileSystem::Open(const char *pFileName, const char *pOptions, const char *pathID)
{
    if (!pFileName || !pOptions)
        return FILESYSTEM_INVALID_HANDLE;
    // Only 'w' and 'a' count as writing. "r+" takes the reading branch, so its file must already
    // exist somewhere on the path.
    bool writing = strchr(pOptions, 'w') || strchr(pOptions, 'a');
    std::string path;
    if (writing)
    {
        // Appending keeps to an existing file wherever it lies on the path.
        if (strchr(pOptions, 'a'))
            path = ResolveExisting(pFileName, pathID);
        // Reached by 'w' and by an append that found nothing. With directories A and B under one
        // ID and the file only in B, "w" creates a new file in A, and later lookups by that ID
        // find A's copy first.
        if (path.empty())
            path = ResolveForWrite(pFileName, pathID);
    }
    else
        path = ResolveExisting(pFileName, pathID);
    if (path.empty())
        return FILESYSTEM_INVALID_HANDLE;
    // fopen can succeed on a directory in read mode and fail only at the first read, so
    // directories are refused here.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return FILESYSTEM_INVALID_HANDLE;
    FILE *fp = fopen(path.c_str(), pOptions);
    if (!fp)
        return FILESYSTEM_INVALID_HANDLE;
    return new SimFile{fp};
}

void CSimFileSystem::Close(FileHandle_t file)
{
    if (!file)
        return;
    SimFile *f = static_cast<SimFile *>(file);
    fclose(f->fp);
    delete f;
}

void CSimFileSystem::Seek(FileHandle_t file, int pos, FileSystemSeek_t seekType)
{
    FILE *f = Fp(file);
    if (f)
        fseek(f, pos,
              seekType == FILESYSTEM_SEEK_HEAD      ? SEEK_SET
              : seekType == FILESYSTEM_SEEK_CURRENT ? SEEK_CUR
                                                    : SEEK_END);
}

unsigned int CSimFileSystem::Tell(FileHandle_t file)
{
    FILE *f = Fp(file);
    return f ? (unsigned int)ftell(f) : 0;
}

unsigned int CSimFileSystem::Size(FileHandle_t file)
{
    FILE *f = Fp(file);
    struct stat st;
    if (!f)
        return 0;
    // fstat sees only what has reached the descriptor. Without the flush, 10 bytes just written to
    // a new file could still be in the stream's buffer and the size would come out as 0.
    fflush(f);
    return fstat(fileno(f), &st) == 0 ? (unsigned int)st.st_size : 0;
}

// A missing file and an empty one both give 0; FileExists tells them apart.
unsigned int CSimFileSystem::Size(const char *pFileName, const char *pPathID)
{
    std::string p = ResolveExisting(pFileName, pPathID);
    struct stat st;
    return !p.empty() && stat(p.c_str(), &st) == 0 ? (unsigned int)st.st_size : 0;
}

void CSimFileSystem::Flush(FileHandle_t file)
{
    if (FILE *f = Fp(file))
        fflush(f);
}

bool CSimFileSystem::FileExists(const char *pFileName, const char *pPathID)
{
    return !ResolveExisting(pFileName, pPathID).empty();
}

bool CSimFileSystem::IsFileWritable(char const *pFileName, const char *pPathID)
{
    std::string p = ResolveExisting(pFileName, pPathID);
    return !p.empty() && access(p.c_str(), W_OK) == 0;
}

bool CSimFileSystem::SetFileWritable(char const *pFileName, bool writable, const char *pPathID)
{
    std::string p = ResolveExisting(pFileName, pPathID);
    // Sets the whole permission set, not just the write bit, so execute bits are lost in either
    // case.
    return !p.empty() && chmod(p.c_str(), writable ? 0644 : 0444) == 0;
}

long CSimFileSystem::GetFileTime(const char *pFileName, const char *pPathID)
{
    std::string p = ResolveExisting(pFileName, pPathID);
    struct stat st;
    return !p.empty() && stat(p.c_str(), &st) == 0 ? (long)st.st_mtime : 0;
}

void CSimFileSystem::AddSearchPath(const char *pPath, const char *pathID, SearchPathAdd_t addType)
{
    SearchPath sp{AbsoluteDir(pPath), pathID ? pathID : ""};
    // A directory already listed under the same ID keeps its place, even when the caller asks for
    // the head. The same directory under another ID is a separate entry.
    for (const SearchPath &p : m_Paths)
        if (p.path == sp.path && strcasecmp(p.id.c_str(), sp.id.c_str()) == 0)
            return;
    if (addType == PATH_ADD_TO_HEAD)
        m_Paths.insert(m_Paths.begin(), sp);
    else
        m_Paths.push_back(sp);
}

// The path goes through AbsoluteDir as in AddSearchPath, so a relative spelling matches its stored
// form while the working directory is unchanged. A null ID removes the directory under all its
// IDs.
bool CSimFileSystem::RemoveSearchPath(const char *pPath, const char *pathID)
{
    std::string want = AbsoluteDir(pPath);
    bool removed = false;
    // The index moves on only when nothing was erased, because erase shifts the next entry into
    // the current place.
    for (size_t i = 0; i < m_Paths.size();)
    {
        if (m_Paths[i].path == want && (!pathID || !strcasecmp(m_Paths[i].id.c_str(), pathID)))
        {
            m_Paths.erase(m_Paths.begin() + (long)i);
            removed = true;
        }
        else
            i++;
    }
    return removed;
}

// Unlike in RemoveSearchPath, a null ID here matches nothing and leaves the list as it is.
void CSimFileSystem::RemoveSearchPaths(const char *szPathID)
{
    for (size_t i = 0; i < m_Paths.size();)
    {
        if (szPathID && !strcasecmp(m_Paths[i].id.c_str(), szPathID))
            m_Paths.erase(m_Paths.begin() + (long)i);
        else
            i++;
    }
}

// Returns the caller's own buffer, or null with the buffer emptied when the file is not found. A
// path too long for the buffer is cut and still counts as success. The two unnamed parameters are
// ignored, so no path type is reported.
const char *CSimFileSystem::RelativePathToFullPath(const char *pFileName, const char *pPathID, char *pLocalPath,
                                                   int localPathBufferSize, PathTypeFilter_t, PathTypeQuery_t *)
{
    std::string p = ResolveExisting(pFileName, pPathID);
    if (p.empty() || !pLocalPath || localPathBufferSize <= 0)
    {
        if (pLocalPath && localPathBufferSize > 0)
            pLocalPath[0] = 0;
        return 0;
    }
    snprintf(pLocalPath, (size_t)localPathBufferSize, "%s", p.c_str());
    return pLocalPath;
}

// Joins the paths with semicolons in lookup order. "/g/" and "/h/" give "/g/;/h/", 7 characters,
// so the result is 8 with the terminator; no paths at all give 1.
int CSimFileSystem::GetSearchPath(const char *pathID, bool bGetPackFiles, char *pPath, int nMaxLen)
{
    std::string all;
    for (const SearchPath *p : Candidates(pathID))
    {
        if (!all.empty())
            all += ';';
        all += p->path;
    }
    if (pPath && nMaxLen > 0)
        snprintf(pPath, (size_t)nMaxLen, "%s", all.c_str());
    // The length the full text needs, so that callers can grow their buffer.
    return (int)all.size() + 1;
}

// Removes only the first match, so a file of the same name in a later search path becomes the one
// that lookups find.
void CSimFileSystem::RemoveFile(char const *pRelativePath, const char *pathID)
{
    std::string p = ResolveExisting(pRelativePath, pathID);
    if (!p.empty())
        unlink(p.c_str());
}

bool CSimFileSystem::RenameFile(char const *pOldPath, char const *pNewPath, const char *pathID)
{
    std::string from = ResolveExisting(pOldPath, pathID);
    // The new name lands in the first path of the ID, so a file found in a later path also moves
    // between directories. An existing target is replaced, as rename does.
    std::string to = ResolveForWrite(pNewPath, pathID);
    if (from.empty() || to.empty())
        return false;
    return rename(from.c_str(), to.c_str()) == 0;
}

void CSimFileSystem::CreateDirHierarchy(const char *path, const char *pathID)
{
    std::string p = ResolveForWrite(path ? path : "", pathID);
    // ResolveForWrite gives nothing for an empty name, so an empty path is handled apart and means
    // the ID's first directory itself. A null path creates nothing.
    if (path && !*path)
    {
        std::vector<const SearchPath *> c = Candidates(pathID);
        if (!c.empty())
            p = c[0]->path;
    }
    if (!p.empty())
        MakeDirs(p);
}

bool CSimFileSystem::IsDirectory(const char *pFileName, const char *pathID)
{
    std::string p = ResolveExisting(pFileName, pathID);
    struct stat st;
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CSimFileSystem::EndOfFile(FileHandle_t file)
{
    FILE *f = Fp(file);
    if (!f)
        return true;
    // A stream's end flag is set only after a read has failed. Reading one byte ahead and pushing
    // it back reports the end as soon as the last byte has been consumed.
    int c = fgetc(f);
    if (c == EOF)
        return true;
    ungetc(c, f);
    return false;
}

char *CSimFileSystem::ReadLine(char *pOutput, int maxChars, FileHandle_t file)
{
    FILE *f = Fp(file);
    if (!f || !pOutput || maxChars <= 0)
        return 0;
    // fgets keeps the newline and stores at most maxChars - 1 characters plus the terminator, so a
    // longer line arrives over several calls.
    return fgets(pOutput, maxChars, f);
}

int CSimFileSystem::FPrintf(FileHandle_t file, const char *pFormat, ...)
{
    FILE *f = Fp(file);
    if (!f || !pFormat)
        return 0;
    va_list ap;
    va_start(ap, pFormat);
    int n = vfprintf(f, pFormat, ap);
    va_end(ap);
    return n;
}

KeyValues *CSimFileSystem::LoadKeyValues(KeyValuesPreloadType_t type, char const *filename, char const *pPathID)
{
    // A missing file, an unreadable one and malformed text all end in null.
    std::string p = ResolveExisting(filename, pPathID);
    if (p.empty())
        return 0;
    std::string text;
    if (!simtext::ReadWholeFile(p, text))
        return 0;
    // The engine's tree, not the caller's class: a module that reads it as its own KeyValues
    // reads a key-name symbol where it expects a text pointer.
    CEngineKeyValues *kv = CEngineKeyValues::FromText(filename, text.c_str());
    return kv ? kv->Handle() : 0;
}

bool CSimServer::Prepare(const std::string &dirArg, const std::string &plugin)
{
    std::string dir = AbsoluteDir(dirArg.c_str());
    if (!MakeDirs(dir + "cfg/") || !MakeDirs(dir + "maps/") || !MakeDirs(dir + "addons/"))
    {
        fprintf(stderr, "simds: cannot create %s\n", dir.c_str());
        return false;
    }
    // Opening for writing empties any server.cfg left in the directory, so settings from an
    // earlier run don't carry over.
    FILE *f = fopen((dir + "cfg/server.cfg").c_str(), "w");
    if (f)
        fclose(f);
    bool ok = WriteBspFile(dir + "maps/de_unlit.bsp", "unlit", 20) && WriteBspFile(dir + "maps/de_bad.bsp", "bad", 20);
    // The stock maps carry a full entity lump, generated here rather than shipped.
    struct StockMap
    {
        const char *name;
        int version;
    };
    const StockMap stock[] = {{"de_dust2", 20}, {"cs_office", 19}, {"de_inferno", 20},       {"de_train", 20},
                              {"de_nuke", 20},  {"de_cbble", 20},  {"de_losttemplepro", 20}, {"de_season", 20}};
    // The && stops writing maps after the first failure. The steps below still run, and the
    // failure is returned at the end.
    for (const StockMap &m : stock)
        ok = ok && WriteBspFile(dir + "maps/" + m.name + ".bsp", "lit", m.version, SimGenerateEntityLump(m.name));
    f = fopen((dir + "addons/qorvex.vdf").c_str(), "w");
    if (!f)
        return false;
    fputs("\"Plugin\"\n{\n\t\"file\"\t\"addons/qorvex\"\n}\n", f);
    fclose(f);
    if (!plugin.empty())
    {
        // A relative link target would be read from the link's own directory, so a relative plugin
        // path is first made absolute from the working directory.
        std::string target = plugin[0] == '/' ? plugin : AbsoluteDir(".") + plugin;
        std::string link = dir + "addons/qorvex.so";
        // symlink fails when the name is taken, so a link from an earlier run goes first. On a
        // first run there is nothing to remove, and the result is ignored.
        unlink(link.c_str());
        if (symlink(target.c_str(), link.c_str()) != 0)
        {
            fprintf(stderr, "simds: cannot link %s: %s\n", link.c_str(), strerror(errno));
            return false;
        }
    }
    return ok;
}
