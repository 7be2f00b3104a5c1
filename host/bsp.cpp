// Map files with a real header (identifier, version, 64 lump entries, revision) and just
// enough lump data behind it; the world-lights lump (15) says whether the map is lit.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "simds.h"

namespace
{
struct Lump
{
    int32_t fileofs;
    int32_t filelen;
    int32_t version;
    char fourCC[4];
};
struct Header
{
    char ident[4];
    int32_t version;
    Lump lumps[64];
    int32_t mapRevision;
};
static_assert(sizeof(Header) == 1036, "map header layout");
const int LUMP_WORLDLIGHTS = 15;
} // namespace

bool WriteBspFile(const std::string &path, const std::string &kind, int version, const std::string &entities)
{
    if (kind != "lit" && kind != "unlit" && kind != "bad")
        return false;
    Header h;
    memset(&h, 0, sizeof h);
    memcpy(h.ident, kind == "bad" ? "PSBV" : "VBSP", 4);
    h.version = version;
    int ofs = (int)sizeof h;
    std::string data;
    // Lump 0 (entities, a text ending in NUL) and, when lit, the world lights carry data.
    std::string ents = entities.empty() ? "{\n\"classname\" \"worldspawn\"\n}\n" : entities;
    h.lumps[0].fileofs = ofs;
    h.lumps[0].filelen = (int)ents.size() + 1;
    data.append(ents.c_str(), ents.size() + 1);
    ofs += (int)ents.size() + 1;
    if (kind != "unlit")
    {
        h.lumps[LUMP_WORLDLIGHTS].fileofs = ofs;
        h.lumps[LUMP_WORLDLIGHTS].filelen = 88;
        data.append(88, '\0');
    }
    h.mapRevision = 1;
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(&h, sizeof h, 1, f) == 1 && fwrite(data.data(), 1, data.size(), f) == data.size();
    return fclose(f) == 0 && ok;
}

bool CSimServer::WriteMap(const std::string &name, const std::string &kind, int version)
{
    return WriteBspFile(GamePath("maps/" + name + ".bsp"), kind, version);
}
