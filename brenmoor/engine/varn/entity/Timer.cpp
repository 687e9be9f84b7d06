#include "varn/entity/Timer.h"

#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Timer>()
{
    TypeDesc* type = Get().GetOrRegister<Timer>();
    type->AddField("timePassed", &Timer::timePassed);
    type->AddField("timeLimit", &Timer::timeLimit);
    type->UpdateCompoundFlag();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::TypeRegistry::RegisterFields<Varn::Timer>)
