#pragma once
// The packet header and the four messages that join a player to a game over a
// network: a join request, its response, the player's input masks and the
// server's welcome. They are reflected records, registered with their fields by
// RegisterEntityTypes so that the serializers can create, copy, read and write
// them by name or type id. No transport exists: nothing sends or handles them.
//
// The messages are self-aware and reference counted (held by IntrusivePtr),
// but they are not routed messages and carry no sender. A copy starts with no
// references, like every reference-counted object.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"
#include "varn/entity/WorldParams.h"
#include "varn/serialization/SelfAwareType.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstdint>

namespace Varn
{
// A plain 20-byte record: no construction or destruction work, copied byte by byte.
struct NetPacketHeader
{
    VARN_TYPE_NAME("NetPacketHeader")

    uint32_t m_typeHash;
    uint32_t m_size;
    uint16_t m_flags;
    uint16_t m_pckId;
    uint16_t m_nextPckId;
    uint16_t m_subConnId;
    uint16_t m_channelId;
    uint16_t m_dummy;
};
static_assert(sizeof(NetPacketHeader) == 20, "the packet header is 20 bytes");

class NetJoinPlayerReq : public SelfAwareType, public RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("NetJoinPlayerReq")

    // Plain 16-byte records that travel with the request; not reflected.
    struct ExtraRecord
    {
        uint8_t m_bytes[16];
    };
    static_assert(sizeof(ExtraRecord) == 16, "an extra record is 16 plain bytes");

    // Both start empty over the default allocator core; a copy owns copies of
    // both, made with the source's allocators.
    UtfString m_playerName;
    Vector<ExtraRecord> m_extra;
};

class NetJoinPlayerRes : public SelfAwareType, public RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("NetJoinPlayerRes")

    // The entity the joined player controls; Entity::INVALID_ID until one is given.
    Entity m_controllerEnt;
};

class NetPlayerInputs : public SelfAwareType, public RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("NetPlayerInputs")

    uint32_t m_inputMask0 = 0;
    uint32_t m_inputMask1 = 0;
    uint32_t m_inputMask2 = 0;
    uint32_t m_inputMask3 = 0;
};

class NetServerWelcome : public SelfAwareType, public RefCounter
{
public:
    VARN_SELF_AWARE_TYPE("NetServerWelcome")

    // No world parameters by default; a copy shares the source's parameters.
    SharedWorldParams m_worldParams;
};

template <>
void TypeRegistry::RegisterFields<NetPacketHeader>();
template <>
void TypeRegistry::RegisterFields<NetServerWelcome>();
template <>
void TypeRegistry::RegisterFields<NetJoinPlayerReq>();
template <>
void TypeRegistry::RegisterFields<NetJoinPlayerRes>();
template <>
void TypeRegistry::RegisterFields<NetPlayerInputs>();
} // namespace Varn
