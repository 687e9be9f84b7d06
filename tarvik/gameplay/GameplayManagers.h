#pragma once
// The gameplay managers the world owns and the logic step visits. Only what
// the local server reaches of them is here: their per-step passes, the
// camera look-up, the ammunition limits and the level's water.
#include "tarvik/gameplay/GameplayCallTrace.h"
#include "tarvik/gameplay/LuaManager.h"
#include "tarvik/gameplay/StepPasses.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/script/Lua.h"

#include <cstdint>

namespace Varn
{
class Camera;
class OgreDataStream;
class GuiScene;
} // namespace Varn

namespace Varn
{
class EntitiesState;
class EntityBlueprint;
struct Entity;
} // namespace Varn

namespace Tarvik
{
class SoundClient;
class World;

// A gameplay manager the world creates: its per-step passes and its two
// registrations of an entity's component, from the component store (the
// component then leaves the store, unless the manager keeps it there) and
// from a blueprint (the store is not touched).
class GameplayManager : public StepPasses
{
public:
    GameplayManager(World* world, const char* name);
    ~GameplayManager() override;
    GameplayManager(const GameplayManager&) = delete;
    GameplayManager& operator=(const GameplayManager&) = delete;

    virtual void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex);
    virtual void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                                       int32_t typeIndex);

    World* GetWorld() const noexcept { return m_world; }
    const char* GetName() const noexcept { return m_name; }

protected:
    // "<name>.<call> <entity>" for the trace, with the component type's name.
    void Trace(const char* call, Varn::Entity entity, int32_t typeIndex) const;

    World* m_world;
    const char* m_name;
};

#define TARVIK_GAMEPLAY_MANAGER(Name)                                                                        \
    class Name : public GameplayManager                                                                      \
    {                                                                                                        \
    public:                                                                                                  \
        explicit Name(World* world) : GameplayManager(world, #Name) {}                                       \
    };

TARVIK_GAMEPLAY_MANAGER(LifeTimeManager)
TARVIK_GAMEPLAY_MANAGER(DebrisManager)
TARVIK_GAMEPLAY_MANAGER(AmmoManager)
TARVIK_GAMEPLAY_MANAGER(BehaviourManager)
TARVIK_GAMEPLAY_MANAGER(DecalManager)
TARVIK_GAMEPLAY_MANAGER(TowerManager)
#undef TARVIK_GAMEPLAY_MANAGER

class VibrationManager : public GameplayManager
{
public:
    explicit VibrationManager(World* world) : GameplayManager(world, "VibrationManager") {}
    // Clears the active vibrations and updates with 0.
    void StopAll() { Update(0.0f, 0.0f, 0); }
};

class EffectManager : public GameplayManager
{
public:
    explicit EffectManager(World* world) : GameplayManager(world, "EffectManager") {}
    // Drops the effects of a destroyed entity.
    virtual void RemoveEntityEffects(Varn::Entity entity);
};

// Events pass 1 is the wreck and destruction events. Keeps the health
// records of the registered entities (the health store).
class HealthManager : public GameplayManager
{
public:
    HealthManager(World* world, DebrisManager* debris)
        : GameplayManager(world, "HealthManager"), m_debris(debris)
    {
    }
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // The entity's record, or null.
    HealthComp* GetHealth(uint32_t entity);
    void RemoveEntity(uint32_t entity) { m_health.erase(entity); }
    DebrisManager* GetDebrisManager() const noexcept { return m_debris; }
    Varn::Map<uint32_t, HealthComp>& GetHealthMemMgr() noexcept { return m_health; }
    // What the money for destroyed units is multiplied by (the difficulty's).
    float GetMoneyFromUnitsFactor() const noexcept { return m_moneyFromUnitsFactor; }
    void SetMoneyFromUnitsFactor(float factor) noexcept { m_moneyFromUnitsFactor = factor; }

private:
    DebrisManager* m_debris;
    float m_moneyFromUnitsFactor = 1.0f;
    Varn::Map<uint32_t, HealthComp> m_health;
};

// Update passes 1 and 2 are the two late passes.
class TurretManager : public GameplayManager
{
public:
    explicit TurretManager(World* world) : GameplayManager(world, "TurretManager") {}
    // Entities with health and a type, in the order they were registered.
    void AddHealthTypeEntity(Varn::Entity entity);
    const Varn::Vector<uint32_t>& GetHealthTypeEntities() const noexcept { return m_healthTypeEntities; }

private:
    Varn::Vector<uint32_t> m_healthTypeEntities;
};

// The ids of the entities that saves leave out, sorted.
class NoSaveManager : public GameplayManager
{
public:
    explicit NoSaveManager(World* world) : GameplayManager(world, "NoSaveManager") {}
    // From the store the NoSaveComp goes as well.
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // An id that is there already changes nothing.
    void Add(uint32_t entity);
    bool Contains(uint32_t entity) const;
    const Varn::Vector<uint32_t>& GetEntities() const noexcept { return m_entities; }

private:
    Varn::Vector<uint32_t> m_entities;
};

// Events passes 0 and 1; its update measures real time.
class HighlightManager : public StepNode
{
public:
    explicit HighlightManager(World* world) : m_world(world) {}
    World* GetWorld() const noexcept { return m_world; }

private:
    World* m_world;
};

class HudManager : public StepNode
{
public:
    VARN_SELF_AWARE_TYPE("HudManager")
    HudManager();
    ~HudManager() override;
    // Markers of the entities with a MarkerComp (which stays in the store).
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex);
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex);
    // The HUD on the server's GUI scene, with the sound client for its sounds.
    void Init(Varn::GuiScene* scene, SoundClient* soundClient);
    void Shutdown();
    bool IsInitialised() const noexcept { return m_initialised; }
    void SetWorld(World* world) noexcept { m_world = world; }
    World* GetWorld() const noexcept { return m_world; }
    Varn::GuiScene* GetScene() const noexcept { return m_scene; }
    // Bits of the HUD parts on show.
    uint32_t GetShownMask() const noexcept { return m_shownMask; }
    void Hide(uint32_t mask) noexcept { m_shownMask &= ~mask; }
    void Show(uint32_t mask) noexcept { m_shownMask |= mask; }

    // ---- Elements (made by Init: the cut-scene element for everybody, an
    // action menu and a crosshair for each of the world's players) ----
    // The owner of an element every player shares.
    static constexpr uint64_t SHARED_ELEMENT = ~uint64_t(0);
    // Keeps the element under its id, as the player's own or shared.
    void AddElement(const Varn::IntrusivePtr<HudElement>& element, uint64_t playerId = SHARED_ELEMENT);
    void AddCrosshair(const Varn::IntrusivePtr<HudCrosshair>& crosshair);
    // The first element kept under the id; null when none.
    Varn::IntrusivePtr<HudElement> GetElement(uint32_t id) const;
    // The player's own element of the id, else the shared one; null when neither.
    Varn::IntrusivePtr<HudElement> GetPlayerElement(uint64_t playerId, uint32_t id) const;
    const Varn::Vector<Varn::IntrusivePtr<HudCrosshair>>& GetCrosshairs() const noexcept
    {
        return m_crosshairs;
    }
    // Registers the elements with the router this manager is registered with
    // (after its own registration); elements added later register at once.
    void RegisterElements();

private:
    struct OwnedElement
    {
        uint64_t playerId;
        Varn::IntrusivePtr<HudElement> element;
    };
    void RegisterElement(Varn::Cms::Node* node);

    uint32_t m_shownMask = ~uint32_t(0);
    World* m_world = nullptr;
    Varn::GuiScene* m_scene = nullptr;
    SoundClient* m_soundClient = nullptr;
    bool m_initialised = false;
    Varn::Vector<OwnedElement> m_elements;
    Varn::Vector<Varn::IntrusivePtr<HudCrosshair>> m_crosshairs;
};

class CameraManager : public GameplayManager
{
public:
    explicit CameraManager(World* world) : GameplayManager(world, "CameraManager") {}
    void Add(Varn::IdString name, Varn::Camera* camera) { m_cameras[name] = camera; }
    // Null when no camera has that name.
    Varn::Camera* Find(Varn::IdString name) const;

private:
    Varn::UnorderedMap<Varn::IdString, Varn::Camera*> m_cameras;
};

class WeaponManager : public GameplayManager
{
public:
    explicit WeaponManager(World* world) : GameplayManager(world, "WeaponManager") {}
    static constexpr const char* AMMO_LIMITS_FILE = "scripts/ammo/ammo_limits.kvp";

    // Reads the "ammo_limits" (ammunition name to limit) and
    // "weakness_parameters" sections. False, logged, when the stream is
    // missing or not a key/value text; what was read before stays.
    bool LoadAmmoLimits(Varn::OgreDataStream* stream);
    // Negative when the ammunition has no limit.
    double GetAmmoLimit(const Varn::UtfString& ammo) const;
    // The default when the key was not given.
    double GetWeaknessParameter(const Varn::UtfString& key, double fallback) const;
    // What the ammunition limits are multiplied by (the difficulty's).
    float GetBulletLimitFactor() const noexcept { return m_bulletLimitFactor; }
    void SetBulletLimitFactor(float factor) noexcept { m_bulletLimitFactor = factor; }

private:
    float m_bulletLimitFactor = 1.0f;
    Varn::UnorderedMap<Varn::UtfString, double> m_ammoLimits;
    Varn::UnorderedMap<Varn::UtfString, double> m_weakness;
};

// Dissolving and damage highlights, shockwaves, time warps and the water.
class WorldFxManager : public GameplayManager
{
public:
    explicit WorldFxManager(World* world) : GameplayManager(world, "WorldFxManager") {}
    // The level's ".water" file from the maps folder of that data version;
    // a level without water has none. Answers whether a file was read.
    bool LoadWater(const Varn::UtfString& mapName, const Varn::UtfString& version);
    const Varn::UtfString& GetWaterFile() const noexcept { return m_waterFile; }

private:
    Varn::UtfString m_waterFile;
};
} // namespace Tarvik
