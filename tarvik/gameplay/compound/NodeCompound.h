#pragma once
// A small value object binding the game world to one entity id, with the
// entity operations gameplay code needs again and again: where it is, how it
// is turned, its team and unit types, its visibility, its blueprint, its
// bounds and the entities it owns. Operations that need a node, a component
// or a proxy the entity lacks do nothing or answer a default.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/Entity.h"
#include "varn/math/Aabb.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class OwnershipManager;
}

namespace Tarvik
{
class World;

class NodeCompound
{
public:
    // An invalid id is a failed check.
    NodeCompound(World* world, uint32_t entity);

    uint32_t GetEntityId() const noexcept { return m_entity; }
    World* GetWorld() const noexcept { return m_world; }
    Varn::EntitiesState* GetEntitiesState() const noexcept { return m_state.get(); }

    // The node's derived position as of its last update; zero without a node.
    Varn::Math::Vector3<float> GetWorldPosition() const;
    Varn::Math::Vector3<float> GetLocalPosition() const;
    // Identity without a node.
    Varn::Math::Quaternion<float> GetWorldOrientation() const;
    Varn::Math::Quaternion<float> GetOrientation() const;
    void SetPosition(const Varn::Math::Vector3<float>& position);
    // The node's transform from its parent, then its children's.
    void UpdateTransform();
    // Appends the owned entities (and theirs, when recursive).
    void GetOwnedEntities(Varn::Vector<uint32_t>& out, bool recursive) const;
    // 1 without a TeamComp.
    uint32_t GetTeam() const;
    // The entity's team and that of everything it owns, recursively.
    void SetTeam(uint32_t team);
    // 0 without a TypeComp.
    uint64_t GetTypeMask() const;
    // The "|"-separated unit type names.
    void SetTypes(const Varn::UtfString& types);
    void SetVisible(bool visible);
    // Empty when the entity was not built from a blueprint.
    Varn::UtfString GetBlueprintName() const;
    // Empty when the entity has no bounds.
    Varn::Math::Aabb<float> GetBounds() const;

protected:
    Varn::OwnershipManager* m_ownership = nullptr;
    World* m_world = nullptr;
    Varn::IntrusivePtr<Varn::EntitiesState> m_state;
    uint32_t m_entity = Varn::Entity::INVALID_ID;
};

// A unit's binding for its whole life (the player's ship among them).
class UnitCompound : public NodeCompound
{
public:
    UnitCompound(World* world, uint32_t entity) : NodeCompound(world, entity) {}
};
} // namespace Tarvik
