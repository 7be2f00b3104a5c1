// The engine's VCR function table: the engine calls system functions through it so that a
// session can be recorded and replayed. The server program and every module see the one
// table exported by tier0; a module may replace an entry (and must put it back). The members
// are in the engine's order: a module reads an entry at its byte offset in the table.
#ifndef TIER0_VCRMODE_H
#define TIER0_VCRMODE_H

#include <tier0/platform.h>

struct sockaddr;
struct tm;
class IVCRTrace;
struct InputEvent_t;

enum VCRMode_t
{
    VCR_Invalid = -1,
    VCR_Disabled = 0,
    VCR_Record,
    VCR_Playback
};

struct VCR_t
{
    int (*Start)(const char* pFilename, bool bRecord, IVCRTrace** ppTrace);
    void (*End)();
    IVCRTrace* (*GetVCRTraceInterface)();
    VCRMode_t (*GetMode)();
    void (*SetEnabled)(int bEnabled);
    void (*SyncToken)(const char* pToken);
    // Given the real time, returns the time the engine should use.
    double (*Hook_Sys_FloatTime)(double time);
    int (*Hook_PeekMessage)(void* pMsg, void* hWnd, unsigned int wMsgFilterMin, unsigned int wMsgFilterMax,
                            unsigned int wRemoveMsg);
    void (*Hook_RecordGameMsg)(const InputEvent_t& event);
    void (*Hook_RecordEndGameMsg)();
    bool (*Hook_PlaybackGameMsg)(InputEvent_t* pEvent);
    // Same contract as recvfrom(2), with int lengths.
    int (*Hook_recvfrom)(int s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen);
    void (*Hook_GetCursorPos)(void* pPoint);
    void (*Hook_ScreenToClient)(void* hWnd, void* pPoint);
    void (*Hook_Cmd_Exec)(char** f);
    char* (*Hook_GetCommandLine)();
    long (*Hook_RegOpenKeyEx)(void* hKey, const char* lpSubKey, unsigned long ulOptions, unsigned long samDesired,
                              void* pHKey);
    long (*Hook_RegSetValueEx)(void* hKey, const char* lpValueName, unsigned long Reserved, unsigned long dwType,
                               const unsigned char* lpData, unsigned long cbData);
    long (*Hook_RegQueryValueEx)(void* hKey, const char* lpValueName, unsigned long* lpReserved, unsigned long* lpType,
                                 unsigned char* lpData, unsigned long* lpcbData);
    long (*Hook_RegCreateKeyEx)(void* hKey, const char* lpSubKey, unsigned long Reserved, char* lpClass,
                                unsigned long dwOptions, unsigned long samDesired, void* lpSecurityAttributes,
                                void* phkResult, unsigned long* lpdwDisposition);
    void (*Hook_RegCloseKey)(void* hKey);
    int (*Hook_GetNumberOfConsoleInputEvents)(void* hInput, unsigned long* pNumEvents);
    int (*Hook_ReadConsoleInput)(void* hInput, void* pRecs, int nMaxRecs, unsigned long* pNumRead);
    void (*Hook_LocalTime)(struct tm* today);
    short (*Hook_GetKeyState)(int nVirtKey);
    int (*Hook_recv)(int s, char* buf, int len, int flags);
    int (*Hook_send)(int s, const char* buf, int len, int flags);
    void (*GenericRecord)(const char* pEventName, const void* pData, int len);
    int (*GenericPlayback)(const char* pEventName, void* pOutData, int maxLen, bool bForceSameLen);
    void (*GenericValue)(const char* pEventName, void* pValue, int maxLen);
    double (*GetPercentCompleted)();
    void* (*Hook_CreateThread)(void* lpThreadAttributes, unsigned long dwStackSize, void* lpStartAddress,
                               void* lpParameter, unsigned long dwCreationFlags, unsigned long* lpThreadID);
    unsigned long (*Hook_WaitForSingleObject)(void* handle, unsigned long dwMilliseconds);
    void (*Hook_EnterCriticalSection)(void* pCS);
    void (*Hook_Time)(long* pTime);
    void (*GenericString)(const char* pEventName, const char* pString);
    void (*GenericValueVerify)(const char* pEventName, const void* pData, int maxLen);
    unsigned long (*Hook_WaitForMultipleObjects)(uint32 nHandles, const void** pHandles, int bWaitAll, uint32 timeout);
};

PLATFORM_INTERFACE VCR_t* g_pVCR;

#define VCRGetMode g_pVCR->GetMode
#define VCRHook_Sys_FloatTime g_pVCR->Hook_Sys_FloatTime
#define VCRHook_recvfrom g_pVCR->Hook_recvfrom

#endif // TIER0_VCRMODE_H
