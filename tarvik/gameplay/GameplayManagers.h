#pragma once
// The gameplay managers the world owns and the logic step visits. Only what
// the local server reaches of them is here: their per-step passes, the
// camera look-up, the ammunition limits and the level's water.
#include "tarvik/gameplay/StepPasses.h"
#include "varn/Containers.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"

#include <cstdint>

namespace Varn
{
class Camera;
class OgreDataStream;
class GuiScene;
} // namespace Varn

namespace Tarvik
{
class SoundClient;
class World;

class LifeTimeManager : public StepPasses
{
};
class VibrationManager : public StepPasses
{
public:
    // Clears the active vibrations and updates with 0.
    void StopAll() { Update(0.0f, 0.0f, 0); }
};
// Shockwaves and dissolving entities.
class ShockwaveManager : public StepPasses
{
};
class EffectManager : public StepPasses
{
};
// Events pass 1 is the wreck and destruction events.
class HealthManager : public StepPasses
{
};
class DebrisManager : public StepPasses
{
};
class AmmoManager : public StepPasses
{
};
class BehaviourManager : public StepPasses
{
};
class DecalManager : public StepPasses
{
};
// Update passes 1 and 2 are the two late passes.
class TurretManager : public StepPasses
{
};
class TowerManager : public StepPasses
{
};
class NoSaveManager : public StepPasses
{
};

// The message bridge seen by Lua as "MsgSystem"; three event passes.
class LuaManager : public StepNode
{
public:
    VARN_SELF_AWARE_TYPE("LuaManager")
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

private:
    uint32_t m_shownMask = ~uint32_t(0);
    World* m_world = nullptr;
    Varn::GuiScene* m_scene = nullptr;
    SoundClient* m_soundClient = nullptr;
    bool m_initialised = false;
};

class CameraManager
{
public:
    void Add(Varn::IdString name, Varn::Camera* camera) { m_cameras[name] = camera; }
    // Null when no camera has that name.
    Varn::Camera* Find(Varn::IdString name) const;

private:
    Varn::UnorderedMap<Varn::IdString, Varn::Camera*> m_cameras;
};

class WeaponManager
{
public:
    static constexpr const char* AMMO_LIMITS_FILE = "scripts/ammo/ammo_limits.kvp";

    // Reads the "ammo_limits" (ammunition name to limit) and
    // "weakness_parameters" sections. False, logged, when the stream is
    // missing or not a key/value text; what was read before stays.
    bool LoadAmmoLimits(Varn::OgreDataStream* stream);
    // Negative when the ammunition has no limit.
    double GetAmmoLimit(const Varn::UtfString& ammo) const;
    // The default when the key was not given.
    double GetWeaknessParameter(const Varn::UtfString& key, double fallback) const;

private:
    Varn::UnorderedMap<Varn::UtfString, double> m_ammoLimits;
    Varn::UnorderedMap<Varn::UtfString, double> m_weakness;
};

class WorldFxManager
{
public:
    // The level's ".water" file from the maps folder of that data version;
    // a level without water has none. Answers whether a file was read.
    bool LoadWater(const Varn::UtfString& mapName, const Varn::UtfString& version);
    const Varn::UtfString& GetWaterFile() const noexcept { return m_waterFile; }

private:
    Varn::UtfString m_waterFile;
};
} // namespace Tarvik
