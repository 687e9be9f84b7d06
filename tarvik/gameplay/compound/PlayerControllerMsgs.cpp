#include "tarvik/gameplay/compound/PlayerControllerMsgs.h"

#include "tarvik/gameplay/GameplayMsgs.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
namespace
{
void RegisterPlayerControllerMessages()
{
    TypeRegistry& registry = TypeRegistry::Get();
    registry.GetOrRegister<Tarvik::NextWaveMsg>();
    registry.GetOrRegister<Tarvik::MoneyIncrementVisualMsg>();
    registry.GetOrRegister<Tarvik::MoneyDecrementVisualMsg>();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterPlayerControllerMessages)
