// What health records do to their entities while the level runs: the
// regeneration effects, the looks of destruction levels and the speed of
// slowed entities.
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/DamageRecord.h"
#include "tarvik/gameplay/component/HealthRecord.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Transform.h"

#include <algorithm>

namespace Tarvik
{
namespace
{
bool IsDamageHighlightMaterial(Varn::IdString material)
{
    return material == Varn::IdString("base/damage_highlight") ||
           material == Varn::IdString("base/damage_highlight_skinned");
}

bool ShowsDamageHighlight(const Varn::RenderableProxy& proxy)
{
    if (proxy.GetRenderableType() != Varn::RenderableProxy::TYPE_MESH)
        return false;
    return IsDamageHighlightMaterial(
        static_cast<const Varn::MeshRenderableProxy&>(proxy).GetSubMeshMaterial(0));
}
} // namespace

// ---- regeneration ----

RegenerationDriver::RegenerationDriver(HealthRecord* record, const HealthComp& health)
    : m_record(record), m_regenerationEffect(health.m_regenerationEffect),
      m_endEffect(health.m_regenerationEndEffect)
{
}

Varn::Entity RegenerationDriver::CreateEffect(Varn::IdString blueprint) const
{
    World* world = m_record->m_world;
    EffectManager* effects = world != nullptr ? world->GetEffectManager() : nullptr;
    Varn::Entity effect;
    if (effects == nullptr || blueprint.GetValue() == 0)
        return effect;
    if (effects->CreateEffect(effect, m_record->m_entity, blueprint, Varn::IdString(), Varn::IdString(),
                              Varn::Math::Transform(), 0))
        world->AddNoSaveEntity(effect);
    return effect;
}

void RegenerationDriver::Update(float dt)
{
    if (m_record->HasFlag(HealthRecord::FLAG_DEAD) || !(m_record->m_health > 0.0f))
        return;
    if (m_record->UpdateRegeneration(dt))
    {
        if (!m_effectEntity.IsValid() && m_regenerationEffect.GetValue() != 0)
            m_effectEntity = CreateEffect(m_regenerationEffect);
        return;
    }
    if (!m_effectEntity.IsValid())
        return;
    if (m_record->m_health >= m_record->m_maxHealth)
        CreateEffect(m_endEffect);
    World* world = m_record->m_world;
    if (world != nullptr && world->IsEntityAlive(m_effectEntity))
        world->DestroyEntity(m_effectEntity);
    m_effectEntity = Varn::Entity();
}

// ---- destruction looks ----

void DestructionLevelEntry::ApplyLook(Varn::Entity entity, World* world) const
{
    Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr || !m_level)
        return;
    const Varn::IdString mesh = m_level->m_destroyedStateMesh;
    if (mesh.GetValue() != 0)
    {
        bool highlighted = false;
        Varn::Vector<Varn::RenderableProxy*> old;
        for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity); proxy != nullptr;
             proxy = proxy->GetNext())
        {
            highlighted = highlighted || ShowsDamageHighlight(*proxy);
            old.push_back(proxy);
        }
        for (Varn::RenderableProxy* proxy : old)
            proxies->DestroyRenderableProxy(proxy);
        if (Varn::MeshRenderableProxy* shown = proxies->CreateMeshProxy(entity, mesh))
            shown->SetQueueGroup(DESTROYED_QUEUE_GROUP);
        if (highlighted)
        {
            if (Varn::MeshRenderableProxy* highlight = proxies->CreateMeshProxy(entity, mesh))
            {
                highlight->SetCastShadows(false);
                const Varn::SkeletonManager* skeletons = world->GetSkeletonManager();
                const bool skinned = skeletons != nullptr && skeletons->GetSkeleton(entity) != nullptr;
                highlight->SetSubMeshMaterial(
                    0, Varn::IdString(skinned ? "base/damage_highlight_skinned" : "base/damage_highlight"));
            }
        }
    }
    const Varn::IdString material = m_level->m_destroyedStateMaterial;
    if (material.GetValue() == 0)
        return;
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity); proxy != nullptr;
         proxy = proxy->GetNext())
    {
        if (proxy->GetRenderableType() != Varn::RenderableProxy::TYPE_MESH || ShowsDamageHighlight(*proxy))
            continue;
        auto& meshProxy = static_cast<Varn::MeshRenderableProxy&>(*proxy);
        if ((m_flags & FLAG_FIRST_SUBMESH_ONLY) != 0)
            meshProxy.SetSubMeshMaterial(0, material);
        else
            meshProxy.SetMaterial(material);
    }
}

// ---- slowdowns ----

SlowdownList::SlowdownList(DamageRecordPool<DamageRecord>* pool, World* world, Varn::Entity entity)
    : m_entity(entity), m_world(world), m_pool(pool)
{
}

SlowdownList::~SlowdownList()
{
    for (DamageRecord* record : m_records)
        Drop(record);
    m_records.clear();
    ApplySpeedFactor(1.0f);
}

void SlowdownList::Drop(DamageRecord* record) const
{
    EffectManager* effects = m_world != nullptr ? m_world->GetEffectManager() : nullptr;
    // Another slowdown may show the same effect: only a single one goes.
    if (effects != nullptr && record->m_effect.GetValue() != 0 &&
        effects->CountEffects(record->m_target, record->m_effect) == 1)
        effects->RemoveEffect(record->m_target, record->m_effect);
    record->m_owner = nullptr;
    m_pool->Release(record);
}

float SlowdownList::GetSpeedFactor() const
{
    if (m_records.empty())
        return 1.0f;
    float strongest = m_records.front()->m_amount;
    for (const DamageRecord* record : m_records)
        strongest = std::max(strongest, record->m_amount);
    return 1.0f - strongest;
}

void SlowdownList::ApplySpeedFactor(float factor) const
{
    if (m_world == nullptr)
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (MovementComp* movement = state ? state->Get<MovementComp>(m_entity) : nullptr)
        movement->m_speedFactor = factor;
}

void SlowdownList::Add(DamageRecord* record)
{
    record->m_target = m_entity;
    EffectManager* effects = m_world != nullptr ? m_world->GetEffectManager() : nullptr;
    if (effects != nullptr && record->m_effect.GetValue() != 0 &&
        !effects->HasEffect(m_entity, record->m_effect))
    {
        Varn::Entity effect;
        if (effects->CreateEffect(effect, m_entity, record->m_effect, Varn::IdString(), Varn::IdString(),
                                  Varn::Math::Transform(), 0))
            m_world->AddNoSaveEntity(effect);
    }
    m_records.push_back(record);
    ApplySpeedFactor(GetSpeedFactor());
}

void SlowdownList::Update(float dt)
{
    bool changed = false;
    for (size_t i = 0; i < m_records.size();)
    {
        DamageRecord* record = m_records[i];
        record->m_elapsed += dt;
        if (record->m_elapsed >= record->m_window)
        {
            m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(i));
            Drop(record);
            changed = true;
        }
        else
            ++i;
    }
    if (changed)
        ApplySpeedFactor(GetSpeedFactor());
}
} // namespace Tarvik
