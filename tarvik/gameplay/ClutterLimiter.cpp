#include "tarvik/gameplay/ClutterLimiter.h"

#include "tarvik/app/cmd/CmdArgs.h"
#include "tarvik/graphics/DebugOverlayInjector.h"

#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/app/console/Console.h"
#include "varn/base/Errors.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Tarvik
{
namespace
{
constexpr const char* DISABLED_TIMER_KEY = "bullet_disabled_timer_lvl";
constexpr const char* MAXIMUM_KEY = "bullet_maximum_lvl";

void LogConfigError(const std::string& text)
{
    Varn::Log(("Error: ammo limits: " + text).c_str(), VARN_SOURCE, __LINE__);
}

// The whole value as a finite decimal number.
bool ReadNumber(const Varn::UtfString& text, float& value)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double read = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE || !std::isfinite(read) || std::fabs(read) > FLT_MAX)
        return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')
        ++end;
    if (*end != '\0')
        return false;
    value = static_cast<float>(read);
    return true;
}

bool ReadEntry(const Varn::PTree::Child& entry, const char* section, float& value)
{
    if (ReadNumber(entry.second.Value(), value))
        return true;
    LogConfigError(std::string(section) + " " + entry.first.c_str() + " \"" + entry.second.Value().c_str() +
                   "\" is not a number");
    return false;
}

std::string FormatFloat(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    return text;
}
} // namespace

float WeaknessState::GetRampValue() const
{
    return std::max(m_rampStart, std::min(m_timer, m_rampEnd)) * m_slope + m_intercept;
}

float WeaknessState::GetScaler() const
{
    if (m_timer < m_rampStart)
        return 0.0f;
    return GetRampValue();
}

ClutterLimiter::ClutterLimiter() : m_debugCommand(new Varn::ConsoleCommandHandle())
{
    m_debugCommand->Register(DEBUG_COMMAND, [this](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
                             { OnDebugCommand(words); });
}

ClutterLimiter::~ClutterLimiter()
{
    m_debugCommand->Unregister();
}

void ClutterLimiter::OnDebugCommand(const Varn::Vector<Varn::UtfString>& words)
{
    // Word 0 is the command's name: exactly one argument, read as a boolean.
    bool on = false;
    if (words.size() == 2 && ParseBoolWord(words[1], on))
        m_debug = on;
}

bool ClutterLimiter::LoadConfig(Varn::SeekableStream& stream)
{
    Varn::PTree tree;
    const bool parsed = Varn::PTreeReaderKvp(tree).Read(stream);
    if (!parsed)
        LogConfigError("the file is not a key/value text");

    if (const Varn::PTree* limits = tree.FindChild("ammo_limits"))
    {
        for (const Varn::PTree::Child& entry : *limits)
        {
            float limit = 0.0f;
            if (ReadEntry(entry, "ammo_limits", limit))
                SetAmmoLimit(Varn::IdString(entry.first.c_str()).GetValue(), limit);
        }
    }

    int32_t highest = -1;
    if (const Varn::PTree* weakness = tree.FindChild("weakness_parameters"))
    {
        for (const Varn::PTree::Child& entry : *weakness)
        {
            const std::string key = entry.first.c_str();
            const bool disabledTimer = key.find(DISABLED_TIMER_KEY) != std::string::npos;
            if (!disabledTimer && key.find(MAXIMUM_KEY) == std::string::npos)
                continue;
            // The level is the key's last character; a key without a level
            // digit names no level at all.
            const char last = key.back();
            if (last < '1' || last > '9')
            {
                LogConfigError("weakness_parameters " + key + " names no level 1 to 9");
                continue;
            }
            float value = 0.0f;
            if (!ReadEntry(entry, "weakness_parameters", value))
                continue;
            const int32_t level = last - '0';
            if (m_weaknessLevels.size() < static_cast<size_t>(level))
                m_weaknessLevels.resize(static_cast<size_t>(level));
            WeaknessLevel& slot = m_weaknessLevels[static_cast<size_t>(level - 1)];
            (disabledTimer ? slot.bullet_disabled_timer : slot.bullet_maximum) = value;
            highest = std::max(highest, level - 1);
        }
        if (const Varn::PTree* cooldown = weakness->FindChild("death_cooldown"))
        {
            float value = 0.0f;
            if (ReadNumber(cooldown->Value(), value))
                m_deathCooldown = value;
            else
                LogConfigError("weakness_parameters death_cooldown is not a number");
        }
        if (const Varn::PTree* interpolation = weakness->FindChild("interpolator_timer"))
        {
            float value = 0.0f;
            if (ReadNumber(interpolation->Value(), value))
                m_interpolationTime = value;
            else
                LogConfigError("weakness_parameters interpolator_timer is not a number");
        }
    }
    m_highestLevel = std::max(highest, 0);
    return parsed;
}

void ClutterLimiter::SetAmmoLimit(uint32_t tag, float limit)
{
    auto at = std::lower_bound(m_ammoLimits.begin(), m_ammoLimits.end(), tag,
                               [](const AmmoLimit& held, uint32_t key) { return held.tag < key; });
    if (at != m_ammoLimits.end() && at->tag == tag)
        at->limit = limit;
    else
        m_ammoLimits.insert(at, AmmoLimit{tag, limit});
}

float ClutterLimiter::GetAmmoLimit(uint32_t tag) const
{
    auto at = std::lower_bound(m_ammoLimits.begin(), m_ammoLimits.end(), tag,
                               [](const AmmoLimit& held, uint32_t key) { return held.tag < key; });
    return at != m_ammoLimits.end() && at->tag == tag ? at->limit : FLT_MAX;
}

void ClutterLimiter::ResetTotals()
{
    for (PlayerTotals& player : m_totals)
        for (TagTotal& total : player.totals)
            total.total = 0.0f;
}

void ClutterLimiter::SetTotal(const void* playerKey, uint32_t tag, float total)
{
    auto at = std::lower_bound(m_totals.begin(), m_totals.end(), playerKey,
                               [](const PlayerTotals& held, const void* key) { return held.key < key; });
    if (at == m_totals.end() || at->key != playerKey)
        at = m_totals.insert(at, PlayerTotals{playerKey, {}});
    for (TagTotal& held : at->totals)
    {
        if (held.tag == tag)
        {
            held.total = total;
            return;
        }
    }
    at->totals.push_back(TagTotal{tag, total});
}

float ClutterLimiter::GetTotal(const void* playerKey, uint32_t tag) const
{
    auto at = std::lower_bound(m_totals.begin(), m_totals.end(), playerKey,
                               [](const PlayerTotals& held, const void* key) { return held.key < key; });
    if (at == m_totals.end() || at->key != playerKey)
        return 0.0f;
    for (const TagTotal& held : at->totals)
        if (held.tag == tag)
            return held.total;
    return 0.0f;
}

float ClutterLimiter::GetScaler(const void* playerKey) const
{
    const WeaknessState* state = FindWeakness(playerKey);
    return state != nullptr ? state->GetScaler() : 1.0f;
}

const WeaknessState* ClutterLimiter::FindWeakness(const void* playerKey) const
{
    const auto found = m_weakness.find(playerKey);
    return found != m_weakness.end() ? &found->second : nullptr;
}

bool ClutterLimiter::CanFire(const void* playerKey, uint32_t tag) const
{
    return GetAmmoLimit(tag) * m_globalLimitFactor * GetScaler(playerKey) > GetTotal(playerKey, tag);
}

float ClutterLimiter::RaiseWeakness(const void* playerKey, uint8_t amount)
{
    WeaknessState& state = m_weakness[playerKey];
    state.m_level = std::min(state.m_level + static_cast<int32_t>(amount), m_highestLevel);
    state.m_timeStamp = m_clock;
    state.m_timer = 0.0f;
    // Without configured levels there is no weakness to ramp through.
    if (static_cast<size_t>(state.m_level) >= m_weaknessLevels.size())
        return state.m_intercept;
    const WeaknessLevel& level = m_weaknessLevels[static_cast<size_t>(state.m_level)];
    state.m_rampStart = level.bullet_disabled_timer;
    state.m_rampEnd = state.m_rampStart + m_interpolationTime;
    // Without an interpolation time the scaler jumps to the level's maximum
    // when the disabled time is over.
    const float span = state.m_rampEnd - state.m_rampStart;
    state.m_slope = span != 0.0f ? level.bullet_maximum / span : 0.0f;
    state.m_intercept = level.bullet_maximum - state.m_slope * state.m_rampEnd;
    return state.m_intercept;
}

void ClutterLimiter::StepWeakness(float dt)
{
    for (auto& entry : m_weakness)
    {
        WeaknessState& state = entry.second;
        if (state.m_timer > m_deathCooldown)
        {
            const int32_t level = std::max(state.m_level - 1, 0);
            if (level != state.m_level && level < m_highestLevel &&
                static_cast<size_t>(level) < m_weaknessLevels.size())
            {
                // From the value reached now to the lower level's maximum
                // over the interpolation time (at once without one).
                const float from = state.GetRampValue();
                const float to = m_weaknessLevels[static_cast<size_t>(level)].bullet_maximum;
                state.m_rampStart = 0.0f;
                state.m_rampEnd = m_interpolationTime;
                state.m_slope = m_interpolationTime != 0.0f ? (to - from) / m_interpolationTime : 0.0f;
                state.m_intercept = to - state.m_slope * m_interpolationTime;
                state.m_timer = 0.0f;
            }
            state.m_level = level;
        }
        state.m_timer += dt;
    }
}

Varn::UtfString ClutterLimiter::GetDebugText() const
{
    std::string text = "Clutter limiter:\n";
    for (const auto& entry : m_weakness)
    {
        const WeaknessState& state = entry.second;
        text += "WeaknessLevel: " + std::to_string(std::min(m_highestLevel, state.m_level) + 1) +
                ", ClutterLimitScaler: " + FormatFloat(state.GetScaler()) + "\n";
    }
    return Varn::UtfString(text.c_str());
}

void ClutterLimiter::Update(float dt)
{
    StepWeakness(dt);
    // A negative or non-finite step leaves the clock where it is.
    if (dt > 0.0f && std::isfinite(dt))
        m_clock += static_cast<uint64_t>(static_cast<double>(dt) * 1000000.0);
    if (m_debug)
    {
        static const float WHITE[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        DebugOverlayInjector::GetInstance().AddTextLines(10.0f, 200.0f, 16.0f, GetDebugText(), WHITE);
    }
}
} // namespace Tarvik
