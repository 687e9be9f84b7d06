#include "tarvik/gameplay/compound/SelectorCompound.h"

#include "tarvik/client/PlayerKeyConfig.h"
#include "tarvik/gameplay/CameraManager.h"
#include "tarvik/gameplay/CollisionGroupNames.h"
#include "tarvik/gameplay/LogicTime.h"
#include "tarvik/gameplay/NavigationCostTypes.h"
#include "tarvik/gameplay/TowerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerMsgs.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/compound/player/PlayerMode.h"
#include "tarvik/gameplay/definition/TowerDb.h"
#include "tarvik/gameplay/definition/TowerDef.h"
#include "tarvik/gameplay/hud/HudActionMenu.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/tower/TowerInstance.h"
#include "varn/HashString.h"
#include "varn/base/Errors.h"
#include "varn/entity/Camera.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/graph/Grid.h"
#include "varn/graph/SparseGraph.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/MathUtils.h"
#include "varn/physics/Physics.h"
#include "varn/physics/PhysicsQueries.h"
#include "varn/sound/SoundLibrary.h"

#include <algorithm>
#include <cmath>

namespace Tarvik
{
namespace
{
using Vec2 = Varn::Math::Vector2<float>;
using Vec3 = Varn::Math::Vector3<float>;

constexpr uint32_t SELECTOR_CONNECTOR = 0x200000;
constexpr float SELECTOR_TOLERANCE = 1.1920929e-7f;
constexpr float SELECTOR_PROBE = 4.0f;
constexpr float SELECTOR_PAD_DISTANCE = 0.2f;
constexpr float SELECTOR_REFERENCE_ASPECT = 1.7777778f;
constexpr int32_t SELECTOR_MAX_HITS = 10;
constexpr uint32_t SELECTOR_FENCE_COST_BIT = 0x20000000u;

// Tower states in which a tower is busy (sold, moved, upgraded).
bool SelectorTowerBusy(int32_t state)
{
    return state == TOWER_STATE_SELLING || state == TOWER_STATE_MOVING || state == TOWER_STATE_UPGRADING;
}

float SelectorSnap(float value, float cell)
{
    return static_cast<float>(Varn::Math::RoundAt(value / cell, 0.5f)) * cell;
}

// The last definition in name order whose upgrade cost is 0.
const TowerDef* SelectorFindBasicTower()
{
    const TowerDb* db = TowerDb::GetInstance();
    const TowerDef* basic = nullptr;
    if (db != nullptr)
        for (const auto& entry : db->GetTowers())
            if (entry.second && entry.second->m_upgradeCost == 0)
                basic = entry.second.get();
    return basic;
}
} // namespace

void SelectorCompound::HoldTimer::Restart(float now)
{
    const float length = end - start;
    start = now;
    end = now + length;
}

SelectorCompound::SelectorCompound(PlayerControllerCompound* owner)
    : m_towerUnderCursor(Varn::Entity::INVALID_ID), m_towerToMove(Varn::Entity::INVALID_ID),
      m_targetEntity(Varn::Entity::INVALID_ID), m_world(owner != nullptr ? owner->GetGameWorld() : nullptr),
      m_playerController(owner), m_shipOrientation(1.0f, 0.0f, 0.0f, 0.0f)
{
    const float now = GetLogicTime();
    m_buildPressTimer = HoldTimer{now, now + HOLD_TIME};
    m_ghostPressTimer = HoldTimer{now, now + HOLD_TIME};
    m_basicTower = SelectorFindBasicTower();
    if (m_basicTower == nullptr)
    {
        // Without a basic tower every build is refused with the deny
        // feedback; the check is reported, never fatal.
        if (Varn::enable_logs)
            Varn::Log("Error : There is no basic tower with build_cost", VARN_SOURCE, __LINE__);
        // The check's report names the unit the tower tools know it by.
        Varn::Log("m_basicTower == NULL", "tarvik/gameplay/compound/SelectorBeamCompound", __LINE__);
    }
    RegisterHandler(Varn::GetTypeId<HideSelectorMsg>(),
                    [this](Varn::Cms::Message&)
                    {
                        if (m_towerSelector)
                            m_towerSelector->LeaveMode();
                        m_flags &= ~FLAG_GRID_VISIBLE;
                        m_flags |= FLAG_VISIBLE;
                    });
}

// The tower selector goes first, still registered, so that what it posts
// on leaving reaches the router.
SelectorCompound::~SelectorCompound()
{
    m_towerSelector = nullptr;
}

void SelectorCompound::CreateTowerSelector()
{
    m_towerSelector = new TowerSelectorCompound(this, m_playerController);
    if (GetRouter() != nullptr)
        RegisterNode(m_towerSelector.get());
    m_flags |= FLAG_ACTIVE | FLAG_VISIBLE | FLAG_GRID_VISIBLE;
    m_buildPressPending = false;
    m_ghostPressPending = false;
}

bool SelectorCompound::IsActionMenuOpen() const
{
    if (m_playerController == nullptr)
        return false;
    const Varn::IntrusivePtr<Hud> menu = m_playerController->GetHudElement(HudActionMenu::ELEMENT_ID);
    return menu && menu->IsShown();
}

void SelectorCompound::PlaySound(const char* name) const
{
    if (m_world == nullptr)
        return;
    if (Varn::SoundLibrary* sounds = m_world->GetSetup().soundLibrary)
        sounds->QueuePlay(Varn::IdString(name), Varn::AudioBus::SFX);
}

void SelectorCompound::LowerCameraHold() const
{
    if (CameraManager* cameras = m_world != nullptr ? m_world->GetCameraManager() : nullptr)
        cameras->ReleaseShakeSuppression();
}

void SelectorCompound::RaiseCameraHold() const
{
    if (CameraManager* cameras = m_world != nullptr ? m_world->GetCameraManager() : nullptr)
        cameras->SuppressShake();
}

void SelectorCompound::StopCollector() const
{
    SpaceshipCompound* ship =
        m_playerController != nullptr ? m_playerController->GetSpaceshipCompound() : nullptr;
    if (ship != nullptr && ship->IsCollectorActive())
        ship->StopCollector();
}

bool SelectorCompound::IsTowerUnderCursorSelectable() const
{
    const TowerInstance* tower = m_world != nullptr ? m_world->FindTower(m_towerUnderCursor) : nullptr;
    return tower != nullptr && tower->IsSelectable();
}

void SelectorCompound::SetGridShown(bool shown)
{
    if (shown)
        m_flags |= FLAG_GRID_VISIBLE;
    else
        m_flags &= ~FLAG_GRID_VISIBLE;
}

void SelectorCompound::StartMovingTower(uint32_t tower)
{
    m_towerToMove = tower;
    if (m_towerSelector)
        m_towerSelector->BeginMove();
}

void SelectorCompound::ShowActionMenuForBuild()
{
    m_flags &= ~FLAG_GRID_VISIBLE;
    PlaySound("gui/action_menu_show");
    const Varn::IntrusivePtr<Hud> element =
        m_playerController != nullptr ? m_playerController->GetHudElement(HudActionMenu::ELEMENT_ID)
                                      : Varn::IntrusivePtr<Hud>();
    if (HudActionMenu* menu = dynamic_cast<HudActionMenu*>(element.get()))
        menu->ShowForBuildSpot(m_towerSelector ? m_towerSelector->GetGhost() : Varn::Entity::INVALID_ID,
                           m_connectorHeld);
}

// ---- Input ----

void SelectorCompound::OnInputPressed(uint32_t pressed)
{
    TowerSelectorCompound* towers = m_towerSelector.get();
    if (towers == nullptr || m_playerController == nullptr)
        return;
    const uint32_t mode = towers->GetMode();
    const bool valid = (m_flags & FLAG_VALID) != 0;
    if ((pressed & SELECTOR_CONNECTOR) != 0)
        m_connectorHeld = true;
    bool accept = (pressed & INPUT_BUILD) != 0;
    if (accept && (m_flags & FLAG_VISIBLE) == 0)
    {
        // A hidden selector is only shown.
        StopCollector();
        m_flags |= FLAG_VISIBLE | FLAG_GRID_VISIBLE;
        return;
    }
    if (accept && IsActionMenuOpen())
        return;
    if (accept)
    {
        const bool overTower = IsTowerUnderCursorSelectable();
        const float now = GetLogicTime();
        if (mode == TowerSelectorCompound::MODE_MOVING)
        {
            if (valid)
            {
                const uint32_t tower = m_towerToMove;
                m_playerController->MoveTower(tower, m_cell, m_connectorHeld);
                if (TowerInstance* record = m_world != nullptr ? m_world->FindTower(tower) : nullptr)
                    record->SetState(TOWER_STATE_MOVING);
                m_towerToMove = Varn::Entity::INVALID_ID;
                towers->LeaveMode();
                LowerCameraHold();
            }
            else
                towers->FlashDeniedGhost(true);
        }
        else if (mode == TowerSelectorCompound::MODE_CONNECTING && overTower)
        {
            towers->ApplyFenceChoice();
            towers->LeaveMode();
        }
        else if (mode == TowerSelectorCompound::MODE_IDLE && valid && !overTower)
        {
            if (m_playerController->HasPermission(PP_SHOW_GHOST_TOWER))
            {
                m_ghostPressPending = true;
                m_ghostPressTimer.Restart(now);
                RaiseCameraHold();
            }
        }
        else if (mode == TowerSelectorCompound::MODE_IDLE && !overTower)
            towers->FlashDeniedMarker(true);
        else if (mode == TowerSelectorCompound::MODE_PLACING)
        {
            if (valid)
            {
                if (m_playerController->HasPermission(PP_BUILD_TOWER))
                {
                    m_buildPressPending = true;
                    m_buildPressTimer.Restart(now);
                    if (m_connectorHeld)
                        LowerCameraHold();
                }
            }
            else if (m_flags != 0)
                towers->FlashDeniedGhost(true);
        }
        else if (mode == TowerSelectorCompound::MODE_IDLE && overTower &&
                 m_towerToMove == Varn::Entity::INVALID_ID)
        {
            const TowerInstance* record = m_world != nullptr ? m_world->FindTower(m_towerUnderCursor) : nullptr;
            const int32_t state = record != nullptr ? record->GetState() : 0;
            const bool openable = state == TOWER_STATE_READY || state == TOWER_STATE_BUILDING ||
                                  state == TOWER_STATE_MOVING || state == TOWER_STATE_UPGRADING;
            if (m_playerController->HasPermission(PP_ACTION_MENU) && openable)
            {
                m_flags &= ~FLAG_GRID_VISIBLE;
                PlaySound("gui/action_menu_show");
                const Varn::IntrusivePtr<Hud> element =
                    m_playerController->GetHudElement(HudActionMenu::ELEMENT_ID);
                if (HudActionMenu* menu = dynamic_cast<HudActionMenu*>(element.get()))
                    menu->ShowForTower(m_towerUnderCursor);
            }
        }
        else if (mode != TowerSelectorCompound::MODE_MOVING)
            towers->LeaveMode();
    }
    SpaceshipCompound* ship = m_playerController->GetSpaceshipCompound();
    if ((pressed & INPUT_CANCEL) != 0 && !(ship != nullptr && ship->IsCollectorActive()))
    {
        m_buildPressPending = false;
        m_ghostPressPending = false;
        const bool menuOpen = IsActionMenuOpen();
        if (!menuOpen)
        {
            if (towers->GetMode() == TowerSelectorCompound::MODE_IDLE && (m_flags & FLAG_VISIBLE) != 0)
                m_flags &= ~(FLAG_VISIBLE | FLAG_GRID_VISIBLE);
            else
                m_flags |= FLAG_VISIBLE | FLAG_GRID_VISIBLE;
            LowerCameraHold();
        }
        towers->LeaveMode();
        if (menuOpen)
        {
            PlaySound("gui/action_menu_back");
            const Varn::IntrusivePtr<Hud> element =
                m_playerController->GetHudElement(HudActionMenu::ELEMENT_ID);
            if (HudActionMenu* menu = dynamic_cast<HudActionMenu*>(element.get()))
                menu->HideMenu();
            else if (element)
                element->HideIfShown();
        }
        m_towerToMove = Varn::Entity::INVALID_ID;
    }
    Vec2& aim = towers->FenceAim();
    if ((pressed & INPUT_WEAPON_1) != 0)
        aim.y = 1.0f;
    else if ((pressed & INPUT_WEAPON_3) != 0)
        aim.y = -1.0f;
    if ((pressed & INPUT_WEAPON_2) != 0)
        aim.x = 1.0f;
    else if ((pressed & INPUT_WEAPON_4) != 0)
        aim.x = -1.0f;
}

void SelectorCompound::OnInputReleased(uint32_t released)
{
    TowerSelectorCompound* towers = m_towerSelector.get();
    if (towers == nullptr || m_playerController == nullptr)
        return;
    Vec2& aim = towers->FenceAim();
    if ((released & (INPUT_WEAPON_1 | INPUT_WEAPON_3)) != 0)
        aim.y = 0.0f;
    if ((released & (INPUT_WEAPON_2 | INPUT_WEAPON_4)) != 0)
        aim.x = 0.0f;
    if ((released & INPUT_BUILD) != 0)
    {
        const float now = GetLogicTime();
        if (m_buildPressPending)
        {
            if (now < m_buildPressTimer.end)
            {
                m_playerController->Send(Varn::HashString("HudMoneyBar"),
                                         Varn::IntrusivePtr<Varn::Cms::Message>(new MoneyIncrementVisualMsg(
                                             0, m_playerController->GetPlayerId())));
                // The cursor may have moved on while Accept was held (the
                // view scrolls with the ship): the cell it rests on now is
                // the one built on, and it must still take a tower.
                if (m_basicTower == nullptr || (m_flags & FLAG_VALID) == 0)
                    towers->FlashDeniedGhost(true);
                else if (m_connectorHeld)
                    m_playerController->BuildTowerAndConnect(m_basicTower->m_name, m_cell);
                else
                    m_playerController->BuildTower(m_basicTower->m_name, m_cell);
            }
            m_buildPressPending = false;
            m_buildPressTimer.Restart(now);
        }
        if (m_ghostPressPending)
        {
            if (now < m_ghostPressTimer.end)
            {
                if (m_basicTower == nullptr)
                    towers->FlashDeniedMarker(true);
                else
                {
                    PlaySound("machines/tower_ghost_show");
                    towers->ShowGhost(m_basicTower, m_cell);
                }
            }
            m_ghostPressPending = false;
            m_ghostPressTimer.Restart(now);
        }
    }
    if ((released & SELECTOR_CONNECTOR) != 0)
        m_connectorHeld = false;
}

void SelectorCompound::ForgetValidCell()
{
    // The cell holds a tower now, though its nodes learn it only once the
    // culler has passed; and a pointer beyond the ground keeps the cell as
    // it was. Until the cursor step has weighed a cell again, none takes a
    // tower.
    m_flags &= ~FLAG_VALID;
}

void SelectorCompound::CheckHoldTimers()
{
    if (m_playerController == nullptr || !m_towerSelector)
        return;
    const float now = GetLogicTime();
    if (m_buildPressPending && now >= m_buildPressTimer.end)
    {
        if (m_playerController->HasPermission(PP_ACTION_MENU))
            ShowActionMenuForBuild();
        m_buildPressPending = false;
    }
    if (m_ghostPressPending && now >= m_ghostPressTimer.end)
    {
        if (m_playerController->HasPermission(PP_ACTION_MENU))
        {
            if (m_basicTower == nullptr)
                m_towerSelector->FlashDeniedMarker(true);
            else
            {
                PlaySound("machines/tower_ghost_show");
                m_towerSelector->ShowGhost(m_basicTower, m_cell);
                ShowActionMenuForBuild();
            }
        }
        m_ghostPressPending = false;
        m_ghostPressTimer.Restart(now);
    }
}

// ---- The cursor step ----

bool SelectorCompound::CursorPosition(Vec2& cursor)
{
    if (m_playerController->HasKeyboardMouse())
    {
        cursor = m_playerController->GetCursor();
        return true;
    }
    SpaceshipCompound* ship = m_playerController->GetSpaceshipCompound();
    if (ship == nullptr || m_world == nullptr)
        return false;
    const Vec3 aim = ship->GetAimPosition();
    const PlayerMode* mode = m_playerController->GetMode();
    Varn::Math::Quaternion<float> q;
    if (mode != nullptr && !mode->IsAimFree() &&
        (std::fabs(m_lastCursor.x) > SELECTOR_TOLERANCE || std::fabs(m_lastCursor.y) > SELECTOR_TOLERANCE))
        q = m_shipOrientation;
    else
    {
        const Varn::Node* node = m_world->GetNode(Varn::Entity(ship->GetEntityId()));
        q = node != nullptr ? node->GetDerivedOrientation() : Varn::Math::Quaternion<float>(1, 0, 0, 0);
        m_shipOrientation = q;
    }
    const Vec3 forward = q * Vec3(1.0f, 0.0f, 0.0f);
    const Vec3 ahead(aim.x + forward.x, aim.y + forward.y, aim.z);
    const Varn::IntrusivePtr<Varn::_Camera> camera =
        Varn::_Camera::MakeForWorld(*m_world, m_playerController->GetCameraEntity());
    Vec2 a;
    Vec2 p;
    if (!camera || !camera->WorldToScreen(a, aim) || !camera->WorldToScreen(p, ahead))
        return false;
    Vec2 d(p.x - a.x, p.y - a.y);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (length > SELECTOR_TOLERANCE)
        d = Vec2(d.x / length, d.y / length);
    Varn::GraphicsProxyManager* proxies = m_world->GetGraphicsProxyManager();
    const Varn::CameraProxy* proxy =
        proxies != nullptr ? proxies->GetCameraProxy(m_playerController->GetCameraEntity()) : nullptr;
    const float aspect = proxy != nullptr && proxy->GetAspectRatio() > 0.0f ? proxy->GetAspectRatio()
                                                                            : SELECTOR_REFERENCE_ASPECT;
    cursor = Vec2(a.x + SELECTOR_PAD_DISTANCE * d.x * SELECTOR_REFERENCE_ASPECT / aspect,
                  a.y + SELECTOR_PAD_DISTANCE * d.y);
    return true;
}

void SelectorCompound::Update()
{
    if ((m_flags & FLAG_ACTIVE) == 0 || IsActionMenuOpen() || !m_towerSelector ||
        m_towerSelector->GetMode() == TowerSelectorCompound::MODE_CONNECTING ||
        m_playerController == nullptr || m_world == nullptr)
        return;
    SpaceshipCompound* ship = m_playerController->GetSpaceshipCompound();
    const Vec3 aim = ship != nullptr ? ship->GetAimPosition() : Vec3(0.0f, 0.0f, 0.0f);
    Varn::SparseGraph* graph = m_world->GetGrid() != nullptr ? m_world->GetGrid()->GetGraph() : nullptr;
    Vec2 cursor;
    if (!CursorPosition(cursor) || graph == nullptr)
    {
        CheckHoldTimers();
        return;
    }
    if (m_targetEntity != Varn::Entity::INVALID_ID)
    {
        const Varn::Node* node = m_world->GetNode(Varn::Entity(m_targetEntity));
        const Vec3 at = node != nullptr ? node->GetDerivedPosition() : Vec3(0.0f, 0.0f, 0.0f);
        TrySelectNode(graph->FindNodeAt(at), at, aim, -1);
        UpdateSelectedTower();
        CheckHoldTimers();
        return;
    }
    if (std::fabs(cursor.x - m_lastCursor.x) <= SELECTOR_TOLERANCE &&
        std::fabs(cursor.y - m_lastCursor.y) <= SELECTOR_TOLERANCE &&
        !m_playerController->HasPermission(PP_MOVEMENT))
        return;
    m_lastCursor = cursor;
    const Varn::IntrusivePtr<Varn::_Camera> camera =
        Varn::_Camera::MakeForWorld(*m_world, m_playerController->GetCameraEntity());
    Varn::Physics* physics = m_world->GetPhysics();
    if (!camera || physics == nullptr)
        return;
    Vec3 origin;
    Vec3 direction;
    camera->ScreenToWorld(origin, direction, cursor);
    const float dirLength =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (dirLength > 0.0f)
        direction = Vec3(direction.x / dirLength, direction.y / dirLength, direction.z / dirLength);
    physics->LockRead();
    const float rayLength = 3.0f * origin.z;
    if (rayLength < 1.0f)
    {
        physics->UnlockRead();
        return;
    }
    Varn::PhysicsFilterData filter;
    filter.word0 = CollisionGroupMask({"world", "world_blocker", "chunk_builder"});
    filter.word1 = Varn::Entity::INVALID_ID;
    filter.word2 = Varn::Entity::INVALID_ID;
    Varn::PhysicsRayHit hits[SELECTOR_MAX_HITS];
    Varn::PhysicsQueryResult result{hits, 0, SELECTOR_MAX_HITS, nullptr};
    physics->Raycast(origin, direction, rayLength, filter, result);
    const int32_t count = std::min(result.m_hitsNum, SELECTOR_MAX_HITS);
    std::stable_sort(hits, hits + count,
                     [](const Varn::PhysicsRayHit& a, const Varn::PhysicsRayHit& b)
                     { return a.m_distance < b.m_distance; });
    bool accepted = false;
    for (int32_t i = 0; i < count && !accepted; ++i)
        accepted = TrySelectNode(graph->FindNodeAt(hits[i].m_position), hits[i].m_position, aim, -1);
    if (!accepted && count > 0)
    {
        const Vec3& first = hits[0].m_position;
        const float cell = static_cast<float>(graph->GetCellSize());
        const float cx = SelectorSnap(first.x, cell);
        const float cy = SelectorSnap(first.y, cell);
        const auto& nodes = graph->GetCellNodes(static_cast<int32_t>(cx), static_cast<int32_t>(cy));
        for (const int32_t index : nodes)
        {
            if (TrySelectNode(graph->GetNode(index), Vec3(cx, cy, first.z), aim, -1))
            {
                UpdateSelectedTower();
                physics->UnlockRead();
                return;
            }
        }
        float z = first.z;
        bool found = false;
        float best = 0.0f;
        for (const int32_t index : nodes)
        {
            const Varn::GraphNode& node = graph->GetNode(index);
            if (node.m_index == -1 || (node.m_flags & NODE_FLAGS_NO_HEIGHT) != 0)
                continue;
            const float height = std::trunc(node.m_position.z);
            if (!found || height > best)
                best = height;
            found = true;
        }
        if (found)
            z = best;
        m_cell = Vec3(std::trunc(cx) + 2.0f, std::trunc(cy) + 2.0f, z);
        m_towerUnderCursor = Varn::Entity::INVALID_ID;
    }
    UpdateSelectedTower();
    physics->UnlockRead();
    CheckHoldTimers();
}

bool SelectorCompound::TrySelectNode(const Varn::GraphNode& node, const Vec3& point, const Vec3& aim,
                                     int32_t required)
{
    Varn::SparseGraph* graph =
        m_world != nullptr && m_world->GetGrid() != nullptr ? m_world->GetGrid()->GetGraph() : nullptr;
    const float cell = graph != nullptr ? static_cast<float>(graph->GetCellSize()) : 4.0f;
    m_cell = Vec3(SelectorSnap(point.x, cell), SelectorSnap(point.y, cell), point.z);
    m_towerUnderCursor = Varn::Entity::INVALID_ID;
    m_flags &= ~(FLAG_VALID | FLAG_TOWER_BUSY);
    if (node.m_index == -1 || graph == nullptr)
        return false;
    m_towerUnderCursor = node.m_obstacleEntity;
    m_cell = node.m_position;
    Varn::Vector<uint32_t> around;
    FindTowersAround(*graph, point, around);
    const TowerInstance* occupant = m_world->FindTower(node.m_obstacleEntity);
    if (!around.empty() && !(occupant != nullptr && occupant->IsSelectable()))
    {
        float best = 0.0f;
        bool first = true;
        for (const uint32_t tower : around)
        {
            const Varn::Node* towerNode = m_world->GetNode(Varn::Entity(tower));
            const Vec3 at = towerNode != nullptr ? towerNode->GetDerivedPosition() : Vec3(0.0f, 0.0f, 0.0f);
            const float dx = at.x - aim.x;
            const float dy = at.y - aim.y;
            const float dz = at.z - aim.z;
            const float distance = dx * dx + dy * dy + dz * dz;
            if (first || distance < best)
            {
                best = distance;
                m_towerUnderCursor = tower;
            }
            first = false;
        }
    }
    const bool moving = m_towerToMove != Varn::Entity::INVALID_ID;
    const bool free = around.empty();
    const bool alone = free || (around.size() == 1 && around[0] == m_towerToMove);
    const bool neighbourRule = (!moving && free) || (moving && alone);
    bool valid = false;
    if ((node.m_flags & NODE_FLAGS_NO_TOWER) != 0 || (required != -1 && node.m_index != required))
        valid = false;
    else if (node.m_obstacleEntity == Varn::Entity::INVALID_ID)
        valid = neighbourRule;
    else if (node.m_obstacleEntity == m_towerToMove)
        valid = false;
    else if ((node.m_costTag & (NavigationCostTypeBit("laser_fence") | SELECTOR_FENCE_COST_BIT)) != 0 ||
             (node.m_flags & NODE_FLAG_ADMITS_TOWER) != 0)
        valid = neighbourRule;
    if (valid)
        m_flags |= FLAG_VALID;
    const TowerInstance* under = m_world->FindTower(m_towerUnderCursor);
    if (under != nullptr && under->IsSelectable())
    {
        if (SelectorTowerBusy(under->GetState()))
            m_flags |= FLAG_TOWER_BUSY;
        return true;
    }
    return valid;
}

bool SelectorCompound::FindTowersAround(Varn::SparseGraph& graph, const Vec3& point,
                                        Varn::Vector<uint32_t>& towers) const
{
    static const float offsets[8][2] = {{SELECTOR_PROBE, SELECTOR_PROBE},  {-SELECTOR_PROBE, -SELECTOR_PROBE},
                                        {-SELECTOR_PROBE, SELECTOR_PROBE}, {SELECTOR_PROBE, -SELECTOR_PROBE},
                                        {-SELECTOR_PROBE, 0.0f},           {SELECTOR_PROBE, 0.0f},
                                        {0.0f, -SELECTOR_PROBE},           {0.0f, SELECTOR_PROBE}};
    for (const auto& offset : offsets)
    {
        const Varn::GraphNode& node =
            graph.FindNodeAt(Vec3(point.x + offset[0], point.y + offset[1], point.z));
        if (node.m_index != -1 && m_world != nullptr && m_world->FindTower(node.m_obstacleEntity) != nullptr)
            towers.push_back(node.m_obstacleEntity);
    }
    return !towers.empty();
}

void SelectorCompound::UpdateSelectedTower()
{
    TowerSelectorCompound* towers = m_towerSelector.get();
    if (towers == nullptr || m_world == nullptr)
        return;
    if (towers->GetMode() == TowerSelectorCompound::MODE_MOVING &&
        m_world->FindTower(m_towerToMove) == nullptr)
    {
        m_towerToMove = Varn::Entity::INVALID_ID;
        towers->LeaveMode();
    }
    const TowerInstance* under = m_world->FindTower(m_towerUnderCursor);
    if (under != nullptr && under->IsSelectable() && (m_flags & FLAG_VISIBLE) != 0)
    {
        if (SelectorTowerBusy(under->GetState()))
            m_flags |= FLAG_TOWER_BUSY;
        if (towers->GetSelectedTower() == m_towerUnderCursor)
            return;
        if (towers->GetSelectedTower() != Varn::Entity::INVALID_ID)
            towers->DeselectTower();
        towers->SelectTower(m_towerUnderCursor);
        return;
    }
    if (towers->GetSelectedTower() != Varn::Entity::INVALID_ID)
        towers->DeselectTower();
}
} // namespace Tarvik
