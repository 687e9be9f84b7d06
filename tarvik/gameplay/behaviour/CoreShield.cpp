#include "tarvik/gameplay/behaviour/CoreShield.h"

#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/behaviour/ActiveArmor.h"
#include "tarvik/gameplay/behaviour/BehaviourEvents.h"
#include "tarvik/gameplay/service/DamageService.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/OwnershipManager.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
CoreShield::CoreShield()
{
    RegisterHandler(Varn::GetTypeId<DamageEvent>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const DamageEvent& event = static_cast<DamageEvent&>(message);
                        OnDamage(event.m_amount, event.m_type, event.m_kind);
                    });
}

void CoreShield::OnDamage(float amount, Varn::IdString type, int32_t kind)
{
    if (amount > 0.0f && kind != AREA_DAMAGE_KIND && m_world != nullptr)
    {
        Varn::OwnershipManager* ownership = m_world->GetOwnershipManager();
        m_owner = ownership != nullptr ? ownership->GetOwnershipMemMgr().GetOwner(Varn::Entity(m_entity)).id
                                       : Varn::Entity::INVALID_ID;
        if (DamageService* damage = m_world->GetDamageService())
            damage->AddDamageWithOwner(m_owner, amount, type, Varn::IntrusivePtr<DamageOwner>());
    }
    const float running = m_hitTimer;
    m_hitTimer = FLASH_TIME;
    m_visible = true;
    // A hit during a flash keeps the opacity it has.
    if (running <= 0.0f)
        m_alpha = 0.0f;
}

void CoreShield::Update(float dt)
{
    m_hitTimer -= dt;
    if (m_hitTimer <= 0.0f)
    {
        m_hitTimer = 0.0f;
        m_alpha -= FADE_OUT_RATE * dt;
    }
    else
        m_alpha += FADE_IN_RATE * dt;
    m_alpha = std::min(std::max(m_alpha, 0.0f), 1.0f);
    if (m_visible)
    {
        ApplyAlpha();
        if (Varn::Node* node = m_world != nullptr ? m_world->GetNode(Varn::Entity(m_entity)) : nullptr)
        {
            // 96% at the hit, back to full size as the flash runs out.
            const float size = 0.96f + 0.04f * std::cos(m_hitTimer * m_hitTimer * 1.5707964f);
            node->SetScale(Varn::Math::Vector3<float>(size, size, size));
            node->Update();
        }
    }
    if (m_alpha == 0.0f)
        m_visible = false;
}

void CoreShield::ApplyAlpha() const
{
    if (m_world != nullptr)
        LightningArmorFx::WriteLook(*m_world, Varn::Entity(m_entity), m_alpha, 1.0f, false);
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::CoreShieldDef>()
{
    Get().GetOrRegisterDerived<Tarvik::CoreShieldDef, Tarvik::BehaviourDef>()->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::CoreShield>()
{
    Get().GetOrRegisterDerived<Tarvik::CoreShield, Tarvik::TarvikBehaviour>();
}

void RegisterCoreShieldTypes()
{
    TypeRegistry::RegisterFields<Tarvik::CoreShieldDef>();
    TypeRegistry::RegisterFields<Tarvik::CoreShield>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterCoreShieldTypes)
