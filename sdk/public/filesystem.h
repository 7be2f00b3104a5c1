#ifndef SDK_FILESYSTEM_H
#define SDK_FILESYSTEM_H

#include <stdarg.h>

class KeyValues;

#define FILESYSTEM_INTERFACE_VERSION "VFileSystem022"
#define BASEFILESYSTEM_INTERFACE_VERSION "VBaseFileSystem011"

typedef void *FileHandle_t;
#define FILESYSTEM_INVALID_HANDLE ((FileHandle_t)0)

enum FileSystemSeek_t
{
    FILESYSTEM_SEEK_HEAD = 0,
    FILESYSTEM_SEEK_CURRENT,
    FILESYSTEM_SEEK_TAIL,
};

enum SearchPathAdd_t
{
    PATH_ADD_TO_HEAD,
    PATH_ADD_TO_TAIL,
};

enum KeyValuesPreloadType_t
{
    TYPE_VMT,
    TYPE_SOUNDEMITTER,
    TYPE_SOUNDSCAPE,
    NUM_PRELOAD_TYPES
};

// File access by relative name through ordered search paths, each with a path ID.
class IBaseFileSystem
{
public:
    virtual ~IBaseFileSystem() {}
    virtual int Read(void *pOutput, int size, FileHandle_t file) = 0;
    virtual int Write(void const *pInput, int size, FileHandle_t file) = 0;
    virtual FileHandle_t Open(const char *pFileName, const char *pOptions, const char *pathID = 0) = 0;
    virtual void Close(FileHandle_t file) = 0;
    virtual void Seek(FileHandle_t file, int pos, FileSystemSeek_t seekType) = 0;
    virtual unsigned int Tell(FileHandle_t file) = 0;
    virtual unsigned int Size(FileHandle_t file) = 0;
    virtual unsigned int Size(const char *pFileName, const char *pPathID = 0) = 0;
    virtual void Flush(FileHandle_t file) = 0;
    virtual bool Precache(const char *pFileName, const char *pPathID = 0) = 0;
    virtual bool FileExists(const char *pFileName, const char *pPathID = 0) = 0;
    virtual bool IsFileWritable(char const *pFileName, const char *pPathID = 0) = 0;
    virtual bool SetFileWritable(char const *pFileName, bool writable, const char *pPathID = 0) = 0;
    virtual long GetFileTime(const char *pFileName, const char *pPathID = 0) = 0;
};

class IFileSystem : public IBaseFileSystem
{
public:
    virtual void AddSearchPath(const char *pPath, const char *pathID, SearchPathAdd_t addType = PATH_ADD_TO_TAIL) = 0;
    virtual bool RemoveSearchPath(const char *pPath, const char *pathID = 0) = 0;
    virtual void RemoveAllSearchPaths() = 0;
    virtual void RemoveSearchPaths(const char *szPathID) = 0;
    virtual const char *RelativePathToFullPath(const char *pFileName, const char *pPathID, char *pLocalPath,
                                               int localPathBufferSize) = 0;
    virtual int GetSearchPath(const char *pathID, bool bGetPackFiles, char *pPath, int nMaxLen) = 0;
    virtual void RemoveFile(char const *pRelativePath, const char *pathID = 0) = 0;
    virtual bool RenameFile(char const *pOldPath, char const *pNewPath, const char *pathID = 0) = 0;
    virtual void CreateDirHierarchy(const char *path, const char *pathID = 0) = 0;
    virtual bool IsDirectory(const char *pFileName, const char *pathID = 0) = 0;
    virtual bool EndOfFile(FileHandle_t file) = 0;
    virtual char *ReadLine(char *pOutput, int maxChars, FileHandle_t file) = 0;
    virtual int FPrintf(FileHandle_t file, const char *pFormat, ...) __attribute__((format(printf, 3, 4))) = 0;
    virtual KeyValues *LoadKeyValues(KeyValuesPreloadType_t type, char const *filename, char const *pPathID = 0) = 0;
};

#endif
