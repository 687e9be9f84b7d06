// An entity handle record, registered while this translation unit's statics
// are initialised. Nothing else in the program refers to this file.
#include "varn/serialization/TypeRegistry.h"

#include <cstdint>

namespace DumpRecords
{
struct Entity
{
    VARN_TYPE_NAME("Entity")
    uint32_t id = 0xFFFFFFFFu;
};

void RegisterEntity()
{
    Varn::TypeRegistry::Get().GetOrRegister<Entity>()->AddField("id", &Entity::id);
}
} // namespace DumpRecords

VARN_STARTUP_REGISTRATION(DumpRecords::RegisterEntity)
