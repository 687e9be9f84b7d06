#pragma once
// Routed messages of the gameplay managers: a highlight clip asked for by the
// mission, a pad vibration, a player's ask for the next wave, and an entity
// to be destroyed by the entity system.
#include "varn/UtfString.h"
#include "varn/cms/Message.h"

#include <cstdint>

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
} // namespace Tarvik
