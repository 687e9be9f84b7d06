#include "varn/net/NetMessages.h"

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<NetPacketHeader>()
{
    TypeDesc* type = Get().GetOrRegister<NetPacketHeader>();
    type->AddField("typeHash", &NetPacketHeader::m_typeHash);
    type->AddField("size", &NetPacketHeader::m_size);
    type->AddField("flags", &NetPacketHeader::m_flags);
    type->AddField("pckId", &NetPacketHeader::m_pckId);
    type->AddField("nextPckId", &NetPacketHeader::m_nextPckId);
    type->AddField("subConnId", &NetPacketHeader::m_subConnId);
    type->AddField("channelId", &NetPacketHeader::m_channelId);
    type->AddField("dummy", &NetPacketHeader::m_dummy);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<NetServerWelcome>()
{
    TypeDesc* type = Get().GetOrRegister<NetServerWelcome>();
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("worldParams", &NetServerWelcome::m_worldParams);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<NetJoinPlayerReq>()
{
    TypeDesc* type = Get().GetOrRegister<NetJoinPlayerReq>();
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("playerName", &NetJoinPlayerReq::m_playerName);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<NetJoinPlayerRes>()
{
    TypeDesc* type = Get().GetOrRegister<NetJoinPlayerRes>();
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("controllerEnt", &NetJoinPlayerRes::m_controllerEnt);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<NetPlayerInputs>()
{
    TypeDesc* type = Get().GetOrRegister<NetPlayerInputs>();
    type->m_flags |= TYPE_SELF_AWARE;
    type->AddField("inputMask0", &NetPlayerInputs::m_inputMask0);
    type->AddField("inputMask1", &NetPlayerInputs::m_inputMask1);
    type->AddField("inputMask2", &NetPlayerInputs::m_inputMask2);
    type->AddField("inputMask3", &NetPlayerInputs::m_inputMask3);
    type->UpdateCompoundFlag();
}
} // namespace Varn
