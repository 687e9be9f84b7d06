#include "tarvik/gameplay/mission/flow/MissionChunk.h"

#include "tarvik/core/OwnedRecords.h"
#include "tarvik/gameplay/mission/flow/MissionFlowTypes.h"
#include "varn/base/Errors.h"

#include <string>

namespace Tarvik
{
MissionChunk::MissionChunk() : m_selfId("\xFF") {}

void MissionChunk::AppendToIds(const Varn::UtfString& suffix)
{
    m_selfId += suffix;
    for (Varn::UtfString& id : m_parentIds)
        id += suffix;
    for (Varn::UtfString& id : m_childIds)
        id += suffix;
}

MissionChunk::MissionChunk(const MissionChunk& other)
    : Varn::Cms::Node(), m_selfId(other.m_selfId), m_parentIds(other.m_parentIds),
      m_childIds(other.m_childIds), m_canBeVisitedAgain(other.m_canBeVisitedAgain), m_visited(other.m_visited),
      m_type(other.m_type), m_state(other.m_state), m_flow(other.m_flow)
{
    // A data block of the bare base kind carries nothing a script reads.
    m_dataBlocks.reserve(other.m_dataBlocks.size());
    for (const DataBlock* block : other.m_dataBlocks)
    {
        if (block == nullptr || block->GetKind() == DataBlock::KIND_BASE)
            continue;
        if (DataBlock* copy = CloneOwned(*block))
            m_dataBlocks.push_back(copy);
    }
}

MissionChunk::~MissionChunk()
{
    DestroyOwned(m_dataBlocks);
}

bool MissionChunk::IsDone()
{
    return false;
}

int32_t MissionChunk::GetEndPercentage()
{
    return 100;
}

void MissionChunk::Enter() {}

void MissionChunk::Execute(float /*dt*/) {}

void MissionChunk::Exit() {}

MissionChunk* MissionChunk::CopyForSave() const
{
    return nullptr;
}

void MissionChunk::LogPassage(const char* prefix) const
{
    if (!Varn::enable_logs)
        return;
    const std::string line = std::string(prefix) + GetTypeName() + " " + m_selfId.c_str();
    Varn::Log(line.c_str(), VARN_SOURCE, __LINE__);
}

} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::DataBlock>()
{
    Get().GetOrRegister<Tarvik::DataBlock>()->m_flags |= TYPE_SELF_AWARE;
}

template <>
void TypeRegistry::RegisterFields<Tarvik::MissionChunk>()
{
    Get().GetOrRegister<Tarvik::MissionChunk>()->m_flags |= TYPE_SELF_AWARE;
}

template <>
void TypeRegistry::RegisterFields<Tarvik::LuaChunk>()
{
    Get().GetOrRegisterDerived<Tarvik::LuaChunk, Tarvik::MissionChunk>()->m_flags |= TYPE_SELF_AWARE;
}

template <>
void TypeRegistry::RegisterFields<Tarvik::DataBlockString>()
{
    using Tarvik::FlowField;
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::DataBlockString, Tarvik::DataBlock>();
    FlowField<Tarvik::DataBlockString>(type, "key", &Tarvik::DataBlock::m_key);
    FlowField<Tarvik::DataBlockString>(type, "value", &Tarvik::DataBlockString::m_value);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::DataBlockInt>()
{
    using Tarvik::FlowField;
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::DataBlockInt, Tarvik::DataBlock>();
    FlowField<Tarvik::DataBlockInt>(type, "key", &Tarvik::DataBlock::m_key);
    FlowField<Tarvik::DataBlockInt>(type, "value", &Tarvik::DataBlockInt::m_value);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::DataBlockFloat>()
{
    using Tarvik::FlowField;
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::DataBlockFloat, Tarvik::DataBlock>();
    FlowField<Tarvik::DataBlockFloat>(type, "key", &Tarvik::DataBlock::m_key);
    FlowField<Tarvik::DataBlockFloat>(type, "value", &Tarvik::DataBlockFloat::m_value);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::DataBlockRandomString>()
{
    using Tarvik::FlowField;
    TypeDesc* type = Get().GetOrRegisterDerived<Tarvik::DataBlockRandomString, Tarvik::DataBlock>();
    type->m_flags |= TYPE_INLINE;
    FlowField<Tarvik::DataBlockRandomString>(type, "Values", &Tarvik::DataBlockRandomString::m_values);
    type->UpdateCompoundFlag();
}
} // namespace Varn
