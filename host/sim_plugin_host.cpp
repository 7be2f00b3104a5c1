/*
 * Loads server plugins as shared objects, obtains their callbacks interface and keeps the accepted
 * ones in m_Plugins until they are unloaded. LoadPluginsFromAddons takes paths from the .vdf files
 * and hands them to LoadPlugin, which asks for the versions in m_CallbackVersions, so
 * SetCallbackVersions affects only later loads. m_CallbackDepth is raised around the Load and
 * Unload calls into a plugin. A module is closed only after its Unload has returned.
 */
#include "sim_plugin_host.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "engine_keyvalues.h"
#include "simds.h"
#include "tier1/KeyValues.h"

// Under the sanitizers a closed module stays mapped: the leak checker walks the dynamic TLS of
// every module at exit and trips over the slots of one that is gone.
#ifdef SIMDS_KEEP_MODULES
static const int kModuleOpenFlags = RTLD_NODELETE;
#else
// Adds nothing to RTLD_NOW, so dlclose may really unmap the module.
static const int kModuleOpenFlags = 0;
#endif

namespace
{
// An array rather than a pointer, so that sizeof minus one is the prefix length.
const char kCallbacksPrefix[] = "ISERVERPLUGINCALLBACKS";

// 1, 2 or 3 for a version name or its bare number; 0 for anything else.
int CallbackVersionNumber(const std::string &name)
{
    // "ISERVERPLUGINCALLBACKS002" and "002" both give 2. All three digits are needed: "2" gives 0.
    std::string digits = name;
    if (name.compare(0, sizeof(kCallbacksPrefix) - 1, kCallbacksPrefix) == 0)
        digits = name.substr(sizeof(kCallbacksPrefix) - 1);
    if (digits == "001")
        return SIM_CALLBACKS_001;
    if (digits == "002")
        return SIM_CALLBACKS_002;
    if (digits == "003")
        return SIM_CALLBACKS_003;
    return 0;
}
} // namespace

CSimPluginHost::CSimPluginHost(CSimServer &sim)
    : m_CallbackVersions{INTERFACEVERSION_ISERVERPLUGINCALLBACKS}, m_Sim(sim)
{
}

// The order of the list is the order in which LoadPlugin asks. The names are gathered locally, so
// an error leaves the former list in force.
bool CSimPluginHost::SetCallbackVersions(const std::string &list, std::string &error)
{
    std::vector<std::string> versions;
    size_t start = 0;
    for (;;)
    {
        // With "003,002" the comma is at 3 and the next item starts at 4. A trailing comma or an
        // empty list yields an empty item, which is refused as unknown.
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        int number = CallbackVersionNumber(item);
        if (number == 0)
        {
            error = "unknown plugin callback version \"" + item + "\" (001, 002 or 003)";
            return false;
        }
        char name[64];
        // Bare numbers and full names both end up as the full interface name, the form that
        // CreateInterface is asked for.
        snprintf(name, sizeof name, "%s%03d", kCallbacksPrefix, number);
        versions.push_back(name);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    m_CallbackVersions = versions;
    m_CallbackVersionsGiven = true;
    return true;
}

void CSimPluginHost::LoadPluginsFromAddons()
{
    std::vector<std::string> vdfs;
    std::string dir = m_Sim.GamePath("addons/");
    // A directory that cannot be read is said, not passed over: an unreadable addons/ (or a
    // 32-bit readdir that overflows) would otherwise leave the server without its plugins.
    if (DIR *d = opendir(dir.c_str()))
    {
        for (;;)
        {
            // readdir returns null both at the end and on failure, and only errno tells them
            // apart, so it is cleared before each call.
            errno = 0;
            dirent *e = readdir(d);
            if (!e)
            {
                if (errno != 0)
                    ConPrintf("Unable to read plugin directory %s (%s)\n", dir.c_str(), strerror(errno));
                break;
            }
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".vdf") == 0)
                vdfs.push_back(n);
        }
        closedir(d);
    }
    else if (errno != ENOENT)
    {
        ConPrintf("Unable to read plugin directory %s (%s)\n", dir.c_str(), strerror(errno));
    }
    // readdir promises no order; sorting by bytes fixes the load order, with "B.vdf" before
    // "a.vdf".
    std::sort(vdfs.begin(), vdfs.end());
    for (const std::string &v : vdfs)
    {
        CEngineKeyValues *kv =
            CEngineKeyValues::FromHandle(m_Sim.m_FileSystem.LoadKeyValues(TYPE_VMT, ("addons/" + v).c_str(), "MOD"));
        if (!kv)
        {
            ConPrintf("Unable to load plugin description file addons/%s\n", v.c_str());
            continue;
        }
        const char *file = kv->GetString("file", "");
        // Copied before deleteThis, since the returned pointer may lie inside kv.
        std::string path = file;
        kv->deleteThis();
        if (path.empty())
        {
            ConPrintf("Plugin description file addons/%s has no \"file\" key\n", v.c_str());
            continue;
        }
        // The result is not used, so a plugin that fails does not stop the ones after it.
        LoadPlugin(path);
    }
}

bool CSimPluginHost::LoadPlugin(const std::string &relPath)
{
    std::string path = relPath;
    // "addons/foo" becomes "addons/foo.so". The size test comes first because size() - 3 would
    // wrap around on a shorter path.
    if (path.size() < 3 || path.compare(path.size() - 3, 3, ".so") != 0)
        path += ".so";
    std::string full = path[0] == '/' ? path : m_Sim.GamePath(path);
    // RTLD_NOW makes unresolved functions fail here, with a message, instead of at their first
    // call.
    void *h = dlopen(full.c_str(), RTLD_NOW | kModuleOpenFlags);
    if (!h)
    {
        ConPrintf("Failed to load plugin %s (%s)\n", relPath.c_str(), dlerror());
        return false;
    }
    CreateInterfaceFn create = (CreateInterfaceFn)dlsym(h, CREATEINTERFACE_PROCNAME);
    if (!create)
    {
        ConPrintf("Failed to load plugin %s: no %s\n", relPath.c_str(), CREATEINTERFACE_PROCNAME);
        dlclose(h);
        return false;
    }
    IServerPluginCallbacks *cb = 0;
    int version = 0;
    // The first version the plugin answers is taken and the rest are not asked for. The returned
    // pointer decides; rc is not looked at.
    for (const std::string &name : m_CallbackVersions)
    {
        int rc = IFACE_FAILED;
        cb = (IServerPluginCallbacks *)create(name.c_str(), &rc);
        if (cb)
        {
            version = CallbackVersionNumber(name);
            break;
        }
    }
    if (!cb)
    {
        ConPrintf("Could not get IServerPluginCallbacks interface from plugin \"%s\"\n", relPath.c_str());
        dlclose(h);
        return false;
    }
    m_CallbackDepth++;
    // A plugin may wait on the web pages while it loads; they answer from their own thread then.
    SimHttpBlockingCall(true);
    bool ok = cb->Load(&CSimServer::EngineFactory, &CSimServer::GameFactory);
    SimHttpBlockingCall(false);
    m_CallbackDepth--;
    if (!ok)
    {
        ConPrintf("Failed to load plugin \"%s\"\n", relPath.c_str());
        m_CallbackDepth++;
        // A plugin that refuses to load still gets Unload while its code is mapped, and is never
        // entered in m_Plugins.
        cb->Unload();
        m_CallbackDepth--;
        dlclose(h);
        return false;
    }
    SimPlugin p;
    p.handle = h;
    p.callbacks = cb;
    p.path = relPath;
    p.version = version;
    m_Plugins.push_back(p);
    ConPrintf("Loaded plugin \"%s\"\n", relPath.c_str());
    // Said only when the loader's list was changed, so the default start-up reads as before.
    if (m_CallbackVersionsGiven)
        ConPrintf("simds: plugin \"%s\" answered %s%03d\n", relPath.c_str(), kCallbacksPrefix, version);
    return true;
}

// An index past the end does nothing. After a removal the later plugins move down by one.
void CSimPluginHost::UnloadPlugin(size_t index)
{
    if (index >= m_Plugins.size())
        return;
    // Copied and erased first, so that code run by Unload or by the command buffer no longer finds
    // this plugin in the list, while its handle and callbacks stay at hand here.
    SimPlugin p = m_Plugins[index];
    m_Plugins.erase(m_Plugins.begin() + (long)index);
    m_CallbackDepth++;
    p.callbacks->Unload();
    m_CallbackDepth--;
    // Commands the plugin queued during Unload must not outlive its code.
    m_Sim.ExecuteBuffer();
    // dladdr gives the base address of the module holding the callbacks object. It has to run
    // before dlclose, while that module is sure to be mapped.
    Dl_info info;
    if (dladdr(p.callbacks, &info))
        m_Sim.m_VtableGuard.ForgetModule(info.dli_fbase);
    dlclose(p.handle);
    ConPrintf("Unloaded plugin \"%s\"\n", p.path.c_str());
}

void CSimPluginHost::UnloadAllPlugins()
{
    // Plugins go in the order they were loaded. UnloadPlugin erases the entry before calling into
    // the plugin, so the list shrinks on each pass.
    while (!m_Plugins.empty())
        UnloadPlugin(0);
}
