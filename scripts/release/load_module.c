/* load_module.c: loads a plugin module the way a dedicated server's engine does and says what
 * it bound to. usage: load_module <tier0 library> <module>
 *
 * tier0 is opened first and globally, as the engine has it in the process before any plugin;
 * the module must then find every other library on the system's own paths. CreateInterface and
 * Load are called with factories that give nothing (the plugin says which interface it
 * missed and refuses the load), then Unload, as the engine does after a refused load.
 * load_module --probe only says that it runs. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdio.h>
#include <string.h>

typedef void *(*CreateInterfaceFn)(const char *pszName, int *pReturnCode);
/* The first two slots of the plugin callbacks' table; on both architectures a member function
 * takes the object as its first argument. */
typedef _Bool (*LoadFn)(void *pThis, CreateInterfaceFn interfaceFactory, CreateInterfaceFn gameServerFactory);
typedef void (*UnloadFn)(void *pThis);

/* The plugin counts interface versions upward: one line per interface, not per version. */
static char s_szFirst[64], s_szLast[64];
static size_t s_uPrefix;
static int s_iAskedVersions;

static void FlushAsked(void)
{
    if (s_iAskedVersions)
        printf("loader: asked for %s to %s (%d names), gave none\n", s_szFirst, s_szLast, s_iAskedVersions);
    s_iAskedVersions = 0;
}

static void *NoInterface(const char *pszName, int *pReturnCode)
{
    size_t uLen = strlen(pszName);
    while (uLen > 0 && pszName[uLen - 1] >= '0' && pszName[uLen - 1] <= '9')
        uLen--;
    if (!s_iAskedVersions || s_uPrefix != uLen || strncmp(s_szFirst, pszName, uLen) != 0)
    {
        FlushAsked();
        snprintf(s_szFirst, sizeof(s_szFirst), "%s", pszName);
        s_uPrefix = uLen;
    }
    snprintf(s_szLast, sizeof(s_szLast), "%s", pszName);
    s_iAskedVersions++;
    if (pReturnCode)
        *pReturnCode = 1;
    return NULL;
}

static int ShowLibrary(struct dl_phdr_info *pInfo, size_t uSize, void *pData)
{
    (void)uSize;
    (void)pData;
    if (strstr(pInfo->dlpi_name, "libcurl") || strstr(pInfo->dlpi_name, "libcrypto") ||
        strstr(pInfo->dlpi_name, "libssl") || strstr(pInfo->dlpi_name, "libc.so") ||
        strstr(pInfo->dlpi_name, "tier0"))
        printf("loader: in the process: %s\n", pInfo->dlpi_name);
    return 0;
}

int main(int argc, char **argv)
{
    /* Tells whether this machine runs the program at all (a kernel that cannot may leave it to
     * the shell, which fails in its own way). */
    if (argc == 2 && strcmp(argv[1], "--probe") == 0)
    {
        printf("load_module runs\n");
        return 0;
    }
    if (argc != 3)
    {
        fprintf(stderr, "usage: load_module <tier0 library> <module>\n");
        return 2;
    }
    if (!dlopen(argv[1], RTLD_NOW | RTLD_GLOBAL))
    {
        printf("loader: tier0 did not load: %s\n", dlerror());
        return 1;
    }
    void *pModule = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (!pModule)
    {
        printf("loader: the module did not load: %s\n", dlerror());
        return 1;
    }
    printf("loader: module loaded, every symbol bound: %s\n", argv[2]);
    dl_iterate_phdr(ShowLibrary, NULL);

    void *pCurl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    const char *(*pfnCurlVersion)(void) = pCurl ? (const char *(*)(void))dlsym(pCurl, "curl_version") : NULL;
    printf("loader: libcurl: %s\n", pfnCurlVersion ? pfnCurlVersion() : "(not in the process)");
    /* What the update checks (signature and download digest) will bind to when they first run. */
    static const char *const s_Crypto[] = {"libcrypto.so.3", "libcrypto.so.1.1"};
    static const char *const s_Calls[] = {"EVP_PKEY_new_raw_public_key", "EVP_PKEY_free", "EVP_MD_CTX_new",
                                          "EVP_MD_CTX_free", "EVP_DigestVerifyInit", "EVP_DigestVerify",
                                          "EVP_sha256", "EVP_DigestInit_ex", "EVP_DigestUpdate",
                                          "EVP_DigestFinal_ex"};
    for (size_t i = 0; i < sizeof(s_Crypto) / sizeof(s_Crypto[0]); i++)
    {
        void *pCrypto = dlopen(s_Crypto[i], RTLD_NOW | RTLD_LOCAL);
        size_t uFound = 0;
        for (size_t j = 0; pCrypto && j < sizeof(s_Calls) / sizeof(s_Calls[0]); j++)
            uFound += dlsym(pCrypto, s_Calls[j]) != NULL;
        printf("loader: %s: %s\n", s_Crypto[i],
               !pCrypto ? "not installed" : uFound == 6 ? "has every call the update checks make" : "lacks calls");
    }

    CreateInterfaceFn pfnCreate = (CreateInterfaceFn)dlsym(pModule, "CreateInterface");
    if (!pfnCreate)
    {
        printf("loader: no CreateInterface\n");
        return 1;
    }
    int iRc = -1;
    void *pPlugin = pfnCreate("ISERVERPLUGINCALLBACKS003", &iRc);
    printf("loader: CreateInterface(\"ISERVERPLUGINCALLBACKS003\") gave %s (code %d)\n",
           pPlugin ? "the plugin" : "nothing", iRc);
    if (!pPlugin)
        return 1;
    void **pVtable = *(void ***)pPlugin;
    _Bool bLoaded = ((LoadFn)pVtable[0])(pPlugin, NoInterface, NoInterface);
    FlushAsked();
    printf("loader: Load returned %s\n", bLoaded ? "true" : "false");
    ((UnloadFn)pVtable[1])(pPlugin);
    printf("loader: Unload returned\n");
    dlclose(pModule);
    printf("loader: done\n");
    return 0;
}
