#pragma once
// The life times of the world's entities.
#include "tarvik/gameplay/EntityLinks.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "varn/container/Vector.h"
#include "varn/entity/component/GameComponents.h"

#include <cstdint>

namespace Tarvik
{
class World;

// Destroys the entities whose life time runs out; keeps one record per
// entity with a LifeTimeComp, sorted by entity id. A "camera" life time only
// runs while its entity is out of every camera's view.
class LifeTimeManager : public GameplayManager
{
public:
    struct Record
    {
        uint32_t entity;
        LifeTimeComp lifeTime;
    };

    explicit LifeTimeManager(World* world) : GameplayManager(world, "LifeTimeManager") {}
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // Pass 0: the records of the destroyed entities go.
    void Events(uint32_t pass) override;
    // Counts the enabled life times down and destroys the entities whose
    // time is up; their records go when their destruction is reported.
    void Update(float dt, float realDt, uint32_t pass) override;
    // The entity's record becomes a copy of this one (made when it had
    // none); the stored record, valid until the next Add or Remove.
    LifeTimeComp* Add(uint32_t entity, const LifeTimeComp& lifeTime);
    void Remove(uint32_t entity);
    // The entity's record, or null.
    LifeTimeComp* Find(uint32_t entity);
    const Varn::Vector<Record>& GetRecords() const noexcept { return m_records; }
    // Save hook: every entity with a record, with what it owns and what is linked to it.
    void CollectExcluded(ExcludedEntitySet& excluded) const;

private:
    bool IsInView(uint32_t entity) const;

    Varn::Vector<Record> m_records;
    Varn::Vector<uint32_t> m_expired;
};
} // namespace Tarvik
