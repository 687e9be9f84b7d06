// The world effects manager's frame (its destroyed-entity events and its
// per-step update) and its dissolves: entities that fade out through their
// shaders and are destroyed when the fade is over.
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"

#include "varn/entity/CompOps.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/MeshRenderableProxy.h"
#include "varn/graphics/RenderableProxy.h"

namespace Tarvik
{
namespace
{
// Render-queue groups of dissolving meshes: after the opaque ones, queued
// ones later still; 129 is a group of its own that a dissolve leaves alone.
constexpr uint8_t DISSOLVE_QUEUE_GROUP = 120;
constexpr uint8_t DISSOLVE_QUEUED_GROUP = 125;
constexpr uint8_t DISSOLVE_KEPT_GROUP = 129;
} // namespace

void WorldFxManager::StartDissolve(uint32_t entity, float duration, bool queue,
                                   const Varn::Math::Vector4<float>& colour)
{
    if (m_dissolving.find(entity) != m_dissolving.end())
        return;
    if (Varn::GraphicsProxyManager* proxies =
            m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr)
    {
        static const Varn::IdString SIZE("cDissolveSize");
        static const Varn::IdString COLOUR("cDissolveColor");
        static const Varn::IdString HIGHLIGHT("base/damage_highlight");
        static const Varn::IdString HIGHLIGHT_SKINNED("base/damage_highlight_skinned");
        const float size = 0.25f;
        const float rgba[4] = {colour.x, colour.y, colour.z, colour.w};
        for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(Varn::Entity(entity));
             proxy != nullptr; proxy = proxy->GetNext())
        {
            if (proxy->GetRenderableType() != Varn::RenderableProxy::TYPE_MESH)
                continue;
            auto* mesh = static_cast<Varn::MeshRenderableProxy*>(proxy);
            const Varn::IdString material = mesh->GetMaterialParam(0);
            if (material == HIGHLIGHT || material == HIGHLIGHT_SKINNED)
                continue;
            if (!(mesh->HasQueueGroup() && mesh->GetQueueGroup() == DISSOLVE_KEPT_GROUP))
                mesh->SetQueueGroup(queue ? DISSOLVE_QUEUED_GROUP : DISSOLVE_QUEUE_GROUP);
            mesh->SetShaderConstants(SIZE, &size, sizeof(size));
            mesh->SetShaderConstants(COLOUR, rgba, sizeof(rgba));
        }
    }
    m_dissolving[entity] = DissolveEntry{duration, 0.0f};
}

bool WorldFxManager::IsDissolving(uint32_t entity) const
{
    return m_dissolving.find(entity) != m_dissolving.end();
}

void WorldFxManager::UpdateDissolves(float dt)
{
    static const Varn::IdString AMOUNT("cDissolveAmount");
    Varn::GraphicsProxyManager* proxies = m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    for (auto at = m_dissolving.begin(); at != m_dissolving.end();)
    {
        DissolveEntry& entry = at->second;
        entry.elapsed += dt;
        const Varn::Entity entity(at->first);
        const bool alive = m_world != nullptr && m_world->IsEntityAlive(entity);
        if (entry.elapsed > entry.duration)
        {
            // The entry goes first: destroying the entity may come back here.
            at = m_dissolving.erase(at);
            if (alive)
                m_world->DestroyEntity(entity);
            continue;
        }
        if (!alive)
        {
            at = m_dissolving.erase(at);
            continue;
        }
        const float amount = entry.elapsed / entry.duration;
        if (proxies != nullptr)
            for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(entity); proxy != nullptr;
                 proxy = proxy->GetNext())
                proxy->SetShaderConstants(AMOUNT, &amount, sizeof(amount));
        ++at;
    }
}

void WorldFxManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                           int32_t typeIndex)
{
    GameplayManager::RegisterFromBlueprint(entity, blueprint, typeIndex);
    if (typeIndex == Varn::Component<TimeWarpComp>::s_type.index)
        AddBlueprintTimeWarp(entity.id, blueprint);
    else if (typeIndex == Varn::Component<ShockWaveComp>::s_type.index)
        AddBlueprintShockwave(entity.id, blueprint);
}

void WorldFxManager::Events(uint32_t pass)
{
    if (pass == 0 && m_world != nullptr && m_world->GetEventManager() != nullptr)
        ProcessEvents(*m_world->GetEventManager());
}

void WorldFxManager::ProcessEvents(Varn::EventManager& events)
{
    Varn::ForEachEventRecord<uint32_t>(events, 0,
                                       [this](uint32_t id)
                                       {
                                           m_timeWarps.erase(id);
                                           m_floatingObjects.erase(id);
                                       });
    // The ammunition's shockwaves: copied out, then the channels are emptied.
    Varn::Vector<TravellingShockwaveRecord> travelling;
    Varn::ForEachEventRecord<TravellingShockwaveRecord>(
        events, SHOCKWAVE_TRAVELLING_CHANNEL,
        [&travelling](const TravellingShockwaveRecord& record) { travelling.push_back(record); });
    events.Clear(SHOCKWAVE_TRAVELLING_CHANNEL);
    for (const TravellingShockwaveRecord& record : travelling)
    {
        ShockwaveWaterContact(record.position, false);
        TravellingShockwave wave;
        wave.position = record.position;
        wave.power = record.power;
        wave.radius = record.radius;
        wave.speed = record.speed;
        AddTravellingShockwave(wave);
    }
    Varn::Vector<InstantShockwave> instant;
    Varn::ForEachEventRecord<InstantShockwave>(events, SHOCKWAVE_INSTANT_CHANNEL,
                                               [&instant](const InstantShockwave& record)
                                               { instant.push_back(record); });
    events.Clear(SHOCKWAVE_INSTANT_CHANNEL);
    for (const InstantShockwave& wave : instant)
    {
        ShockwaveWaterContact(wave.position, false);
        AddInstantShockwave(wave);
    }
}

void WorldFxManager::Update(float dt, float /*realDt*/, uint32_t pass)
{
    if (pass == 0)
    {
        PreUpdate(dt);
        return;
    }
    if (pass != 1)
        return;
    UpdateTimeWarps(dt);
    UpdateDissolves(dt);
}
} // namespace Tarvik
