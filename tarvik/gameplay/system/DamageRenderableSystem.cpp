#include "tarvik/gameplay/system/DamageRenderableSystem.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudStatus.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/EventManager.h"
#include "varn/graphics/GraphicsProxyManager.h"

#include <OgreResourceGroupManager.h>

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
constexpr float DamageHALF_PI = 1.57079632679f;
constexpr float DamageWEAK_SCALE = 0.1f;

using DamageFlashEntry = std::pair<uint32_t, DamageFlash*>;

bool DamageEntryBelow(const DamageFlashEntry& entry, uint32_t entity)
{
    return entry.first < entity;
}

// The render thread owns every Ogre call: the resource group of the
// highlight overlays is made and destroyed there.
class DamageResourceGroupCmd : public Varn::GraphicsCmd
{
public:
    explicit DamageResourceGroupCmd(bool create) : m_create(create) {}
    void Execute(Varn::GraphicsScene& /*scene*/) override
    {
        Ogre::ResourceGroupManager* groups = Ogre::ResourceGroupManager::getSingletonPtr();
        if (groups == nullptr)
            return;
        const Ogre::String name(DamageRenderableSystem::RESOURCE_GROUP);
        try
        {
            if (m_create && !groups->resourceGroupExists(name))
                groups->createResourceGroup(name, false);
            else if (!m_create && groups->resourceGroupExists(name))
                groups->destroyResourceGroup(name);
        }
        catch (const Ogre::Exception& error)
        {
            Varn::Log(("Damage overlays: " + error.getDescription()).c_str(), VARN_SOURCE, __LINE__);
        }
    }

private:
    bool m_create;
};

void DamageSetConstant(Varn::RenderableProxy& proxy, const char* name, const float* values, uint32_t count)
{
    proxy.SetShaderConstants(Varn::IdString(name), values, count * static_cast<uint32_t>(sizeof(float)));
}
} // namespace

DamageRenderableSystem::DamageRenderableSystem(World* world) : WorldSystem(world)
{
    if (const Varn::Config* config = Varn::Config::Instance())
    {
        config->GetFloat("damage_flash_time_gap", m_flashTimeGap, 0.05f);
        config->GetFloat("damage_flash_time", m_flashTime, 0.05f);
        config->GetFloat("damage_flash_max_damage", m_maxDamage, 275.0f);
    }
    if (world != nullptr && world->GetGraphicsProxyManager() != nullptr)
        world->GetGraphicsProxyManager()->AppendCommand<DamageResourceGroupCmd>(true);
    RegisterHandler(Varn::GetTypeId<ShieldDamageMsg>(), [this](Varn::Cms::Message& message)
                    { OnShieldDamage(static_cast<const ShieldDamageMsg&>(message).m_entityId); });
}

DamageRenderableSystem::~DamageRenderableSystem()
{
    m_flashes.clear();
    m_flashPool.clear();
    World* world = GetWorld();
    if (world != nullptr && world->GetGraphicsProxyManager() != nullptr)
        world->GetGraphicsProxyManager()->AppendCommand<DamageResourceGroupCmd>(false);
}

float DamageRenderableSystem::FlashCurve(float t, float duration)
{
    if (!(t < duration) || !(duration > 0.0f))
        return 0.0f;
    const float f = 1.0f - std::fabs(std::cos(t * DamageHALF_PI / duration + DamageHALF_PI));
    return f * f;
}

float DamageRenderableSystem::FlashStrength(float damage) const
{
    const float share = m_maxDamage > 0.0f ? damage / m_maxDamage : 1.0f;
    return std::min(share, 1.0f) * 4.0f + 1.0f;
}

void DamageRenderableSystem::BlendColours(float health, float (&colour1)[3], float (&colour2)[4])
{
    struct Row
    {
        float above;
        float colour1[3];
        float colour2[4];
    };
    static constexpr Row ROWS[4] = {{0.75f, {2, 2, 2}, {0, 0, 0, 3.5f}},
                                    {0.5f, {1, 0.75f, 0}, {2, 2, 0.5f, 4.5f}},
                                    {0.25f, {1, 0.3f, 0}, {6, 1, 0, 4.5f}},
                                    {-1.0f, {1, 0, 0}, {6, 0.6f, 0, 4.5f}}};
    const Row* row = &ROWS[3];
    for (const Row& candidate : ROWS)
    {
        if (health > candidate.above)
        {
            row = &candidate;
            break;
        }
    }
    std::copy(row->colour1, row->colour1 + 3, colour1);
    std::copy(row->colour2, row->colour2 + 4, colour2);
}

DamageFlash* DamageRenderableSystem::TakeRecord()
{
    DamageFlash* record = nullptr;
    for (const Varn::UniquePtr<DamageFlash>& pooled : m_flashPool)
    {
        if (pooled->inUse == 0)
        {
            record = pooled.get();
            break;
        }
    }
    if (record == nullptr)
    {
        m_flashPool.push_back(Varn::MakeUnique<DamageFlash>());
        record = m_flashPool.back().get();
    }
    record->inUse = 1;
    record->flashes.clear();
    return record;
}

void DamageRenderableSystem::FreeRecord(size_t index)
{
    DamageFlash* record = m_flashes[index].second;
    record->inUse = 0;
    record->elapsed = 0.0f;
    record->lastFlash = 0.0f;
    record->health = 1.0f;
    m_flashes.erase(m_flashes.begin() + static_cast<std::ptrdiff_t>(index));
}

const DamageFlash* DamageRenderableSystem::FindFlash(uint32_t entity) const
{
    const auto at = std::lower_bound(m_flashes.begin(), m_flashes.end(), entity, DamageEntryBelow);
    return at != m_flashes.end() && at->first == entity ? at->second : nullptr;
}

Varn::RenderableProxy* DamageRenderableSystem::FindFirstProxy(uint32_t entity) const
{
    World* world = GetWorld();
    Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    return proxies != nullptr ? proxies->GetRenderableProxy(Varn::Entity(entity)) : nullptr;
}

Varn::RenderableProxy* DamageRenderableSystem::FindOverlay(uint32_t entity) const
{
    for (Varn::RenderableProxy* proxy = FindFirstProxy(entity); proxy != nullptr; proxy = proxy->GetNext())
    {
        if (proxy->GetRenderableType() != Varn::RenderableProxy::TYPE_MESH)
            continue;
        const Varn::IdString material = proxy->GetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM);
        if (material == m_highlight || material == m_highlightSkinned)
            return proxy;
    }
    return nullptr;
}

void DamageRenderableSystem::OnShieldDamage(uint32_t entity)
{
    const auto at = std::lower_bound(m_flashes.begin(), m_flashes.end(), entity, DamageEntryBelow);
    if (at != m_flashes.end() && at->first == entity)
    {
        DamageFlash& record = *at->second;
        if (record.elapsed - record.lastFlash > m_flashTimeGap)
        {
            record.flashes.push_back(record.elapsed);
            record.lastFlash = record.elapsed;
            record.scale = 1.0f;
            record.duration = m_flashTime;
        }
        return;
    }
    if (FindFirstProxy(entity) == nullptr)
        return;
    DamageFlash* record = TakeRecord();
    record->flashes.push_back(0.0f);
    record->shield = 1;
    record->scale = 1.0f;
    record->duration = m_flashTime;
    m_flashes.insert(std::lower_bound(m_flashes.begin(), m_flashes.end(), entity, DamageEntryBelow),
                     DamageFlashEntry(entity, record));
}

void DamageRenderableSystem::OnDamage(const DamageFlashEvent& event)
{
    const uint32_t entity = event.entity;
    const bool weak = event.weak != 0;
    const float strength = FlashStrength(event.damage);
    const auto at = std::lower_bound(m_flashes.begin(), m_flashes.end(), entity, DamageEntryBelow);
    if (at != m_flashes.end() && at->first == entity)
    {
        DamageFlash& record = *at->second;
        if (!weak)
            record.scale = strength;
        if (record.elapsed - record.lastFlash > m_flashTimeGap)
        {
            record.flashes.push_back(record.elapsed);
            record.lastFlash = record.elapsed;
            record.duration = strength * m_flashTime;
            record.scale = strength * (weak ? DamageWEAK_SCALE : 1.0f);
        }
        record.health = event.health;
        return;
    }
    Varn::RenderableProxy* first = FindFirstProxy(entity);
    if (first == nullptr)
        return;
    World* world = GetWorld();
    Varn::GraphicsProxyManager* proxies = world->GetGraphicsProxyManager();
    if (const Varn::MeshRenderableProxy* source = proxies->GetMeshProxy(Varn::Entity(entity)))
    {
        const Varn::IdString mesh = source->GetMesh();
        const uint32_t bones = source->GetBoneCount();
        if (Varn::MeshRenderableProxy* overlay = proxies->CreateMeshProxy(Varn::Entity(entity), mesh))
        {
            overlay->SetBoneCount(bones);
            overlay->SetAltFlag(false);
            const bool skinned = world->GetSkeleton(Varn::Entity(entity)) != nullptr;
            overlay->SetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM,
                                      skinned ? m_highlightSkinned : m_highlight);
        }
    }
    DamageFlash* record = TakeRecord();
    record->flashes.push_back(0.0f);
    record->health = event.health;
    record->shield = 0;
    record->scale = strength * (weak ? DamageWEAK_SCALE : 1.0f);
    record->duration = strength * m_flashTime;
    m_flashes.insert(std::lower_bound(m_flashes.begin(), m_flashes.end(), entity, DamageEntryBelow),
                     DamageFlashEntry(entity, record));
}

void DamageRenderableSystem::OnEntityDestroyed(uint32_t entity)
{
    const auto at = std::lower_bound(m_flashes.begin(), m_flashes.end(), entity, DamageEntryBelow);
    if (at != m_flashes.end() && at->first == entity)
        FreeRecord(static_cast<size_t>(at - m_flashes.begin()));
}

void DamageRenderableSystem::Events(uint32_t pass)
{
    World* world = GetWorld();
    if (pass != 0 || world == nullptr || world->GetEventManager() == nullptr)
        return;
    ProcessEvents(*world->GetEventManager());
    // Nothing else reads the damage reports: consumed once, or every later
    // tick would flash them again. (Channel 0 is the entity manager's.)
    world->GetEventManager()->Clear(DAMAGE_CHANNEL);
}

void DamageRenderableSystem::ProcessEvents(Varn::EventManager& events)
{
    Varn::ForEachEventRecord<uint32_t>(events, DESTROYED_CHANNEL,
                                       [this](uint32_t entity) { OnEntityDestroyed(entity); });
    Varn::ForEachEventRecord<DamageFlashEvent>(events, DAMAGE_CHANNEL,
                                               [this](const DamageFlashEvent& event) { OnDamage(event); });
}

void DamageRenderableSystem::Update(float dt, float /*realDt*/, uint32_t /*pass*/)
{
    UpdateFlashes(dt);
}

void DamageRenderableSystem::UpdateFlashes(float dt)
{
    World* world = GetWorld();
    Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    size_t i = 0;
    while (i < m_flashes.size())
    {
        const uint32_t entity = m_flashes[i].first;
        DamageFlash& record = *m_flashes[i].second;
        record.elapsed += dt;
        const bool shield = record.shield != 0;
        Varn::RenderableProxy* proxy = shield ? FindFirstProxy(entity) : FindOverlay(entity);
        if (proxy != nullptr && !record.flashes.empty())
        {
            float intensity = 0.0f;
            for (auto it = record.flashes.begin(); it != record.flashes.end();)
            {
                const float t = record.elapsed - *it;
                if (t < record.duration)
                {
                    intensity = std::max(intensity, FlashCurve(t, record.duration));
                    ++it;
                }
                else
                    it = record.flashes.erase(it);
            }
            record.intensity = intensity;
            if (shield)
                DamageSetConstant(*proxy, "cShield", &intensity, 1);
            else
            {
                const float bias = 0.0f;
                const float power = 4.0f - 2.0f * std::min(std::max(intensity, 0.0f), 1.0f);
                float colour1[3];
                float colour2[4];
                BlendColours(record.health, colour1, colour2);
                const float blend1[4] = {colour1[0], colour1[1], colour1[2], record.scale * intensity * 0.1f};
                if (record.scale != 1.0f)
                    colour2[3] = 2.0f;
                DamageSetConstant(*proxy, "cFresnelBias", &bias, 1);
                DamageSetConstant(*proxy, "cFresnelPower", &power, 1);
                DamageSetConstant(*proxy, "cFresnelScale", &intensity, 1);
                DamageSetConstant(*proxy, "cBlendColor1", blend1, 4);
                DamageSetConstant(*proxy, "cBlendColor2", colour2, 4);
            }
            ++i;
            continue;
        }
        if (proxy != nullptr)
        {
            if (shield)
            {
                const float zero = 0.0f;
                DamageSetConstant(*proxy, "cShield", &zero, 1);
            }
            else if (proxies != nullptr)
                proxies->DestroyRenderableProxy(proxy);
        }
        record.intensity = 0.0f;
        FreeRecord(i);
    }

    HudManager* hud = world != nullptr ? world->GetHudManager() : nullptr;
    if (hud == nullptr)
        return;
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
    {
        if (!player)
            continue;
        Varn::IntrusivePtr<Hud> element =
            hud->GetPlayerElement(HudDamage::ELEMENT_ID, player->GetInfo().id);
        auto* damage = dynamic_cast<HudDamage*>(element.get());
        if (damage == nullptr)
            continue;
        PlayerControllerCompound* controller = player->GetGameController();
        const DamageFlash* record =
            controller != nullptr ? FindFlash(controller->GetControlledEntity().id) : nullptr;
        damage->SetIntensity(record != nullptr ? record->intensity : 0.0f);
    }
}
} // namespace Tarvik
