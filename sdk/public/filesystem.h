/*
 * Gives modules access to the engine's file system through two abstract classes: IBaseFileSystem
 * for plain file operations, and IFileSystem, which adds search paths, directory walks,
 * asynchronous transfers, preloading, hashing and file caches. Calls are linked by opaque handles:
 * one call hands out a handle, others use it, and a matching call gives it back. Callers reach the
 * implementation through virtual tables, so the order and signatures of the declarations are a
 * binary contract.
 */
#ifndef SDK_FILESYSTEM_H
#define SDK_FILESYSTEM_H

#include <stdarg.h>
#include <stddef.h>
#include "appframework/IAppSystem.h"

class KeyValues;
class CUtlBuffer;
class CSysModule;
class IAsyncFileFetch;
class IFileList;
class IPureServerWhitelist;
class CUnverifiedFileHash;
class CMemoryFileBacking;
struct FileSystemStatistics;
struct FileAsyncRequest_t;
struct FileHash_t;
template <class T> class CUtlVector;

// Many of these names are aliases of int or void pointer, so the compiler does not notice when one
// kind of handle or status is passed for another. FileHandle_t, FSAsyncControl_t and
// FSAsyncFile_t, for example, convert to each other silently.
typedef int FileFindHandle_t;
typedef void *FileNameHandle_t;
typedef void *FSAsyncControl_t;
typedef void *FSAsyncFile_t;
typedef void *FileCacheHandle_t;
typedef void (*FileSystemLoggingFunc_t)(const char *fileName, const char *accessType);
typedef void (*FSDirtyDiskReportFunc_t)();
typedef void (*FSAllocFunc_t)(const char *pszFilename, unsigned nBytes);
typedef int FSAsyncStatus_t;
typedef int FileWarningLevel_t;
typedef int FilesystemMountRetval_t;
typedef int WaitForResourcesHandle_t;
typedef int PathTypeFilter_t;
typedef unsigned int PathTypeQuery_t;
typedef int DVDMode_t;
typedef int ECacheCRCType;
typedef int EFileCRCStatus;
typedef unsigned int CRC32_t;

#define FILESYSTEM_INTERFACE_VERSION "VFileSystem022"
// An object obtained under this name has to be held as an IBaseFileSystem pointer. That part has
// its own table inside an IFileSystem object, so the two pointers are not interchangeable without
// a proper conversion.
#define BASEFILESYSTEM_INTERFACE_VERSION "VBaseFileSystem011"

typedef void *FileHandle_t;
// The invalid handle is the null pointer, so the result of Open can be tested like any pointer.
#define FILESYSTEM_INVALID_HANDLE ((FileHandle_t)0)

enum FileSystemSeek_t
{
    FILESYSTEM_SEEK_HEAD = 0,
    FILESYSTEM_SEEK_CURRENT,
    FILESYSTEM_SEEK_TAIL,
};

enum SearchPathAdd_t
{
    // Head means searched before the existing paths, tail after them. With A and B present, adding
    // C to the head gives C, A, B, and to the tail A, B, C.
    PATH_ADD_TO_HEAD,
    PATH_ADD_TO_TAIL,
};

enum KeyValuesPreloadType_t
{
    TYPE_VMT,
    TYPE_SOUNDEMITTER,
    TYPE_SOUNDSCAPE,
    // Not a type but the number of types before it, here 3. A new type must go above this line for
    // the count to stay right.
    NUM_PRELOAD_TYPES
};

// File access by relative name through ordered search paths, each with a path ID.
class IBaseFileSystem
{
public:
    // The handle comes last and the size is one byte count, unlike fread with its element size and
    // count. The result is the number of bytes read, which can be less than asked near the end of
    // the file.
    virtual int Read(void *pOutput, int size, FileHandle_t file) = 0;
    virtual int Write(void const *pInput, int size, FileHandle_t file) = 0;
    // The options are mode letters in the style of fopen, such as "rb". With the default pathID of
    // 0 the search is not tied to one path ID. A valid handle must be given back with Close.
    virtual FileHandle_t Open(const char *pFileName, const char *pOptions, const char *pathID = 0) = 0;
    virtual void Close(FileHandle_t file) = 0;
    // The position is signed so that it can step backwards from the current place or the end: -4
    // with FILESYSTEM_SEEK_TAIL lands four bytes before the end.
    virtual void Seek(FileHandle_t file, int pos, FileSystemSeek_t seekType) = 0;
    virtual unsigned int Tell(FileHandle_t file) = 0;
    virtual unsigned int Size(FileHandle_t file) = 0;
    // This overload takes a name instead of an open handle and has a slot of its own. A literal 0
    // or NULL as single argument would fit both overloads, so pass a typed value.
    virtual unsigned int Size(const char *pFileName, const char *pPathID = 0) = 0;
    virtual void Flush(FileHandle_t file) = 0;
    virtual bool Precache(const char *pFileName, const char *pPathID = 0) = 0;
    virtual bool FileExists(const char *pFileName, const char *pPathID = 0) = 0;
    virtual bool IsFileWritable(char const *pFileName, const char *pPathID = 0) = 0;
    virtual bool SetFileWritable(char const *pFileName, bool writable, const char *pPathID = 0) = 0;
    virtual long GetFileTime(const char *pFileName, const char *pPathID = 0) = 0;
    // Since nMaxBytes defaults to 0, zero stands for no limit rather than for reading nothing. The
    // content goes into the caller's buffer object, and nStartingByte skips the front of the file.
    virtual bool ReadFile(const char *pFileName, const char *pPath, CUtlBuffer &buf, int nMaxBytes = 0,
                          int nStartingByte = 0, FSAllocFunc_t pfnAlloc = 0) = 0;
    virtual bool WriteFile(const char *pFileName, const char *pPath, CUtlBuffer &buf) = 0;
    virtual bool UnzipFile(const char *pFileName, const char *pPath, const char *pDestination) = 0;
};

// The engine's file system. The application-system slots come first (primary base); the
// plain file operations are a second table, reached through the IBaseFileSystem part of the
// object, which the compiler finds by itself for a call through IFileSystem.
class IFileSystem : public IAppSystem, public IBaseFileSystem
{
public:
    virtual bool IsSteam() const = 0;
    virtual FilesystemMountRetval_t MountSteamContent(int nExtraAppId = -1) = 0;
    // The default adds at the tail, so files in earlier paths of the same ID hide files of the
    // same name here. Pass PATH_ADD_TO_HEAD to let this path win.
    virtual void AddSearchPath(const char *pPath, const char *pathID, SearchPathAdd_t addType = PATH_ADD_TO_TAIL) = 0;
    // Takes out one path, whereas RemoveSearchPaths below drops all paths of an ID. The names
    // differ by a single letter.
    virtual bool RemoveSearchPath(const char *pPath, const char *pathID = 0) = 0;
    virtual void RemoveAllSearchPaths() = 0;
    virtual void RemoveSearchPaths(const char *szPathID) = 0;
    virtual void MarkPathIDByRequestOnly(const char *pPathID, bool bRequestOnly) = 0;
    // The full path is written to pLocalPath, which must hold localPathBufferSize characters. A
    // null result means the file was not found, so test the result before using the buffer.
    virtual const char *RelativePathToFullPath(const char *pFileName, const char *pPathID, char *pLocalPath,
                                               int localPathBufferSize, PathTypeFilter_t pathFilter = 0,
                                               PathTypeQuery_t *pPathType = 0) = 0;
    virtual int GetSearchPath(const char *pathID, bool bGetPackFiles, char *pPath, int nMaxLen) = 0;
    virtual bool AddPackFile(const char *fullpath, const char *pathID) = 0;
    virtual void RemoveFile(char const *pRelativePath, const char *pathID = 0) = 0;
    virtual bool RenameFile(char const *pOldPath, char const *pNewPath, const char *pathID = 0) = 0;
    virtual void CreateDirHierarchy(const char *path, const char *pathID = 0) = 0;
    virtual bool IsDirectory(const char *pFileName, const char *pathID = 0) = 0;
    // The long taken here is the kind of value GetFileTime returns. The limit counts the
    // terminating zero, so a buffer of 32 leaves room for 31 characters.
    virtual void FileTimeToString(char *pStrip, int maxCharsIncludingTerminator, long fileTime) = 0;
    virtual void SetBufferSize(FileHandle_t file, unsigned nBytes) = 0;
    virtual bool IsOk(FileHandle_t file) = 0;
    virtual bool EndOfFile(FileHandle_t file) = 0;
    virtual char *ReadLine(char *pOutput, int maxChars, FileHandle_t file) = 0;
    // The attribute counts the hidden object pointer as argument 1, so the format string is 3 and
    // the first variable argument is 4. Adding a parameter in front of the format means raising
    // both numbers.
    virtual int FPrintf(FileHandle_t file, const char *pFormat, ...) __attribute__((format(printf, 3, 4))) = 0;
    virtual CSysModule *LoadModule(const char *pFileName, const char *pPathID = 0, bool bValidatedDllOnly = true) = 0;
    virtual void UnloadModule(CSysModule *pModule) = 0;
    // Starts a directory walk: this call returns the first name and fills the handle, FindNext
    // gives further names until it returns null, and FindClose ends the walk. FindIsDirectory
    // tells about the entry reached last. Copy a name that must outlive the next step.
    virtual const char *FindFirst(const char *pWildCard, FileFindHandle_t *pHandle) = 0;
    virtual const char *FindNext(FileFindHandle_t handle) = 0;
    virtual bool FindIsDirectory(FileFindHandle_t handle) = 0;
    virtual void FindClose(FileFindHandle_t handle) = 0;
    // Same walk as FindFirst but limited to one path ID. It continues and ends with the same
    // FindNext and FindClose.
    virtual const char *FindFirstEx(const char *pWildCard, const char *pPathID, FileFindHandle_t *pHandle) = 0;
    virtual const char *GetLocalPath(const char *pFileName, char *pLocalPath, int localPathBufferSize) = 0;
    virtual bool FullPathToRelativePath(const char *pFullpath, char *pRelative, int maxlen) = 0;
    virtual bool GetCurrentDirectory(char *pDirectory, int maxlen) = 0;
    virtual FileNameHandle_t FindOrAddFileName(char const *pFileName) = 0;
    // Turns a name handle back into text, the reverse of FindOrAddFileName. The text goes into the
    // caller's buffer of buflen characters, and the return value tells whether that worked.
    virtual bool String(const FileNameHandle_t &handle, char *buf, int buflen) = 0;
    // When phControls is given it must have room for nRequests handles, one for each request.
    // Handles received this way hold a reference and are given back with AsyncRelease.
    virtual FSAsyncStatus_t AsyncReadMultiple(const FileAsyncRequest_t *pRequests, int nRequests,
                                              FSAsyncControl_t *phControls = 0) = 0;
    // The write may happen after this call returns. With bFreeMemory set, the file system takes
    // over pSrc and frees it, so the caller must not touch it again; otherwise the memory has to
    // stay valid and unchanged until the write is finished.
    virtual FSAsyncStatus_t AsyncAppend(const char *pFileName, const void *pSrc, int nSrcBytes, bool bFreeMemory,
                                        FSAsyncControl_t *pControl = 0) = 0;
    virtual FSAsyncStatus_t AsyncAppendFile(const char *pAppendToFileName, const char *pAppendFromFileName,
                                            FSAsyncControl_t *pControl = 0) = 0;
    virtual void AsyncFinishAll(int iToPriority = 0) = 0;
    virtual void AsyncFinishAllWrites() = 0;
    virtual FSAsyncStatus_t AsyncFlush() = 0;
    virtual bool AsyncSuspend() = 0;
    virtual bool AsyncResume() = 0;
    virtual void AsyncAddFetcher(IAsyncFileFetch *pFetcher) = 0;
    virtual void AsyncRemoveFetcher(IAsyncFileFetch *pFetcher) = 0;
    virtual FSAsyncStatus_t AsyncBeginRead(const char *pszFile, FSAsyncFile_t *phFile) = 0;
    virtual FSAsyncStatus_t AsyncEndRead(FSAsyncFile_t hFile) = 0;
    // With the default wait the call blocks until the request is complete. Pass false where the
    // calling thread must not stall.
    virtual FSAsyncStatus_t AsyncFinish(FSAsyncControl_t hControl, bool wait = true) = 0;
    // Data and size come back through the two pointers, so use them only after the returned status
    // shows success.
    virtual FSAsyncStatus_t AsyncGetResult(FSAsyncControl_t hControl, void **ppData, int *pSize) = 0;
    virtual FSAsyncStatus_t AsyncAbort(FSAsyncControl_t hControl) = 0;
    virtual FSAsyncStatus_t AsyncStatus(FSAsyncControl_t hControl) = 0;
    virtual FSAsyncStatus_t AsyncSetPriority(FSAsyncControl_t hControl, int newPriority) = 0;
    // Adds a holder to a control handle. Each added reference needs its own AsyncRelease, or the
    // request's memory is not given back.
    virtual void AsyncAddRef(FSAsyncControl_t hControl) = 0;
    virtual void AsyncRelease(FSAsyncControl_t hControl) = 0;
    virtual WaitForResourcesHandle_t WaitForResources(const char *resourcelist) = 0;
    // Polls the handle from WaitForResources. Progress and completion are outputs, separate from
    // the return value, which concerns the query itself.
    virtual bool GetWaitForResourcesProgress(WaitForResourcesHandle_t handle, float *progress, bool *complete) = 0;
    virtual void CancelWaitForResources(WaitForResourcesHandle_t handle) = 0;
    virtual int HintResourceNeed(const char *hintlist, int forgetEverything) = 0;
    virtual bool IsFileImmediatelyAvailable(const char *pFileName) = 0;
    virtual void GetLocalCopy(const char *pFileName) = 0;
    virtual void PrintOpenedFiles() = 0;
    virtual void PrintSearchPaths() = 0;
    virtual void SetWarningFunc(void (*pfnWarning)(const char *fmt, ...)) = 0;
    virtual void SetWarningLevel(FileWarningLevel_t level) = 0;
    virtual void AddLoggingFunc(FileSystemLoggingFunc_t logFunc) = 0;
    virtual void RemoveLoggingFunc(FileSystemLoggingFunc_t logFunc) = 0;
    virtual const FileSystemStatistics *GetFilesystemStatistics() = 0;
    virtual FileHandle_t OpenEx(const char *pFileName, const char *pOptions, unsigned flags = 0, const char *pathID = 0,
                                char **ppszResolvedFilename = 0) = 0;
    // The capacity of the buffer and the number of bytes wanted are separate because an aligned
    // read can need spare room. With an alignment of 512, a request for 1000 bytes needs a buffer
    // of 1024.
    virtual int ReadEx(void *pOutput, int sizeDest, int size, FileHandle_t file) = 0;
    // The buffer is passed by address so that the file system can allocate it when the pointer is
    // null on entry. Set the pointer to null first if that is wanted. A buffer allocated with
    // bOptimalAlloc goes back through FreeOptimalReadBuffer.
    virtual int ReadFileEx(const char *pFileName, const char *pPath, void **ppBuf, bool bNullTerminate = false,
                           bool bOptimalAlloc = false, int nMaxBytes = 0, int nStartingByte = 0,
                           FSAllocFunc_t pfnAlloc = 0) = 0;
    // Looks a name up without adding it, in contrast to FindOrAddFileName.
    virtual FileNameHandle_t FindFileName(char const *pFileName) = 0;
    virtual void SetupPreloadData() = 0;
    virtual void DiscardPreloadData() = 0;
    virtual void LoadCompiledKeyValues(KeyValuesPreloadType_t type, char const *archiveFile) = 0;
    virtual KeyValues *LoadKeyValues(KeyValuesPreloadType_t type, char const *filename, char const *pPathID = 0) = 0;
    // This overload fills a tree the caller already has and reports success as a bool, where the
    // one above returns a pointer. The first argument's type selects between them.
    virtual bool LoadKeyValues(KeyValues &head, KeyValuesPreloadType_t type, char const *filename,
                               char const *pPathID = 0) = 0;
    virtual bool ExtractRootKeyName(KeyValuesPreloadType_t type, char *outbuf, size_t bufsize, char const *filename,
                                    char const *pPathID = 0) = 0;
    virtual FSAsyncStatus_t AsyncWrite(const char *pFileName, const void *pSrc, int nSrcBytes, bool bFreeMemory,
                                       bool bAppend = false, FSAsyncControl_t *pControl = 0) = 0;
    virtual FSAsyncStatus_t AsyncWriteFile(const char *pFileName, const CUtlBuffer *pSrc, int nSrcBytes,
                                           bool bFreeMemory, bool bAppend = false, FSAsyncControl_t *pControl = 0) = 0;
    virtual FSAsyncStatus_t AsyncReadMultipleCreditAlloc(const FileAsyncRequest_t *pRequests, int nRequests,
                                                         const char *pszFile, int line,
                                                         FSAsyncControl_t *phControls = 0) = 0;
    // The size is in bytes although the buffer holds wide characters. Where wchar_t has 4 bytes,
    // an array of 64 needs 256 here, so pass sizeof the array and not its element count.
    virtual bool GetFileTypeForFullPath(char const *pFullPath, wchar_t *buf, size_t bufSizeInBytes) = 0;
    virtual bool ReadToBuffer(FileHandle_t hFile, CUtlBuffer &buf, int nMaxBytes = 0, FSAllocFunc_t pfnAlloc = 0) = 0;
    // Reports the alignment that offset, size and buffer address must meet for the fastest reads
    // on this handle. AllocOptimalReadBuffer gives memory that fits these limits.
    virtual bool GetOptimalIOConstraints(FileHandle_t hFile, unsigned *pOffsetAlign, unsigned *pSizeAlign,
                                         unsigned *pBufferAlign) = 0;
    virtual void *AllocOptimalReadBuffer(FileHandle_t hFile, unsigned nSize = 0, unsigned nOffset = 0) = 0;
    virtual void FreeOptimalReadBuffer(void *p) = 0;
    // Opens a bracket that EndMapAccess closes, so each call needs its partner on every way out.
    virtual void BeginMapAccess() = 0;
    virtual void EndMapAccess() = 0;
    virtual bool FullPathToRelativePathEx(const char *pFullpath, const char *pPathId, char *pRelative, int maxlen) = 0;
    virtual int GetPathIndex(const FileNameHandle_t &handle) = 0;
    virtual long GetPathTime(const char *pPath, const char *pPathID) = 0;
    virtual DVDMode_t GetDVDMode() = 0;
    virtual void EnableWhitelistFileTracking(bool bEnable, bool bCacheAllVPKHashes,
                                             bool bRecalculateAndCheckHashes) = 0;
    virtual void RegisterFileWhitelist(IPureServerWhitelist *pWhiteList, IFileList **pFilesToReload) = 0;
    virtual void MarkAllCRCsUnverified() = 0;
    virtual void CacheFileCRCs(const char *pPathname, ECacheCRCType eType, IFileList *pFilter) = 0;
    virtual EFileCRCStatus CheckCachedFileHash(const char *pPathID, const char *pRelativeFilename, int nFileFraction,
                                               FileHash_t *pFileHash) = 0;
    // The caller owns the array and nMaxFiles is its length in entries, not bytes. The result
    // tells how many entries were filled.
    virtual int GetUnverifiedFileHashes(CUnverifiedFileHash *pFiles, int nMaxFiles) = 0;
    virtual int GetWhitelistSpewFlags() = 0;
    virtual void SetWhitelistSpewFlags(int flags) = 0;
    virtual void InstallDirtyDiskReportFunc(FSDirtyDiskReportFunc_t func) = 0;
    // A file cache is created empty, filled with AddFilesToFileCache, polled with the two loaded
    // tests and ended with DestroyFileCache. The handle must not be used after that.
    virtual FileCacheHandle_t CreateFileCache() = 0;
    virtual void AddFilesToFileCache(FileCacheHandle_t cacheId, const char **ppFileNames, int nFileNames,
                                     const char *pPathID) = 0;
    virtual bool IsFileCacheFileLoaded(FileCacheHandle_t cacheId, const char *pFileName) = 0;
    virtual bool IsFileCacheLoaded(FileCacheHandle_t cacheId) = 0;
    virtual void DestroyFileCache(FileCacheHandle_t cacheId) = 0;
    virtual bool RegisterMemoryFile(CMemoryFileBacking *pFile, CMemoryFileBacking **ppExistingFileWithRef) = 0;
    virtual void UnregisterMemoryFile(CMemoryFileBacking *pFile) = 0;
    virtual void CacheAllVPKFileHashes(bool bCacheAllVPKHashes, bool bRecalculateAndCheckHashes) = 0;
    virtual bool CheckVPKFileHash(int PackFileID, int nPackFileNumber, int nFileFraction, FileHash_t &fileHash) = 0;
    virtual void NotifyFileUnloaded(const char *pszFilename, const char *pPathId) = 0;
    virtual bool GetCaseCorrectFullPath_Ptr(const char *pFullPath, char *pDest, int maxLenInChars) = 0;
    virtual void SetWriteProtectionEnable(bool bEnable) = 0;
    virtual bool GetWriteProtectionEnable() const = 0;
};

#endif
