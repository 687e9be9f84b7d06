#pragma once
// The affectors weapons run over their own values: the glow every weapon
// with an emissive record shows while it is switched on, and the pieces the
// weapon kinds build theirs from (a creation function over any value type and
// the generator that ends once its weapon stops firing). They live in the
// world's affector manager, which steps them once per world update on the
// simulation thread; a holder of a returned pointer does not own it.
#include "varn/IdString.h"
#include "varn/entity/AffectorManager.h"

#include <cstdint>
#include <utility>

namespace Tarvik
{
class WeaponInstance;
class World;

// The shader constant of the weapon glow, interned once for the process so
// that the per-frame glow hashes no name.
const Varn::IdString& GlowFactorName();

// An affector over T for the entity, owned by the manager from then on:
// each update the generator (dt) gives (value, done) and the setter
// (entity, value, world) applies the value; with removeWhenDone the manager
// drops it at the end of the pass in which the generator reported done.
// Null when no memory was left.
template <class T, class Setter, class Generator>
Varn::TemplatedAffector<T>* CreateWeaponAffector(Varn::AffectorManager& manager, Varn::Entity entity,
                                                 Setter setter, Generator generator, bool removeWhenDone)
{
    return manager.CreateAffector<T>(entity, std::move(setter), std::move(generator), removeWhenDone);
}

// Yields its weapon instance every update and reports done in the first
// update in which the instance no longer fires (the setter still runs then):
// the player weapons' glows end by themselves this way.
template <class Instance>
struct WhileFiringGenerator
{
    std::pair<Instance*, bool> operator()(float /*dt*/) const { return {instance, !instance->IsFiring()}; }

    Instance* instance;
};

// The glow of the instance on its owner's renderables: every update its
// GetEmissiveValue plus the record's emissive base factor as "cGlowFactor"
// of the record's submesh, on every renderable proxy of the owner. Never
// done; StopEmissive removes it. Null when the instance's record has no
// emissive affector or its world has no affector manager.
Varn::Affector* CreateWeaponGlowAffector(WeaponInstance& instance);

// "cGlowFactor" 1.0 for every submesh of every renderable proxy of the
// entity, and for the submesh a glow wrote.
void ResetWeaponGlow(World& world, uint32_t entity, uint32_t submesh);
} // namespace Tarvik
