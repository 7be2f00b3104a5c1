/*
 * Tests two small parsers on hand-made input: one decides from the first bytes of a map file
 * whether it has world lights, the other finds how much of an address is the host. Both are driven
 * by tables of cases, with the case's name or address printed on failure.
 */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/map_header.h"
#include "engine/server_address.h"

namespace
{
// A map header with the given identifier, version and world-lights lump length.
std::vector<unsigned char> Header(const char *pszIdent, unsigned int uVersion, unsigned int uLightsLength)
{
    std::vector<unsigned char> header(QX_MAP_HEADER_SIZE, 0);
    memcpy(header.data(), pszIdent, 4);
    auto put = [&](size_t at, unsigned int v)
    {
        // Writes the lowest byte first, the little-endian order of the header, whatever the
        // machine's own order.
        for (int i = 0; i < 4; i++)
            header[at + i] = (unsigned char)(v >> (8 * i));
    };
    put(4, uVersion);
    // Eight bytes of identifier and version come before the 16-byte lump entries, and the length
    // is the second field of an entry: 8 + 15 * 16 + 4 = 252.
    put(8 + 15 * 16 + 4, uLightsLength);
    // The neighbouring lumps are full, so only lump 15's own length can decide.
    put(8 + 14 * 16 + 4, 1000);
    put(8 + 16 * 16 + 4, 1000);
    return header;
}

TEST(MapHeader, lit_only_for_a_whole_header_of_a_known_version_with_world_lights)
{
    struct Case
    {
        const char *name;
        std::vector<unsigned char> header;
        size_t size;
        bool lit;
    };
    const Case cases[] = {
        {"version 20 with lights", Header("VBSP", 20, 4096), QX_MAP_HEADER_SIZE, true},
        {"version 19 with lights", Header("VBSP", 19, 1), QX_MAP_HEADER_SIZE, true},
        {"lights lump empty", Header("VBSP", 20, 0), QX_MAP_HEADER_SIZE, false},
        {"length above two gigabytes still counts", Header("VBSP", 20, 0x80000000u), QX_MAP_HEADER_SIZE, true},
        {"version 21", Header("VBSP", 21, 4096), QX_MAP_HEADER_SIZE, false},
        {"version 18", Header("VBSP", 18, 4096), QX_MAP_HEADER_SIZE, false},
        {"other identifier", Header("PSBV", 20, 4096), QX_MAP_HEADER_SIZE, false},
        {"one byte short", Header("VBSP", 20, 4096), QX_MAP_HEADER_SIZE - 1, false},
    };
    // The length 0x80000000 would be negative as a signed int, so it catches a signed "greater
    // than zero" test.
    for (const Case &c : cases)
        EXPECT_EQ(QXMapHeaderHasWorldLights(c.header.data(), c.size), c.lit) << c.name;
    EXPECT_FALSE(QXMapHeaderHasWorldLights(nullptr, QX_MAP_HEADER_SIZE));
}

TEST(ServerAddress, a_host_that_fits_a_dotted_quad_is_kept_without_its_port)
{
    struct Case
    {
        const char *address;
        size_t host;
    };
    const Case cases[] = {
        {"192.168.100.200:27015", 15},
        {"10.0.0.1:27015", 8},
        {"192.168.100.2001:27015", 22},
        {"10.0.0.1", 8},
        {":27015", 0},
        {"a:b:c", 1},
        {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QXServerHostLength(c.address), c.host) << c.address;
}
} // namespace
