#include "tarvik/gameplay/system/path/PathGraphManager.h"

#include "tarvik/core/GameConstants.h"
#include "tarvik/core/Player.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudMinimap.h"
#include "tarvik/gameplay/hud/HudMsgs.h"
#include "tarvik/gameplay/hud/HudPathUnits.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"
#include "tarvik/gameplay/mission/flow/WaveMsgs.h"
#include "tarvik/gameplay/system/PathEventRecords.h"
#include "tarvik/gameplay/system/path/PathInfo.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/entity/Camera.h"
#include "varn/entity/EventManager.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/math/Transform.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
using Vec2 = Varn::Math::Vector2<float>;
using Vec3 = Varn::Math::Vector3<float>;

constexpr float WINDOW_POINT_EPSILON = 1.1920929e-7f;
constexpr float DEFAULT_WINDOW_MARGIN_PIXELS = 10.0f;
constexpr float WINDOW_SCREEN_HEIGHT_PIXELS = 1080.0f;
constexpr float ANCHOR_SCALE = 1.2f;
const char* const ANCHOR_BLUEPRINT = "misc/cube";

struct PathDisplayRecord
{
    uint32_t pathId;
    uint32_t request;
};
static_assert(sizeof(PathDisplayRecord) == 8, "path display records are 8 bytes");

// The camera of a player's view through the engine's camera wrapper.
class CameraProjector : public PathScreenProjector
{
public:
    explicit CameraProjector(Varn::IntrusivePtr<Varn::_Camera> camera) : m_camera(std::move(camera)) {}
    bool WorldToScreen(Vec2& screen, const Vec3& world) const override
    {
        return m_camera->WorldToScreen(screen, world);
    }

private:
    Varn::IntrusivePtr<Varn::_Camera> m_camera;
};

bool InUnitSquare(const Vec2& point)
{
    return point.x >= 0.0f && point.x <= 1.0f && point.y >= 0.0f && point.y <= 1.0f;
}

bool InSpan(float value, float a, float b)
{
    return value >= std::min(a, b) && value <= std::max(a, b);
}

float ScreenDistance(const Vec2& a, const Vec2& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool SameWindowPoint(const Vec3& a, const Vec3& b)
{
    return std::fabs(a.x - b.x) <= WINDOW_POINT_EPSILON && std::fabs(a.y - b.y) <= WINDOW_POINT_EPSILON &&
           std::fabs(a.z - b.z) <= WINDOW_POINT_EPSILON;
}

// The turn about z from the direction of one position vector to another.
float AngleAboutZ(const Vec3& from, const Vec3& to)
{
    const Vec3 cross(from.y * to.z - from.z * to.y, from.z * to.x - from.x * to.z,
                     from.x * to.y - from.y * to.x);
    const float dot = from.x * to.x + from.y * to.y + from.z * to.z;
    const float length = std::sqrt(cross.x * cross.x + cross.y * cross.y + cross.z * cross.z);
    const float angle = std::atan2(length, dot);
    return cross.z < 0.0f ? -angle : angle;
}
} // namespace

PathGraphManager::PathGraphManager(World* world, HudManager* hud) : WorldSystem(world), m_hud(hud)
{
    float pixels = DEFAULT_WINDOW_MARGIN_PIXELS;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetValue<float>("hologram_margin", pixels, DEFAULT_WINDOW_MARGIN_PIXELS);
    m_screenMargin = pixels / WINDOW_SCREEN_HEIGHT_PIXELS;
    m_nextPathInfo = m_pathInfos.end();

    RegisterHandler(Varn::GetTypeId<WavesInfoMsg>(), [this](Varn::Cms::Message& message)
                    { OnWavesInfo(static_cast<WavesInfoMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<PathInfoDataMsg>(), [this](Varn::Cms::Message& message)
                    { OnPathInfoData(static_cast<PathInfoDataMsg&>(message)); });
    RegisterHandler(Varn::GetTypeId<IntermissionEndMsg>(),
                    [this](Varn::Cms::Message&) { OnIntermissionEnd(); });
    RegisterHandler(Varn::GetTypeId<CreateClearSpotMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const auto& spot = static_cast<CreateClearSpotMsg&>(message);
                        m_clearSpots.push_back(
                            ClearSpot{spot.m_x, spot.m_y, spot.m_x + spot.m_width, spot.m_y + spot.m_height});
                    });
    RegisterHandler(Varn::GetTypeId<LastUnitSpawnedMsg>(), [this](Varn::Cms::Message& message)
                    { OnPathFinished(static_cast<LastUnitSpawnedMsg&>(message).m_pathName); });
    RegisterHandler(Varn::GetTypeId<IntermissionStartMsg>(),
                    [this](Varn::Cms::Message&)
                    {
                        m_intermission = true;
                        m_graph.ClearFinishedPaths();
                    });
    RegisterHandler(Varn::GetTypeId<LastUnitDroppedMsg>(), [this](Varn::Cms::Message& message)
                    { OnPathFinished(static_cast<LastUnitDroppedMsg&>(message).m_pathName); });
}

PathGraphManager::~PathGraphManager() = default;

void PathGraphManager::Events(uint32_t /*pass*/)
{
    World* world = GetWorld();
    if (world != nullptr && world->GetEventManager() != nullptr)
        ProcessEvents(*world->GetEventManager());
}

void PathGraphManager::Update(float /*dt*/, float /*realDt*/, uint32_t /*pass*/)
{
    Update();
}

void PathGraphManager::OnWavesInfo(const WavesInfoMsg& message)
{
    for (const WaveInfo& wave : message.m_wavesInfo)
        m_unitsByPath[Varn::IdString(wave.m_waveName)] = wave.m_unitsInfo;
    m_nextPathInfo = m_pathInfos.end();
    m_changed = true;
}

void PathGraphManager::OnPathInfoData(const PathInfoDataMsg& message)
{
    if (message.m_pathType == 1 && message.m_splineName == INVALID_SPLINE_NAME)
        return;
    if (message.m_pathType == 4)
        return;
    auto found = m_pathInfos.find(message.m_pathName);
    if (found == m_pathInfos.end())
    {
        m_graph.ExcludePath(Varn::IdString(message.m_pathName));
        found = m_pathInfos.emplace(message.m_pathName, Varn::IntrusivePtr<PathInfoDataMsg>()).first;
    }
    found->second = new PathInfoDataMsg(message);
    m_nextPathInfo = m_pathInfos.end();
    m_changed = true;
}

void PathGraphManager::OnIntermissionEnd()
{
    Post(Varn::GetTypeId<HudPathUnits>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveAllUnitWindowsMsg()));
    RemoveAllWindows();
    m_graph.Clear();
    m_nextPathInfo = m_pathInfos.end();
    m_unitsByPath.clear();
    m_intermission = false;
}

void PathGraphManager::OnPathFinished(const Varn::UtfString& pathName)
{
    m_graph.MarkPathFinished(pathName);
    GiveGraphToMinimap();
}

void PathGraphManager::GiveGraphToMinimap()
{
    if (m_hud == nullptr)
        return;
    Varn::IntrusivePtr<Hud> element = m_hud->GetElement(HudMinimap::ELEMENT_ID);
    if (auto* minimap = dynamic_cast<HudMinimap*>(element.get()))
        minimap->SetPathGraph(&m_graph);
}

const PathInfoDataMsg* PathGraphManager::FindPathInfo(const Varn::UtfString& name) const
{
    auto found = m_pathInfos.find(name);
    return found != m_pathInfos.end() ? found->second.get() : nullptr;
}

bool PathGraphManager::IsKnownPath(const Varn::UtfString& name) const
{
    return m_pathInfos.find(name) != m_pathInfos.end();
}

void PathGraphManager::ProcessEvents(Varn::EventManager& events)
{
    Varn::ForEachEventRecord<PathDisplayRecord>(events, PATH_DISPLAY_CHANNEL,
                                                [this](const PathDisplayRecord& record)
                                                {
                                                    const Varn::IdString id(record.pathId);
                                                    const Varn::UtfString name(id.GetString());
                                                    switch (record.request)
                                                    {
                                                    case PATH_SHOWN:
                                                    case PATH_HIDDEN:
                                                        if (record.request == PATH_SHOWN)
                                                            m_graph.IncludePath(id);
                                                        else
                                                            m_graph.ExcludePath(id);
                                                        if (m_pathInfos.find(name) == m_pathInfos.end())
                                                            m_pathInfos.emplace(
                                                                name, Varn::IntrusivePtr<PathInfoDataMsg>());
                                                        if (m_graph.IsBuilt())
                                                            GiveGraphToMinimap();
                                                        break;
                                                    case PATH_REMOVED:
                                                        m_unitsByPath.erase(id);
                                                        m_pathInfos.erase(name);
                                                        m_nextPathInfo = m_pathInfos.end();
                                                        m_changed = true;
                                                        break;
                                                    default:
                                                        break;
                                                    }
                                                });
    events.Clear(PATH_DISPLAY_CHANNEL);
}

void PathGraphManager::Update()
{
    if (m_minimapPending)
    {
        GiveGraphToMinimap();
        m_minimapPending = false;
    }
    if (m_nextPathInfo != m_pathInfos.end())
    {
        if (m_nextPathInfo->second)
            m_graph.AddPath(*m_nextPathInfo->second);
        ++m_nextPathInfo;
        if (m_nextPathInfo == m_pathInfos.end())
            m_minimapPending = true;
    }
    if (m_changed)
    {
        m_minimapPending = false;
        Reset();
    }
    if (m_intermission)
    {
        UpdateUnitWindows();
        m_seenWindowEntities.clear();
    }
}

void PathGraphManager::Reset()
{
    RemoveAllWindows();
    m_graph.Clear();
    m_nextPathInfo = m_pathInfos.begin();
    m_changed = false;
}

void PathGraphManager::RemoveAllWindows()
{
    World* world = GetWorld();
    for (const UnitWindow& window : m_windows)
    {
        if (world != nullptr && window.anchor.IsValid())
            world->DestroyEntity(window.anchor);
    }
    m_windows.clear();
    m_seenWindowEntities.clear();
}

void PathGraphManager::GetPlayerViews(Varn::Vector<PlayerView>& views)
{
    World* world = GetWorld();
    Varn::GraphicsProxyManager* proxies = world != nullptr ? world->GetGraphicsProxyManager() : nullptr;
    if (proxies == nullptr)
        return;
    for (const Varn::IntrusivePtr<Player>& player : world->GetPlayers())
    {
        PlayerControllerCompound* controller = player ? player->GetGameController() : nullptr;
        if (controller == nullptr)
            continue;
        Varn::CameraProxy* proxy = proxies->GetCameraProxy(controller->GetCameraEntity());
        if (proxy == nullptr)
            continue;
        PlayerView view;
        view.playerId = player->GetInfo().id;
        view.planes = proxy->GetFrustum();
        view.camera = std::make_shared<CameraProjector>(
            Varn::_Camera::MakeForWorld(*world, controller->GetCameraEntity()));
        views.push_back(std::move(view));
    }
}

void PathGraphManager::UpdateUnitWindows()
{
    Varn::Vector<PlayerView> views;
    GetPlayerViews(views);
    Varn::Vector<PathVisibleNode> visible;
    CollectVisibleNodes(views, visible);
    Varn::Vector<UnitWindowCandidate> candidates;
    PlaceWindows(views, visible, candidates);
    PathGraph::RemoveDuplicateCandidates(candidates);
    CreateOrUpdateWindows(candidates);
    UpdateWindows();
}

void PathGraphManager::CollectVisibleNodes(const Varn::Vector<PlayerView>& views,
                                           Varn::Vector<PathVisibleNode>& out)
{
    for (const PlayerView& view : views)
    {
        if (view.camera)
            m_graph.CollectVisibleNodes(view.planes, *view.camera, view.playerId, out);
    }
}

void PathGraphManager::PlaceWindows(const Varn::Vector<PlayerView>& views,
                                    const Varn::Vector<PathVisibleNode>& visible,
                                    Varn::Vector<UnitWindowCandidate>& out) const
{
    for (const PlayerView& view : views)
    {
        if (!view.camera)
            continue;
        for (const PathVisibleNode& seen : visible)
        {
            Vec3 position(0.0f, 0.0f, 0.0f);
            if (seen.playerId == view.playerId && FindWindowPosition(seen.node, *view.camera, position))
                out.push_back(UnitWindowCandidate{position, seen.node, seen.playerId});
        }
    }
}

Vec2 PathGraphManager::ToScreen(const PathScreenProjector& camera, const Vec3& point) const
{
    Vec2 screen(0.0f, 0.0f);
    camera.WorldToScreen(screen, point);
    return screen;
}

bool PathGraphManager::IsInClearSpot(const Vec2& point) const
{
    return std::any_of(m_clearSpots.begin(), m_clearSpots.end(),
                       [&point](const ClearSpot& spot) {
                           return spot.left <= point.x && point.x <= spot.right && spot.top <= point.y &&
                                  point.y <= spot.bottom;
                       });
}

bool PathGraphManager::FindWindowPosition(const PathGraphNode* node, const PathScreenProjector& camera,
                                          Vec3& out) const
{
    const float m = m_screenMargin;
    const PathGraphNode* c = node;
    const PathGraphNode* d = c->m_predecessors.size() == 1 ? c->m_predecessors.front() : c;
    for (int32_t step = 0; step < WINDOW_PLACE_STEPS; ++step)
    {
        if (step > 0)
        {
            if (c->m_successors.empty())
                return false;
            d = c;
            c = c->m_successors.front();
        }
        const Vec2 sc = ToScreen(camera, c->m_position);
        const Vec2 sd = ToScreen(camera, d->m_position);
        Vec2 entry(0.0f, 0.0f);
        const float e = MeasureScreenEntry(c, d, entry, camera);
        const bool blocked = IsInClearSpot(sc) || IsInClearSpot(sd);
        const bool inMargin = sc.x >= m && sc.x <= 1.0f - m && sc.y >= m && sc.y <= 1.0f - m;
        if (e > m && inMargin && !blocked)
            return BisectWindowPosition(c->m_position, d->m_position, entry, camera, out, 0);
    }
    return false;
}

float PathGraphManager::MeasureScreenEntry(const PathGraphNode* a, const PathGraphNode* b, Vec2& entry,
                                           const PathScreenProjector& camera) const
{
    const Vec2 pa = ToScreen(camera, a->m_position);
    Vec2 pb = ToScreen(camera, b->m_position);
    // Back along the path until it leaves the screen; a closed ring of
    // predecessors ends after every node once.
    for (size_t steps = 0; steps <= m_graph.GetNodeCount() && InUnitSquare(pb) && !b->m_predecessors.empty();
         ++steps)
    {
        b = b->m_predecessors.front();
        pb = ToScreen(camera, b->m_position);
    }
    const float dx = pa.x == pb.x ? 1.0f : pa.x - pb.x;
    const float f = (pa.y - pb.y) / dx;
    const float g = pb.y - f * pb.x;
    if (InSpan(-g / f, pa.x, pb.x) && InSpan(0.0f, pa.y, pb.y))
        entry = Vec2(-g / f, 0.0f);
    else if (InSpan(0.0f, pa.x, pb.x) && InSpan(g, pa.y, pb.y))
        entry = Vec2(0.0f, g);
    else if (InSpan((1.0f - g) / f, pa.x, pb.x) && InSpan(1.0f, pa.y, pb.y))
        entry = Vec2((1.0f - g) / f, 1.0f);
    else
        entry = Vec2(1.0f, g + f);
    return ScreenDistance(pa, entry);
}

bool PathGraphManager::BisectWindowPosition(const Vec3& p, const Vec3& q, const Vec2& entry,
                                            const PathScreenProjector& camera, Vec3& out, int32_t depth) const
{
    if (SameWindowPoint(p, q))
    {
        out = p;
        return true;
    }
    const float m = m_screenMargin;
    const Vec3 mid = q + (p - q) * 0.5f;
    Vec2 s = ToScreen(camera, mid);
    if (!InUnitSquare(s))
        s = entry;
    const float dist = ScreenDistance(s, entry);
    if (!(dist >= m - m / 100.0f && dist <= m + m / 100.0f) && depth + 1 < WINDOW_BISECTION_LIMIT)
    {
        if (m > dist)
            return BisectWindowPosition(p, mid, entry, camera, out, depth + 1);
        if (m < dist)
            return BisectWindowPosition(mid, q, entry, camera, out, depth + 1);
        return false;
    }
    out = mid;
    return true;
}

void PathGraphManager::CreateOrUpdateWindows(const Varn::Vector<UnitWindowCandidate>& candidates)
{
    World* world = GetWorld();
    for (const UnitWindowCandidate& candidate : candidates)
    {
        Varn::UtfString text = candidate.node->GetPathNamesText();
        text += Varn::UtfString(std::to_string(candidate.playerId).c_str());
        const Varn::IdString key(text);
        auto found = std::find_if(m_windows.begin(), m_windows.end(),
                                  [key](const UnitWindow& window) { return window.key == key; });
        if (found != m_windows.end())
        {
            found->recentPositions.push_back(candidate.position);
            found->node = candidate.node;
            m_seenWindowEntities.push_back(found->anchor);
            continue;
        }
        if (world == nullptr)
            continue;
        const Vec3 towards = candidate.node->m_successors.empty()
                                 ? Vec3(1.0f, 0.0f, 0.0f)
                                 : candidate.node->m_successors.front()->m_position;
        const float half = AngleAboutZ(candidate.position, towards) / 2.0f;
        Varn::Math::Transform transform;
        transform.position = candidate.position;
        transform.scale = Vec3(ANCHOR_SCALE, ANCHOR_SCALE, ANCHOR_SCALE);
        transform.orientation = Varn::Math::Quaternion<float>(std::cos(half), 0.0f, 0.0f, std::sin(half));
        const Varn::Entity anchor =
            world->CreateRootEntityFromBlueprint(Varn::IdString(ANCHOR_BLUEPRINT).GetValue(), transform, 0);
        if (!anchor.IsValid())
        {
            Varn::Log("PathGraphManager: no anchor entity for a unit window", VARN_SOURCE, __LINE__);
            continue;
        }
        UnitWindow window{anchor, candidate.playerId, {}, candidate.node, key};
        window.recentPositions.push_back(candidate.position);
        m_windows.push_back(std::move(window));
        NodeCompound(world, anchor.id).SetVisible(false);
        Post(Varn::GetTypeId<HudPathUnits>(), Varn::IntrusivePtr<Varn::Cms::Message>(new CreateUnitWindowMsg(
                                                  anchor.id, &m_unitsByPath, candidate.node->m_pathIds,
                                                  candidate.playerId, &m_graph.GetExcludedPaths())));
        m_seenWindowEntities.push_back(anchor);
    }
}

void PathGraphManager::UpdateWindows()
{
    World* world = GetWorld();
    size_t i = 0;
    while (i < m_windows.size())
    {
        UnitWindow& window = m_windows[i];
        const bool seen = std::find(m_seenWindowEntities.begin(), m_seenWindowEntities.end(),
                                    window.anchor) != m_seenWindowEntities.end();
        if (seen && !window.recentPositions.empty())
        {
            Vec3 mean(0.0f, 0.0f, 0.0f);
            for (const Vec3& position : window.recentPositions)
                mean = mean + position;
            mean = mean * (1.0f / static_cast<float>(window.recentPositions.size()));
            while (window.recentPositions.size() > static_cast<size_t>(WINDOW_POSITION_HISTORY))
                window.recentPositions.erase(window.recentPositions.begin());
            if (world != nullptr)
                NodeCompound(world, window.anchor.id).SetPosition(mean);
            ++i;
            continue;
        }
        Post(Varn::GetTypeId<HudPathUnits>(), Varn::IntrusivePtr<Varn::Cms::Message>(new RemoveUnitWindowMsg(
                                                  window.anchor.id, window.playerId)));
        if (world != nullptr)
            world->DestroyEntity(window.anchor);
        m_windows.erase(m_windows.begin() + static_cast<std::ptrdiff_t>(i));
    }
}
} // namespace Tarvik
