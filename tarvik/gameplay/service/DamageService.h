#pragma once
// The one way scripts, behaviours, contacts, ammunition and the path planner
// hand damage to the health manager: direct damage records against an
// entity, with or without an owner, and damage patterns.
#include "tarvik/gameplay/GameplayServices.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class Lua;
}

namespace Tarvik
{
class DamageOwner;
class DamagePattern;
class World;

class DamageService : public WorldService
{
public:
    static constexpr const char* SCRIPT_CLASS_NAME = "Tarvik::DamageService";
    // The record kinds scripts see as "DAMAGE" and "AREA_DAMAGE".
    static constexpr uint32_t DAMAGE = 1;
    static constexpr uint32_t AREA_DAMAGE = 2;

    // A service of no world yet: an object that embeds one before it knows
    // its world assigns a world-built one later.
    DamageService();
    explicit DamageService(World* world);
    ~DamageService() override;
    static void RegisterLua(Varn::Lua& lua);

    // The Lua API (RegisterLua binds these, in this order). One instant
    // record of the amount (of the damage type) for the entity, owned by
    // nobody. An id that names no living entity or an amount that is not a
    // finite number queues nothing.
    void AddDamage(unsigned entity, float value);
    void AddDamage(unsigned entity, float value, const Varn::UtfString& name);

    // A hit's damage pattern at the position, credited to the owner (may be
    // null); entity -1 leaves only the pattern's area parts to act. Handed to
    // the health manager.
    void ApplyDamagePattern(uint32_t entity, const Varn::Math::Vector3<float>& position,
                            const DamagePattern& pattern, float factor, uint32_t team, DamageOwner* owner);
    // One instant record of the amount and type for the entity, credited to
    // the owner (none when null); the record keeps its own reference.
    void AddDamageWithOwner(uint32_t entity, float amount, Varn::IdString type,
                            const Varn::IntrusivePtr<DamageOwner>& owner);

private:
    // The entity lives (by its generation) and the amount is a number.
    bool CheckDamage(uint32_t entity, float amount, int line) const;
};
} // namespace Tarvik
