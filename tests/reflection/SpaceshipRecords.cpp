// Records with containers: a map whose entry type gets its "key" and "value"
// fields, and a vector of names. Registered while this translation unit's
// statics are initialised; nothing else in the program refers to this file.
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/serialization/TypeRegistry.h"

namespace DumpRecords
{
struct SpaceshipParams
{
    VARN_TYPE_NAME("SpaceshipParams")
    float speed = 0.0f;
    float armor = 0.0f;
};

struct SpaceshipDescComp
{
    VARN_TYPE_NAME("SpaceshipDescComp")
    Varn::Map<Varn::UtfString, SpaceshipParams> spaceships;
    Varn::Vector<Varn::IdString> tags;
};

void RegisterSpaceships()
{
    Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();
    Varn::TypeDesc* params = registry.GetOrRegister<SpaceshipParams>();
    params->AddField("speed", &SpaceshipParams::speed);
    params->AddField("armor", &SpaceshipParams::armor);
    Varn::TypeDesc* comp = registry.GetOrRegister<SpaceshipDescComp>();
    comp->AddField("spaceships", &SpaceshipDescComp::spaceships);
    comp->AddField("tags", &SpaceshipDescComp::tags);
}
} // namespace DumpRecords

VARN_STARTUP_REGISTRATION(DumpRecords::RegisterSpaceships)
