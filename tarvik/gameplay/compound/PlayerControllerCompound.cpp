#include "tarvik/gameplay/compound/PlayerControllerCompound.h"

#include "tarvik/core/DifficultyDb.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/stats/Statistics.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/component/HealthInstance.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerMsgs.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/compound/player/PlayerBuildMode.h"
#include "tarvik/gameplay/compound/player/PlayerMode.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/gameplay/definition/TowerDef.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudStatus.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/TowerManager.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/base/Errors.h"
#include "varn/cms/Message.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityBlueprints.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Transform.h"
#include "varn/serialization/TypeRegistry.h"
#include "varn/sound/SoundLibrary.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace Tarvik
{
namespace
{
// Money thresholds whose crossing is heard, and the largest gain still heard.
constexpr float CONTROLLER_MONEY_STEP = 300.0f;
constexpr float CONTROLLER_MONEY_SOUND_LIMIT = 150.0f;
// A move axis beyond this posts its direction.
constexpr float CONTROLLER_MOVE_THRESHOLD = 0.2f;

// The nearest binary16 value of the float, rounded to even; too large values
// become infinity, NaN stays NaN.
uint16_t ControllerToHalf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t exponent = (bits >> 23) & 0xFFu;
    uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent == 0xFFu)
        return static_cast<uint16_t>(sign | 0x7C00u | (mantissa != 0 ? (0x200u | (mantissa >> 13)) : 0u));
    const int32_t unbiased = static_cast<int32_t>(exponent) - 127;
    if (unbiased > 15)
        return static_cast<uint16_t>(sign | 0x7C00u);
    if (unbiased >= -14)
    {
        // Normal: 10 mantissa bits, round to nearest even on the 13 dropped.
        uint32_t half = (static_cast<uint32_t>(unbiased + 15) << 10) | (mantissa >> 13);
        const uint32_t rest = mantissa & 0x1FFFu;
        if (rest > 0x1000u || (rest == 0x1000u && (half & 1u) != 0))
            ++half; // a carry into the exponent is still right (up to infinity)
        return static_cast<uint16_t>(sign | half);
    }
    if (unbiased < -25)
        return sign;
    // Subnormal: the implicit bit joins the mantissa, shifted into place.
    mantissa |= 0x800000u;
    const uint32_t shift = static_cast<uint32_t>(-14 - unbiased) + 13;
    uint32_t half = mantissa >> shift;
    const uint32_t rest = mantissa & ((1u << shift) - 1u);
    const uint32_t halfway = 1u << (shift - 1);
    if (rest > halfway || (rest == halfway && (half & 1u) != 0))
        ++half;
    return static_cast<uint16_t>(sign | half);
}

uint32_t ControllerPackHalves(const Varn::Math::Vector2<float>& value)
{
    return (static_cast<uint32_t>(ControllerToHalf(value.x)) << 16) | ControllerToHalf(value.y);
}

Varn::IntrusivePtr<Varn::Cms::Message> ControllerMessage(Varn::Cms::Message* message)
{
    return Varn::IntrusivePtr<Varn::Cms::Message>(message);
}

// The statistics of every player of the world.
template <class F>
void ControllerForEachStatistics(World* world, F&& function)
{
    if (world == nullptr)
        return;
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
        if (Statistics* statistics = player ? player->GetStatistics() : nullptr)
            function(*statistics);
}

const TowerDef* ControllerFindDef(const Varn::UtfString& name)
{
    TowerDb* db = TowerDb::GetInstance();
    return db != nullptr ? db->GetTowerDef(name) : nullptr;
}

// The tower changes to the definition when the money left, truncated toward
// zero, is not negative; that truncated amount becomes the player's money.
void ControllerPayAndChange(PlayerControllerCompound& controller, TowerInstance& record, const TowerDef& target,
                            float moneyLeft)
{
    const int32_t left = static_cast<int32_t>(moneyLeft);
    if (left < 0)
        return;
    controller.SetMoney(static_cast<float>(left));
    record.StartUpgrade(&target);
}
} // namespace

PlayerControllerCompound::PlayerControllerCompound(World* world) : Varn::PlayerControllerCompound(world)
{
    // A saved controller entity reads its data back as this type.
    PlayerControllerData::RegisterType();
    RegisterHandler(Varn::GetTypeId<UpgradeTowerMsg>(),
                    [this](Varn::Cms::Message& message)
                    { OnUpgradeTower(static_cast<const UpgradeTowerMsg&>(message)); });
    // A fence request addressed to the player is heard like the player's own.
    RegisterHandler(Varn::GetTypeId<ConnectTowersMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& connect = static_cast<const ConnectTowersMsg&>(message);
                        ConnectTowers(connect.m_firstBuilding, connect.m_secondBuilding);
                    });
    RegisterHandler(Varn::GetTypeId<DisconnectTowersMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& disconnect = static_cast<const DisconnectTowersMsg&>(message);
                        DisconnectTowers(disconnect.m_firstTower, disconnect.m_secondTower);
                    });
}

PlayerControllerCompound::~PlayerControllerCompound()
{
    m_mode = nullptr;
    m_selector = nullptr;
    m_spaceship = nullptr;
}

World* PlayerControllerCompound::GetGameWorld() const
{
    return static_cast<World*>(GetWorld());
}

uint64_t PlayerControllerCompound::GetPlayerId() const
{
    const Player* player = static_cast<const Player*>(GetPlayer());
    return player != nullptr ? player->GetInfo().id : 0;
}

// ---- Controller entity ----

void PlayerControllerCompound::OnEntityCreated()
{
    if (Varn::PlayerControllerComp* comp = GetPlayerControllerComp())
        comp->m_userData = new PlayerControllerData();
}

void PlayerControllerCompound::OnEntityBound(Varn::Entity)
{
    const Varn::PlayerControllerComp* comp = GetPlayerControllerComp();
    World* world = GetGameWorld();
    if (comp == nullptr || world == nullptr || !comp->m_controlledEnt.IsValid())
    {
        if (Varn::enable_logs)
            Varn::Log("The bound controller entity names no ship", VARN_SOURCE, __LINE__);
        return;
    }
    SetSpaceshipCompound(Varn::IntrusivePtr<SpaceshipCompound>(
        new SpaceshipCompound(world, comp->m_controlledEnt.id, false)));
    m_spaceship->SetState(SHIP_STATE_SPAWN, 0.0f);
}

PlayerControllerData* PlayerControllerCompound::GetPlayerControllerData() const
{
    Varn::PlayerControllerComp* comp = GetPlayerControllerComp();
    return comp != nullptr ? dynamic_cast<PlayerControllerData*>(comp->m_userData.get()) : nullptr;
}

// ---- Input ----

void PlayerControllerCompound::ProcessInput()
{
    if (m_recordInput)
    {
        m_inputSnapshot[0] = m_input;
        m_inputSnapshot[1] = ControllerPackHalves(m_moveAxis);
        m_inputSnapshot[2] = ControllerPackHalves(m_aimAxis);
        m_inputSnapshot[3] = ControllerPackHalves(m_cursor);
    }
    m_input &= m_inputMask;
    const uint32_t pressed = m_input & ~m_prevInput;
    const uint32_t released = m_prevInput & ~m_input;
    // The mode may be replaced from its own handler: hold it for the call.
    if (m_modeType != PlayerModeType::UNKNOWN && m_mode)
    {
        const Varn::IntrusivePtr<PlayerMode> mode = m_mode;
        mode->OnInputPressed(pressed, m_input);
    }
    if (m_modeType != PlayerModeType::UNKNOWN && m_mode)
    {
        const Varn::IntrusivePtr<PlayerMode> mode = m_mode;
        mode->OnInputReleased(released);
    }
    m_prevInput = m_input;
    PostInputMessages();
}

void PlayerControllerCompound::PostInputMessages()
{
    const Varn::Cms::NodeId observers = Varn::HashString("Observer");
    for (uint32_t bit = 1; bit != 0; bit <<= 1)
        if ((m_input & bit) != 0)
            Post(observers, ControllerMessage(new InputMsg(bit)));
    if (m_moveAxis.x < -CONTROLLER_MOVE_THRESHOLD)
        Post(observers, ControllerMessage(new InputMsg(2)));
    if (m_moveAxis.x > CONTROLLER_MOVE_THRESHOLD)
        Post(observers, ControllerMessage(new InputMsg(1)));
    if (m_moveAxis.y > CONTROLLER_MOVE_THRESHOLD)
        Post(observers, ControllerMessage(new InputMsg(4)));
    if (m_moveAxis.y < -CONTROLLER_MOVE_THRESHOLD)
        Post(observers, ControllerMessage(new InputMsg(8)));
}

// ---- Update and the modes ----

void PlayerControllerCompound::Update(float dt, double)
{
    ProcessInput();
    if (!m_spaceship)
        return;
    // The ship may go while the mode runs (a respawn): hold it for the step.
    const Varn::IntrusivePtr<SpaceshipCompound> ship = m_spaceship;
    World* world = GetGameWorld();
    if (LuaInstance* script = world != nullptr ? world->FindLuaInstance(ship->GetEntityId()) : nullptr)
        if (SpaceshipStateMachine* machine = ship->GetStateMachine())
            machine->Update(dt, script);
    if (m_modeType != PlayerModeType::UNKNOWN && m_mode)
    {
        const Varn::IntrusivePtr<PlayerMode> mode = m_mode;
        mode->Update(dt);
    }
    const uint32_t id = ship->GetCurrentStateId();
    if (PlayerControllerData* data = GetPlayerControllerData())
        data->spaceship_state = id;
    if (id != m_lastSpaceshipState)
    {
        SetModeForState(id);
        m_lastSpaceshipState = id;
    }
}

void PlayerControllerCompound::SetModeForState(uint32_t stateId)
{
    World* world = GetGameWorld();
    HealthInstance* health =
        m_spaceship && world != nullptr ? world->FindHealth(Varn::Entity(m_spaceship->GetEntityId())) : nullptr;
    if ((stateId & SHIP_GHOST_MASK) != 0)
    {
        if (m_modeType == PlayerModeType::BUILD)
            return;
        m_selector = new SelectorCompound(this);
        if (GetRouter() != nullptr)
            RegisterNode(m_selector.get());
        m_selector->CreateTowerSelector();
        SetSelectorVisible(m_selectorVisible);
        // The new mode is made before the old one goes.
        Varn::IntrusivePtr<PlayerMode> mode(new PlayerBuildMode(this));
        m_mode.Swap(mode);
        mode = nullptr;
        m_modeType = PlayerModeType::BUILD;
        if (GetRouter() != nullptr)
            RegisterNode(m_mode.get());
        if (health != nullptr)
            health->SetFlag(HealthInstance::FLAG_IMMORTAL);
        return;
    }
    if (m_modeType == PlayerModeType::FIGHTER)
        return;
    Varn::IntrusivePtr<PlayerMode> mode(new PlayerFighterMode(this));
    m_mode.Swap(mode);
    mode = nullptr;
    m_modeType = PlayerModeType::FIGHTER;
    if (GetRouter() != nullptr)
        RegisterNode(m_mode.get());
    m_selector = nullptr;
    if (health != nullptr)
        health->ClearFlag(HealthInstance::FLAG_IMMORTAL);
}

void PlayerControllerCompound::ChangeSpaceshipState(uint32_t stateId)
{
    if (!m_spaceship)
        return;
    if (!m_spaceship->SetState(stateId, 0.0f))
        return;
    if (stateId >= SHIP_STATE_GHOST1 && stateId <= SHIP_STATE_GHOST4)
    {
        World* world = GetGameWorld();
        if (HealthInstance* health = world != nullptr ? world->FindHealth(Varn::Entity(m_spaceship->GetEntityId()))
                                                    : nullptr)
            health->SetFlag(HealthInstance::FLAG_IMMORTAL);
    }
}

void PlayerControllerCompound::SetSpaceshipCompound(const Varn::IntrusivePtr<SpaceshipCompound>& spaceship)
{
    m_spaceship = spaceship;
}

void PlayerControllerCompound::SpawnSpaceship(const Varn::Math::Vector3<float>& position,
                                              const Varn::Math::Quaternion<float>& orientation)
{
    World* world = GetGameWorld();
    Varn::PlayerControllerComp* comp = GetPlayerControllerComp();
    if (world == nullptr || comp == nullptr)
    {
        if (Varn::enable_logs)
            Varn::Log("A ship can only be spawned for a bound controller", VARN_SOURCE, __LINE__);
        return;
    }
    const Varn::Entity ship = world->CreateRootNodeEntity(Varn::Math::Transform());
    comp->m_controlledEnt = ship;
    SetSpaceshipCompound(Varn::IntrusivePtr<SpaceshipCompound>(new SpaceshipCompound(world, ship.id, true)));
    if (SpaceshipDescComp* desc = m_spaceship->GetDescComp())
    {
        desc->SetInitialPosition(position);
        desc->SetInitialOrientation(orientation);
    }
    if (Varn::Node* node = world->GetNode(ship))
    {
        node->SetPosition(position);
        m_spaceship->SetPosition(position);
        m_spaceship->UpdateTransform();
    }
    m_spaceship->SetState(SHIP_STATE_SPAWN, 0.0f);
    if (DifficultyDb* difficulties = DifficultyDb::GetInstance())
        difficulties->ApplySpaceshipHealth();
}

void PlayerControllerCompound::SetSelectorVisible(bool visible)
{
    m_selectorVisible = visible;
    if (!m_selector)
        return;
    const uint32_t bits = SelectorCompound::FLAG_VISIBLE | SelectorCompound::FLAG_GRID_VISIBLE;
    const uint32_t flags = m_selector->GetFlags();
    m_selector->SetFlags(visible ? (flags | bits) : (flags & ~bits));
}

bool PlayerControllerCompound::GetSpaceshipTransform(Varn::Math::Vector3<float>& position,
                                                     Varn::Math::Quaternion<float>& orientation) const
{
    const Varn::Entity ship = GetControlledEntity();
    Varn::Node* node = ship.IsValid() && GetWorld() != nullptr ? GetWorld()->GetNode(ship) : nullptr;
    if (node == nullptr)
        return false;
    position = node->GetPosition();
    orientation = node->GetOrientation();
    return true;
}

uint32_t PlayerControllerCompound::GetCameraLayerMask() const
{
    World* world = GetGameWorld();
    Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    const Varn::CameraProxy* camera = proxies != nullptr ? proxies->GetCameraProxy(m_cameraEntity) : nullptr;
    const uint8_t layer =
        camera != nullptr ? camera->GetVisibilityLayer() : Varn::CameraProxy::NO_VISIBILITY_LAYER;
    return layer < Varn::CameraProxy::NO_VISIBILITY_LAYER ? (1u << layer) : 0u;
}

void PlayerControllerCompound::RestrictToOwnCamera(uint32_t entity) const
{
    World* world = GetGameWorld();
    Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr)
        return;
    const uint32_t mask = GetCameraLayerMask();
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(Varn::Entity(entity)); proxy != nullptr;
         proxy = proxy->GetNext())
        proxy->SetVisibilityMask(mask);
}

// ---- Money ----

float PlayerControllerCompound::GetMoney() const
{
    const PlayerControllerData* data = GetPlayerControllerData();
    return data != nullptr ? data->money : 0.0f;
}

void PlayerControllerCompound::SetMoney(float money)
{
    if (PlayerControllerData* data = GetPlayerControllerData())
        data->money = money;
}

void PlayerControllerCompound::AddMoney(float amount)
{
    const float old = GetMoney();
    const float now = old + amount;
    World* world = GetGameWorld();
    MissionService* missions = world != nullptr ? world->GetMissionService() : nullptr;
    if (missions != nullptr && !missions->IsInIntermission())
    {
        const uint32_t stepNow = static_cast<uint32_t>(static_cast<int64_t>(now / CONTROLLER_MONEY_STEP));
        const uint32_t stepOld = static_cast<uint32_t>(static_cast<int64_t>(old / CONTROLLER_MONEY_STEP));
        const Varn::IntrusivePtr<Hud> cutscene = GetHudElement(HudCutscene::ELEMENT_ID);
        const bool cutsceneShown = cutscene && cutscene->IsShown();
        Varn::SoundLibrary* sounds = world->GetSetup().soundLibrary;
        if (!cutsceneShown && amount > 0.0f && stepNow > stepOld && amount < CONTROLLER_MONEY_SOUND_LIMIT &&
            sounds != nullptr)
            sounds->QueuePlay(Varn::IdString("misc/money_gain"), Varn::AudioBus::SFX);
    }
    SetMoney(now);
}

bool PlayerControllerCompound::SellTower(uint32_t tower)
{
    World* world = GetGameWorld();
    TowerInstance* record = world != nullptr ? world->FindTower(tower) : nullptr;
    if (record == nullptr)
    {
        if (Varn::enable_logs)
            Varn::Log(("No tower to sell: entity " + std::to_string(tower)).c_str(), VARN_SOURCE, __LINE__);
        return false;
    }
    const TowerDef* def = record->GetDef();
    const float value = def != nullptr ? static_cast<float>(def->GetTotalCost()) : 0.0f;
    SetMoney(static_cast<float>(static_cast<int32_t>(value + GetMoney())));
    record->StartSell();
    ControllerForEachStatistics(world, [](Statistics& statistics) { statistics.AddTowerSold(1); });
    Post(Varn::Cms::ALL_NODES, ControllerMessage(new TowerSoldMsg(tower)));
    return true;
}

void PlayerControllerCompound::UpgradeTower(uint32_t tower, int32_t upgradeIndex)
{
    World* world = GetGameWorld();
    TowerInstance* record = world != nullptr ? world->FindTower(tower) : nullptr;
    const TowerDef* def = record != nullptr ? record->GetDef() : nullptr;
    if (def == nullptr || def->m_upgradesTo.empty())
        return;
    const uint64_t index = static_cast<uint64_t>(static_cast<int64_t>(upgradeIndex));
    if (index >= def->m_upgradesTo.size())
        return;
    const TowerDef* target = ControllerFindDef(def->m_upgradesTo[index]);
    if (target == nullptr)
        return;
    ControllerPayAndChange(*this, *record, *target, GetMoney() - static_cast<float>(target->m_upgradeCost));
}

void PlayerControllerCompound::SwitchUpgrade(uint32_t tower, int32_t index)
{
    World* world = GetGameWorld();
    TowerInstance* record = world != nullptr ? world->FindTower(tower) : nullptr;
    const TowerDef* def = record != nullptr ? record->GetDef() : nullptr;
    if (def == nullptr || def->m_upgradedFrom == TowerDef::ERROR_NAME)
        return;
    const TowerDef* parent = ControllerFindDef(def->m_upgradedFrom);
    if (parent == nullptr || parent->m_upgradesTo.empty())
        return;
    const uint64_t slot = static_cast<uint64_t>(static_cast<int64_t>(index));
    if (slot >= parent->m_upgradesTo.size())
        return;
    const TowerDef* sibling = ControllerFindDef(parent->m_upgradesTo[slot]);
    if (sibling == nullptr)
        return;
    ControllerPayAndChange(*this, *record, *sibling,
                           static_cast<float>(def->m_upgradeCost) + GetMoney() -
                               static_cast<float>(sibling->m_upgradeCost));
}

void PlayerControllerCompound::Downgrade(uint32_t tower)
{
    World* world = GetGameWorld();
    TowerInstance* record = world != nullptr ? world->FindTower(tower) : nullptr;
    const TowerDef* def = record != nullptr ? record->GetDef() : nullptr;
    if (def == nullptr || def->m_upgradedFrom == TowerDef::ERROR_NAME)
        return;
    const TowerDef* parent = ControllerFindDef(def->m_upgradedFrom);
    if (parent == nullptr)
        return;
    ControllerPayAndChange(*this, *record, *parent, static_cast<float>(def->m_upgradeCost) + GetMoney());
}

void PlayerControllerCompound::MoveTower(uint32_t tower, const Varn::Math::Vector3<float>& target, bool connectAll)
{
    World* world = GetGameWorld();
    TowerInstance* record = world != nullptr ? world->FindTower(tower) : nullptr;
    if (record == nullptr)
        return;
    record->StartMove(target, connectAll);
    ControllerForEachStatistics(world, [](Statistics& statistics) { statistics.AddTowerMoved(1); });
}

void PlayerControllerCompound::PlaySound(const char* name) const
{
    World* world = GetGameWorld();
    if (Varn::SoundLibrary* sounds = world != nullptr ? world->GetSetup().soundLibrary : nullptr)
        sounds->QueuePlay(Varn::IdString(name), Varn::AudioBus::SFX);
}

uint32_t PlayerControllerCompound::BuildTowerEntity(const Varn::UtfString& name,
                                                    const Varn::Math::Vector3<float>& position, bool voice)
{
    World* world = GetGameWorld();
    TowerSelectorCompound* towers = m_selector ? m_selector->GetTowerSelector() : nullptr;
    // An unknown name is logged by the database; the build is refused like
    // one without the money, with the voice whatever the variant.
    const TowerDef* def = ControllerFindDef(name);
    // So is a definition whose blueprint the level lacks: it would make a
    // bare node, not a tower.
    const Varn::EntityBlueprints* blueprints = world != nullptr ? world->GetEntityBlueprints() : nullptr;
    if (def == nullptr || blueprints == nullptr ||
        blueprints->FindByHash(def->m_blueprint.GetValue()) == nullptr)
    {
        if (towers != nullptr && towers->GetGhost() != Varn::Entity::INVALID_ID)
            towers->FlashDeniedGhost(true);
        else
            PlaySound("voice_over/generic/dialog_alien_alert_impossible");
        return Varn::Entity::INVALID_ID;
    }
    const int32_t rest = static_cast<int32_t>(GetMoney() - static_cast<float>(def->m_buildCost));
    if (rest < 0)
    {
        if (towers != nullptr)
            towers->FlashDeniedGhost(voice);
        Post(Varn::Cms::ALL_NODES, ControllerMessage(new TowerBuildNoMoneyMsg(GetPlayerId())));
        return Varn::Entity::INVALID_ID;
    }
    Varn::Math::Transform transform;
    transform.position = position;
    const Varn::Entity tower =
        world->CreateRootEntityFromBlueprint(def->m_blueprint.GetValue(), transform, 0);
    if (!tower.IsValid())
        return Varn::Entity::INVALID_ID;
    // Paid once the tower stands: a build that made nothing costs nothing.
    if (Varn::enable_logs)
    {
        char line[160];
        std::snprintf(line, sizeof(line), "Tower built: %s, money %g -> %d", name.c_str(),
                      static_cast<double>(GetMoney()), rest);
        Varn::Log(line, VARN_SOURCE, __LINE__);
    }
    SetMoney(static_cast<float>(rest));
    Post(Varn::Cms::ALL_NODES, ControllerMessage(new TowerBuildMsg(tower.id)));
    NodeCompound(world, tower.id).SetTeam(2);
    const Varn::IntrusivePtr<Varn::EntitiesState> state = world->GetEntitiesState();
    const Varn::BlueprintComp* blueprint = state ? state->Get<Varn::BlueprintComp>(tower) : nullptr;
    const Varn::UtfString blueprintName = blueprint != nullptr ? blueprint->m_blueprint : Varn::UtfString();
    ControllerForEachStatistics(world,
                                [&](Statistics& statistics) { statistics.AddEvent(blueprintName, 1); });
    return tower.id;
}

void PlayerControllerCompound::BuildTower(const Varn::UtfString& name, const Varn::Math::Vector3<float>& position)
{
    if (BuildTowerEntity(name, position, false) == Varn::Entity::INVALID_ID)
        return;
    if (m_selector)
        m_selector->ForgetValidCell();
    if (m_selector && m_selector->GetTowerSelector() != nullptr)
        m_selector->GetTowerSelector()->LeaveMode();
}

void PlayerControllerCompound::BuildTowerAndConnect(const Varn::UtfString& name,
                                                    const Varn::Math::Vector3<float>& position)
{
    const uint32_t tower = BuildTowerEntity(name, position, true);
    if (tower == Varn::Entity::INVALID_ID || !m_selector || m_selector->GetTowerSelector() == nullptr)
        return;
    // Outside build mode there is no selector to fence through: the tower
    // stands unconnected.
    const Varn::IntrusivePtr<SelectorCompound> selector = m_selector;
    TowerSelectorCompound& towers = *selector->GetTowerSelector();
    towers.LeaveMode();
    selector->SetTowerUnderCursor(tower);
    selector->UpdateSelectedTower();
    towers.BeginConnect();
    towers.Update(selector->GetCell(), selector->GetFlags());
    towers.ChooseAllFenceCandidates();
    towers.ApplyFenceChoice();
    towers.LeaveMode();
    selector->ForgetValidCell();
}

void PlayerControllerCompound::ConnectTowers(uint32_t first, uint32_t second)
{
    PlaySound("machines/tower_connect");
    auto* message = new ConnectTowersMsg();
    message->m_firstBuilding = first;
    message->m_secondBuilding = second;
    message->m_previewLaser = Varn::Entity::INVALID_ID;
    message->m_status = 0;
    Post(Varn::GetTypeId<BuildingsInfoKeeper>(), ControllerMessage(message));
}

void PlayerControllerCompound::DisconnectTowers(uint32_t first, uint32_t second)
{
    PlaySound("machines/tower_disconnect");
    Post(Varn::GetTypeId<BuildingsInfoKeeper>(), ControllerMessage(new DisconnectTowersMsg(first, second)));
}

bool PlayerControllerCompound::HasKeyboardMouse() const
{
    const Player* player = static_cast<const Player*>(GetPlayer());
    if (player == nullptr)
        return false;
    for (const Varn::ControllerId& device : player->GetInfo().GetDevices())
        if (device.type == Varn::CONTROLLER_KEYBOARD || device.type == Varn::CONTROLLER_MOUSE)
            return true;
    return false;
}

void PlayerControllerCompound::OnUpgradeTower(const UpgradeTowerMsg& msg)
{
    UpgradeTower(msg.m_tower.id, msg.m_upgradeIndex);
}

// ---- Permissions and data ----

bool PlayerControllerCompound::HasPermission(uint32_t key) const
{
    const PlayerControllerData* data = GetPlayerControllerData();
    return data == nullptr || data->GetPermission(key);
}

void PlayerControllerCompound::SetPermission(uint32_t key, bool permitted)
{
    if (PlayerControllerData* data = GetPlayerControllerData())
        data->SetPermission(key, permitted);
}

uint32_t PlayerControllerCompound::GetCoreEntity() const
{
    const PlayerControllerData* data = GetPlayerControllerData();
    return data != nullptr ? data->core_entity : Varn::Entity::INVALID_ID;
}

void PlayerControllerCompound::SetCoreEntity(uint32_t entity)
{
    if (PlayerControllerData* data = GetPlayerControllerData())
        data->core_entity = entity;
}
} // namespace Tarvik
