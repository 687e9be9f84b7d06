#pragma once
// The routed messages of the mission flow: those its blocks send to the
// path planner, the mission and the other systems, and those the flow
// itself handles.
#include "tarvik/gameplay/RoutedMsgDecl.h"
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
#define TARVIK_ADD_UNIT_TO_PATH_FIELDS(F) F(Varn::UtfString, PathName, pathName) F(Varn::Entity, Unit, unit)
TARVIK_ROUTED_MSG(AddUnitToPathMsg, TARVIK_ADD_UNIT_TO_PATH_FIELDS)

// The unit leaves the named path.
#define TARVIK_REMOVE_UNIT_FROM_PATH_FIELDS(F)                                                               \
    F(Varn::UtfString, PathName, pathName) F(Varn::Entity, Unit, unit)
TARVIK_ROUTED_MSG(RemoveUnitFromPathMsg, TARVIK_REMOVE_UNIT_FROM_PATH_FIELDS)

// A wave is to take the unit; only the part of the name before the first
// "&" names the wave.
#define TARVIK_INJECT_UNIT_TO_WAVE_FIELDS(F)                                                                 \
    F(Varn::UtfString, WaveName, waveName) F(Varn::Entity, Unit, unit)
TARVIK_ROUTED_MSG(InjectUnitToWaveMsg, TARVIK_INJECT_UNIT_TO_WAVE_FIELDS)

// Plan the named path again (or, sent by a wave to itself, set up its paths).
#define TARVIK_UPDATE_PATH_FIELDS(F) F(Varn::UtfString, PathName, pathName)
TARVIK_ROUTED_MSG(UpdatePathMsg, TARVIK_UPDATE_PATH_FIELDS)

// Show or hide the named path.
#define TARVIK_DISPLAY_PATH_FIELDS(F) F(Varn::UtfString, PathName, pathName) F(bool, Display, display)
TARVIK_ROUTED_MSG(DisplayPathMsg, TARVIK_DISPLAY_PATH_FIELDS)

// Whether the path planner shows path changes.
#define TARVIK_DISPLAY_PATH_CHANGE_FIELDS(F) F(bool, Display, display)
TARVIK_ROUTED_MSG(DisplayPathChangeMsg, TARVIK_DISPLAY_PATH_CHANGE_FIELDS)

// Take the danger effects off every tower.
TARVIK_EMPTY_MSG(RemoveAllDangerEffectsMsg)

// Give back every navigation node reserved around entities.
TARVIK_EMPTY_MSG(UnReserveAllGridAroundEntitiesMsg)

// An intermission begins: the HUD opens its panel, the path views show the
// coming paths.
TARVIK_EMPTY_MSG(IntermissionStartMsg)

// The intermission is over: what its start showed goes away.
TARVIK_EMPTY_MSG(IntermissionEndMsg)

// The path planner drops what the waves before the intermission left behind.
// The name's spelling is kept: it is the message's type id.
TARVIK_EMPTY_MSG(ResetOnIntermissonMsg)

// Which intermission this is, of how many, for the HUD's panel.
#define TARVIK_CURRENT_INTERMISSION_INFO_FIELDS(F) F(int32_t, Current, current) F(int32_t, Count, count)
TARVIK_ROUTED_MSG(CurrentIntermissionInfoMsg, TARVIK_CURRENT_INTERMISSION_INFO_FIELDS)

// A saved mission is back: the towers' laser fences are raised again.
TARVIK_EMPTY_MSG(RestoreLaserFencesMsg)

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
TARVIK_EMPTY_MSG(StopMissionFlowMsg)

// Shows or hides the path of the named ground, air or transport wave.
#define TARVIK_CHANGE_DISPLAY_WAVE_PATH_FIELDS(F)                                                            \
    F(Varn::UtfString, WaveName, waveName) F(bool, Display, display)
TARVIK_ROUTED_MSG(ChangeDisplayWavePathMsg, TARVIK_CHANGE_DISPLAY_WAVE_PATH_FIELDS)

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
#define TARVIK_ADD_GAME_RULES_FIELDS(F) F(Varn::UtfString, RuleName, ruleName)
TARVIK_ROUTED_MSG(AddGameRulesMsg, TARVIK_ADD_GAME_RULES_FIELDS)

#define TARVIK_REMOVE_GAME_RULES_FIELDS(F) F(Varn::UtfString, RuleName, ruleName)
TARVIK_ROUTED_MSG(RemoveGameRulesMsg, TARVIK_REMOVE_GAME_RULES_FIELDS)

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

#define TARVIK_SET_GROUND_WAVE_PARAMETERS_FIELDS(F) F(WaveParameters, Parameters, parameters)
TARVIK_ROUTED_MSG(SetGroundWaveParametersMsg, TARVIK_SET_GROUND_WAVE_PARAMETERS_FIELDS)

#define TARVIK_SET_AIR_WAVE_PARAMETERS_FIELDS(F) F(WaveParameters, Parameters, parameters)
TARVIK_ROUTED_MSG(SetAirWaveParametersMsg, TARVIK_SET_AIR_WAVE_PARAMETERS_FIELDS)
} // namespace Tarvik
