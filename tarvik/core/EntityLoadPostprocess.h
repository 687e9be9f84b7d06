#pragma once
// What finishes an entity once its components exist and before the world
// registers it: the load post-process completes the game components that
// need the whole entity and gives short-lived effect entities a lifetime
// from their particle system, time warp or sounds; the precache
// post-process starts the loads of every resource the entity, its children
// and the blueprints it refers to can need.
#include "varn/IdString.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/EntityBlueprints.h"

#include <cstdint>

namespace Varn
{
class EntitiesState;
class SoundLibrary;
} // namespace Varn

namespace Tarvik
{
class DestroyComp;
class World;

class EntityLoadPostprocess : public Varn::EntityLoaderCallback
{
public:
    // The sound library gives the sounds' lengths; without one, sounds give
    // no lifetime.
    explicit EntityLoadPostprocess(Varn::SoundLibrary* sounds = nullptr) : m_sounds(sounds) {}
    void Process(Varn::Entity entity, Varn::EntitiesState* state) override;
    // Resolves the destroy patterns against the entity's mesh (its bounds'
    // centre) and skeleton (its bones), both handles loaded and waited for
    // unless already loaded (0: none), and the debris files already loaded.
    // Entities made from blueprints during play take this step alone: their
    // component is a copy of the blueprint's, which is never resolved.
    virtual void RebuildDestroyCache(DestroyComp& destroy, uint32_t mesh, uint32_t skeleton) const;

protected:
    // The particle system's fixed timeout in seconds (0: none). A system the
    // particle manager has declared but not loaded yet is loaded and waited
    // for; false when no such system is declared.
    virtual bool FindParticleTimeout(Varn::IdString name, float& fixedTimeout) const;
    // The sound's length in seconds (its longest file) and whether it loops.
    virtual void GetSoundLength(Varn::IdString name, float& seconds, bool& loops) const;

private:
    void AssignAutomaticLifetime(Varn::Entity entity, Varn::EntitiesState& state) const;

    Varn::SoundLibrary* m_sounds;
};

class EntityPrecachePostprocess : public Varn::EntityLoaderCallback
{
public:
    explicit EntityPrecachePostprocess(World* world) : m_world(world) {}

    void Process(Varn::Entity entity, Varn::EntitiesState* state) override { PrecacheEntity(entity, *state); }
    void PrecacheEntity(Varn::Entity entity, Varn::EntitiesState& state);
    // The resources of the blueprint with that id and of those it refers to.
    // False when no blueprint has the id. Each blueprint is entered once per
    // call, so a cycle of references ends.
    bool PrecacheBlueprint(uint32_t blueprintId);

    // Blueprints entered by the last PrecacheBlueprint or PrecacheEntity, in
    // order (for the developer's trace and the tests).
    const Varn::Vector<uint32_t>& GetVisited() const noexcept { return m_visited; }

private:
    World* m_world;
    Varn::Vector<uint32_t> m_visited;
};
} // namespace Tarvik
