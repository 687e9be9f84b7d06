#include "varn/entity/Service.h"

#include "varn/entity/EntitiesState.h"

namespace Varn
{
Service::Service(EntitiesState* state) : m_entitiesState(state) {}

Service::~Service() = default;
} // namespace Varn
