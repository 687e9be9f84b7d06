#pragma once
// Routed messages of the gameplay managers: a highlight clip asked for by the
// mission, a pad vibration, a player's ask for the next wave, and an entity
// to be destroyed by the entity system.
#include "tarvik/gameplay/RoutedMsgDecl.h"
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <utility>

namespace Tarvik
{
// Records the named highlight over the given seconds before and after now.
#define TARVIK_RECORD_HIGHLIGHT_EVENT_FIELDS(F)                                                              \
    F(float, SecondsBefore, secondsBefore) F(float, SecondsAfter, secondsAfter) F(Varn::UtfString, Name, name)
TARVIK_ROUTED_MSG(RecordHighlightEventMsg, TARVIK_RECORD_HIGHLIGHT_EVENT_FIELDS)

// An effect to spawn free in the world (the effect service spawns it): the
// blueprint's name hash, the position and the orientation.
class SpawnEffectMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SpawnEffectMsg")
    SpawnEffectMsg() = default;
    SpawnEffectMsg(uint32_t blueprint, const Varn::Math::Vector3<float>& position,
                   const Varn::Math::Quaternion<float>& rotation)
        : m_blueprint(blueprint), m_position(position), m_rotation(rotation)
    {
    }
    uint32_t m_blueprint = 0;
    Varn::Math::Vector3<float> m_position = Varn::Math::Vector3<float>::ZERO;
    Varn::Math::Quaternion<float> m_rotation;
};

// The entity system destroys the entity (waves post it for their end points
// and for units they give up).
#define TARVIK_REMOVE_ENTITY_FIELDS(F) F(uint32_t, Entity, entity)
TARVIK_ROUTED_MSG(RemoveEntityMsg, TARVIK_REMOVE_ENTITY_FIELDS)

// A pad vibration (left and right motor, duration) for the players of the
// target code: 1 the first player, 2 the second one, 4 every player.
#define TARVIK_VIBRATE_FIELDS(F)                                                                             \
    F(float, Left, left) F(float, Right, right) F(float, Duration, duration) F(uint32_t, Target, target)
#define TARVIK_VIBRATE_TARGETS(C)                                                                            \
    C(uint32_t, FIRST_PLAYER, 1) C(uint32_t, SECOND_PLAYER, 2) C(uint32_t, ALL_PLAYERS, 4)
TARVIK_ROUTED_MSG_WITH_CONSTANTS(VibrateMsg, TARVIK_VIBRATE_FIELDS, TARVIK_VIBRATE_TARGETS)

// A player asks for the next wave to come now (build mode, when permitted);
// the running intermission ends or first takes a checkpoint save.
TARVIK_EMPTY_MSG(NextWaveMsg)

// Plan every path again (the graph changed, or a planner setting did).
TARVIK_EMPTY_MSG(UpdateAllPathsMsg)

// The services' messages to the HUD: the minimap's material, a dialog to
// show, a dialog to hide (by the localisation id it was shown with), the
// cutscene stripes and the money bar's highlight.
#define TARVIK_CHANGE_MINIMAP_MATERIAL_FIELDS(F) F(Varn::UtfString, Material, material)
TARVIK_ROUTED_MSG(ChangeMinimapMaterialMsg, TARVIK_CHANGE_MINIMAP_MATERIAL_FIELDS)

// A dialog window for the HUD's dialog queue: its template under
// "common.dialogs" of "gui/hud/hud", its text (also the dialog's identity),
// its voice, its queue priority (the script's priority in thousandths), how
// long it stays at least, whether it stays until hidden, whether its queue
// timeout runs on game time, whether it jumps its priority's queue and cuts
// off a running dialog of no higher priority, and how long it may wait in
// the queue (0: for ever). Reflected, so data can fill it by field name.
class ShowDialogCommandMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ShowDialogCommandMsg")
    Varn::UtfString m_guiId;
    Varn::UtfString m_localizationId{"NO_LOCALIZATION"};
    Varn::UtfString m_soundName;
    int32_t m_priority = 0;
    float m_duration = 0.0f;
    bool m_infinite = false;
    bool m_slowdown = false;
    bool m_interrupt = false;
    float m_timeout = 0.0f;
};

#define TARVIK_HIDE_DIALOG_FIELDS(F) F(Varn::UtfString, DialogId, dialogId)
TARVIK_ROUTED_MSG(HideDialogMsg, TARVIK_HIDE_DIALOG_FIELDS)

#define TARVIK_CUTSCENE_STRIPES_CHANGED_FIELDS(F) F(bool, Visible, visible)
TARVIK_ROUTED_MSG(CutsceneStripesChangedMsg, TARVIK_CUTSCENE_STRIPES_CHANGED_FIELDS)

#define TARVIK_HIGHLIGHT_MONEY_BAR_FIELDS(F) F(bool, On, on)
TARVIK_ROUTED_MSG(HighlightMoneyBarMsg, TARVIK_HIGHLIGHT_MONEY_BAR_FIELDS)

// A boss's path as the boss movement service decides it: accepted, rejected,
// asked for, or to be shown.
#define TARVIK_BOSS_PATH_FIELDS(F) F(uint32_t, Boss, boss)
TARVIK_ROUTED_MSG(AcceptPathMsg, TARVIK_BOSS_PATH_FIELDS)
TARVIK_ROUTED_MSG(RejectPathMsg, TARVIK_BOSS_PATH_FIELDS)
TARVIK_ROUTED_MSG(RequestBossPathMsg, TARVIK_BOSS_PATH_FIELDS)
TARVIK_ROUTED_MSG(ShowBossPathMsg, TARVIK_BOSS_PATH_FIELDS)

// Effects the effect service spawns or attaches later: a group of effects
// (by its name id) on an entity, or one effect blueprint on an entity's bone
// (the empty name's id for none).
#define TARVIK_ATTACH_EFFECTS_FIELDS(F) F(uint32_t, Group, group) F(uint32_t, Entity, entity)
TARVIK_ROUTED_MSG(AttachEffectsMsg, TARVIK_ATTACH_EFFECTS_FIELDS)

#define TARVIK_SPAWN_EFFECTS_FIELDS(F) F(uint32_t, Group, group) F(uint32_t, Entity, entity)
TARVIK_ROUTED_MSG(SpawnEffectsMsg, TARVIK_SPAWN_EFFECTS_FIELDS)

#define TARVIK_SPAWN_DELAYED_EFFECT_FIELDS(F)                                                                \
    F(uint32_t, Blueprint, blueprint) F(uint32_t, Entity, entity) F(uint32_t, Bone, bone)
TARVIK_ROUTED_MSG(SpawnDelayedEffectMsg, TARVIK_SPAWN_DELAYED_EFFECT_FIELDS)

// The entity service's own later work on an entity: a destroy pattern (by
// its name id) to play, a separation region to take away.
#define TARVIK_REQUEST_DESTROY_PATTERN_FIELDS(F) F(uint32_t, Entity, entity) F(uint32_t, Pattern, pattern)
TARVIK_ROUTED_MSG(RequestDestroyPatternMsg, TARVIK_REQUEST_DESTROY_PATTERN_FIELDS)

#define TARVIK_REMOVE_SEPARATION_REGION_FIELDS(F) F(uint32_t, Entity, entity)
TARVIK_ROUTED_MSG(RemoveSeparationRegionMsg, TARVIK_REMOVE_SEPARATION_REGION_FIELDS)
} // namespace Tarvik
