// The pick of a random blueprint; the record itself is the entity system's.
#include "varn/entity/component/GameComponents.h"

#include "varn/base/Errors.h"
#include "varn/math/Random.h"

namespace Tarvik
{
namespace
{
// The log line the reports name for an empty list.
constexpr int32_t RANDOM_BLUEPRINT_EMPTY_LINE = 39;
} // namespace

Varn::IdString RandomBlueprintComp::PickBlueprint() const
{
    if (m_blueprints.empty())
    {
        Varn::Log("!m_blueprints.empty()", VARN_SOURCE, RANDOM_BLUEPRINT_EMPTY_LINE);
        return Varn::IdString();
    }
    const uint32_t count = static_cast<uint32_t>(m_blueprints.size());
    return m_blueprints[Varn::Random::UniformInt(Varn::Random::GetEngine(), count)].m_blueprint;
}
} // namespace Tarvik
