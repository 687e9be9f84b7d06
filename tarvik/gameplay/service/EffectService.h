#pragma once
// The scripts' face of the world's effect manager: effects spawned free at
// an entity or attached to it, at once, on a bone or after a delay, the
// effect groups an entity's blueprint declares, and their detaching and
// destruction. Every name a script passes is checked: an effect blueprint
// must be loaded, an entity must be alive (by its generation) and a delay a
// finite number; anything else does nothing or answers the invalid id.
#include "tarvik/gameplay/GameplayServices.h"
#include "varn/IdString.h"
#include "varn/entity/Entity.h"

#include <cstdint>

namespace Varn
{
class Lua;
namespace Math
{
struct Transform;
}
} // namespace Varn

namespace Tarvik
{
class AttachEffectMsg;
class AttachEffectsMsg;
class SpawnDelayedEffectMsg;
class SpawnEffectMsg;
class SpawnEffectsMsg;
struct EffectDesc;

class EffectService : public RoutedWorldService
{
public:
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::EffectService";
    // Registers the handlers of the delayed attachments and spawns.
    explicit EffectService(World* world);
    ~EffectService() override;
    static void RegisterLua(Varn::Lua& lua);

    // The Lua API (RegisterLua binds these, in this order).
    // A free-standing effect at the entity's world transform (at its bone's);
    // the invalid id when the blueprint is unknown, the entity has no node,
    // or no skeleton with that bone.
    unsigned SpawnEffect(unsigned entity, const char* name);
    unsigned SpawnEffect(unsigned entity, const char* name1, const char* name2);
    // The descriptions of the group in the entity's blueprint, each with one
    // of its alternatives, placed by their offsets from the entity or its
    // bone; a delayed one later, at the entity's (bone's) transform of then.
    void SpawnEffects(unsigned entity, const char* name);
    // As SpawnEffect when the delay is 0; otherwise a SpawnDelayedEffectMsg.
    void SpawnDelayedEffect(unsigned entity, const char* name, float value);
    void SpawnDelayedEffect(unsigned entity, const char* name1, const char* name2, float value);
    // Always through a SpawnEffectsMsg, a delay of 0 included.
    void SpawnDelayedEffects(unsigned entity, const char* name, float value);
    // An entity of the blueprint from the first entity towards the second,
    // its length a quarter of the distance along x.
    void SpawnDelayedEffects(unsigned entity1, unsigned entity2, const char* name);
    // The blueprint's effect on the entity's node (on its bone), with the
    // identity transform; the invalid id when the blueprint is unknown, the
    // entity has no node, or no skeleton with that bone.
    unsigned AttachEffect(unsigned entity, const char* name);
    unsigned AttachEffect(unsigned entity, const char* name1, const char* name2);
    // The descriptions of the group in the entity's blueprint, in order,
    // each with one of its alternatives; an empty pick ends the walk.
    void AttachEffects(unsigned entity, const char* name);
    // As AttachEffect when the delay is 0; otherwise an AttachEffectMsg that
    // the service's handler turns into the effect when it arrives.
    void AttachDelayedEffect(unsigned entity, const char* name, float value);
    void AttachDelayedEffect(unsigned entity, const char* name1, const char* name2, float value);
    // Always through an AttachEffectsMsg, a delay of 0 included.
    void AttachDelayedEffects(unsigned entity, const char* name, float value);
    void DetachEffect(unsigned entity, const char* name);
    void DetachEffect(unsigned entity, const char* name1, const char* name2);
    void DestroyEffect(unsigned entity, const char* name);
    void DestroyEffect(unsigned entity, const char* name1, const char* name2);
    void DestroyEffectsByBlueprint(unsigned entity, const char* name);
    void DestroyEffectsByAttachment(unsigned entity, const char* name);
    void DestroyEffectsByType(unsigned entity, const char* name);
    bool HasEffect(unsigned entity, const char* name);

    // The behaviours' form: the descriptions of the group in the list, each
    // on the named bone with the identity transform; an empty pick is
    // passed over.
    void AttachEffects(unsigned entity, const Varn::Vector<EffectDesc>& descriptions, Varn::IdString group,
                       Varn::IdString bone);

    // A loaded effect blueprint's id; the null id for anything else.
    Varn::IdString FindEffectBlueprint(const char* name) const;

private:
    void OnAttachEffect(AttachEffectMsg& message);
    void OnAttachEffects(AttachEffectsMsg& message);
    void OnSpawnEffect(SpawnEffectMsg& message);
    void OnSpawnDelayedEffect(SpawnDelayedEffectMsg& message);
    void OnSpawnEffects(SpawnEffectsMsg& message);
    void SpawnGroup(Varn::Entity entity, Varn::IdString group);
    // The world transform of the entity (bone empty) or of its bone or
    // attachment; false when the entity has no node or no such bone.
    bool FindAnchor(Varn::Entity entity, Varn::IdString bone, Varn::Math::Transform& anchor) const;
    Varn::Entity Spawn(Varn::IdString blueprint, const Varn::Math::Transform& transform) const;
    bool HasNode(Varn::Entity entity) const;
    bool HasBone(Varn::Entity entity, Varn::IdString bone) const;
    Varn::Entity Create(Varn::Entity entity, Varn::IdString blueprint, Varn::IdString bone,
                        Varn::IdString type, const Varn::Math::Transform& transform) const;
    void PostAttach(uint32_t blueprint, Varn::Entity entity, uint32_t bone, float delay);
    void PostSpawn(uint32_t blueprint, Varn::Entity entity, uint32_t bone, float delay);
};
} // namespace Tarvik
