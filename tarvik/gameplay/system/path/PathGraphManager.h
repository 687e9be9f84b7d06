#pragma once
// Keeps the path graph of the coming waves in step with the announced paths
// and their display state, hands it to the minimap, and during an
// intermission keeps one unit window per group of paths and player where
// the paths enter that player's view.
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/system/path/PathGraph.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/math/Frustum.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <memory>

namespace Varn
{
class EventManager;
}

namespace Tarvik
{
class HudManager;
class PathInfoDataMsg;
class WavesInfoMsg;
class World;

class PathGraphManager : public WorldSystem
{
public:
    VARN_SELF_AWARE_TYPE("PathGraphManager")
    using UnitsByPath = CreateUnitWindowMsg::UnitsByPath;

    static constexpr int32_t WINDOW_POSITION_HISTORY = 4;
    static constexpr int32_t WINDOW_BISECTION_LIMIT = 40;
    // Nodes a window's place may lie past the first visible one.
    static constexpr int32_t WINDOW_PLACE_STEPS = 11;

    struct UnitWindow
    {
        Varn::Entity anchor;
        uint64_t playerId;
        // At most WINDOW_POSITION_HISTORY between ticks, oldest first.
        Varn::Vector<Varn::Math::Vector3<float>> recentPositions;
        PathGraphNode* node;
        // The node's path names text and the player id in decimal.
        Varn::IdString key;
    };

    // A screen rectangle in normalised units.
    struct ClearSpot
    {
        float left;
        float top;
        float right;
        float bottom;
    };

    // One player's view as the window work sees it.
    struct PlayerView
    {
        uint64_t playerId;
        Varn::Math::Frustum<float> planes;
        std::shared_ptr<const PathScreenProjector> camera;
    };

    // Registers the handlers of the path, wave and intermission messages.
    PathGraphManager(World* world, HudManager* hud);
    ~PathGraphManager() override;
    HudManager* GetHudManager() const noexcept { return m_hud; }

    // The step's visits: the display events of the world's event manager,
    // then the tick's update.
    void Events(uint32_t pass) override;
    void Update(float dt, float realDt, uint32_t pass) override;

    // Applies and clears the path display records of channel 111.
    void ProcessEvents(Varn::EventManager& events);
    // Hands the built graph to the minimap, adds one announced path, starts
    // a rebuild after a change and, in an intermission, keeps the windows.
    void Update();
    // Windows and anchors go (without telling the HUD), the graph empties and
    // the rebuild starts again from the first announced path.
    void Reset();
    // The path's last unit is out: the minimap redraws without it.
    void OnPathFinished(const Varn::UtfString& pathName);

    // ---- Unit windows (one tick's steps) ----
    void CollectVisibleNodes(const Varn::Vector<PlayerView>& views, Varn::Vector<PathVisibleNode>& out);
    void PlaceWindows(const Varn::Vector<PlayerView>& views, const Varn::Vector<PathVisibleNode>& visible,
                      Varn::Vector<UnitWindowCandidate>& out) const;
    // Where the window for a visible node stands: about one margin inside
    // the point where its path enters the screen.
    bool FindWindowPosition(const PathGraphNode* node, const PathScreenProjector& camera,
                            Varn::Math::Vector3<float>& out) const;
    // The screen distance from a's projection to the point where the path
    // through b comes onto the screen, with that point.
    float MeasureScreenEntry(const PathGraphNode* a, const PathGraphNode* b,
                             Varn::Math::Vector2<float>& entry, const PathScreenProjector& camera) const;
    bool BisectWindowPosition(const Varn::Math::Vector3<float>& p, const Varn::Math::Vector3<float>& q,
                              const Varn::Math::Vector2<float>& entry, const PathScreenProjector& camera,
                              Varn::Math::Vector3<float>& out, int32_t depth) const;
    void CreateOrUpdateWindows(const Varn::Vector<UnitWindowCandidate>& candidates);
    void UpdateWindows();

    PathGraph& GetGraph() noexcept { return m_graph; }
    const PathGraph& GetGraph() const noexcept { return m_graph; }
    const Varn::Vector<UnitWindow>& GetWindows() const noexcept { return m_windows; }
    const Varn::Vector<ClearSpot>& GetClearSpots() const noexcept { return m_clearSpots; }
    const UnitsByPath& GetUnitsByPath() const noexcept { return m_unitsByPath; }
    // Null for a name never announced (or known from a display event only).
    const PathInfoDataMsg* FindPathInfo(const Varn::UtfString& name) const;
    bool IsKnownPath(const Varn::UtfString& name) const;
    bool IsIntermission() const noexcept { return m_intermission; }
    float GetScreenMargin() const noexcept { return m_screenMargin; }
    void SetScreenMargin(float margin) noexcept { m_screenMargin = margin; }

protected:
    // Each of the world's players with the frustum and the view of its camera.
    virtual void GetPlayerViews(Varn::Vector<PlayerView>& views);

private:
    void OnWavesInfo(const WavesInfoMsg& message);
    void OnPathInfoData(const PathInfoDataMsg& message);
    void OnIntermissionEnd();
    void GiveGraphToMinimap();
    void RemoveAllWindows();
    void UpdateUnitWindows();
    bool IsInClearSpot(const Varn::Math::Vector2<float>& point) const;
    Varn::Math::Vector2<float> ToScreen(const PathScreenProjector& camera,
                                        const Varn::Math::Vector3<float>& point) const;

    using PathInfos = Varn::Map<Varn::UtfString, Varn::IntrusivePtr<PathInfoDataMsg>>;

    HudManager* m_hud;
    bool m_changed = false;
    UnitsByPath m_unitsByPath;
    PathInfos m_pathInfos;
    PathGraph m_graph;
    Varn::Vector<UnitWindow> m_windows;
    Varn::Vector<Varn::Entity> m_seenWindowEntities;
    float m_screenMargin;
    bool m_intermission = false;
    Varn::Vector<ClearSpot> m_clearSpots;
    bool m_minimapPending = false;
    PathInfos::iterator m_nextPathInfo;
};
} // namespace Tarvik
