// The plugin host: the server plugins loaded from addons/*.vdf (and by plugin_load), in load
// order, and the one walk the engine uses to call them. The callback depth tells the rest of
// the server that a plugin callback is running (a level change waits until it returns).
#ifndef SIMDS_SIM_PLUGIN_HOST_H
#define SIMDS_SIM_PLUGIN_HOST_H

#include <stddef.h>

#include <string>
#include <vector>

#include "engine/iserverplugin.h"

// The callback interface versions this engine knows: which slots it may call depends on the
// one a plugin was loaded under.
enum SimCallbackVersion
{
    SIM_CALLBACKS_001 = 1, // ends before OnQueryCvarValueFinished
    SIM_CALLBACKS_002 = 2, // ends with OnQueryCvarValueFinished (slot 17)
    SIM_CALLBACKS_003 = 3, // adds OnEdictAllocated and OnEdictFreed (slots 18, 19)
};

struct SimPlugin
{
    void *handle = 0;
    IServerPluginCallbacks *callbacks = 0;
    bool paused = false;
    std::string path;
    int version = SIM_CALLBACKS_003; // the interface version it answered
};

class CSimServer;

class CSimPluginHost
{
public:
    explicit CSimPluginHost(CSimServer &sim);
    // Sets the versions the loader asks a module for, in order, from a comma-separated list of
    // names or bare numbers ("002,001"); false (with the reason) for an unknown version.
    bool SetCallbackVersions(const std::string &list, std::string &error);
    void LoadPluginsFromAddons();
    bool LoadPlugin(const std::string &relPath);
    void UnloadPlugin(size_t index);
    void UnloadAllPlugins();
    template <typename F> void ForEachPlugin(F f) { ForEachPluginFrom(SIM_CALLBACKS_001, f); }
    // Only the plugins whose interface has the slot being called: a plugin loaded under an older
    // version has no such slot, and calling it would run whatever follows its table.
    template <typename F> void ForEachPluginFrom(int minVersion, F f)
    {
        // Plugins may be added while the callbacks run; iterate by index over a stable prefix.
        size_t n = m_Plugins.size();
        for (size_t i = 0; i < n && i < m_Plugins.size(); i++)
        {
            if (!m_Plugins[i].paused && m_Plugins[i].callbacks && m_Plugins[i].version >= minVersion)
            {
                m_CallbackDepth++;
                f(m_Plugins[i].callbacks);
                m_CallbackDepth--;
            }
        }
    }

    std::vector<SimPlugin> m_Plugins;
    int m_CallbackDepth = 0;
    // Asked in this order; the first the module answers is the one it is loaded under.
    std::vector<std::string> m_CallbackVersions;
    bool m_CallbackVersionsGiven = false;

private:
    CSimServer &m_Sim;
};

#endif
