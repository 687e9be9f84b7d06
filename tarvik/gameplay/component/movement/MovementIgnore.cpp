#include "tarvik/gameplay/component/movement/MovementIgnore.h"

#include "varn/base/Errors.h"
#include "varn/entity/component/CompSerialization.h"
#include "varn/graph/NavMeshCostIds.h"
#include "varn/serialization/Serializer.h"
#include "varn/serialization/TextSplit.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstdlib>
#include <cstring>

namespace Tarvik
{
namespace
{
// The log line the reports name for a mismatch of names and costs.
constexpr int32_t MOVEMENT_IGNORE_MISMATCH_LINE = 21;
// Blueprints give the obstacle's size; the unit clears it by this much more.
constexpr float MOVEMENT_JUMP_MARGIN = 4.0f;

int32_t MovementIgnoreBitOf(uint32_t id)
{
    return static_cast<int32_t>(1u << (id & 31u));
}

// The decimal integer at the start of the text; 0 when there is none.
int32_t MovementIgnoreLeadingInt(const Varn::UtfString& text)
{
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

float MovementIgnoreLeadingFloat(const Varn::UtfString& text)
{
    return std::strtof(text.c_str(), nullptr);
}

bool MovementIgnoreTypeAndCost(Varn::Serializer* serializer, MovementIgnore& record)
{
    Varn::UtfString types;
    Varn::UtfString costs;
    if (serializer->IsWriting())
    {
        record.BuildTypesAndCosts(costs, types);
        return serializer->SerializeValue("type", types) && serializer->SerializeValue("cost", costs);
    }
    if (!serializer->SerializeValue("type", types) || !serializer->SerializeValue("cost", costs))
        return false;
    record.ParseTypesAndCosts(costs, types);
    return true;
}
} // namespace

void MovementIgnore::ParseTypesAndCosts(const Varn::UtfString& costs, const Varn::UtfString& types)
{
    const Varn::Vector<Varn::UtfString> names = Varn::detail::SplitText(types, '|');
    const Varn::Vector<Varn::UtfString> values = Varn::detail::SplitText(costs, '|');
    if (names.size() != values.size() && Varn::enable_logs)
        Varn::Log("MovementIgnore: type and cost have not equal size.", VARN_SOURCE,
                  MOVEMENT_IGNORE_MISMATCH_LINE);

    // A name the cost-type table cannot take any more (it is full) would end
    // the program as a failed check: a data file must not, so it is skipped.
    Varn::Vector<int32_t> bits;
    bits.reserve(names.size());
    for (const Varn::UtfString& name : names)
    {
        if (!Varn::NavMeshCostIds::IsRegistered(name) &&
            Varn::NavMeshCostIds::GetTypeCount() >= Varn::NavMeshCostIds::MAX_TYPES)
        {
            bits.push_back(0);
            continue;
        }
        const int32_t bit = MovementIgnoreBitOf(Varn::NavMeshCostIds::GetTypeId(name));
        m_typeMask |= static_cast<uint32_t>(bit);
        bits.push_back(bit);
    }
    // Names without a cost text get no cost entry.
    for (size_t i = 0; i < names.size() && i < values.size(); ++i)
        if (bits[i] != 0)
            AddCostByBit(bits[i], MovementIgnoreLeadingInt(values[i]));
}

void MovementIgnore::BuildTypesAndCosts(Varn::UtfString& costs, Varn::UtfString& types) const
{
    const uint32_t count = Varn::NavMeshCostIds::GetTypeCount();
    for (uint32_t id = 0; id < count; ++id)
    {
        const int32_t bit = MovementIgnoreBitOf(id);
        if ((m_typeMask & static_cast<uint32_t>(bit)) == 0)
            continue;
        if (!types.empty())
        {
            types += "|";
            costs += "|";
        }
        types += Varn::NavMeshCostIds::GetTypeName(id);
        const auto found = m_costs.find(bit);
        costs += std::to_string(found != m_costs.end() ? found->second : 0).c_str();
    }
}

void MovementIgnore::AddCost(const Varn::UtfString& typeName, int32_t cost)
{
    if (!Varn::NavMeshCostIds::IsRegistered(typeName) &&
        Varn::NavMeshCostIds::GetTypeCount() >= Varn::NavMeshCostIds::MAX_TYPES)
        return;
    AddCostByBit(MovementIgnoreBitOf(Varn::NavMeshCostIds::GetTypeId(typeName)), cost);
}

void MovementIgnore::AddCostByBit(int32_t bit, int32_t cost)
{
    m_costs.emplace(bit, cost);
}

bool MovementIgnore::SerializeText(Varn::Serializer* serializer, void* value, const char*, const Varn::TypeDesc*)
{
    return MovementIgnoreTypeAndCost(serializer, *static_cast<MovementIgnore*>(value));
}

const MovementIgnore& FindMovementIgnore(const MovementIgnoreList& rules, int32_t kind)
{
    for (const Varn::SharedPtr<MovementIgnore>& rule : rules)
        if (rule && rule->m_kind == kind)
            return *rule;
    static const MovementIgnore none;
    return none;
}

uint32_t MovementIgnoreMask(const MovementIgnoreList& rules, int32_t kind)
{
    return FindMovementIgnore(rules, kind).m_typeMask;
}

int32_t MovementIgnoreCost(const MovementIgnoreList& rules, int32_t typeMask)
{
    for (const Varn::SharedPtr<MovementIgnore>& rule : rules)
    {
        if (!rule)
            continue;
        const auto found = rule->m_costs.find(typeMask);
        if (found != rule->m_costs.end() && found->second != 0)
            return found->second;
    }
    return 0;
}

bool MovementJumpOver::SerializeText(Varn::Serializer* serializer, void* value, const char*,
                                     const Varn::TypeDesc*)
{
    MovementJumpOver& record = *static_cast<MovementJumpOver*>(value);
    if (serializer->IsWriting())
    {
        float height = record.m_maxHeight - MOVEMENT_JUMP_MARGIN;
        float length = record.m_maxLength - MOVEMENT_JUMP_MARGIN;
        int32_t staticCost = record.m_staticCost;
        return MovementIgnoreTypeAndCost(serializer, record) && serializer->SerializeValue("max_height", height) &&
               serializer->SerializeValue("max_length", length) &&
               serializer->SerializeValue("static_cost", staticCost);
    }
    // Binary streams hold the numbers as they were written.
    if (Varn::CompSerialization::IsBinary(serializer))
    {
        float height = 0.0f;
        float length = 0.0f;
        int32_t staticCost = 0;
        if (!MovementIgnoreTypeAndCost(serializer, record) || !serializer->SerializeValue("max_height", height) ||
            !serializer->SerializeValue("max_length", length) ||
            !serializer->SerializeValue("static_cost", staticCost))
            return false;
        record.m_maxLength = length + MOVEMENT_JUMP_MARGIN;
        record.m_maxHeight = height + MOVEMENT_JUMP_MARGIN;
        record.m_staticCost = staticCost;
        return true;
    }
    Varn::UtfString height("10");
    Varn::UtfString length("10");
    Varn::UtfString staticCost("0");
    if (!MovementIgnoreTypeAndCost(serializer, record) || !serializer->SerializeValue("max_height", height) ||
        !serializer->SerializeValue("max_length", length) || !serializer->SerializeValue("static_cost", staticCost))
        return false;
    record.m_maxLength = MovementIgnoreLeadingFloat(length) + MOVEMENT_JUMP_MARGIN;
    record.m_maxHeight = MovementIgnoreLeadingFloat(height) + MOVEMENT_JUMP_MARGIN;
    record.m_staticCost = MovementIgnoreLeadingInt(staticCost);
    return true;
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::MovementIgnore>()
{
    // Lists hold the derived kinds, each read and written with its own name.
    Get().GetOrRegister<Tarvik::MovementIgnore>()->m_flags |= TYPE_SELF_AWARE;
    Get().GetOrRegisterDerived<Tarvik::MovementPassThrough, Tarvik::MovementIgnore>()->m_customFunction =
        &Tarvik::MovementIgnore::SerializeText;
    Get().GetOrRegisterDerived<Tarvik::MovementDestroy, Tarvik::MovementIgnore>()->m_customFunction =
        &Tarvik::MovementIgnore::SerializeText;
    Get().GetOrRegisterDerived<Tarvik::MovementCrawlUnder, Tarvik::MovementIgnore>()->m_customFunction =
        &Tarvik::MovementIgnore::SerializeText;
    Get().GetOrRegisterDerived<Tarvik::MovementJumpOver, Tarvik::MovementIgnore>()->m_customFunction =
        &Tarvik::MovementJumpOver::SerializeText;
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::TypeRegistry::RegisterFields<Tarvik::MovementIgnore>)
