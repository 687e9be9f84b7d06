#pragma once
// Helpers of the registrations of the mission flow's records.
#include "tarvik/gameplay/mission/flow/MissionChunk.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
class Serializer;
}

namespace Tarvik
{
// Files the member, declared in Record or one of its bases, as a key of
// Record: every block kind registers the keys it inherits itself.
template <class Record, class Declaring, class M>
Varn::FieldDesc& FlowField(Varn::TypeDesc* type, const char* name, M Declaring::*member)
{
    return type->AddField(name, static_cast<M Record::*>(member));
}

// The field function of the parent and child id lists: one text, the ids
// joined with "|". An absent key leaves the list as it was.
bool SerializeIdList(Varn::Serializer* serializer, void* member, const char* name);

// The common keys "self_id", "parent_id" and "child_id" of a block kind.
template <class Record>
void AddCommonChunkKeys(Varn::TypeDesc* type, bool withParents = true, bool withChildren = true)
{
    FlowField<Record>(type, "self_id", &MissionChunk::m_selfId);
    if (withParents)
        FlowField<Record>(type, "parent_id", &MissionChunk::m_parentIds).m_function = &SerializeIdList;
    if (withChildren)
        FlowField<Record>(type, "child_id", &MissionChunk::m_childIds).m_function = &SerializeIdList;
}

// Registers every record type of the flow file (static initialisation).
void RegisterMissionFlowTypes();
} // namespace Tarvik
