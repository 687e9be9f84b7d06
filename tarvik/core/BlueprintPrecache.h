#pragma once
// One walk over entity blueprints that requests, ahead of their use, the
// resources each blueprint names (particle system, mesh, physics meshes,
// skeleton, script; a parent's components count as the blueprint's own) and
// follows the blueprints it refers to: its effects' and children's
// blueprints, its ammunition's hit effects and its weapons' ammunition and
// fire effects.
//
// A walk enters each blueprint once: a blueprint met again (a cycle of
// references, or one named twice) is passed over, since its requests are
// made already. The requests only queue background loads and return at
// once, except that physics meshes may be loaded on the spot. The release
// walk visits the same resources and unloads them instead, waiting for each;
// a cycle it meets is logged.
#include "varn/container/Vector.h"

#include <cstdint>

namespace Varn
{
class EntityBlueprint;
class EntityBlueprints;
class ResourceManager;
struct PhysicsDescComp;
} // namespace Varn

namespace Tarvik
{
class AmmoDef;
struct WeaponComp;

class BlueprintPrecache
{
public:
    enum class PhysicsLoad : uint8_t
    {
        // Queued for the resource workers like the other resources.
        BACKGROUND,
        // Loaded on the calling thread, which waits.
        WAITED,
        // Every resource of the walk is unloaded instead of loaded.
        RELEASE,
    };

    BlueprintPrecache(const Varn::EntityBlueprints& blueprints, PhysicsLoad physics)
        : m_blueprints(blueprints), m_physics(physics)
    {
    }

    // False when no blueprint has the id (or for null); true otherwise,
    // also for a blueprint this walk entered already.
    bool Precache(uint32_t blueprintId);
    bool Precache(const Varn::EntityBlueprint* blueprint);

    // The three hit effects a blueprint's ammunition leads to: the enemy
    // hit, the shield hit (the enemy hit when unset) and the world hit;
    // empty names are passed over.
    void PrecacheAmmoEffects(const AmmoDef& ammo);
    // The ammunition and fire effect blueprints of every weapon.
    void PrecacheWeapons(const WeaponComp& weapons);

    // The blueprints entered, in order.
    const Varn::Vector<uint32_t>& GetVisited() const noexcept { return m_visited; }

    // The background load of the resource with the handle (none for 0 or
    // without a manager); the reference is let go at once.
    static void RequestAsync(Varn::ResourceManager* manager, uint32_t handle);
    // RequestAsync, or the unload of a release walk.
    void Request(Varn::ResourceManager* manager, uint32_t handle) const;
    // Every physics mesh the description's mesh shapes name.
    static void LoadPhysicsMeshes(const Varn::PhysicsDescComp& desc, PhysicsLoad load);

private:
    void Walk(const Varn::EntityBlueprint& blueprint);

    const Varn::EntityBlueprints& m_blueprints;
    PhysicsLoad m_physics;
    Varn::Vector<uint32_t> m_visited;
    // The same ids, sorted for the look-up.
    Varn::Vector<uint32_t> m_seen;
    // The blueprints being walked, outermost first: one met again among
    // them is a cycle.
    Varn::Vector<uint32_t> m_path;
};
} // namespace Tarvik
