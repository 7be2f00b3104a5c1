// The map's entities. A prepared map carries an entity lump (BSP lump 0) made by a small
// deterministic generator: a worldspawn, then a few thousand blocks in a mixed order — lights,
// spawn points, sounds, decals and other blocks without a "model" key, brush entities whose
// model is "*N", sprites, and props, each prop model of the pool in three blocks (classes
// prop_physics_multiplayer, prop_dynamic and prop_physics_override). The pool holds junk, oil
// drums, the fire extinguisher, the office, inferno, train, prodigy and other clutter that
// server operators strip from the stock maps (both letter-case forms where the stock maps use
// both), and furniture nobody strips.
//
// The game creates one entity per block from the text IVEngineServer::GetMapEntitiesString
// gives it, at level start and at every round restart (CS:S's CleanUpMap), after removing the
// previous ones. simds keeps these entities on the game's side, without edicts, as the many
// server-only entities of a real map are.
#ifndef SIMDS_SIM_MAPENTS_H
#define SIMDS_SIM_MAPENTS_H

#include <string>
#include <vector>

// The lump the generator writes for a map: the same text for the same name on every run.
std::string SimGenerateEntityLump(const std::string &map);
// Lump 0 of a map file, without its terminating NUL; false when the file is no map.
bool SimReadEntityLump(const std::string &path, std::string &text);

class CSimMapEntities
{
public:
    // The previous entities go and one is made per block of the text. A text the game cannot
    // read keeps the blocks before the fault; the fault is returned (empty when none).
    std::string Spawn(const std::string &text);
    // One line per entity in the order made: `classname "model"`, or `classname (no model)`.
    std::string Record() const;

private:
    struct Entity
    {
        std::string className;
        std::string model;
        bool hasModel;
    };
    std::vector<Entity> m_Entities;
};

#endif
