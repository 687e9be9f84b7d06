// The tower definitions: their registration, the costs along an upgrade
// chain and the database.
#include "tarvik/gameplay/definition/TowerDb.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/entity/component/CompSerialization.h"
#include "varn/entity/game/DefinitionSerialization.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

namespace Tarvik
{
namespace
{
void LogMissingTower(const Varn::UtfString& name)
{
    if (!Varn::enable_logs)
        return;
    Varn::UtfString message("Tower does not exist : ");
    message += name;
    Varn::Log(message.c_str(), VARN_SOURCE, __LINE__);
}
} // namespace

int32_t TowerDef::GetOwnCost() const
{
    if (m_upgradeCost > 0)
        return m_upgradeCost;
    return m_buildCost >= 1 ? m_buildCost : 0;
}

int32_t TowerDef::GetTotalCost() const
{
    int32_t total = GetOwnCost();
    const TowerDb* db = TowerDb::GetInstance();
    if (db == nullptr)
        return total;
    // The database refuses loops; the bound keeps a chain finite whatever
    // the records were made to hold.
    const TowerDef* tower = this;
    for (uint32_t steps = 0; steps <= db->GetTowerCount() && tower->m_upgradedFrom != ERROR_NAME; ++steps)
    {
        tower = db->GetTowerDef(tower->m_upgradedFrom);
        if (tower == nullptr)
            break;
        total += tower->GetOwnCost();
    }
    return total;
}

uint32_t TowerDef::GetUpgradeIndex(const Varn::UtfString& name) const
{
    uint32_t index = 0;
    for (; index < m_upgradesTo.size(); ++index)
    {
        if (m_upgradesTo[index] == name)
            break;
    }
    return index;
}

TowerDb::~TowerDb()
{
    m_byBlueprint.clear();
    m_byName.clear();
}

void TowerDb::Add(const Varn::IntrusivePtr<TowerDef>& tower)
{
    if (!tower)
        return;
    m_byName[tower->m_name] = tower;
    m_byBlueprint[tower->m_blueprint.GetValue()] = tower;
}

const TowerDef* TowerDb::Find(const Varn::UtfString& name) const
{
    const auto found = m_byName.find(name);
    return found != m_byName.end() ? found->second.get() : nullptr;
}

TowerDef* TowerDb::GetTowerDef(const Varn::UtfString& name)
{
    const auto found = m_byName.find(name);
    if (found != m_byName.end())
        return found->second.get();
    LogMissingTower(name);
    return nullptr;
}

const TowerDef* TowerDb::GetTowerDef(const Varn::UtfString& name) const
{
    const TowerDef* tower = Find(name);
    if (tower == nullptr)
        LogMissingTower(name);
    return tower;
}

TowerDef* TowerDb::GetTowerDefByBlueprint(const Varn::UtfString& blueprint)
{
    const auto found = m_byBlueprint.find(Varn::IdString(blueprint).GetValue());
    if (found != m_byBlueprint.end())
        return found->second.get();
    LogMissingTower(blueprint);
    return nullptr;
}

void TowerDb::Finalise()
{
    for (const auto& entry : m_byName)
    {
        const TowerDef& from = *entry.second;
        for (const Varn::UtfString& targetName : from.m_upgradesTo)
        {
            TowerDef* target = GetTowerDef(targetName);
            if (target == nullptr || target->m_upgradedFrom == from.m_name)
                continue;
            // The link closes a loop when the target is already among the
            // tower's predecessors (or is the tower itself).
            bool loop = false;
            const TowerDef* walk = &from;
            for (uint32_t steps = 0; walk != nullptr && steps <= m_byName.size(); ++steps)
            {
                if (walk == target || walk->m_name == target->m_name)
                {
                    loop = true;
                    break;
                }
                if (walk->m_upgradedFrom == TowerDef::ERROR_NAME)
                    break;
                walk = Find(walk->m_upgradedFrom);
            }
            if (loop)
            {
                if (Varn::enable_logs)
                {
                    Varn::UtfString message("Error : Tower upgrade loop refused : ");
                    message += from.m_name;
                    message += " -> ";
                    message += target->m_name;
                    Varn::Log(message.c_str(), VARN_SOURCE, __LINE__);
                }
                continue;
            }
            target->m_upgradedFrom = from.m_name;
        }
    }
}

void TowerDb::ReadTowerFile(Varn::SeekableStream& stream)
{
    Varn::TypeDesc* type = Varn::TypeRegistry::Get().GetOrRegister<TowerDef>();
    for (;;)
    {
        Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, true);
        if (!serializer.BeginObject("TowerDef"))
            break;
        Varn::IntrusivePtr<TowerDef> tower(new TowerDef());
        const bool ok = serializer.Serialize(type, tower.get());
        serializer.EndObject("TowerDef");
        if (!ok)
            break;
        Add(tower);
    }
    Finalise();
}
} // namespace Tarvik

namespace Varn
{
namespace
{
void RegisterTowerDef()
{
    using Def = Tarvik::TowerDef;
    TypeDesc* type = TypeRegistry::Get().GetOrRegister<Def>();
    // A tower file's keys sit in the block it is read from.
    type->m_flags |= TYPE_INLINE;
    type->AddField("upgrades_to", &Def::m_upgradesTo).m_function = &Tarvik::SerializeUpgradesTo;
    type->AddField("on_place_blueprint", &Def::m_onPlaceBlueprint).m_function =
        &CompSerialization::SerializeBlueprintId;
    type->AddField("max_range_blueprint", &Def::m_maxRangeBlueprint).m_function =
        &CompSerialization::SerializeBlueprintId;
    type->AddField("min_range_blueprint", &Def::m_minRangeBlueprint).m_function =
        &CompSerialization::SerializeBlueprintId;
    type->AddField("blueprint", &Def::m_blueprint).m_function = &CompSerialization::SerializeBlueprintId;
    type->AddField("build_cost", &Def::m_buildCost);
    type->AddField("upgrade_cost", &Def::m_upgradeCost);
    type->AddField("name", &Def::m_name);
    type->AddField("placed_on_water", &Def::m_placedOnWater);
    type->AddField("grid_size", &Def::m_gridSize);
    type->UpdateCompoundFlag();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterTowerDef)
