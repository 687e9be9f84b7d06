#include "varn/gui/GuiSceneState.h"

#include "varn/base/Errors.h"

#include <cmath>
#include <new>
#include <utility>

namespace Varn
{
namespace
{
bool IsFinite(const Math::Matrix3& matrix) noexcept
{
    for (const auto& row : matrix.m)
        for (float value : row)
            if (!std::isfinite(value))
                return false;
    return true;
}

Math::Matrix3 ZeroMatrix() noexcept
{
    Math::Matrix3 zero;
    for (auto& row : zero.m)
        for (float& value : row)
            value = 0.0f;
    return zero;
}
} // namespace

// The small vectors of records take the default allocator: their element
// storage mostly sits inside the record, which comes from the state's.
GuiRenderRecord::GuiRenderRecord(const GuiRenderBatch& batch)
    : m_vertices(batch.m_vertices.begin(), batch.m_vertices.end()),
      m_indices(batch.m_indices.begin(), batch.m_indices.end()), m_pass(batch.m_pass),
      m_primitiveType(batch.m_primitiveType), m_frame(batch.m_frame), m_textStyle(batch.m_textStyle)
{
    // A batch bound before its material had loaded has no pass yet; the
    // material's snapshot has it once the load is done.
    if (m_pass == nullptr && batch.m_material)
        if (std::shared_ptr<const MaterialSnapshot> snapshot = batch.m_material->GetSnapshot())
            m_pass = snapshot->pass;
}

GuiItemRecord::GuiItemRecord() : GuiRecord(GUI_RECORD_ITEM) {}

template <class T, class... Args>
GuiSceneState::RecordPtr<T> GuiSceneState::MakeRecord(Args&&... args)
{
    void* memory = m_core->Allocate(sizeof(T), alignof(T) > 16 ? alignof(T) : 16);
    if (memory == nullptr)
        throw std::bad_alloc();
    return RecordPtr<T>(new (memory) T(std::forward<Args>(args)...), RecordDeleter<T>{m_core});
}

GuiSceneState::GuiSceneState(int32_t bufferIndex, AllocatorCore* core)
    : m_core(core), m_bufferIndex(bufferIndex),
      m_screenSize(1.0f, 1.0f), m_localTransforms{bufferIndex, Vector<Math::Matrix3>(
                                                                   StlAllocatorProxy<Math::Matrix3>(core))},
      m_parents(StlAllocatorProxy<int16_t>(core)),
      m_worldTransforms{bufferIndex, Vector<Math::Matrix3>(StlAllocatorProxy<Math::Matrix3>(core))},
      m_localAlphas(StlAllocatorProxy<float>(core)), m_worldAlphas(StlAllocatorProxy<float>(core)),
      m_commands(StlAllocatorProxy<RecordPtr<GuiCommandRecord>>(core)),
      m_items(StlAllocatorProxy<RecordPtr<GuiItemRecord>>(core)),
      m_projectionRecord(nullptr, RecordDeleter<GuiProjectionRecord>{core}),
      m_records(MakeRecord<Vector<GuiRecord*>>(StlAllocatorProxy<GuiRecord*>(core)))
{
}

GuiSceneState::~GuiSceneState() = default;

void GuiSceneState::Reset()
{
    m_records->clear();
    m_commandsUsed = 0;
    m_items.clear();
    m_itemsUsed = 0;
    m_vertexTotal = 0;
    m_indexTotal = 0;
    m_stencilLevel = 0;
    m_localTransforms.m_matrices.clear();
    m_worldTransforms.m_matrices.clear();
    m_parents.clear();
    m_localAlphas.clear();
    m_worldAlphas.clear();
    m_nodeLimitLogged = false;
}

void GuiSceneState::WriteHeader(const Math::Vector2<float>& screenSize, const GuiMatrix4& projection)
{
    m_screenSize = screenSize;
    m_projection = projection;
    if (!m_projectionRecord)
        m_projectionRecord = MakeRecord<GuiProjectionRecord>();
    m_projectionRecord->m_projection = projection;
    m_records->push_back(m_projectionRecord.get());
}

uint16_t GuiSceneState::AddNode(const Math::Matrix3& localTransform, float localAlpha, int16_t parent)
{
    const std::size_t index = m_parents.size();
    if (index >= GUI_MAX_NODES)
    {
        if (!m_nodeLimitLogged)
        {
            Log("GUI frame holds 32767 nodes: the items after them are skipped", VARN_SOURCE, __LINE__);
            m_nodeLimitLogged = true;
        }
        return GUI_NO_NODE;
    }
    m_localAlphas.push_back(std::isfinite(localAlpha) ? localAlpha : 0.0f);
    m_localTransforms.m_matrices.push_back(IsFinite(localTransform) ? localTransform : ZeroMatrix());
    m_parents.push_back(parent);
    return static_cast<uint16_t>(index);
}

void GuiSceneState::AddItemRecord(const GuiRenderBatch* batches, std::size_t count,
                                  const int16_t nodeIndex[3], bool refresh)
{
    const int16_t own = m_bufferIndex >= 0 && m_bufferIndex < 3 ? nodeIndex[m_bufferIndex] : -1;
    if (own < 0 || static_cast<std::size_t>(own) >= m_parents.size())
        return;
    RecordPtr<GuiItemRecord> record = MakeRecord<GuiItemRecord>();
    record->m_renders.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        record->m_renders.emplace_back(batches[i]);
        m_vertexTotal += batches[i].m_vertices.size();
        m_indexTotal += batches[i].m_indices.size();
    }
    for (int i = 0; i < 3; ++i)
        record->m_nodeIndex[i] = nodeIndex[i];
    record->m_refresh = refresh ? 1 : 0;
    m_records->push_back(record.get());
    m_items.push_back(std::move(record));
    ++m_itemsUsed;
}

GuiCommandRecord* GuiSceneState::AddCommand(uint8_t kind, uint8_t value)
{
    GuiCommandRecord* command;
    if (m_commandsUsed < m_commands.size())
    {
        command = m_commands[m_commandsUsed].get();
        command->m_kind = kind;
        command->m_value = value;
    }
    else
    {
        m_commands.push_back(MakeRecord<GuiCommandRecord>(kind, value));
        command = m_commands.back().get();
    }
    ++m_commandsUsed;
    return command;
}

void GuiSceneState::AppendCommand(uint8_t kind, uint8_t value)
{
    m_records->push_back(AddCommand(kind, value));
}

void GuiSceneState::BeginMaskWrite()
{
    AppendCommand(GUI_COMMAND_BEGIN_MASK_WRITE, static_cast<uint8_t>(m_stencilLevel));
    ++m_stencilLevel;
}

void GuiSceneState::BeginMaskErase()
{
    AppendCommand(GUI_COMMAND_BEGIN_MASK_ERASE, static_cast<uint8_t>(m_stencilLevel));
    --m_stencilLevel;
}

void GuiSceneState::EndMask()
{
    AppendCommand(GUI_COMMAND_END_MASK, 0);
}

void GuiSceneState::SetReference(int32_t level)
{
    AppendCommand(GUI_COMMAND_SET_REFERENCE, static_cast<uint8_t>(level));
}

void GuiSceneState::DisableStencil()
{
    AppendCommand(GUI_COMMAND_DISABLE_STENCIL, 0);
}

void GuiSceneState::FrameStart()
{
    AppendCommand(GUI_COMMAND_FRAME_START, 0);
}

void GuiSceneState::ResolveTransforms()
{
    const Vector<Math::Matrix3>& local = m_localTransforms.m_matrices;
    Vector<Math::Matrix3>& world = m_worldTransforms.m_matrices;
    world.resize(local.size());
    for (std::size_t i = 0; i < local.size(); ++i)
    {
        const int16_t parent = m_parents[i];
        // A writer appends its node before its children's, so a parent is
        // always resolved first; anything else is treated as a root.
        world[i] = parent < 0 || static_cast<std::size_t>(parent) >= i ? local[i] : world[parent] * local[i];
    }
}

void GuiSceneState::ResolveAlphas()
{
    m_worldAlphas.resize(m_localAlphas.size());
    for (std::size_t i = 0; i < m_localAlphas.size(); ++i)
    {
        const int16_t parent = m_parents[i];
        m_worldAlphas[i] = parent < 0 || static_cast<std::size_t>(parent) >= i
                               ? m_localAlphas[i]
                               : m_worldAlphas[parent] * m_localAlphas[i];
    }
}

namespace GuiUtils
{
Math::Vector2<float> ProjectToScreen(const Math::Vector3<float>& point, const GuiMatrix4& view,
                                     const GuiMatrix4& projection)
{
    const float in[4] = {point.x, point.y, point.z, 1.0f};
    float v[4];
    for (int row = 0; row < 4; ++row)
        v[row] =
            view.m[row][0] * in[0] + view.m[row][1] * in[1] + view.m[row][2] * in[2] + view.m[row][3] * in[3];
    if (v[2] > 0.0f)
        v[2] = -v[2];
    float c[4];
    for (int row = 0; row < 4; ++row)
        c[row] = projection.m[row][0] * v[0] + projection.m[row][1] * v[1] + projection.m[row][2] * v[2] +
                 projection.m[row][3] * v[3];
    return Math::Vector2<float>(c[0] / c[3], c[1] / c[3]);
}
} // namespace GuiUtils
} // namespace Varn
