#ifndef QX_CORE_SERVER_TAGS_H
#define QX_CORE_SERVER_TAGS_H

// Advertises the plugin, war mode and the pure level in the engine's sv_tags so that server
// browsers can filter on them.

class ConVar;

class QXServerTags
{
public:
    QXServerTags() : m_pTags(nullptr) {}

    // Finds sv_tags; false when the server has none.
    bool Init();
    bool IsReady() const { return m_pTags != nullptr; }

    // Adds a tag unless it is already contained (substring test, case-sensitive).
    void AddServerTag(const char *pszTag);
    // Removes ",tag" everywhere (any case), or the bare tag when there is no such occurrence.
    void RemoveServerTag(const char *pszTag);
    // The plugin's tags while active; none while inactive.
    void UpdateServerTags();

private:
    ConVar *m_pTags;
};

// The text with every case-insensitive occurrence of pszRemove cut out; false when none.
bool RemoveAllInsensitive(const char *pszText, const char *pszRemove, char *pszOut, int iOutSize);

#endif
