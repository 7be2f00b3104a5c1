// The plugin host: the server plugins loaded from addons/*.vdf (and by plugin_load), in load
// order, and the one walk the engine uses to call them. The callback depth tells the rest of
// the server that a plugin callback is running (a level change waits until it returns).
#ifndef SIMDS_SIM_PLUGIN_HOST_H
#define SIMDS_SIM_PLUGIN_HOST_H

#include <stddef.h>

#include <string>
#include <vector>

#include "engine/iserverplugin.h"

struct SimPlugin
{
    void *handle = 0;
    IServerPluginCallbacks *callbacks = 0;
    bool paused = false;
    std::string path;
};

class CSimPluginHost
{
public:
    void LoadPluginsFromAddons();
    bool LoadPlugin(const std::string &relPath);
    void UnloadPlugin(size_t index);
    void UnloadAllPlugins();
    template <typename F> void ForEachPlugin(F f)
    {
        // Plugins may be added while the callbacks run; iterate by index over a stable prefix.
        size_t n = m_Plugins.size();
        for (size_t i = 0; i < n && i < m_Plugins.size(); i++)
        {
            if (!m_Plugins[i].paused && m_Plugins[i].callbacks)
            {
                m_CallbackDepth++;
                f(m_Plugins[i].callbacks);
                m_CallbackDepth--;
            }
        }
    }

    std::vector<SimPlugin> m_Plugins;
    int m_CallbackDepth = 0;
};

#endif
