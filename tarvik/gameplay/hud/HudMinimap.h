#pragma once
// The level map in a corner of the screen (element 0x20, one per mission):
// the players' ships and camera footprints, towers, laser fences, the enemy
// paths with their start markers and the entities scripts mark, all in one
// group whose units are map pixels; plus the debris counter in build mode.
#include "tarvik/gameplay/hud/HudElements.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/gui/GuiItem.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <set>
#include <utility>

namespace Varn
{
class GuiDef;
class GuiGroupDef;
class GuiPolyline;
} // namespace Varn

namespace Tarvik
{
class ChangeMinimapMaterialMsg;
class HideTowerRangeMsg;
class HudMinimap;
class PathGraph;
class ShowTowerRangeMsg;
class World;
struct PathGraphNode;

// The minimap material of a level: the base name with every space made "_",
// a slash and the level's hash ("hud/minimaps/sample/123").
Varn::UtfString MinimapMaterialName(const Varn::UtfString& base, uint64_t levelHash);

// Finishes a change of the map picture once the map item has hidden.
class MinimapListener : public Varn::GuiItemListener
{
public:
    explicit MinimapListener(HudMinimap* minimap) : m_minimap(minimap) {}
    void OnItemCreated(Varn::GuiItem*) override {}
    void OnItemShown(Varn::GuiItem*) override {}
    void OnItemHidden(Varn::GuiItem* item) override;
    void OnItemDestroyed(Varn::GuiItem*) override {}

    Varn::UtfString m_pendingMaterial;

private:
    HudMinimap* m_minimap;
};

class HudMinimap : public Hud
{
public:
    VARN_SELF_AWARE_TYPE("HudMinimap")
    static constexpr uint32_t ELEMENT_ID = 0x20;
    static constexpr const char* DEFAULT_MATERIAL = "hud/minimaps/story_default";
    // Fork branches nest at most this deep.
    static constexpr int32_t MAX_PATH_DEPTH = 20;
    static constexpr size_t PATH_POINTS_RESERVED = 250;

    enum Kind : int32_t
    {
        KIND_SCRIPT = 0,
        KIND_ZONE = 1,
        KIND_TOWER_GROUND = 4,
        KIND_TOWER_AIR = 5,
        KIND_TOWER_RANGE_SHOWN = 6,
        KIND_NAMED = 9,
        KIND_PATH_GROUND = 11,
        KIND_PATH_AIR = 12,
        KIND_PATH_DROP = 13,
    };

    struct MinimapMarker
    {
        int32_t kind = KIND_SCRIPT;
        // The first is the main item.
        Varn::Vector<Varn::GuiItem*> items;
    };
    // One drawn path polyline: the node it starts at and its path.
    struct PathLine
    {
        const PathGraphNode* start;
        Varn::IdString pathId;
        MinimapMarker record;
    };

    // Builds the map in the HUD root, hidden (see the element's Show).
    HudMinimap(HudManager* manager, Varn::GuiGroup* root, World* world);
    // Without a GUI: the element only keeps the graph and its path lines.
    HudMinimap() : HudMinimap(nullptr, nullptr, nullptr) {}
    ~HudMinimap() override;

    void Update(float dt, float realDt) override;
    // Keeps the graph (its owner outlives the HUD's use of it) and draws
    // its paths again at once.
    void SetPathGraph(const PathGraph* graph);
    // The entity's script or zone marker goes.
    void RemoveEntityMarker(uint32_t entity);

    // A world point as map pixels (not truncated).
    Varn::Math::Vector2<float> WorldToMap(const Varn::Math::Vector3<float>& world) const;
    // The second phase of a change of picture (the map item has hidden).
    void FinishMaterialChange(const Varn::UtfString& material);

    const PathGraph* GetPathGraph() const noexcept { return m_pathGraph; }
    const Varn::Vector<PathLine>& GetPathLines() const noexcept { return m_paths; }
    uint32_t GetPathRedrawCount() const noexcept { return m_pathRedraws; }
    bool HasMarker(uint32_t entity) const { return m_generic.find(entity) != m_generic.end(); }
    const MinimapMarker* FindMarker(uint32_t entity) const;
    const MinimapMarker* FindTower(uint32_t entity) const;
    const MinimapMarker* FindFence(uint32_t entity) const;
    const MinimapMarker* FindNamed(const char* name) const;
    const Varn::UtfString& GetMapMaterial() const noexcept { return m_mapMaterial; }
    const Varn::Math::Vector2<float>& GetWorldOrigin() const noexcept { return m_worldOrigin; }
    const Varn::Math::Vector2<float>& GetWorldExtent() const noexcept { return m_worldExtent; }
    const Varn::Math::Vector2<float>& GetMapSize() const noexcept { return m_mapSize; }
    const Varn::Math::Vector2<float>& GetMapOffset() const noexcept { return m_mapOffset; }
    const float* GetVisibleRect() const noexcept { return m_visible; }
    float GetMapAngle() const noexcept { return m_mapAngle; }
    Varn::GuiItem* GetRootItem() const noexcept { return m_root; }
    Varn::GuiItem* GetMinimapGroup() const noexcept { return m_minimapGroup; }
    Varn::GuiItem* GetMapItem() const noexcept { return m_mapItem; }
    Varn::GuiItem* GetDebrisCounter() const noexcept { return m_debrisCounter; }
    const MinimapListener& GetListener() const noexcept { return m_listener; }
    bool IsMapSizePending() const noexcept { return m_mapSizePending; }

protected:
    void Show() override;
    void Hide() override;

private:
    using Table = Varn::Map<uint32_t, MinimapMarker>;

    void OnShowTowerRange(const ShowTowerRangeMsg& message);
    void OnHideTowerRange(const HideTowerRangeMsg& message);
    void OnChangeMaterial(const ChangeMinimapMaterialMsg& message);

    const Varn::GuiDef* FindMarkerDef(const Varn::UtfString& name) const;
    Varn::GuiItem* CreateInMap(const Varn::GuiDef& definition, const Varn::UtfString& name);
    void AddNamedMarker(const Varn::UtfString& name);
    // The angle, the picture's name and the world rectangle of the level,
    // then the picture.
    void MapTransform(const Varn::UtfString& material);
    void MapImage();
    // The name's variant of this level ("name/<level hash>", spaces as
    // "_") when the material manager has it, else the name.
    Varn::UtfString LevelVariant(const Varn::UtfString& name, bool& variantFound) const;
    bool FollowEntity(uint32_t entity, MinimapMarker& record);
    void PlaceItems(const Varn::Math::Vector3<float>& world, MinimapMarker& record);
    bool AddMarker(uint32_t entity, const Varn::UtfString& definition);
    void TowerLook(uint32_t entity, MinimapMarker& record);
    void AddFence(uint32_t fence, uint32_t towerA, uint32_t towerB, const Varn::Math::Vector3<float>& storedB);
    void DrawPaths();
    bool DrawPath(const PathGraphNode* node);
    void AddStartMarker(PathLine& line);
    void UpdateFootprints();
    void UpdatePlayers();
    static void DestroyItems(MinimapMarker& record);
    void ClearTable(Table& table);
    uint64_t TypeMask(uint32_t entity) const;

    World* m_world;
    Varn::GuiItem* m_root = nullptr;
    Varn::GuiItem* m_minimapGroup = nullptr;
    Varn::GuiGroup* m_mapGroup = nullptr;
    Varn::GuiGroup* m_rangeMask = nullptr;
    Varn::GuiItem* m_mapItem = nullptr;
    const Varn::GuiGroupDef* m_minimapDef = nullptr;
    Varn::Math::Vector2<float> m_worldOrigin{0.0f, 0.0f};
    Varn::Math::Vector2<float> m_worldExtent{0.0f, 0.0f};
    Varn::UtfString m_mapMaterial;
    float m_mapAngle = 0.0f;
    Table m_generic;
    Table m_fences;
    Table m_towers;
    Varn::Vector<PathLine> m_paths;
    Varn::Map<Varn::UtfString, MinimapMarker> m_named;
    Varn::Math::Vector2<float> m_mapSize{0.0f, 0.0f};
    Varn::Math::Vector2<float> m_mapOffset{0.0f, 0.0f};
    float m_visible[4] = {3.4028235e38f, 3.4028235e38f, -11111.0f, -11111.0f};
    // The picture's size was not known at the last layout.
    bool m_mapSizePending = false;
    Varn::GuiItem* m_debrisCounter = nullptr;
    Varn::GuiItem* m_debrisValue = nullptr;
    Varn::GuiItem* m_debrisSecondValue = nullptr;
    const PathGraph* m_pathGraph = nullptr;
    uint32_t m_pathRedraws = 0;
    MinimapListener m_listener{this};
    bool m_showFrustums = false;
    bool m_showTowerRanges = false;
    float m_depthStep = 1.0e-5f;
    std::set<std::pair<const PathGraphNode*, const PathGraphNode*>> m_visitedForks;
};
} // namespace Tarvik
