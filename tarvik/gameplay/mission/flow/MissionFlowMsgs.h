#pragma once
// The routed messages of the mission flow: those its blocks send to the
// path planner, the mission and the other systems, and those the flow
// itself handles.
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/entity/Entity.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>

namespace Tarvik
{
class FormationData;

// The unit joins the named path.
class AddUnitToPathMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("AddUnitToPathMsg")
    AddUnitToPathMsg(const Varn::UtfString& pathName, Varn::Entity unit) : m_pathName(pathName), m_unit(unit)
    {
    }

    Varn::UtfString m_pathName;
    Varn::Entity m_unit;
};

// The unit leaves the named path.
class RemoveUnitFromPathMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RemoveUnitFromPathMsg")
    RemoveUnitFromPathMsg(const Varn::UtfString& pathName, Varn::Entity unit)
        : m_pathName(pathName), m_unit(unit)
    {
    }

    Varn::UtfString m_pathName;
    Varn::Entity m_unit;
};

// A wave is to take the unit; only the part of the name before the first
// "&" names the wave.
class InjectUnitToWaveMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("InjectUnitToWaveMsg")
    InjectUnitToWaveMsg(const Varn::UtfString& waveName, Varn::Entity unit)
        : m_waveName(waveName), m_unit(unit)
    {
    }

    Varn::UtfString m_waveName;
    Varn::Entity m_unit;
};

// Plan the named path again (or, sent by a wave to itself, set up its paths).
class UpdatePathMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("UpdatePathMsg")
    explicit UpdatePathMsg(const Varn::UtfString& pathName) : m_pathName(pathName) {}

    Varn::UtfString m_pathName;
};

// Show or hide the named path.
class DisplayPathMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("DisplayPathMsg")
    DisplayPathMsg(const Varn::UtfString& pathName, bool display) : m_pathName(pathName), m_display(display)
    {
    }

    Varn::UtfString m_pathName;
    bool m_display;
};

// Whether the path planner shows path changes.
class DisplayPathChangeMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("DisplayPathChangeMsg")
    explicit DisplayPathChangeMsg(bool display) : m_display(display) {}

    bool m_display;
};

// Every path is planned again.
class UpdateAllPathsMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("UpdateAllPathsMsg")
};

// Take the danger effects off every tower.
class RemoveAllDangerEffectsMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RemoveAllDangerEffectsMsg")
};

// Give back every navigation node reserved around entities.
class UnReserveAllGridAroundEntitiesMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("UnReserveAllGridAroundEntitiesMsg")
};

// An intermission begins: the HUD opens its panel, the path views show the
// coming paths.
class IntermissionStartMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("IntermissionStartMsg")
};

// The intermission is over: what its start showed goes away.
class IntermissionEndMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("IntermissionEndMsg")
};

// The path planner drops what the waves before the intermission left behind.
// The name's spelling is kept: it is the message's type id.
class ResetOnIntermissonMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ResetOnIntermissonMsg")
};

// Which intermission this is, of how many, for the HUD's panel.
class CurrentIntermissionInfoMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("CurrentIntermissionInfoMsg")
    CurrentIntermissionInfoMsg(int32_t current, int32_t count) : m_current(current), m_count(count) {}

    int32_t m_current;
    int32_t m_count;
};

// A saved mission is back: the towers' laser fences are raised again.
class RestoreLaserFencesMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RestoreLaserFencesMsg")
};

// Where the start block places the player and the core.
class InitialDataMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("InitialDataMsg")
    InitialDataMsg() = default;
    InitialDataMsg(const Varn::Math::Vector3<float>& playerPosition,
                   const Varn::Math::Quaternion<float>& playerOrientation,
                   const Varn::Math::Vector3<float>& corePosition,
                   const Varn::Math::Quaternion<float>& coreOrientation, bool coreSpawnFromScript,
                   bool playerSpawnFromScript)
        : m_playerPosition(playerPosition), m_playerOrientation(playerOrientation),
          m_corePosition(corePosition), m_coreOrientation(coreOrientation),
          m_coreSpawnFromScript(coreSpawnFromScript), m_playerSpawnFromScript(playerSpawnFromScript)
    {
    }

    Varn::Math::Vector3<float> m_playerPosition{0.0f, 0.0f, 0.0f};
    Varn::Math::Quaternion<float> m_playerOrientation;
    Varn::Math::Vector3<float> m_corePosition{0.0f, 0.0f, 0.0f};
    Varn::Math::Quaternion<float> m_coreOrientation;
    bool m_coreSpawnFromScript = false;
    bool m_playerSpawnFromScript = false;
};

// Stops the flow: running blocks still run, nothing enters or leaves.
class StopMissionFlowMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("StopMissionFlowMsg")
};

// Shows or hides the path of the named ground, air or transport wave.
class ChangeDisplayWavePathMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ChangeDisplayWavePathMsg")
    ChangeDisplayWavePathMsg(const Varn::UtfString& waveName, bool display)
        : m_waveName(waveName), m_display(display)
    {
    }

    Varn::UtfString m_waveName;
    bool m_display;
};

// Hands the mission's formation register to whoever keeps a link to it.
class RegisterFormationsMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RegisterFormationsMsg")
    explicit RegisterFormationsMsg(FormationData* formations) : m_formations(formations) {}

    // Not owned: the mission logic keeps it.
    FormationData* m_formations;
};

// A script adds or removes a game rule by name.
class AddGameRulesMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("AddGameRulesMsg")
    explicit AddGameRulesMsg(const Varn::UtfString& ruleName) : m_ruleName(ruleName) {}

    Varn::UtfString m_ruleName;
};

class RemoveGameRulesMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RemoveGameRulesMsg")
    explicit RemoveGameRulesMsg(const Varn::UtfString& ruleName) : m_ruleName(ruleName) {}

    Varn::UtfString m_ruleName;
};

// A script replaces the content of a wave: one enemy entry from these values.
struct WaveParameters
{
    Varn::UtfString waveName;
    Varn::UtfString spawnPoint;
    float waveDelay = 0.0f;
    Varn::UtfString blueprint;
    Varn::UtfString secondName;
    Varn::UtfString thirdName;
    float entryDelay = 0.0f;
    int32_t count = 0;
};

class SetGroundWaveParametersMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SetGroundWaveParametersMsg")
    explicit SetGroundWaveParametersMsg(const WaveParameters& parameters) : m_parameters(parameters) {}

    WaveParameters m_parameters;
};

class SetAirWaveParametersMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SetAirWaveParametersMsg")
    explicit SetAirWaveParametersMsg(const WaveParameters& parameters) : m_parameters(parameters) {}

    WaveParameters m_parameters;
};
} // namespace Tarvik
