#pragma once
// The difficulties ("*.difficulty") and their script loader.
//
// A difficulty is a named set of factors for the players' ships, the core,
// money, ammunition limits and score, each with a twin read in survival
// missions. The one database keeps every definition in load order, knows the
// current one and applies it to the game world: when a mission starts, when
// the player picks another difficulty and when a survival mission advances to
// a harder one.
//
// Threads: nothing here locks. Definitions are read while the resource groups
// are initialised; selection and application run on the thread that owns the
// menus or the world.
#include "varn/GlobalInstance.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/container/Vector.h"
#include "varn/resource/ScriptLoader.h"
#include "varn/serialization/SelfAwareType.h"

#include <cstdint>

namespace Tarvik
{
class World;

class DifficultyDef : public Varn::SelfAwareType, public Varn::RefCounter
{
public:
    // The registered name, spelled out: the name is not in the shared list
    // of registered names yet.
    static constexpr const char* GetStaticTypeName() noexcept { return "DifficultyDef"; }
    const char* GetTypeName() const override { return GetStaticTypeName(); }
    uint32_t GetTypeId() const override { return Varn::GetTypeId<DifficultyDef>(); }

    DifficultyDef() = default;
    DifficultyDef(const DifficultyDef& other) = default;
    DifficultyDef& operator=(const DifficultyDef& other) = default;
    ~DifficultyDef() override = default;

    float spaceship_health_factor = 1.0f;
    float spaceship_health_factor_survival = 1.0f;
    float core_health_factor = 1.0f;
    float core_health_factor_survival = 1.0f;
    float core_regen_factor = 0.0f;
    float core_regen_factor_survival = 0.0f;
    // The share of the core's maximum that regeneration stops at. The key's
    // spelling is what the files carry.
    float core_regen_max_healh_factor = 1.0f;
    float core_regen_max_healh_factor_survival = 1.0f;
    float bullet_limits_factor = 1.0f;
    float bullet_limits_factor_survival = 1.0f;
    float money_from_debris_factor = 1.0f;
    float money_from_debris_factor_survival = 1.0f;
    float money_from_units_factor = 1.0f;
    float money_from_units_factor_survival = 1.0f;
    float additional_intermission_money = 0.0f;
    float intermission_survival_time = 1.0f;
    float score_multiplier = 1.0f;
    float score_multiplier_survival = 1.0f;
    Varn::UtfString name = "invalid";
    // The text key the menus show.
    Varn::UtfString localization;
    Varn::UtfString info;
    // The definition a survival mission switches to, and from which of its
    // intermissions on; empty for none.
    Varn::UtfString survival_advance_name;
    uint32_t survival_advance_intermission = 0;
    bool survival_stop_timer = true;
};

// Registers DifficultyDef's fields with the type registry (once; a second
// call finds them there).
void RegisterDifficultyDefType();

class DifficultyDb : public Varn::GlobalInstance<DifficultyDb>, public Varn::SelfAwareType
{
public:
    static constexpr const char* GetStaticTypeName() noexcept { return "DifficultyDb"; }
    const char* GetTypeName() const override { return GetStaticTypeName(); }
    uint32_t GetTypeId() const override { return Varn::GetTypeId<DifficultyDb>(); }

    // The name the blueprint of the defended core has.
    static constexpr const char* CORE_BLUEPRINT = "units/alien/core";

    // Empty, nothing current; the configured difficulty ("difficulty",
    // default "normal") and the ship factor for more than one player
    // ("multiplayer_spaceship_factor", default 0.7) are read once, here.
    DifficultyDb();
    ~DifficultyDb() override;
    DifficultyDb(const DifficultyDb&) = delete;
    DifficultyDb& operator=(const DifficultyDb&) = delete;

    // ---- Definitions ----
    // Appends the definition; one named like the configured difficulty
    // becomes current at once. A null pointer is ignored.
    void AddDifficulty(const Varn::SharedPtr<DifficultyDef>& definition);
    // Makes the first definition of that name current, remembers the name
    // and applies it to the world it was last applied to. No such
    // definition: nothing changes (false).
    bool SetDifficulty(const Varn::UtfString& name);
    // The first definition of that name; null when none.
    DifficultyDef* FindDifficulty(const Varn::UtfString& name) const;
    // The difficulty the player chose (kept when a survival mission advances).
    const Varn::UtfString& GetDifficultyName() const noexcept { return m_difficultyName; }
    // Null until a definition is selected.
    const DifficultyDef* GetCurrent() const noexcept { return m_current; }
    // Append the names, respectively the text keys, of every definition in
    // load order.
    void CollectNames(Varn::Vector<Varn::UtfString>& names) const;
    void CollectLocalizations(Varn::Vector<Varn::UtfString>& localizations) const;
    const Varn::Vector<Varn::SharedPtr<DifficultyDef>>& GetDefinitions() const noexcept
    {
        return m_definitions;
    }

    // Reads the "DifficultyDef" blocks of one "*.difficulty" stream from its
    // position on and adds each. The first block of another kind, or one
    // that does not read, ends the stream (that block is dropped, the ones
    // before it stay); false then, logged. Returns how many were added.
    uint32_t LoadStream(Varn::SeekableStream& stream, const char* source, bool& complete);

    // ---- The world ----
    // Remembers the world and whether its mission is a survival mission,
    // then lowers the players' score multipliers to the current factor,
    // sets the ships' and the core's health and the managers' money and
    // ammunition factors. Without a current definition or a world, nothing
    // changes.
    void ApplyToWorld(World* world);
    // Every player's ship: maximum health from its blueprint times the
    // factor (times the multiplayer factor with more than one player), and
    // its money-from-debris factor. A player without a ship is passed over.
    void ApplySpaceshipHealth();
    // The core's maximum health from its blueprint plus the bought shield
    // upgrades, times the factor; only with a mission and a valid core.
    void ApplyCoreHealth();
    // At an intermission: the core regains up to the regeneration factor of
    // its maximum, never beyond the cap factor of it.
    void ApplyCoreRegeneration();
    // At the survival intermission of that count: switch to the definition
    // the current one names once the count reaches its threshold. The chosen
    // name stays as it is.
    void AdvanceSurvivalDifficulty(uint32_t intermissionCount);
    // The world forgets itself here when it goes.
    void ClearWorld() noexcept { m_world = nullptr; }
    World* GetWorld() const noexcept { return m_world; }
    bool IsSurvival() const noexcept { return m_survival; }
    float GetMultiplayerSpaceshipFactor() const noexcept { return m_multiplayerSpaceshipFactor; }

    // ---- The current definition (defaults of a new definition while none is current) ----
    float GetAdditionalIntermissionMoney() const;
    float GetIntermissionSurvivalTime() const;
    bool GetSurvivalStopTimer() const;
    float GetCoreHealthFactor() const;
    float GetMoneyFromDebrisFactor() const;

private:
    // The current definition, or a new definition's defaults while none is current.
    const DifficultyDef& CurrentOrDefaults() const;
    // The current definition's field, or its survival twin in a survival
    // mission; the normal default without a current definition.
    float Factor(float DifficultyDef::*normal, float DifficultyDef::*survival) const;

    Varn::Vector<Varn::SharedPtr<DifficultyDef>> m_definitions;
    DifficultyDef* m_current = nullptr;
    Varn::UtfString m_difficultyName;
    float m_multiplayerSpaceshipFactor = 0.7f;
    World* m_world = nullptr;
    bool m_survival = false;
};

class DifficultyLoader : public Varn::ScriptLoader
{
public:
    explicit DifficultyLoader(float loadingOrder) : Varn::ScriptLoader(loadingOrder, "*.difficulty") {}
    // Hands the file's definitions to the database (nothing without one).
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName) override;
};
} // namespace Tarvik
