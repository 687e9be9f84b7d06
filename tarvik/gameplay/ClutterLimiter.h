#pragma once
// Keeps the enemy ammunition on each player's screen within limits. The
// ammunition manager writes, every frame, how many clutter points of each
// clutter tag each player sees; a weapon that limits its clutter asks
// CanFire before firing where a player can see it. After a player's ship is
// destroyed the player's limits drop for a while ("weakness"): nothing may
// fire for the level's disabled time, then the limit scaler ramps up to the
// level's maximum, and every death cooldown the player steps one level down.
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

#include <cstdint>
#include <memory>

namespace Varn
{
class ConsoleCommandHandle;
class SeekableStream;
class UtfString;
} // namespace Varn

namespace Tarvik
{
struct WeaknessLevel
{
    float bullet_disabled_timer = 0.0f;
    float bullet_maximum = 0.0f;
};

// One player's weakness: the scaler is 0 before the ramp starts, then runs
// along the line slope x t + intercept between the ramp's start and end.
struct WeaknessState
{
    float m_rampStart = 0.0f;
    float m_rampEnd = 1000.0f;
    float m_lowest = -3.4028235e38f;
    float m_highest = 3.4028235e38f;
    float m_slope = 0.0f;
    float m_intercept = 1.0f;
    int32_t m_level = 0;
    // The limiter's clock at the last raise.
    uint64_t m_timeStamp = 0;
    // Seconds since the last level change.
    float m_timer = 0.0f;

    float GetScaler() const;
    // The line's value at the timer clamped into the ramp.
    float GetRampValue() const;
};

class ClutterLimiter
{
public:
    static constexpr const char* DEBUG_COMMAND = "show_debug_clutter_stats";

    ClutterLimiter();
    ~ClutterLimiter();
    ClutterLimiter(const ClutterLimiter&) = delete;
    ClutterLimiter& operator=(const ClutterLimiter&) = delete;

    // Reads "ammo_limits" (clutter tag to limit) and "weakness_parameters"
    // (numbered levels "bullet_disabled_timer_lvlN" and "bullet_maximum_lvlN"
    // with N 1 to 9, "death_cooldown", "interpolator_timer"). A value that is
    // not a finite number, and a level key not ending in 1 to 9, is logged
    // and skipped. False, logged, when the text is not a key/value file;
    // what was read before stays.
    bool LoadConfig(Varn::SeekableStream& stream);

    void SetAmmoLimit(uint32_t tag, float limit);
    // Infinite for a tag without a limit.
    float GetAmmoLimit(uint32_t tag) const;

    // Every stored total back to 0; the entries stay.
    void ResetTotals();
    void SetTotal(const void* playerKey, uint32_t tag, float total);
    // 0 when the player or the tag has none.
    float GetTotal(const void* playerKey, uint32_t tag) const;
    // Whether the player's budget of the tag allows one more shot.
    bool CanFire(const void* playerKey, uint32_t tag) const;

    // The player's ship was destroyed: the player's weakness goes up by
    // amount levels (at most to the highest) and its ramp starts again.
    // Returns the ramp's intercept; without levels the scaler stays 1.
    float RaiseWeakness(const void* playerKey, uint8_t amount);
    // 1 for a player without a weakness state.
    float GetScaler(const void* playerKey) const;
    const WeaknessState* FindWeakness(const void* playerKey) const;

    // Weakness steps, then the clock; with the debug flag the listing goes
    // to the debug overlay.
    void Update(float dt);
    void StepWeakness(float dt);
    // "Clutter limiter:\n" and a line per weakness state in key order.
    Varn::UtfString GetDebugText() const;

    // The difficulty's factor of every limit; 1 until a difficulty sets it.
    float GetGlobalLimitFactor() const noexcept { return m_globalLimitFactor; }
    void SetGlobalLimitFactor(float factor) noexcept { m_globalLimitFactor = factor; }

    const Varn::Vector<WeaknessLevel>& GetWeaknessLevels() const noexcept { return m_weaknessLevels; }
    int32_t GetHighestLevel() const noexcept { return m_highestLevel; }
    float GetDeathCooldown() const noexcept { return m_deathCooldown; }
    float GetInterpolationTime() const noexcept { return m_interpolationTime; }
    uint64_t GetClock() const noexcept { return m_clock; }
    bool IsDebugShown() const noexcept { return m_debug; }

private:
    struct AmmoLimit
    {
        uint32_t tag;
        float limit;
    };
    struct TagTotal
    {
        uint32_t tag;
        float total;
    };
    struct PlayerTotals
    {
        const void* key;
        Varn::Vector<TagTotal> totals;
    };

    void OnDebugCommand(const Varn::Vector<Varn::UtfString>& words);

    // Sorted by tag.
    Varn::Vector<AmmoLimit> m_ammoLimits;
    // Sorted by player key.
    Varn::Vector<PlayerTotals> m_totals;
    // Entry i is the file's level i + 1.
    Varn::Vector<WeaknessLevel> m_weaknessLevels;
    Varn::Map<const void*, WeaknessState> m_weakness;
    float m_deathCooldown = 0.0f;
    float m_interpolationTime = 0.0f;
    float m_globalLimitFactor = 1.0f;
    int32_t m_highestLevel = 0;
    // Microseconds of game time.
    uint64_t m_clock = 0;
    bool m_debug = false;
    std::unique_ptr<Varn::ConsoleCommandHandle> m_debugCommand;
};
} // namespace Tarvik
