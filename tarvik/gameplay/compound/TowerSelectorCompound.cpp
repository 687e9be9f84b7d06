#include "tarvik/gameplay/compound/TowerSelectorCompound.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/CameraManager.h"
#include "tarvik/gameplay/EffectManager.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerMsgs.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/gameplay/definition/TowerDef.h"
#include "tarvik/gameplay/tower/BuildingsInfoKeeper.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/HashString.h"
#include "varn/entity/AffectorManager.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"
#include "varn/math/Transform.h"
#include "varn/sound/SoundLibrary.h"

#include <luabind/object.hpp>

#include <cfloat>
#include <cmath>

namespace Tarvik
{
namespace
{
using Vec3 = Varn::Math::Vector3<float>;
using Vec4 = Varn::Math::Vector4<float>;

const Vec4 HOLOGRAM_VALID_1(0.0744f, 0.5056f, 1.0488f, 0.9408f);
const Vec4 HOLOGRAM_VALID_2(1.0f, 2.0f, 3.0f, 1.0f);
const Vec4 HOLOGRAM_DISABLED_1(1.73f, 0.0273f, 0.0f, 0.8f);
const Vec4 HOLOGRAM_DISABLED_2(1.0f, 1.0f, 1.0f, 1.0f);
const Vec4 HOLOGRAM_FLASH_1(1.73f, 0.0273f, 0.0f, 0.8f);
const Vec4 HOLOGRAM_FLASH_2(3.0f, 3.0f, 3.0f, 3.0f);
// The range indicators turn half a degree a frame.
constexpr float RANGE_TURN_HALF_ANGLE = 0.004363323f;
constexpr float FLASH_LENGTH = 0.5f;

template <class F>
void TowerSelectorForProxies(World* world, uint32_t entity, F&& function)
{
    Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr || entity == Varn::Entity::INVALID_ID)
        return;
    for (Varn::RenderableProxy* proxy = proxies->GetRenderableProxy(Varn::Entity(entity)); proxy != nullptr;
         proxy = proxy->GetNext())
        function(*proxy);
}

void TowerSelectorSetVisible(World* world, uint32_t entity, bool visible)
{
    TowerSelectorForProxies(world, entity,
                            [visible](Varn::RenderableProxy& proxy) { proxy.SetVisible(visible); });
}

void TowerSelectorSetColours(World& world, uint32_t entity, const Vec4& first, const Vec4& second)
{
    static const Varn::IdString blend1("cBlendColor1");
    static const Varn::IdString blend2("cBlendColor2");
    TowerSelectorForProxies(&world, entity,
                            [&](Varn::RenderableProxy& proxy)
                            {
                                const float a[4] = {first.x, first.y, first.z, first.w};
                                const float b[4] = {second.x, second.y, second.z, second.w};
                                proxy.SetShaderConstants(blend1, a, sizeof(a));
                                proxy.SetShaderConstants(blend2, b, sizeof(b));
                            });
}

Vec3 TowerSelectorPosition(World* world, uint32_t entity)
{
    const Varn::Node* node = world != nullptr ? world->GetNode(Varn::Entity(entity)) : nullptr;
    return node != nullptr ? node->GetDerivedPosition() : Vec3(0.0f, 0.0f, 0.0f);
}

const TowerDef* TowerSelectorDefOf(World* world, uint32_t tower)
{
    TowerDb* db = TowerDb::GetInstance();
    const Varn::IntrusivePtr<Varn::EntitiesState> state =
        world != nullptr ? world->GetEntitiesState() : Varn::IntrusivePtr<Varn::EntitiesState>();
    const Varn::BlueprintComp* blueprint =
        state ? state->Get<Varn::BlueprintComp>(Varn::Entity(tower)) : nullptr;
    return db != nullptr && blueprint != nullptr ? db->GetTowerDefByBlueprint(blueprint->m_blueprint)
                                                 : nullptr;
}

const TowerDef* TowerSelectorDefByName(const Varn::UtfString& name)
{
    TowerDb* db = TowerDb::GetInstance();
    return db != nullptr ? db->GetTowerDef(name) : nullptr;
}

Varn::IntrusivePtr<Varn::Cms::Message> TowerSelectorMessage(Varn::Cms::Message* message)
{
    return Varn::IntrusivePtr<Varn::Cms::Message>(message);
}
} // namespace

TowerSelectorCompound::TowerSelectorCompound(SelectorCompound* selector, PlayerControllerCompound* owner)
    : m_selector(selector), m_playerController(owner),
      m_world(owner != nullptr ? owner->GetGameWorld() : nullptr), m_selectedTower(Varn::Entity::INVALID_ID),
      m_movingTower(Varn::Entity::INVALID_ID), m_cursorMarker(Varn::Entity::INVALID_ID),
      m_ghost(Varn::Entity::INVALID_ID), m_selectionMarker(Varn::Entity::INVALID_ID),
      m_modeMarker(Varn::Entity::INVALID_ID), m_minRangeIndicator(Varn::Entity::INVALID_ID),
      m_maxRangeIndicator(Varn::Entity::INVALID_ID),
      m_impossibleSound("voice_over/generic/dialog_alien_alert_impossible")
{
    m_cursorMarker =
        Spawn(Varn::IdString("misc/tower_marker_selector"), Vec3(0.0f, 0.0f, 0.0f), Vec3(1, 1, 1));
    // Without the basic tower every placement counts as unaffordable.
    const TowerDef* basic = TowerSelectorDefByName("tower_ground_basic");
    m_basicTowerCost = basic != nullptr ? static_cast<float>(basic->m_buildCost) : FLT_MAX;
    m_maxFenceLength = m_world != nullptr ? GetMaxLaserFenceLength(*m_world) : 40.0f;
}

TowerSelectorCompound::~TowerSelectorCompound()
{
    LeaveMode();
    DeselectTower();
    Destroy(m_minRangeIndicator);
    Destroy(m_maxRangeIndicator);
    if (m_cursorMarker != Varn::Entity::INVALID_ID && m_world != nullptr)
        if (Varn::AffectorManager* affectors = m_world->GetAffectorManager())
            affectors->RemoveEntityAffectors(Varn::Entity(m_cursorMarker));
    Destroy(m_cursorMarker);
    Destroy(m_selectionMarker);
    DestroyGhost();
    Destroy(m_modeMarker);
    ClearFenceCandidates();
    ClearFenceConnectors();
}

// ---- Entities ----

uint32_t TowerSelectorCompound::Spawn(Varn::IdString blueprint, const Vec3& position, const Vec3& scale)
{
    if (m_world == nullptr)
        return Varn::Entity::INVALID_ID;
    Varn::Math::Transform transform;
    transform.position = position;
    transform.scale = scale;
    const Varn::Entity entity = m_world->CreateRootEntityFromBlueprint(blueprint.GetValue(), transform, 0);
    if (!entity.IsValid())
        return Varn::Entity::INVALID_ID;
    if (m_playerController != nullptr)
        m_playerController->RestrictToOwnCamera(entity.id);
    m_world->AddNoSaveEntity(entity);
    return entity.id;
}

uint32_t TowerSelectorCompound::SpawnChild(Varn::IdString blueprint, uint32_t parent)
{
    if (m_world == nullptr || parent == Varn::Entity::INVALID_ID)
        return Varn::Entity::INVALID_ID;
    const Varn::Entity entity = m_world->CreateEntityFromBlueprint(blueprint.GetValue(), Varn::Entity(parent),
                                                                   Varn::Math::Transform(), 0);
    if (!entity.IsValid())
        return Varn::Entity::INVALID_ID;
    if (m_playerController != nullptr)
        m_playerController->RestrictToOwnCamera(entity.id);
    m_world->AddNoSaveEntity(entity);
    return entity.id;
}

void TowerSelectorCompound::Destroy(uint32_t& entity)
{
    if (entity != Varn::Entity::INVALID_ID && m_world != nullptr)
        m_world->DestroyEntity(Varn::Entity(entity));
    entity = Varn::Entity::INVALID_ID;
}

void TowerSelectorCompound::DestroyGhost()
{
    if (m_ghost != Varn::Entity::INVALID_ID && m_world != nullptr)
        if (EffectManager* effects = m_world->GetEffectManager())
            effects->RemoveEntityEffects(Varn::Entity(m_ghost));
    Destroy(m_ghost);
}

uint64_t TowerSelectorCompound::GetPlayerId() const
{
    return m_playerController != nullptr ? m_playerController->GetPlayerId() : 0;
}

void TowerSelectorCompound::PostEvent(uint32_t event, uint32_t tower)
{
    Post(Varn::Cms::ALL_NODES, TowerSelectorMessage(new TowerSelectorEventMsg(event, tower)));
}

void TowerSelectorCompound::PostShowRange(uint32_t entity, const TowerDef* def)
{
    auto* message = new ShowTowerRangeMsg();
    message->m_entity = Varn::Entity(entity);
    message->m_towerDef = Varn::IntrusivePtr<TowerDef>(const_cast<TowerDef*>(def));
    message->m_argument = GetPlayerId();
    Post(Varn::HashString("HudMinimap"), TowerSelectorMessage(message));
}

void TowerSelectorCompound::PostHideRange(uint32_t entity)
{
    auto* message = new HideTowerRangeMsg();
    message->m_entityId = entity;
    message->m_argument = GetPlayerId();
    Post(Varn::HashString("HudMinimap"), TowerSelectorMessage(message));
}

void TowerSelectorCompound::LowerCameraHold()
{
    if (CameraManager* cameras = m_world != nullptr ? m_world->GetCameraManager() : nullptr)
        cameras->ReleaseShakeSuppression();
}

void TowerSelectorCompound::PlayImpossible()
{
    if (m_world != nullptr)
        if (Varn::SoundLibrary* sounds = m_world->GetSetup().soundLibrary)
            sounds->QueuePlay(m_impossibleSound, Varn::AudioBus::SFX);
}

bool TowerSelectorCompound::CanAffordPlacement() const
{
    const float money = m_playerController != nullptr ? m_playerController->GetMoney() : 0.0f;
    return m_basicTowerCost <= money || m_mode == MODE_MOVING;
}

// ---- The frame ----

void TowerSelectorCompound::Update(const Vec3& cell, uint32_t flags)
{
    Vec3 position = cell;
    bool selectionValid = false;
    if (m_selectedTower != Varn::Entity::INVALID_ID && m_world != nullptr)
    {
        const Varn::IntrusivePtr<Varn::EntitiesState> state = m_world->GetEntitiesState();
        const Varn::BlueprintComp* blueprint =
            state ? state->Get<Varn::BlueprintComp>(Varn::Entity(m_selectedTower)) : nullptr;
        if (blueprint != nullptr)
        {
            if (m_mode != MODE_PLACING && m_mode != MODE_MOVING)
                position = TowerSelectorPosition(m_world, m_selectedTower);
            TowerDb* db = TowerDb::GetInstance();
            const TowerDef* def =
                db != nullptr ? db->GetTowerDefByBlueprint(blueprint->m_blueprint) : nullptr;
            if (def != m_towerDef)
            {
                m_towerDef = def;
                UpdateRangeIndicators();
            }
            selectionValid = true;
        }
        else
            m_selectedTower = Varn::Entity::INVALID_ID;
    }
    const bool shown = (flags & SelectorCompound::FLAG_VISIBLE) != 0;
    const bool valid = (flags & SelectorCompound::FLAG_VALID) != 0;
    if (m_mode == MODE_PLACING || m_mode == MODE_CONNECTING || m_mode == MODE_MOVING)
    {
        UpdateFenceCandidates(position, m_mode == MODE_CONNECTING ? shown : (shown && valid));
        UpdateFenceConnectors();
    }
    if (m_ghost != Varn::Entity::INVALID_ID && m_world != nullptr)
    {
        if (Varn::Node* node = m_world->GetNode(Varn::Entity(m_ghost)))
        {
            node->SetPosition(position);
            node->Update();
        }
        TowerSelectorSetVisible(m_world, m_ghost, shown);
        Send(Varn::Cms::ALL_NODES, TowerSelectorMessage(new GhostTowerMsg(GetPlayerId(), m_ghost)));
        UpdateHologramLook(CanAffordPlacement() && valid);
    }
    if (m_minRangeIndicator != Varn::Entity::INVALID_ID || m_maxRangeIndicator != Varn::Entity::INVALID_ID)
    {
        // Indicators stand at the cell's height; lifting the air towers'
        // rings to the ship's flight height needs the turret targeting data.
        const float height = position.z;
        const Varn::Math::Quaternion<float> turn(std::cos(RANGE_TURN_HALF_ANGLE), 0.0f, 0.0f,
                                                 std::sin(RANGE_TURN_HALF_ANGLE));
        for (const uint32_t indicator : {m_minRangeIndicator, m_maxRangeIndicator})
        {
            Varn::Node* node =
                indicator != Varn::Entity::INVALID_ID ? m_world->GetNode(Varn::Entity(indicator)) : nullptr;
            if (node == nullptr)
                continue;
            node->SetPosition(Vec3(position.x, position.y, height));
            node->SetOrientation(node->GetOrientation() * turn);
            TowerSelectorSetVisible(m_world, indicator, true);
            node->Update();
        }
    }
    if (m_cursorMarker == Varn::Entity::INVALID_ID || m_world == nullptr)
        return;
    const bool busy = (flags & SelectorCompound::FLAG_TOWER_BUSY) != 0;
    if (selectionValid && (busy || m_mode == MODE_IDLE) && m_mode != MODE_PLACING &&
        m_mode != MODE_CONNECTING && m_mode != MODE_MOVING)
    {
        if (Varn::Node* node = m_world->GetNode(Varn::Entity(m_selectionMarker)))
        {
            node->SetPosition(position);
            node->Update();
        }
        TowerSelectorSetVisible(m_world, m_selectionMarker, shown);
    }
    else
        TowerSelectorSetVisible(m_world, m_selectionMarker, false);
    position.z += 0.6f;
    if (Varn::Node* node = m_world->GetNode(Varn::Entity(m_cursorMarker)))
    {
        node->SetPosition(position);
        node->Update();
    }
    TowerSelectorSetVisible(m_world, m_cursorMarker,
                            (flags & SelectorCompound::FLAG_GRID_VISIBLE) != 0 &&
                                !(busy && m_mode != MODE_IDLE));
    if (m_markerMaterialAuto)
    {
        const bool active = selectionValid || (valid && CanAffordPlacement());
        const Varn::IdString material(active ? "selector/marker_active" : "selector/marker_disabled");
        TowerSelectorForProxies(m_world, m_cursorMarker,
                                [&](Varn::RenderableProxy& proxy)
                                { proxy.SetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM, material); });
    }
}

void TowerSelectorCompound::UpdateHologramLook(bool valid)
{
    const Varn::IdString wanted(valid ? "selector/hologram" : "selector/hologram_disabled");
    bool differs = false;
    TowerSelectorForProxies(
        m_world, m_ghost,
        [&](Varn::RenderableProxy& proxy)
        {
            differs = differs || proxy.GetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM).GetValue() !=
                                     wanted.GetValue();
        });
    if (!differs)
        return;
    if (Varn::AffectorManager* affectors = m_world->GetAffectorManager())
        affectors->RemoveEntityAffectors(Varn::Entity(m_ghost));
    TowerSelectorForProxies(m_world, m_ghost,
                            [&](Varn::RenderableProxy& proxy)
                            { proxy.SetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM, wanted); });
    TowerSelectorSetColours(*m_world, m_ghost, valid ? HOLOGRAM_VALID_1 : HOLOGRAM_DISABLED_1,
                            valid ? HOLOGRAM_VALID_2 : HOLOGRAM_DISABLED_2);
}

void TowerSelectorCompound::UpdateRangeIndicators()
{
    const TowerDef* def =
        m_movingDef != nullptr ? m_movingDef : (m_previewDef != nullptr ? m_previewDef : m_towerDef);
    if (def == nullptr || def != m_rangeDef)
    {
        Destroy(m_minRangeIndicator);
        Destroy(m_maxRangeIndicator);
        m_rangeDef = def;
        if (def == nullptr)
            return;
    }
    float rangeMin = FLT_MAX;
    float rangeMax = 0.0f;
    const Varn::EntityBlueprints* blueprints = m_world != nullptr ? m_world->GetEntityBlueprints() : nullptr;
    if (blueprints == nullptr || !def->GetAimRanges(*blueprints, rangeMin, rangeMax))
    {
        rangeMin = FLT_MAX;
        rangeMax = 0.0f;
    }
    if (rangeMax > 0.0f)
    {
        const Vec3 scale(2.2f * rangeMax, 2.2f * rangeMax, std::min(2.0f * rangeMax, 100.0f));
        if (Varn::Node* node = m_maxRangeIndicator != Varn::Entity::INVALID_ID
                                   ? m_world->GetNode(Varn::Entity(m_maxRangeIndicator))
                                   : nullptr)
            node->SetScale(scale);
        else if (m_maxRangeIndicator == Varn::Entity::INVALID_ID)
        {
            m_maxRangeIndicator =
                Spawn(def->m_maxRangeBlueprint, TowerSelectorPosition(m_world, m_ghost), scale);
        }
    }
    else
        Destroy(m_maxRangeIndicator);
    if (rangeMin != FLT_MAX && rangeMin != 0.0f)
    {
        const Vec3 scale(3.8f * rangeMin, 3.8f * rangeMin, 2.0f * rangeMin);
        if (Varn::Node* node = m_minRangeIndicator != Varn::Entity::INVALID_ID
                                   ? m_world->GetNode(Varn::Entity(m_minRangeIndicator))
                                   : nullptr)
            node->SetScale(scale);
        else if (m_minRangeIndicator == Varn::Entity::INVALID_ID)
        {
            m_minRangeIndicator = Spawn(def->m_minRangeBlueprint, Vec3(0.0f, 0.0f, 0.0f), scale);
        }
    }
    else
        Destroy(m_minRangeIndicator);
}

// ---- Selection and modes ----

void TowerSelectorCompound::SelectTower(uint32_t tower)
{
    if (tower == m_selectedTower)
        return;
    m_towerDef = TowerSelectorDefOf(m_world, tower);
    UpdateRangeIndicators();
    m_selectedTower = tower;
    Destroy(m_selectionMarker);
    m_selectionMarker =
        Spawn(Varn::IdString("misc/tower_marker_cylinder"), Vec3(0.0f, 0.0f, 0.0f), Vec3(1, 1, 1));
    PostEvent(TowerSelectorEventMsg::SELECTED, tower);
    PostShowRange(tower, m_towerDef);
}

void TowerSelectorCompound::DeselectTower()
{
    if (m_selectedTower == Varn::Entity::INVALID_ID)
        return;
    Destroy(m_selectionMarker);
    PostEvent(TowerSelectorEventMsg::DESELECTED, m_selectedTower);
    PostHideRange(m_selectedTower);
    m_selectedTower = Varn::Entity::INVALID_ID;
    m_towerDef = nullptr;
    UpdateRangeIndicators();
}

void TowerSelectorCompound::ShowGhost(const TowerDef* def, const Vec3& position)
{
    if (def == nullptr)
        return;
    DestroyGhost();
    m_ghost = Spawn(def->m_onPlaceBlueprint, position, Vec3(1, 1, 1));
    m_towerDef = def;
    UpdateRangeIndicators();
    PostShowRange(m_ghost, def);
    Post(Varn::HashString("HudMoneyBar"), TowerSelectorMessage(new MoneyDecrementVisualMsg(
                                              static_cast<uint32_t>(def->m_buildCost), GetPlayerId())));
    Post(Varn::Cms::ALL_NODES,
         TowerSelectorMessage(new LuaGlobalMsg("OnPlayerEnteredBuildMode", luabind::object())));
    m_mode = MODE_PLACING;
}

void TowerSelectorCompound::SetGhostDefinition(const TowerDef* def)
{
    m_towerDef = def;
    UpdateRangeIndicators();
}

void TowerSelectorCompound::BeginConnect()
{
    Destroy(m_modeMarker);
    m_modeMarker = SpawnChild(Varn::IdString("misc/tower_marker_connect"), m_selectedTower);
    PostEvent(TowerSelectorEventMsg::CONNECTION_STARTED, m_selectedTower);
    if (m_playerController != nullptr && m_playerController->HasKeyboardMouse())
        Post(Varn::Cms::ALL_NODES, TowerSelectorMessage(new ShowLaserFenceMouseCursorMsg()));
    m_mode = MODE_CONNECTING;
}

void TowerSelectorCompound::BeginMove()
{
    m_movingDef = m_towerDef;
    UpdateRangeIndicators();
    const TowerDef* def = TowerSelectorDefOf(m_world, m_selectedTower);
    DestroyGhost();
    if (def != nullptr)
        m_ghost =
            Spawn(def->m_onPlaceBlueprint, TowerSelectorPosition(m_world, m_selectedTower), Vec3(1, 1, 1));
    Destroy(m_modeMarker);
    m_modeMarker = SpawnChild(Varn::IdString("misc/tower_marker_move"), m_selectedTower);
    m_movingTower = m_selectedTower;
    PostEvent(TowerSelectorEventMsg::MOVE_STARTED, m_movingTower);
    PostShowRange(m_ghost, def);
    m_mode = MODE_MOVING;
}

void TowerSelectorCompound::PreviewUpgradeRange(uint32_t tower, uint32_t index)
{
    const TowerDef* def = TowerSelectorDefOf(m_world, tower);
    if (def == nullptr || index >= def->m_upgradesTo.size())
        return;
    if (const TowerDef* upgrade = TowerSelectorDefByName(def->m_upgradesTo[index]))
    {
        m_previewDef = upgrade;
        UpdateRangeIndicators();
        PostShowRange(m_selectedTower, upgrade);
        m_mode = MODE_RANGE_PREVIEW;
    }
}

void TowerSelectorCompound::PreviewSiblingRange(uint32_t tower, uint32_t index)
{
    const TowerDef* def = TowerSelectorDefOf(m_world, tower);
    if (def == nullptr || def->m_upgradedFrom == TowerDef::ERROR_NAME)
        return;
    const TowerDef* base = TowerSelectorDefByName(def->m_upgradedFrom);
    if (base == nullptr || index >= base->m_upgradesTo.size())
        return;
    if (const TowerDef* sibling = TowerSelectorDefByName(base->m_upgradesTo[index]))
    {
        m_previewDef = sibling;
        UpdateRangeIndicators();
        PostShowRange(m_selectedTower, sibling);
        m_mode = MODE_RANGE_PREVIEW;
    }
}

void TowerSelectorCompound::PreviewParentRange(uint32_t tower)
{
    const TowerDef* def = TowerSelectorDefOf(m_world, tower);
    if (def == nullptr || def->m_upgradedFrom == TowerDef::ERROR_NAME)
        return;
    if (const TowerDef* parent = TowerSelectorDefByName(def->m_upgradedFrom))
    {
        m_previewDef = parent;
        UpdateRangeIndicators();
        PostShowRange(m_selectedTower, parent);
        m_mode = MODE_RANGE_PREVIEW;
    }
}

void TowerSelectorCompound::ShowSelectedRange()
{
    LeaveMode();
    PostShowRange(m_selectedTower, m_towerDef);
}

void TowerSelectorCompound::LeaveMode()
{
    switch (m_mode)
    {
    case MODE_PLACING:
        PostHideRange(m_ghost);
        DestroyGhost();
        ClearFenceCandidates();
        ClearFenceConnectors();
        m_towerDef = nullptr;
        UpdateRangeIndicators();
        Post(Varn::HashString("HudMoneyBar"),
             TowerSelectorMessage(new MoneyDecrementVisualMsg(0, GetPlayerId())));
        LowerCameraHold();
        break;
    case MODE_RANGE_PREVIEW:
        m_previewDef = nullptr;
        UpdateRangeIndicators();
        PostHideRange(m_selectedTower);
        break;
    case MODE_CONNECTING:
        Destroy(m_modeMarker);
        ClearFenceCandidates();
        ClearFenceConnectors();
        PostEvent(TowerSelectorEventMsg::CONNECTION_ENDED, m_selectedTower);
        LowerCameraHold();
        break;
    case MODE_MOVING:
    {
        const uint32_t hologram = m_ghost;
        DestroyGhost();
        Destroy(m_modeMarker);
        ClearFenceCandidates();
        ClearFenceConnectors();
        m_movingDef = nullptr;
        UpdateRangeIndicators();
        PostEvent(TowerSelectorEventMsg::MOVE_ENDED, m_movingTower);
        PostHideRange(hologram);
        LowerCameraHold();
        m_movingTower = Varn::Entity::INVALID_ID;
        break;
    }
    default:
        break;
    }
    m_mode = MODE_IDLE;
}

void TowerSelectorCompound::FlashDeniedGhost(bool playVoice)
{
    if (m_ghost == Varn::Entity::INVALID_ID || m_world == nullptr)
        return;
    const bool valid = CanAffordPlacement() && m_selector != nullptr &&
                       (m_selector->GetFlags() & SelectorCompound::FLAG_VALID) != 0;
    const Vec4 base1 = valid ? HOLOGRAM_VALID_1 : HOLOGRAM_DISABLED_1;
    const Vec4 base2 = valid ? HOLOGRAM_VALID_2 : HOLOGRAM_DISABLED_2;
    if (Varn::AffectorManager* affectors = m_world->GetAffectorManager())
    {
        affectors->RemoveEntityAffectors(Varn::Entity(m_ghost));
        // The hologram jumps to the bright red pair and fades back to its
        // look over half a second.
        affectors->CreateAffector<float>(
            Varn::Entity(m_ghost),
            [base1, base2](Varn::Entity entity, float x, Varn::World& world)
            {
                const float w = std::min(2.0f * x, 1.0f);
                auto mix = [w](const Vec4& flash, const Vec4& base)
                {
                    return Vec4(flash.x * (1.0f - w) + base.x * w, flash.y * (1.0f - w) + base.y * w,
                                flash.z * (1.0f - w) + base.z * w, flash.w * (1.0f - w) + base.w * w);
                };
                TowerSelectorSetColours(static_cast<World&>(world), entity.id, mix(HOLOGRAM_FLASH_1, base1),
                                        mix(HOLOGRAM_FLASH_2, base2));
            },
            [elapsed = 0.0f](float step) mutable
            {
                elapsed = std::min(elapsed + step, FLASH_LENGTH);
                return std::make_pair(elapsed, elapsed >= FLASH_LENGTH);
            },
            true);
    }
    TowerSelectorSetColours(*m_world, m_ghost, HOLOGRAM_FLASH_1, HOLOGRAM_FLASH_2);
    if (playVoice)
        PlayImpossible();
}

void TowerSelectorCompound::FlashDeniedMarker(bool playVoice)
{
    if (m_cursorMarker == Varn::Entity::INVALID_ID || m_world == nullptr)
        return;
    const Varn::IdString disabled("selector/marker_disabled");
    TowerSelectorForProxies(m_world, m_cursorMarker,
                            [&](Varn::RenderableProxy& proxy)
                            { proxy.SetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM, disabled); });
    m_markerMaterialAuto = false;
    if (Varn::AffectorManager* affectors = m_world->GetAffectorManager())
    {
        affectors->RemoveEntityAffectors(Varn::Entity(m_cursorMarker));
        // The destructor removes the marker's affectors before the selector goes.
        TowerSelectorCompound* self = this;
        affectors->CreateAffector<float>(
            Varn::Entity(m_cursorMarker),
            [self](Varn::Entity, float x, Varn::World&)
            {
                if (x >= FLASH_LENGTH)
                    self->m_markerMaterialAuto = true;
            },
            [elapsed = 0.0f](float step) mutable
            {
                elapsed = std::min(elapsed + step, FLASH_LENGTH);
                return std::make_pair(elapsed, elapsed >= FLASH_LENGTH);
            },
            true);
    }
    else
        m_markerMaterialAuto = true;
    if (playVoice && !m_world->IsRewinding())
        PlayImpossible();
}
} // namespace Tarvik
