#include "tarvik/core/GamePackets.h"

namespace Tarvik
{
Varn::IntrusivePtr<RenderDebugPrimitivesPck>& GetDebugPrimitivesPck()
{
    static Varn::IntrusivePtr<RenderDebugPrimitivesPck> packet(new RenderDebugPrimitivesPck());
    return packet;
}
} // namespace Tarvik

namespace Varn
{
namespace
{
// Links a packet to its base "Pck", which becomes a base. The packet itself
// carries no self-aware flag: the one of its base has it written with its
// type id.
template <class Packet>
TypeDesc* RegisterPacket()
{
    TypeDesc* type = TypeRegistry::Get().GetOrRegister<Packet>();
    TypeDesc* base = TypeRegistry::Get().GetOrRegister<Tarvik::Pck>();
    base->m_flags |= TYPE_POLYMORPHIC_BASE;
    type->m_base = base;
    return type;
}
} // namespace

template <>
void TypeRegistry::RegisterFields<Tarvik::Pck>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::Pck>();
    type->m_flags |= TYPE_SELF_AWARE;
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::CmdPck>()
{
    TypeDesc* type = RegisterPacket<Tarvik::CmdPck>();
    type->AddField("cmd", &Tarvik::CmdPck::m_cmd);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::RenderDebugPrimitivesPck>()
{
    TypeDesc* type = RegisterPacket<Tarvik::RenderDebugPrimitivesPck>();
    type->AddField("debugPrimitives", &Tarvik::RenderDebugPrimitivesPck::m_debugPrimitives);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::PckHeader>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::PckHeader>();
    type->AddField("typeHash", &Tarvik::PckHeader::m_typeHash);
    type->AddField("size", &Tarvik::PckHeader::m_size);
    type->UpdateCompoundFlag();
}
} // namespace Varn
