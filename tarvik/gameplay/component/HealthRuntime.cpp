// What health records do to their entities while the level runs: the
// regeneration effects, the looks of destruction levels and the speed of
// slowed entities.
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/behaviour/Chunk.h"
#include "tarvik/gameplay/component/DamageInstance.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/SkeletonManager.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/RenderableDescComp.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Transform.h"

#include <algorithm>
#include <cstring>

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

RegenerationTracker::RegenerationTracker(HealthInstance* record, const HealthComp& health)
    : m_record(record), m_regenerationEffect(health.m_regenerationEffect),
      m_endEffect(health.m_regenerationEndEffect)
{
}

Varn::Entity RegenerationTracker::CreateEffect(Varn::IdString blueprint) const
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

void RegenerationTracker::Update(float dt)
{
    if (m_record->HasFlag(HealthInstance::FLAG_DEAD) || !m_record->HasFlag(HealthInstance::FLAG_REGENERATION) ||
        !(m_record->m_health > 0.0f))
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

float DestructionLevelEntry::GetTimer() const noexcept
{
    float timer = 0.0f;
    std::memcpy(&timer, &m_state[1], sizeof(timer));
    return timer;
}

// ---- destruction levels ----

namespace
{
template <class Record>
void WriteDestructionRecord(World* world, uint32_t channel, const Record& record)
{
    Varn::EventManager* events = world != nullptr ? world->GetEventManager() : nullptr;
    if (events == nullptr)
        return;
    std::memcpy(events->BeginWrite(channel, sizeof(record)), &record, sizeof(record));
    events->EndWrite(channel);
}

void StartLevelEffects(World* world, Varn::Entity entity, Varn::IdString group)
{
    if (!group.IsEmpty())
        AttachChunkEffects(world, entity.id, FindBlueprintEffects(world, entity.id), group,
                           Varn::Math::Vector3<float>::ZERO, Varn::IdString());
}
} // namespace

bool DestructionLevelTracker::ShowsEffects(const DestructionLevel& level) const
{
    if ((m_flags & FLAG_EFFECTS) == 0)
        return false;
    const World* world = m_record->m_world;
    return !(level.m_skipEffectsInCoop && world != nullptr && world->GetPlayerCount() > 1);
}

void DestructionLevelTracker::Update(float dt)
{
    if (!IsEnabled())
        return;
    World* world = m_record->m_world;
    const Varn::Entity entity = m_record->m_entity;
    const float ratio = m_record->m_maxHealth > 0.0f ? m_record->m_health / m_record->m_maxHealth : 0.0f;
    bool lookLeft = false;
    for (DestructionLevelEntry& entry : m_entries)
    {
        const DestructionLevel& level = *entry.m_level;
        const bool within = ratio <= static_cast<float>(level.m_health) / 100.0f;
        float timer = entry.GetTimer();
        float delay = 0.0f;
        std::memcpy(&delay, &entry.m_state[2], sizeof(delay));
        if (!entry.IsReached())
        {
            if (!within)
                continue;
            entry.m_state[0] = 1;
            timer = 0.0f;
            delay = level.m_destroyCompDelay;
            entry.m_flags &= static_cast<uint8_t>(~DestructionLevelEntry::FLAG_COMPLETED);
            WriteDestructionRecord(world, DestructionLevelChangedMsg::CHANNEL,
                                   DestructionLevelChangedMsg{entity.id, Varn::IdString(entry.m_nameHash)});
            if (ShowsEffects(level))
                StartLevelEffects(world, entity, level.m_destroyStateChangeEffectGroup);
        }
        else if (!within)
        {
            lookLeft = lookLeft || entry.IsCompleted();
            entry.m_state[0] = 0;
            entry.m_flags &= static_cast<uint8_t>(~DestructionLevelEntry::FLAG_COMPLETED);
            timer = 0.0f;
        }
        else if (!entry.IsCompleted())
            timer += dt;
        // A level without a delay completes in the frame that reaches it.
        if (entry.IsReached() && !entry.IsCompleted())
        {
            if (timer >= delay)
            {
                entry.m_flags |= DestructionLevelEntry::FLAG_COMPLETED;
                if (ShowsEffects(level))
                    StartLevelEffects(world, entity, level.m_destroyedStateEffectGroup);
                // A level without an event asks for no pattern: the request
                // would fall back on the "default" one and burst the entity
                // into its debris while it lives on.
                if (!level.m_destroyCompEvent.IsEmpty())
                    WriteDestructionRecord(world, DestroyRequestRecord::CHANNEL,
                                           DestroyRequestRecord{entity.id,
                                                                level.m_destroyCompEvent.GetValue(),
                                                                DestroyRequestRecord::EFFECTS});
                entry.ApplyLook(entity, world);
            }
        }
        std::memcpy(&entry.m_state[1], &timer, sizeof(timer));
        std::memcpy(&entry.m_state[2], &delay, sizeof(delay));
    }
    if (lookLeft)
        RestoreLook();
}

void DestructionLevelTracker::RestoreLook() const
{
    World* world = m_record->m_world;
    const Varn::Entity entity = m_record->m_entity;
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry)
    {
        if (entry->IsReached() && entry->IsCompleted())
        {
            entry->ApplyLook(entity, world);
            return;
        }
    }
    Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    const Varn::EntityBlueprints* blueprints = world != nullptr ? world->GetEntityBlueprints() : nullptr;
    const Varn::BlueprintComp* named = proxies != nullptr && blueprints != nullptr
                                           ? world->GetEntitiesState()->Get<Varn::BlueprintComp>(entity)
                                           : nullptr;
    const Varn::EntityBlueprint* blueprint =
        named != nullptr ? blueprints->Find(named->m_blueprint) : nullptr;
    const Varn::RenderableDescComp* own =
        blueprint != nullptr ? blueprint->FindComponent<Varn::RenderableDescComp>() : nullptr;
    if (own == nullptr)
        return;
    // The blueprint's meshes take the place of the destroyed ones; a damage
    // highlight the entity shows stays.
    Varn::Vector<Varn::RenderableProxy*> old;
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity); proxy != nullptr;
         proxy = proxy->GetNext())
    {
        if (proxy->GetRenderableType() == Varn::RenderableProxy::TYPE_MESH && !ShowsDamageHighlight(*proxy))
            old.push_back(proxy);
    }
    for (Varn::RenderableProxy* proxy : old)
        proxies->DestroyRenderableProxy(proxy);
    proxies->CreateMeshProxy(entity, *own);
}

// ---- slowdowns ----

SlowdownTracker::SlowdownTracker(DamageRecordPool<DamageInstance>* pool, World* world, Varn::Entity entity)
    : m_entity(entity), m_world(world), m_pool(pool)
{
}

SlowdownTracker::~SlowdownTracker()
{
    for (DamageInstance* record : m_records)
        Drop(record);
    m_records.clear();
    ApplySpeedFactor(1.0f);
}

void SlowdownTracker::Drop(DamageInstance* record) const
{
    EffectManager* effects = m_world != nullptr ? m_world->GetEffectManager() : nullptr;
    // Another slowdown may show the same effect: only a single one goes.
    if (effects != nullptr && record->m_effect.GetValue() != 0 &&
        effects->CountEffects(record->m_target, record->m_effect) == 1)
        effects->RemoveEffect(record->m_target, record->m_effect);
    record->m_owner = nullptr;
    m_pool->Release(record);
}

float SlowdownTracker::GetSpeedFactor() const
{
    if (m_records.empty())
        return 1.0f;
    float strongest = m_records.front()->m_amount;
    for (const DamageInstance* record : m_records)
        strongest = std::max(strongest, record->m_amount);
    return 1.0f - strongest;
}

void SlowdownTracker::ApplySpeedFactor(float factor) const
{
    if (m_world == nullptr)
        return;
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    if (MovementComp* movement = state ? state->Get<MovementComp>(m_entity) : nullptr)
        movement->m_speedFactor = factor;
}

void SlowdownTracker::Add(DamageInstance* record)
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

void SlowdownTracker::Update(float dt)
{
    bool changed = false;
    for (size_t i = 0; i < m_records.size();)
    {
        DamageInstance* record = m_records[i];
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
