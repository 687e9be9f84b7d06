// What the gameplay managers do with the routed messages and event channels
// they share with the Lua bridge: the highlight counters and their
// highlights, pad vibrations, and the clean-up of the per-entity records of
// destroyed entities.
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/GameplayManager.h"
#include "tarvik/gameplay/HighlightManager.h"
#include "tarvik/gameplay/LifeTimeManager.h"
#include "tarvik/gameplay/NoSaveManager.h"
#include "tarvik/gameplay/TurretManager.h"
#include "tarvik/gameplay/VibrationManager.h"
#include "tarvik/gameplay/WeaponManager.h"
#include "varn/entity/component/GameComponents.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/EntityRecordSearch.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "varn/app/config/Config.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/cms/Router.h"
#include "varn/entity/DestroyedEntities.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/menu/Menu.h"
#include "varn/input/Controller.h"
#include "varn/input/InputContext.h"
#include "varn/input/InputEvent.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/user/ClipRecorder.h"
#include "varn/user/UserServices.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace Tarvik
{
namespace
{
// The type bit of a game type name; 0 while no data has named the type.
uint64_t TypeBit(const char* name)
{
    const Varn::UtfString text(name);
    if (!TypeIds::IsRegistered(text))
        return 0;
    return uint64_t(1) << TypeIds::GetId(text);
}

// The masks of the unit types and of the infantry from the type bits named so far.
void ReadTypeMasks(uint64_t& units, uint64_t& infantry)
{
    units = TypeBit("ground_unit") | TypeBit("air_unit");
    infantry = TypeBit("ground_unit_infantry");
}
} // namespace

// ---- Highlight manager ----

HighlightManager::HighlightManager(World* world)
    : HighlightManager(world, Varn::UserServices::GetClipRecorder())
{
}

HighlightManager::HighlightManager(World* world, Varn::ClipRecorder* recorder)
    : m_world(world), m_recorder(recorder), m_melee("melee")
{
    // The group of this mission's highlights is named after the time it began.
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof(stamp), "%Y_%m_%d_%H_%M", &local);
    m_groupName = Varn::UtfString(GROUP_NAME_PREFIX) + stamp;

    ReadConfiguration();
    ReadTypeMasks(m_unitMask, m_infantryMask);

    RegisterHandler(Varn::GetTypeId<MissionSuccessMsg>(),
                    [this](Varn::Cms::Message&) { OnMissionSuccess(); });
    RegisterHandler(Varn::GetTypeId<RecordHighlightEventMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& request = static_cast<RecordHighlightEventMsg&>(message);
                        RecordHighlight(request.m_name, request.m_secondsBefore, request.m_secondsAfter);
                    });
}

HighlightManager::~HighlightManager()
{
    if (Varn::Config* config = Varn::Config::Instance())
        config->UnregisterCallback(m_enabledCallback);
    if (m_session != nullptr)
    {
        m_session->CloseGroup(m_enabled);
        m_recorder->ReleaseSession(m_groupName);
        m_session = nullptr;
    }
}

void HighlightManager::ReadConfiguration()
{
    Varn::Config* config = Varn::Config::Instance();
    if (config == nullptr)
        return;
    config->GetValue<bool>("g_shadowplay", m_enabled, true);
    config->UnregisterCallback(m_enabledCallback);
    m_enabledCallback = config->RegisterCallback("g_shadowplay", [this](const Varn::UtfString& value)
                                                 { m_enabled = std::atoi(value.c_str()) != 0; });
    int32_t limit = 0;
    config->GetValue<int32_t>("highlight_melee_limit", limit, 15);
    m_meleeKills.limit = static_cast<uint32_t>(limit);
    config->GetFloat("highlight_melee_time", m_meleeKills.time, 5.0f);
    config->GetFloat("highlight_melee_time_after", m_meleeKills.timeAfter, 5.0f);
    config->GetValue<int32_t>("highlight_destruction_limit", limit, 50);
    m_destructions.limit = static_cast<uint32_t>(limit);
    config->GetFloat("highlight_destruction_time", m_destructions.time, 5.0f);
    config->GetFloat("highlight_destruction_time_after", m_destructions.timeAfter, 1.0f);
    config->GetValue<int32_t>("highlight_joint_break_limit", limit, 200);
    m_jointBreaks.limit = static_cast<uint32_t>(limit);
    config->GetFloat("highlight_joint_break_time", m_jointBreaks.time, 5.0f);
    config->GetFloat("highlight_joint_break_time_after", m_jointBreaks.timeAfter, 1.0f);
    config->GetFloat("highlight_core_damage_limit", m_coreDamageLimit, 200.0f);
    config->GetFloat("highlight_core_damage_time", m_coreDamageTime, 5.0f);
    config->GetFloat("highlight_core_damage_time_after", m_coreDamageTimeAfter, 1.0f);
    config->GetFloat("highlight_core_health_percentage", m_coreHealthPercentage, 0.1f);
}

void HighlightManager::Events(uint32_t pass)
{
    if (m_world == nullptr)
        return;
    Varn::EventManager& events = *m_world->GetEventManager();
    if (pass == 0)
    {
        OnDamageEvents(events);
        OnDestroyEvents(events);
    }
    else
        OnJointBreakEvents(events);
}

bool HighlightManager::IsOnScreen(uint32_t entity) const
{
    const Varn::Node* node = m_world->GetNode(Varn::Entity(entity));
    if (node == nullptr)
        return false;
    const Varn::Math::Vector3<float> scale = node->GetDerivedScale();
    const float radius = std::sqrt(scale.x * scale.x + scale.y * scale.y + scale.z * scale.z);
    const Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    return proxies != nullptr && proxies->IsSphereInAnyCamera(node->GetDerivedPosition(), radius);
}

void HighlightManager::OnDamageEvents(Varn::EventManager& events)
{
    if (!IsActive())
        return;
    MissionService* missions = m_world->GetMissionService();
    const uint32_t core = missions != nullptr ? missions->GetCoreId() : Varn::Entity::INVALID_ID;
    Varn::ForEachEventRecord<DamageMsg>(
        events, DamageMsg::CHANNEL,
        [&](const DamageMsg& damage)
        {
            if (damage.m_entityId == core && m_world->GetNode(Varn::Entity(damage.m_entityId)) != nullptr)
                m_coreDamage.push_back(CoreDamageEvent{0.0f, damage.m_damageValue});
        });
}

void HighlightManager::OnDestroyEvents(Varn::EventManager& events)
{
    if (!IsActive())
        return;
    // Data read since the manager was made may have named the unit types.
    ReadTypeMasks(m_unitMask, m_infantryMask);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
    Varn::ForEachEventRecord<DestroyMsg>(
        events, DestroyMsg::CHANNEL,
        [&](const DestroyMsg& destroyed)
        {
            if (!IsOnScreen(destroyed.m_entityId))
                return;
            const TypeComp* type = state ? state->Get<TypeComp>(Varn::Entity(destroyed.m_entityId)) : nullptr;
            if (type == nullptr)
                return;
            if ((type->m_types & m_unitMask) != 0 && (type->m_types & m_infantryMask) == 0)
                m_destructions.ages.push_back(0.0f);
            if (destroyed.m_damageType == m_melee && (type->m_types & m_unitMask) != 0)
                m_meleeKills.ages.push_back(0.0f);
        });
}

void HighlightManager::OnJointBreakEvents(Varn::EventManager& events)
{
    if (!IsActive())
        return;
    Varn::ForEachEventRecord<uint32_t>(events, 113,
                                       [&](uint32_t entity)
                                       {
                                           if (IsOnScreen(entity))
                                               m_jointBreaks.ages.push_back(0.0f);
                                       });
}

void HighlightManager::Update(float dt, float /*realDt*/, uint32_t /*pass*/)
{
    if (m_enabled && m_session == nullptr && m_recorder != nullptr)
    {
        m_session = m_recorder->CreateSession(m_groupName);
        if (m_session != nullptr)
            m_session->OpenGroup();
    }
    if (!IsActive())
        return;
    Check(m_meleeKills, dt);
    Check(m_destructions, dt);
    Check(m_jointBreaks, dt);
    for (CoreDamageEvent& event : m_coreDamage)
        event.age += dt;
    m_coreDamage.erase(std::remove_if(m_coreDamage.begin(), m_coreDamage.end(),
                                      [this](const CoreDamageEvent& event)
                                      { return event.age > m_coreDamageTime; }),
                       m_coreDamage.end());
}

void HighlightManager::Check(Counter& counter, float dt)
{
    for (float& age : counter.ages)
        age += dt;
    counter.ages.erase(std::remove_if(counter.ages.begin(), counter.ages.end(),
                                      [&counter](float age) { return age > counter.time; }),
                       counter.ages.end());
    if (counter.ages.size() < counter.limit)
        return;
    RecordHighlight(counter.highlight, counter.time, counter.timeAfter);
    counter.ages.clear();
}

void HighlightManager::RecordHighlight(const Varn::UtfString& name, float secondsBefore, float secondsAfter)
{
    if (!IsActive())
        return;
    const float now = GetLogicTime();
    if (now < m_nextHighlightTime)
        return;
    m_session->SetVideoHighlight(name, static_cast<int32_t>(secondsBefore),
                                 static_cast<int32_t>(secondsAfter));
    m_lastHighlightTime = now;
    m_nextHighlightTime = now + secondsAfter;
}

void HighlightManager::OnMissionSuccess()
{
    if (m_coreDamage.empty() || m_world == nullptr)
        return;
    MissionService* missions = m_world->GetMissionService();
    const uint32_t core = missions != nullptr ? missions->GetCoreId() : Varn::Entity::INVALID_ID;
    if (!IsOnScreen(core))
        return;
    float ages = 0.0f;
    float damage = 0.0f;
    for (const CoreDamageEvent& event : m_coreDamage)
    {
        ages += event.age;
        damage += event.damage;
    }
    const HealthInstance* health = m_world->FindHealth(Varn::Entity(core));
    // A core without a health record has no share of health left to compare.
    if (health == nullptr || health->m_maxHealth <= 0.0f)
        return;
    if (damage > m_coreDamageLimit && ages > m_coreDamageTime &&
        m_coreHealthPercentage > health->m_health / health->m_maxHealth)
        RecordHighlight("Lucky win", m_coreDamageTime, m_coreDamageTimeAfter);
}

// ---- Vibration manager ----

VibrationManager::VibrationManager(World* world) : GameplayManager(world, "VibrationManager")
{
    if (Varn::Config* config = Varn::Config::Instance())
    {
        config->GetValue<bool>("vibrations", m_enabled, true);
        m_enabledCallback = config->RegisterCallback("vibrations", [this](const Varn::UtfString& value)
                                                     { m_enabled = std::atoi(value.c_str()) != 0; });
    }
    RegisterHandler(Varn::GetTypeId<VibrateMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& vibrate = static_cast<VibrateMsg&>(message);
                        Queue(vibrate.m_left, vibrate.m_right, vibrate.m_duration,
                              static_cast<int32_t>(vibrate.m_target));
                    });
}

VibrationManager::~VibrationManager()
{
    if (Varn::Config* config = Varn::Config::Instance())
        config->UnregisterCallback(m_enabledCallback);
    Stop();
}

void VibrationManager::RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex)
{
    Trace("store", entity, typeIndex);
    if (const VibrateComp* vibrate = state.Get<VibrateComp>(entity))
    {
        const VibrateComp copy = *vibrate;
        state.RemoveComponent(entity, Varn::EntitiesState::TypeIndexOf<VibrateComp>());
        QueueForColour(copy);
    }
}

void VibrationManager::RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                             int32_t typeIndex)
{
    Trace("blueprint", entity, typeIndex);
    const VibrateComp* vibrate = blueprint.FindComponent<VibrateComp>();
    if (vibrate == nullptr)
        return;
    // An entity's own vibration replaces its blueprint's.
    if (m_world != nullptr && m_world->GetEntitiesState() != nullptr &&
        m_world->GetEntitiesState()->Get<VibrateComp>(entity) != nullptr)
        return;
    QueueForColour(*vibrate);
}

void VibrationManager::QueueForColour(const VibrateComp& vibrate)
{
    int32_t target = vibrate.m_player;
    if (target != VibrateComp::PLAYER_BLUE && target != VibrateComp::PLAYER_GREEN)
        target = VibrateComp::PLAYER_BOTH;
    // Targets name ship colours; the lead player normally flies the blue ship.
    const Player* lead = m_world != nullptr ? m_world->FindLeadPlayer() : nullptr;
    if (target != VibrateComp::PLAYER_BOTH && lead != nullptr && lead->GetInfo().GetColorIndex() == 1)
        target = target == VibrateComp::PLAYER_BLUE ? VibrateComp::PLAYER_GREEN : VibrateComp::PLAYER_BLUE;
    Queue(vibrate.m_left, vibrate.m_right, vibrate.m_duration, target);
}

void VibrationManager::Queue(float left, float right, float duration, int32_t target)
{
    if (!m_enabled)
        return;
    if (target == static_cast<int32_t>(VibrateMsg::SECOND_PLAYER) &&
        (m_world == nullptr || m_world->GetPlayerCount() < 2))
        return;
    m_pending.push_back(Request{left, right, duration, static_cast<uint32_t>(target)});
}

Varn::InputContext* VibrationManager::GetInputContext() const
{
    if (m_input != nullptr)
        return m_input;
    Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent();
    return application != nullptr ? application->GetInputContext() : nullptr;
}

namespace
{
// The first pad among the player's input devices.
Varn::Pad* FindPlayerPad(Varn::InputContext* input, const Player& player)
{
    if (input == nullptr)
        return nullptr;
    for (const Varn::ControllerId& device : player.GetDevices())
        if (device.type == Varn::CONTROLLER_PAD)
            return input->FindPad(device);
    return nullptr;
}

float ClampMotor(float speed)
{
    return std::isnan(speed) ? 0.0f : std::min(std::max(speed, 0.0f), 1.0f);
}
} // namespace

void VibrationManager::Stop()
{
    m_pending.clear();
    // Pads are silenced even while vibrations are off: one switched off in
    // the middle of a vibration must not keep running.
    const bool enabled = m_enabled;
    m_enabled = true;
    Update(0.0f, 0.0f, 0);
    m_enabled = enabled;
}

void VibrationManager::Update(float dt, float /*realDt*/, uint32_t /*pass*/)
{
    if (!m_enabled || m_world == nullptr)
        return;
    Varn::InputContext* input = GetInputContext();
    const Player* lead = m_world->FindLeadPlayer();
    Varn::Vector<Varn::Pad*> pads;
    for (const Varn::IntrusivePtr<Player>& player : m_world->GetPlayers())
        pads.push_back(player ? FindPlayerPad(input, *player) : nullptr);
    if (std::find_if(pads.begin(), pads.end(), [](const Varn::Pad* pad) { return pad != nullptr; }) == pads.end())
    {
        m_pending.clear();
        return;
    }
    // A vibration for every player runs down once a frame, however many pads share it.
    for (Request& request : m_pending)
        if (request.target == VibrateMsg::ALL_PLAYERS)
            request.duration -= dt;
    const Varn::Vector<Varn::IntrusivePtr<Player>>& players = m_world->GetPlayers();
    for (size_t p = 0; p < players.size(); ++p)
    {
        if (pads[p] == nullptr)
            continue;
        const bool isLead = players[p].get() == lead;
        float left = 0.0f;
        float right = 0.0f;
        for (size_t i = 0; i < m_pending.size();)
        {
            Request& request = m_pending[i];
            const bool counts = request.target == VibrateMsg::ALL_PLAYERS ||
                                (request.target == VibrateMsg::FIRST_PLAYER && isLead) ||
                                (request.target == VibrateMsg::SECOND_PLAYER && !isLead);
            if (!counts)
            {
                ++i;
                continue;
            }
            if (request.target != VibrateMsg::ALL_PLAYERS)
                request.duration -= dt;
            left += request.left;
            right += request.right;
            if (request.duration < 0.0f)
                m_pending.erase(m_pending.begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
        }
        pads[p]->SetVibration(ClampMotor(left), ClampMotor(right));
    }
}

// ---- Clean-up of destroyed entities ----

void LifeTimeManager::Events(uint32_t /*pass*/)
{
    Varn::ForEachDestroyedEntity(*m_world->GetEventManager(),
                                 [this](Varn::Entity entity) { Remove(entity.id); });
}

void NoSaveManager::Events(uint32_t /*pass*/)
{
    Varn::ForEachDestroyedEntity(*m_world->GetEventManager(),
                                 [this](Varn::Entity entity) { Remove(entity.id); });
}

void TurretManager::Events(uint32_t /*pass*/)
{
    // The target list keeps its order; the destroyed go from it in one pass.
    thread_local std::vector<uint32_t> gone;
    gone.clear();
    Varn::ForEachDestroyedEntity(*m_world->GetEventManager(),
                                 [this](Varn::Entity entity)
                                 {
                                     m_turrets.Remove(entity.id);
                                     gone.push_back(entity.id);
                                 });
    if (gone.empty())
        return;
    std::sort(gone.begin(), gone.end());
    m_healthTypeEntities.erase(std::remove_if(m_healthTypeEntities.begin(), m_healthTypeEntities.end(),
                                              [](uint32_t id)
                                              { return std::binary_search(gone.begin(), gone.end(), id); }),
                               m_healthTypeEntities.end());
}

void WeaponManager::Events(uint32_t /*pass*/)
{
    Varn::ForEachDestroyedEntity(*m_world->GetEventManager(),
                                 [this](Varn::Entity entity) { m_weapons.RemoveEntity(entity.id); });
}
} // namespace Tarvik
