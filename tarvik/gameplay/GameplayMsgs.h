#pragma once
// Routed messages of the gameplay managers: a highlight clip asked for by the
// mission, a pad vibration, a player's ask for the next wave, and an entity
// to be destroyed by the entity system.
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"

#include <cstdint>
#include <utility>

namespace Tarvik
{
// Records the named highlight over the given seconds before and after now.
class RecordHighlightEventMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RecordHighlightEventMsg")
    RecordHighlightEventMsg(float secondsBefore, float secondsAfter, const Varn::UtfString& name)
        : m_secondsBefore(secondsBefore), m_secondsAfter(secondsAfter), m_name(name)
    {
    }
    float m_secondsBefore;
    float m_secondsAfter;
    Varn::UtfString m_name;
};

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
class RemoveEntityMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RemoveEntityMsg")
    explicit RemoveEntityMsg(uint32_t entity) : m_entity(entity) {}
    uint32_t m_entity;
};

// A pad vibration (left and right motor, duration) for the players of the
// target code: 1 the first player, 2 the second one, 4 every player.
class VibrateMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("VibrateMsg")
    static constexpr uint32_t FIRST_PLAYER = 1;
    static constexpr uint32_t SECOND_PLAYER = 2;
    static constexpr uint32_t ALL_PLAYERS = 4;

    VibrateMsg(float left, float right, float duration, uint32_t target)
        : m_left(left), m_right(right), m_duration(duration), m_target(target)
    {
    }
    float m_left;
    float m_right;
    float m_duration;
    uint32_t m_target;
};
// A player asks for the next wave to come now (build mode, when permitted);
// the running intermission ends or first takes a checkpoint save.
class NextWaveMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("NextWaveMsg")
};

// Plan every path again (the graph changed, or a planner setting did).
class UpdateAllPathsMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("UpdateAllPathsMsg")
};

// The services' messages to the HUD: the minimap's material, a dialog to
// show, a dialog to hide (by the localisation id it was shown with), the
// cutscene stripes and the money bar's highlight.
class ChangeMinimapMaterialMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ChangeMinimapMaterialMsg")
    explicit ChangeMinimapMaterialMsg(Varn::UtfString material) : m_material(std::move(material)) {}
    Varn::UtfString m_material;
};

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

class HideDialogMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("HideDialogMsg")
    explicit HideDialogMsg(Varn::UtfString dialogId) : m_dialogId(std::move(dialogId)) {}
    Varn::UtfString m_dialogId;
};

class CutsceneStripesChangedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("CutsceneStripesChangedMsg")
    explicit CutsceneStripesChangedMsg(bool visible) : m_visible(visible) {}
    bool m_visible;
};

class HighlightMoneyBarMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("HighlightMoneyBarMsg")
    explicit HighlightMoneyBarMsg(bool on) : m_on(on) {}
    bool m_on;
};

// A boss's path as the boss movement service decides it: accepted, rejected,
// asked for, or to be shown.
#define TARVIK_BOSS_PATH_MSG(Name)                                                                           \
    class Name : public Varn::Cms::Message                                                                   \
    {                                                                                                        \
    public:                                                                                                  \
        VARN_SELF_AWARE_TYPE(#Name)                                                                          \
        explicit Name(uint32_t boss) : m_boss(boss) {}                                                       \
        uint32_t m_boss;                                                                                     \
    };
TARVIK_BOSS_PATH_MSG(AcceptPathMsg)
TARVIK_BOSS_PATH_MSG(RejectPathMsg)
TARVIK_BOSS_PATH_MSG(RequestBossPathMsg)
TARVIK_BOSS_PATH_MSG(ShowBossPathMsg)
#undef TARVIK_BOSS_PATH_MSG

// Effects the effect service spawns or attaches later: a group of effects
// (by its name id) on an entity, or one effect blueprint on an entity's bone
// (the empty name's id for none).
class AttachEffectsMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("AttachEffectsMsg")
    AttachEffectsMsg(uint32_t group, uint32_t entity) : m_group(group), m_entity(entity) {}
    uint32_t m_group;
    uint32_t m_entity;
};

class SpawnEffectsMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SpawnEffectsMsg")
    SpawnEffectsMsg(uint32_t group, uint32_t entity) : m_group(group), m_entity(entity) {}
    uint32_t m_group;
    uint32_t m_entity;
};

class SpawnDelayedEffectMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SpawnDelayedEffectMsg")
    SpawnDelayedEffectMsg(uint32_t blueprint, uint32_t entity, uint32_t bone)
        : m_blueprint(blueprint), m_entity(entity), m_bone(bone)
    {
    }
    uint32_t m_blueprint;
    uint32_t m_entity;
    uint32_t m_bone;
};

// The entity service's own later work on an entity: a destroy pattern (by
// its name id) to play, a separation region to take away.
class RequestDestroyPatternMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RequestDestroyPatternMsg")
    RequestDestroyPatternMsg(uint32_t entity, uint32_t pattern) : m_entity(entity), m_pattern(pattern) {}
    uint32_t m_entity;
    uint32_t m_pattern;
};

class RemoveSeparationRegionMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RemoveSeparationRegionMsg")
    explicit RemoveSeparationRegionMsg(uint32_t entity) : m_entity(entity) {}
    uint32_t m_entity;
};
} // namespace Tarvik
