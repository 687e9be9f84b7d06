#pragma once
// The visible side of one player's build mode: the cursor marker, the tower
// hologram, the marker on the selected tower, the connect or move marker, the
// two range indicators and the laser-fence previews. It runs one of five
// modes and tells the rest of the game about selections through messages.
// Every entity it spawns is seen only in its player's camera and never saved.
// Runs on the simulation thread.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/cms/Node.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
class PlayerControllerCompound;
class SelectorCompound;
class TowerDef;
class World;

class TowerSelectorCompound : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("TowerSelectorCompound")

    static constexpr uint32_t MODE_IDLE = 0;
    static constexpr uint32_t MODE_PLACING = 2;
    static constexpr uint32_t MODE_RANGE_PREVIEW = 3;
    static constexpr uint32_t MODE_CONNECTING = 4;
    static constexpr uint32_t MODE_MOVING = 5;

    // A possible fence of the current anchor.
    struct FenceCandidate
    {
        uint32_t tower;
        // The preview beam (new connection) or the existing fence entity.
        uint32_t fence;
        uint32_t marker;
        uint32_t isNew;
        // 0: applying connects; 1: the towers are connected, applying disconnects.
        uint32_t status;
    };

    // The ghost connector and stub shown where a previewed fence would join
    // a tower to the wall behind it. The points and distance are FLT_MAX
    // while there is none.
    struct FenceConnectorPreview
    {
        uint32_t tower;
        uint32_t connector;
        uint32_t stub;
        Varn::Math::Vector3<float> point;
        float distance;
        Varn::Math::Vector3<float> stubEnd;
        FenceConnectorPreview();
    };

    // Spawns the cursor marker, reads the basic tower's cost and the
    // mission's fence length.
    TowerSelectorCompound(SelectorCompound* selector, PlayerControllerCompound* owner);
    // Removes every selector entity and preview.
    ~TowerSelectorCompound() override;

    SelectorCompound* GetSelector() const { return m_selector; }
    uint32_t GetMode() const { return m_mode; }

    // The frame's step with the cursor cell and the selector's flags.
    void Update(const Varn::Math::Vector3<float>& cell, uint32_t flags);
    // The navigation node under the build grid's snapped origin (-1 when none).
    void SetOriginNode(int32_t node) { m_originNode = node; }
    int32_t GetOriginNode() const { return m_originNode; }

    void SelectTower(uint32_t tower);
    void DeselectTower();
    void ShowGhost(const TowerDef* def, const Varn::Math::Vector3<float>& position);
    void SetGhostDefinition(const TowerDef* def);
    void BeginConnect();
    void BeginMove();
    void PreviewUpgradeRange(uint32_t tower, uint32_t index);
    void PreviewSiblingRange(uint32_t tower, uint32_t index);
    void PreviewParentRange(uint32_t tower);
    void ShowSelectedRange();
    void LeaveMode();
    void FlashDeniedGhost(bool playVoice);
    void FlashDeniedMarker(bool playVoice);
    void UpdateRangeIndicators();

    // ---- Laser fences ----
    void UpdateFenceCandidates(const Varn::Math::Vector3<float>& anchor, bool visible);
    void ChooseAllFenceCandidates();
    void ApplyFenceChoice();
    void ClearFenceCandidates();
    // Each tower taking part in the preview shows the wall connector its
    // fence would bring.
    void UpdateFenceConnectors();
    void RemoveFenceConnector(uint32_t tower);
    void ClearFenceConnectors();
    void PlaceConnectorGhost(uint32_t connector, const Varn::Math::Vector3<float>& tower,
                             const Varn::Math::Vector3<float>& point);
    void PlaceStubGhost(uint32_t stub, const Varn::Math::Vector3<float>& start,
                        const Varn::Math::Vector3<float>& end);
    // True when some tower other than the selected, ghost and moving ones
    // can be fenced to the position.
    bool CanConnectAnyTower(const Varn::Math::Vector3<float>& position, bool passOtherTeams) const;

    uint32_t GetSelectedTower() const { return m_selectedTower; }
    uint32_t GetGhost() const { return m_ghost; }
    uint32_t GetMovingTower() const { return m_movingTower; }
    uint32_t GetCursorMarker() const { return m_cursorMarker; }
    uint32_t GetSelectionMarker() const { return m_selectionMarker; }
    uint32_t GetModeMarker() const { return m_modeMarker; }
    uint32_t GetMinRangeIndicator() const { return m_minRangeIndicator; }
    uint32_t GetMaxRangeIndicator() const { return m_maxRangeIndicator; }
    const TowerDef* GetTowerDef() const { return m_towerDef; }
    const TowerDef* GetRangeDef() const { return m_rangeDef; }
    float GetBasicTowerCost() const { return m_basicTowerCost; }
    float GetMaxFenceLength() const { return m_maxFenceLength; }
    void SetMaxFenceLength(float length) { m_maxFenceLength = length; }
    const Varn::Vector<FenceCandidate>& GetFenceCandidates() const { return m_fenceCandidates; }
    const Varn::Vector<uint32_t>& GetChosenFenceTowers() const { return m_chosenFenceTowers; }
    const Varn::Map<uint32_t, FenceConnectorPreview>& GetFenceConnectors() const { return m_fenceConnectors; }
    Varn::Math::Vector2<float>& FenceAim() { return m_fenceAim; }
    // True when the player may place at the current prices: the basic
    // tower's cost is within the money, or a tower is being moved.
    bool CanAffordPlacement() const;

private:
    uint32_t Spawn(Varn::IdString blueprint, const Varn::Math::Vector3<float>& position,
                   const Varn::Math::Vector3<float>& scale);
    uint32_t SpawnChild(Varn::IdString blueprint, uint32_t parent);
    void Destroy(uint32_t& entity);
    void DestroyGhost();
    uint64_t GetPlayerId() const;
    void PostEvent(uint32_t event, uint32_t tower);
    void PostShowRange(uint32_t entity, const TowerDef* def);
    void PostHideRange(uint32_t entity);
    void LowerCameraHold();
    void PlayImpossible();
    void UpdateHologramLook(bool valid);
    void ChooseFence(const Varn::Math::Vector3<float>& anchor);
    void DropCandidate(size_t index, bool destroyPreview);
    // A preview entity neither collides nor changes navigation, and only its
    // player sees it.
    void StripPreview(uint32_t entity);
    Varn::Math::Vector3<float> FenceConnectorDirection(uint32_t tower, uint32_t chosen);

    SelectorCompound* m_selector;
    uint32_t m_mode = MODE_IDLE;
    PlayerControllerCompound* m_playerController;
    World* m_world;
    const TowerDef* m_towerDef = nullptr;
    const TowerDef* m_previewDef = nullptr;
    const TowerDef* m_movingDef = nullptr;
    const TowerDef* m_rangeDef = nullptr;
    uint32_t m_selectedTower;
    uint32_t m_movingTower;
    uint32_t m_cursorMarker;
    uint32_t m_ghost;
    uint32_t m_selectionMarker;
    uint32_t m_modeMarker;
    uint32_t m_minRangeIndicator;
    uint32_t m_maxRangeIndicator;
    Varn::Map<uint32_t, FenceConnectorPreview> m_fenceConnectors;
    Varn::Vector<uint32_t> m_chosenFenceTowers;
    Varn::Vector<FenceCandidate> m_fenceCandidates;
    Varn::Math::Vector2<float> m_fenceAim{0.0f, 0.0f};
    Varn::IdString m_impossibleSound;
    float m_basicTowerCost = 0.0f;
    bool m_markerMaterialAuto = true;
    float m_maxFenceLength = 40.0f;
    int32_t m_originNode = -1;
};
} // namespace Tarvik
