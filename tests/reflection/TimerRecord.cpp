// A timer record, registered while this translation unit's statics are
// initialised. Nothing else in the program refers to this file.
#include "varn/serialization/TypeRegistry.h"

namespace DumpRecords
{
struct Timer
{
    VARN_TYPE_NAME("Timer")
    float timePassed = 0.0f;
    float timeLimit = 0.0f;
};

void RegisterTimer()
{
    Varn::TypeDesc* desc = Varn::TypeRegistry::Get().GetOrRegister<Timer>();
    desc->AddField("timePassed", &Timer::timePassed);
    desc->AddField("timeLimit", &Timer::timeLimit);
}
} // namespace DumpRecords

VARN_STARTUP_REGISTRATION(DumpRecords::RegisterTimer)
