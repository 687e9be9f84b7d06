#pragma once
// The game-side controller of one player: it holds the player's input as the
// input dispatcher writes it and turns it each simulation step into pressed
// and released events for the active mode and into InputMsg for the
// mission's observers; it owns the player's ship, the active mode (fighter or
// build) and, in build mode, the selector; it keeps the player's money and
// permissions in the controller entity's PlayerControllerData.
// Runs on the simulation thread that owns the world.
#include "tarvik/gameplay/compound/PlayerControllerData.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/compound/player/PlayerMode.h"
#include "varn/RefCounter.h"
#include "varn/entity/PlayerControllerCompound.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
class Hud;
class HudManager;
class UpgradeTowerMsg;
class World;

// UNKNOWN 0, FIGHTER 1, BUILD 2 (GameplayServices.h).
enum class PlayerModeType : int32_t;

class PlayerControllerCompound : public Varn::PlayerControllerCompound
{
public:
    VARN_SELF_AWARE_TYPE("PlayerControllerCompound")

    // Registers the message handlers; the world is not owned.
    explicit PlayerControllerCompound(World* world);
    // Releases the mode, the selector and the ship (whose entity goes).
    ~PlayerControllerCompound() override;

    // ---- Engine hooks ----
    void OnAddedToWorld() override {}
    // The per-step update: input, the ship's state machine, the mode, the
    // mode switch that follows the ship's state.
    void Update(float dt, double seconds) override;
    // A fresh PlayerControllerData for the new controller entity.
    void OnEntityCreated() override;
    // A ship compound for the bound entity's controlled ship, and its spawn.
    void OnEntityBound(Varn::Entity entity) override;

    // ---- Identity ----
    World* GetGameWorld() const;
    // The bound entity's data; null when unbound or of another kind.
    PlayerControllerData* GetPlayerControllerData() const;
    // The owning player's id; 0 before a player owns the compound.
    uint64_t GetPlayerId() const;
    // The player's own HUD element of the id; null without a HUD manager.
    Varn::IntrusivePtr<Hud> GetHudElement(uint32_t id) const;
    void SetHudManager(HudManager* hud) { m_hudManager = hud; }
    HudManager* GetHudManager() const { return m_hudManager; }
    // The player's HUD identity: the key HUD messages meant for this player
    // carry. One per player, compared, never followed.
    const void* GetPlayerHud() const noexcept { return this; }
    // Makes every renderable proxy of the entity visible in this player's
    // camera only.
    void RestrictToOwnCamera(uint32_t entity) const;
    // The visibility-layer bit of the player's camera; 0 without a camera
    // or when every layer was taken.
    uint32_t GetCameraLayerMask() const;
    uint32_t GetCameraIndex() const { return m_cameraIndex; }
    void SetCameraIndex(uint32_t index) { m_cameraIndex = index; }
    // The entity of the player's camera, through whose view the mouse aims.
    void SetCameraEntity(Varn::Entity entity) { m_cameraEntity = entity; }
    Varn::Entity GetCameraEntity() const { return m_cameraEntity; }

    // ---- Input ----
    void SetInputFlags(uint32_t flags) { m_input = flags; }
    uint32_t GetInputFlags() const { return m_input; }
    void SetAimAxis(const Varn::Math::Vector2<float>& aim) { m_aimAxis = aim; }
    const Varn::Math::Vector2<float>& GetAimAxis() const { return m_aimAxis; }
    void SetMoveAxis(const Varn::Math::Vector2<float>& move) { m_moveAxis = move; }
    const Varn::Math::Vector2<float>& GetMoveAxis() const { return m_moveAxis; }
    void SetCursor(const Varn::Math::Vector2<float>& cursor) { m_cursor = cursor; }
    const Varn::Math::Vector2<float>& GetCursor() const { return m_cursor; }
    void EnableInput(uint32_t mask) { m_inputMask |= mask; }
    void DisableInput(uint32_t mask) { m_inputMask &= ~mask; }
    uint32_t GetInputMask() const { return m_inputMask; }
    // The input step of Update: snapshot, mask, events to the mode, messages.
    void ProcessInput();
    // InputMsg for every held bit and for the move directions.
    void PostInputMessages();

    // ---- Ship and modes ----
    void SetModeForState(uint32_t stateId);
    // Requests the state from the ship's state machine (delay 0); an
    // accepted ghost state makes the ship immortal.
    void ChangeSpaceshipState(uint32_t stateId);
    // A new ship entity at the place, its compound, the spawn state.
    void SpawnSpaceship(const Varn::Math::Vector3<float>& position,
                        const Varn::Math::Quaternion<float>& orientation);
    void SetSelectorVisible(bool visible);
    bool IsSelectorVisible() const { return m_selectorVisible; }
    // Null while the player has no ship; no reference is taken.
    SpaceshipCompound* GetSpaceshipCompound() const noexcept { return m_spaceship.get(); }
    // Null outside build mode.
    SelectorCompound* GetSelector() const noexcept { return m_selector.get(); }
    // Replaces the ship's compound (null drops it, and its ship).
    void SetSpaceshipCompound(const Varn::IntrusivePtr<SpaceshipCompound>& spaceship);
    PlayerMode* GetMode() const noexcept { return m_mode.get(); }
    PlayerModeType GetModeType() const noexcept { return m_modeType; }
    // The ship's world transform; false when there is none.
    bool GetSpaceshipTransform(Varn::Math::Vector3<float>& position,
                               Varn::Math::Quaternion<float>& orientation) const;

    // ---- Money ----
    float GetMoney() const;
    void SetMoney(float money);
    // Adds the amount; a small gain that crosses a multiple of 300 is heard.
    void AddMoney(float amount);
    // A full refund of the tower, its sell chain, TowerSoldMsg; false for an
    // entity without a tower record.
    bool SellTower(uint32_t tower);
    void UpgradeTower(uint32_t tower, int32_t upgradeIndex);
    void SwitchUpgrade(uint32_t tower, int32_t index);
    void Downgrade(uint32_t tower);
    void MoveTower(uint32_t tower, const Varn::Math::Vector3<float>& target, bool connectAll);
    // Pays the definition's build cost (the rest truncated toward zero),
    // creates the tower at the position, announces and counts it; without
    // the money, or for an unknown definition, nothing is built and the
    // refusal is shown.
    void BuildTower(const Varn::UtfString& name, const Varn::Math::Vector3<float>& position);
    // The same, then the new tower is fenced to every tower in reach through
    // the selector (build mode only).
    void BuildTowerAndConnect(const Varn::UtfString& name, const Varn::Math::Vector3<float>& position);
    // The fence requests to the buildings keeper, with their sounds.
    void ConnectTowers(uint32_t first, uint32_t second);
    void DisconnectTowers(uint32_t first, uint32_t second);

    // True when the player has a keyboard or a mouse among its devices.
    bool HasKeyboardMouse() const;

    // ---- Permissions and data ----
    // True when the key was never set.
    bool HasPermission(uint32_t key) const;
    void SetPermission(uint32_t key, bool permitted);
    uint32_t GetCoreEntity() const;
    void SetCoreEntity(uint32_t entity);

protected:
    void OnUpgradeTower(const UpgradeTowerMsg& msg);
    // The shared part of the two build requests; the new tower's id, or
    // the invalid id when nothing was built.
    uint32_t BuildTowerEntity(const Varn::UtfString& name, const Varn::Math::Vector3<float>& position,
                              bool voice);
    void PlaySound(const char* name) const;

    uint32_t m_cameraIndex = ~uint32_t(0);
    // Flags, then move axis, aim axis and cursor as two half floats each.
    uint32_t m_inputSnapshot[4] = {0, 0, 0, 0};

    Varn::Math::Vector2<float> m_aimAxis{0.0f, 0.0f};
    Varn::Math::Vector2<float> m_moveAxis{0.0f, 0.0f};
    // Screen position of the mouse cursor, written by the HUD crosshair.
    Varn::Math::Vector2<float> m_cursor{0.0f, 0.0f};
    // Held input bits (GameInputCode).
    uint32_t m_input = 0;
    uint32_t m_inputMask = ~uint32_t(0);
    bool m_recordInput = true;
    uint32_t m_prevInput = 0;
    Varn::IntrusivePtr<SpaceshipCompound> m_spaceship;
    uint32_t m_lastSpaceshipState = 0;
    Varn::IntrusivePtr<SelectorCompound> m_selector;
    Varn::IntrusivePtr<PlayerMode> m_mode;
    PlayerModeType m_modeType = PlayerModeType(0);
    HudManager* m_hudManager = nullptr;
    bool m_selectorVisible = true;
};
} // namespace Tarvik
