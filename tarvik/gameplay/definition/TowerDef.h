#pragma once
// A tower the player can build or upgrade: the whole of one "*.tower" block.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/serialization/SelfAwareType.h"

#include <cstdint>

namespace Varn
{
class EntityBlueprints;
}

namespace Tarvik
{
class TowerDef : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("TowerDef")

    // The name of no tower: a tower's name until its file names it, and the
    // predecessor of a tower nothing upgrades into.
    static constexpr const char* ERROR_NAME = "TOWER_ERROR_NAME";

    TowerDef() : m_name(ERROR_NAME), m_upgradedFrom(ERROR_NAME) {}
    ~TowerDef() override = default;

    // The money invested in a tower of this kind along its upgrade chain: its
    // own cost (the upgrade cost when above 0, else the build cost when at
    // least 1, else 0) and its predecessors', as the tower database links them.
    int32_t GetTotalCost() const;
    // The position of the name in upgrades_to; the number of entries when it
    // is not there.
    uint32_t GetUpgradeIndex(const Varn::UtfString& name) const;
    // The cost of this tower alone.
    int32_t GetOwnCost() const;
    // The smallest minimum and the largest maximum range (world units) of
    // the spherical and cylindrical aim volumes of the turrets of the tower's
    // blueprint, for the range markers; a cone cannot be drawn and is
    // skipped. Starts from maximum 0 and minimum FLT_MAX; false when the
    // blueprint has no turrets or a turret has no aim volume (what was
    // gathered before it stays).
    bool GetAimRanges(const Varn::EntityBlueprints& blueprints, float& rangeMin, float& rangeMax) const;

    Varn::IdString m_onPlaceBlueprint;
    Varn::IdString m_maxRangeBlueprint;
    Varn::IdString m_minRangeBlueprint;
    Varn::IdString m_blueprint;
    int32_t m_placedOnWater = 0;
    int32_t m_gridSize = 1;
    Varn::UtfString m_name;
    // Set when the towers are linked; never read from or written to files.
    Varn::UtfString m_upgradedFrom;
    int32_t m_buildCost = 0;
    int32_t m_upgradeCost = 0;
    Varn::Vector<Varn::UtfString> m_upgradesTo;
};
} // namespace Tarvik
