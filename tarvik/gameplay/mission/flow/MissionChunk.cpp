#include "tarvik/gameplay/mission/flow/MissionChunk.h"

#include "tarvik/core/OwnedRecords.h"
#include "tarvik/gameplay/mission/flow/MissionFlowTypes.h"
#include "varn/base/Errors.h"

#include <string>

namespace Tarvik
{
MissionChunk::MissionChunk() : m_selfId("\xFF") {}

MissionChunk::MissionChunk(const MissionChunk& other)
    : Varn::Cms::Node(), m_selfId(other.m_selfId), m_parentIds(other.m_parentIds),
      m_childIds(other.m_childIds), m_canBeVisitedAgain(other.m_canBeVisitedAgain), m_type(other.m_type),
      m_state(other.m_state)
{
    CopyOwned(m_dataBlocks, other.m_dataBlocks);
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

void MissionChunk::LogPassage(const char* prefix) const
{
    if (!Varn::enable_logs)
        return;
    const std::string line = std::string(prefix) + GetTypeName() + " " + m_selfId.c_str();
    Varn::Log(line.c_str(), VARN_SOURCE, __LINE__);
}

LuaChunk::LuaChunk() : m_script("NO_INTERMISSION_SCRIPT") {}

LuaChunk::LuaChunk(const LuaChunk& other)
    : MissionChunk(other), m_database(other.m_database), m_initialState(other.m_initialState),
      m_script(other.m_script)
{
}

LuaChunk::~LuaChunk() = default;

bool LuaChunk::HasScript() const
{
    return m_script != "NO_INTERMISSION_SCRIPT";
}

void LuaChunk::FillDatabase()
{
    for (const DataBlock* block : m_dataBlocks)
    {
        if (block == nullptr)
            continue;
        switch (block->GetKind())
        {
        case DataBlock::KIND_STRING:
            if (!m_database.HasString(block->m_key))
                m_database.SetString(block->m_key, static_cast<const DataBlockString*>(block)->m_value);
            break;
        case DataBlock::KIND_INT:
            if (!m_database.HasInt(block->m_key))
                m_database.SetInt(block->m_key, static_cast<const DataBlockInt*>(block)->m_value);
            break;
        case DataBlock::KIND_FLOAT:
            if (!m_database.HasFloat(block->m_key))
                m_database.SetFloat(block->m_key, static_cast<const DataBlockFloat*>(block)->m_value);
            break;
        case DataBlock::KIND_RANDOM_STRING:
            for (const DataBlockString& item : static_cast<const DataBlockRandomString*>(block)->m_values)
                m_database.SetRandomString(item.m_key, item.m_value);
            break;
        default:
            break;
        }
    }
    m_database.SetString("self_id", m_selfId);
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
