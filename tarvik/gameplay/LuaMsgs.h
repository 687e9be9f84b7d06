#pragma once
// The routed messages gameplay scripts receive through the message bridge.
// Lua sees each as a class of the global namespace without a constructor:
// scripts only read the instances their handlers are given, through the
// getters below and __tostring ("<class name>:<address>").
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/math/Vector.h"
#include "varn/script/Lua.h"

#include <luabind/object.hpp>

#include <atomic>
#include <climits>
#include <cstdint>

namespace Tarvik
{
class CameraAnimationEndedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("CameraAnimationEndedMsg")
    explicit CameraAnimationEndedMsg(const Varn::UtfString& nodeAnimationName)
        : m_nodeAnimationName(nodeAnimationName)
    {
    }
    const Varn::UtfString& GetNodeAnimationName() const { return m_nodeAnimationName; }
    static void RegisterLua(Varn::Lua& lua);

    Varn::UtfString m_nodeAnimationName;
};

class CameraSplineEndedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("CameraSplineEndedMsg")
    explicit CameraSplineEndedMsg(const Varn::UtfString& splineName) : m_splineName(splineName) {}
    const Varn::UtfString& GetSplineName() const { return m_splineName; }
    static void RegisterLua(Varn::Lua& lua);

    Varn::UtfString m_splineName;
};

class DialogEndMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("DialogEndMsg")
    explicit DialogEndMsg(const Varn::UtfString& dialogId) : m_dialogId(dialogId) {}
    const Varn::UtfString& GetDialogId() const { return m_dialogId; }
    static void RegisterLua(Varn::Lua& lua);

    Varn::UtfString m_dialogId;
};

class HudControlsClosedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("HudControlsClosedMsg")
    static void RegisterLua(Varn::Lua& lua);
};

class InputMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("InputMsg")
    explicit InputMsg(uint32_t input) : m_input(input) {}
    uint32_t GetInput() const { return m_input; }
    static void RegisterLua(Varn::Lua& lua);

    // A game input code.
    uint32_t m_input;
};

// How many of the messages one sender's scripts posted are still on their
// way (in a router's queue, or being delivered); shared by the sender and its
// messages, which may end on another state's thread.
class ScriptMessageCount : public Varn::RefCounter
{
public:
    uint32_t Get() const noexcept { return m_live.load(std::memory_order_relaxed); }

private:
    friend class ScriptMessageTicket;
    std::atomic<uint32_t> m_live{0};
};

// A message's place in its sender's count, for as long as the message lives.
class ScriptMessageTicket
{
public:
    ScriptMessageTicket() = default;
    ScriptMessageTicket(const ScriptMessageTicket&) = delete;
    ScriptMessageTicket& operator=(const ScriptMessageTicket&) = delete;
    ~ScriptMessageTicket()
    {
        if (m_count != nullptr)
            m_count->m_live.fetch_sub(1, std::memory_order_relaxed);
    }
    void Take(const Varn::IntrusivePtr<ScriptMessageCount>& count)
    {
        if (m_count != nullptr || count == nullptr)
            return;
        m_count = count;
        m_count->m_live.fetch_add(1, std::memory_order_relaxed);
    }

private:
    Varn::IntrusivePtr<ScriptMessageCount> m_count;
};

class LuaEntityMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("LuaEntityMsg")
    LuaEntityMsg(const Varn::UtfString& msgName, uint32_t entityId) : m_msgName(msgName), m_entityId(entityId)
    {
    }
    const Varn::UtfString& GetMsgName() const { return m_msgName; }
    uint32_t GetEntityId() const { return m_entityId; }
    static void RegisterLua(Varn::Lua& lua);

    Varn::UtfString m_msgName;
    uint32_t m_entityId;
    ScriptMessageTicket m_ticket;
};

// Carries any Lua value from one script to another. The message keeps the
// value alive; given the state's owner (KeepState), it keeps the state open
// as well for as long as it waits in a router's queue, since a router may let
// its queue go after the world and its Lua state have gone.
class LuaGlobalMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("LuaGlobalMsg")
    LuaGlobalMsg(const Varn::UtfString& msgName, const luabind::object& object)
        : m_msgName(msgName), m_object(object)
    {
    }
    const Varn::UtfString& GetMsgName() const { return m_msgName; }
    const luabind::object& GetObject() const { return m_object; }
    void KeepState(const Varn::IntrusivePtr<Varn::Lua>& lua) { m_lua = lua; }
    static void RegisterLua(Varn::Lua& lua);

    Varn::UtfString m_msgName;
    // Declared before the value: released after it.
    Varn::IntrusivePtr<Varn::Lua> m_lua;
    luabind::object m_object;
    ScriptMessageTicket m_ticket;
};

// A blocking place is reported in whole units, truncated toward zero; a
// coordinate beyond the 32-bit range (never one of a level) is clamped to it.
inline int32_t BlockingCoordinate(float value) noexcept
{
    if (!(value > -2147483648.0f))
        return value != value ? 0 : INT32_MIN;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

// The towers and the place of a laser fence between them that would close
// the enemies' last path.
class PathBlockedFenceMsgData : public Varn::Cms::Message
{
public:
    PathBlockedFenceMsgData(uint32_t firstTowerId, uint32_t secondTowerId, int32_t x, int32_t y, int32_t z)
        : m_firstTowerId(firstTowerId), m_secondTowerId(secondTowerId), m_x(x), m_y(y), m_z(z)
    {
    }
    PathBlockedFenceMsgData(uint32_t firstTowerId, uint32_t secondTowerId,
                            const Varn::Math::Vector3<float>& position)
        : PathBlockedFenceMsgData(firstTowerId, secondTowerId, BlockingCoordinate(position.x),
                                  BlockingCoordinate(position.y), BlockingCoordinate(position.z))
    {
    }
    uint32_t GetFirstTowerId() const { return m_firstTowerId; }
    uint32_t GetSecondTowerId() const { return m_secondTowerId; }
    int32_t GetX() const { return m_x; }
    int32_t GetY() const { return m_y; }
    int32_t GetZ() const { return m_z; }

    uint32_t m_firstTowerId;
    uint32_t m_secondTowerId;
    int32_t m_x;
    int32_t m_y;
    int32_t m_z;
};

class PathBlockedLaserFenceMsg : public PathBlockedFenceMsgData
{
public:
    VARN_SELF_AWARE_TYPE("PathBlockedLaserFenceMsg")
    using PathBlockedFenceMsgData::PathBlockedFenceMsgData;
    static void RegisterLua(Varn::Lua& lua);
};

class PathBlockedForcedLaserFenceMsg : public PathBlockedFenceMsgData
{
public:
    VARN_SELF_AWARE_TYPE("PathBlockedForcedLaserFenceMsg")
    using PathBlockedFenceMsgData::PathBlockedFenceMsgData;
    static void RegisterLua(Varn::Lua& lua);
};

class PathBlockedTowerMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("PathBlockedTowerMsg")
    explicit PathBlockedTowerMsg(uint32_t towerId) : m_towerId(towerId) {}
    uint32_t GetTowerId() const { return m_towerId; }
    static void RegisterLua(Varn::Lua& lua);

    uint32_t m_towerId;
};

class PathLengthMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("PathLengthMsg")
    PathLengthMsg(const Varn::UtfString& pathName, float length) : m_pathName(pathName), m_length(length) {}
    const Varn::UtfString& GetPathName() const { return m_pathName; }
    float GetLength() const { return m_length; }
    static void RegisterLua(Varn::Lua& lua);

    Varn::UtfString m_pathName;
    float m_length;
};

// The registered name is spelled "Attakers".
class PlayerAttakersEscapeMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("PlayerAttakersEscapeMsg")
    static void RegisterLua(Varn::Lua& lua);
};

// Chunks of a building stand in every path, at the given place (no getters:
// scripts learn only that it happened).
class PathBlockedChunksMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("PathBlockedChunksMsg")
    PathBlockedChunksMsg(int32_t x, int32_t y, int32_t z) : m_x(x), m_y(y), m_z(z) {}
    explicit PathBlockedChunksMsg(const Varn::Math::Vector3<float>& position)
        : PathBlockedChunksMsg(BlockingCoordinate(position.x), BlockingCoordinate(position.y),
                               BlockingCoordinate(position.z))
    {
    }
    static void RegisterLua(Varn::Lua& lua);

    int32_t m_x;
    int32_t m_y;
    int32_t m_z;
};

// Enemies threaten a tower (no getters).
class TowerInDangerMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("TowerInDangerMsg")
    explicit TowerInDangerMsg(uint32_t towerId) : m_towerId(towerId) {}
    static void RegisterLua(Varn::Lua& lua);

    uint32_t m_towerId;
};

class TowerBuildNoMoneyMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("TowerBuildNoMoneyMsg")
    explicit TowerBuildNoMoneyMsg(uint64_t playerId) : m_playerId(playerId) {}
    // Lua numbers are doubles: the id is handed over as one.
    double GetPlayerId() const { return static_cast<double>(m_playerId); }
    static void RegisterLua(Varn::Lua& lua);

    uint64_t m_playerId;
};

class WaveEndedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("WaveEndedMsg")
    explicit WaveEndedMsg(const Varn::UtfString& waveName) : m_waveName(waveName) {}
    const Varn::UtfString& GetWaveName() const { return m_waveName; }
    static void RegisterLua(Varn::Lua& lua);

    Varn::UtfString m_waveName;
};

class WaveStartedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("WaveStartedMsg")
    explicit WaveStartedMsg(const Varn::UtfString& waveName) : m_waveName(waveName) {}
    const Varn::UtfString& GetWaveName() const { return m_waveName; }
    static void RegisterLua(Varn::Lua& lua);

    Varn::UtfString m_waveName;
};
} // namespace Tarvik
