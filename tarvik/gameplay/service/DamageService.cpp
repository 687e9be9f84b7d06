// The damage service: damage records queued with the health manager, and
// damage patterns handed to it.
#include "tarvik/gameplay/service/DamageService.h"

#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/World.h"
#include "varn/base/Errors.h"
#include "varn/entity/game/DamageOwner.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace Tarvik
{
namespace
{
// "<signature> <entity> <amount>[ "<type>"]" for the call trace, only while
// somebody listens.
void DamageServiceTrace(const char* signature, unsigned entity, float amount, const char* type = nullptr)
{
    if (!GameplayCallTrace::IsListening())
        return;
    char text[64];
    std::snprintf(text, sizeof(text), " %u %g", entity, static_cast<double>(amount));
    Varn::UtfString call(signature);
    call += text;
    if (type != nullptr)
    {
        call += " \"";
        call += type;
        call += "\"";
    }
    GameplayCallTrace::Record("DamageService", call.c_str());
}
} // namespace

DamageService::DamageService() : WorldService(nullptr)
{
    GameplayCallTrace::Record("DamageService");
}

DamageService::DamageService(World* world) : WorldService(world)
{
    GameplayCallTrace::Record("DamageService");
}

DamageService::~DamageService()
{
    GameplayCallTrace::Record("~DamageService");
}

bool DamageService::CheckDamage(uint32_t entity, float amount, int line) const
{
    const World* world = GetWorld();
    if (world == nullptr)
        return false;
    if (!std::isfinite(amount))
    {
        if (Varn::enable_logs)
            Varn::Log(("DamageService::AddDamage: the amount for entity " + std::to_string(entity) +
                       " is not a number")
                          .c_str(),
                      "tarvik/gameplay/service/DamageService", line);
        return false;
    }
    return entity != Varn::Entity::INVALID_ID && world->IsEntityAlive(Varn::Entity(entity));
}

void DamageService::AddDamage(unsigned entity, float value)
{
    DamageServiceTrace("AddDamage(unsigned, float)", entity, value);
    if (!CheckDamage(entity, value, __LINE__))
        return;
    if (HealthManager* health = GetWorld()->GetHealthManager())
        health->QueueDamage(entity, value, Varn::IdString());
}

void DamageService::AddDamage(unsigned entity, float value, const Varn::UtfString& name)
{
    DamageServiceTrace("AddDamage(unsigned, float, const UtfString&)", entity, value, name.c_str());
    if (!CheckDamage(entity, value, __LINE__))
        return;
    if (HealthManager* health = GetWorld()->GetHealthManager())
        health->QueueDamage(entity, value, Varn::IdString(name));
}

void DamageService::AddDamageWithOwner(uint32_t entity, float amount, Varn::IdString type,
                                       const Varn::IntrusivePtr<DamageOwner>& owner)
{
    if (World* world = GetWorld())
        if (HealthManager* health = world->GetHealthManager())
            health->QueueDamage(entity, amount, type, Varn::IntrusivePtr<Varn::RefCounter>(owner.get()));
}

void DamageService::ApplyDamagePattern(uint32_t entity, const Varn::Math::Vector3<float>& position,
                                       const DamagePattern& pattern, float factor, uint32_t team,
                                       DamageOwner* owner)
{
    if (World* world = GetWorld())
        if (HealthManager* health = world->GetHealthManager())
            health->ApplyDamagePattern(Varn::Entity(entity), position, pattern, factor, team,
                                       Varn::IntrusivePtr<Varn::RefCounter>(owner));
}
} // namespace Tarvik
