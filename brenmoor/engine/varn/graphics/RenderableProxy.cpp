#include "varn/graphics/RenderableProxy.h"

#include "varn/base/Errors.h"
#include "varn/graphics/RenderQueue.h"

#include <algorithm>
#include <cstring>

namespace Varn
{
namespace
{
bool KeyBelow(const CustomParamBlock::Entry& entry, int8_t subPart, uint32_t name)
{
    return entry.subPart != subPart ? entry.subPart < subPart : entry.name < name;
}
} // namespace

float* CustomParamBlock::FindOrAdd(uint8_t subPart, uint32_t name, uint32_t& count)
{
    const int8_t part = static_cast<int8_t>(subPart);
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), 0,
                               [&](const Entry& entry, int) { return KeyBelow(entry, part, name); });
    if (at == m_entries.end() || at->subPart != part || at->name != name)
    {
        Entry entry;
        entry.name = name;
        entry.subPart = part;
        entry.offset = static_cast<uint32_t>(m_values.size());
        entry.count = count;
        m_values.resize(m_values.size() + count, 0.0f);
        at = m_entries.insert(at, entry);
    }
    count = at->count;
    return m_values.data() + at->offset;
}

const float* CustomParamBlock::Find(uint8_t subPart, uint32_t name, uint32_t& count) const
{
    const int8_t part = static_cast<int8_t>(subPart);
    const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), 0,
                                     [&](const Entry& entry, int) { return KeyBelow(entry, part, name); });
    if (at == m_entries.end() || at->subPart != part || at->name != name)
        return nullptr;
    count = at->count;
    return m_values.data() + at->offset;
}

bool CustomParamBlock::Write(uint8_t subPart, uint32_t name, const float* values, uint32_t count)
{
    uint32_t stored = count;
    float* target = FindOrAdd(subPart, name, stored);
    // The first write fixes the entry's size; a longer one is cut to it
    // rather than run into the next entry's floats.
    const uint32_t copied = std::min(stored, count);
    if (copied > 0 && values != nullptr)
        std::memcpy(target, values, copied * sizeof(float));
    if (copied < count)
    {
        Log("Custom shader parameter longer than its first write; the surplus is dropped", VARN_SOURCE,
            __LINE__);
        return false;
    }
    return true;
}

void RenderableProxy::SetQueueGroup(uint8_t group)
{
    if (m_renderable != nullptr)
        m_renderable->SetQueueGroup(group);
}

void RenderableProxy::SetVisibilityMask(uint32_t mask) noexcept
{
    m_visibilityMask = mask;
    if (m_renderable != nullptr)
        m_renderable->SetVisibilityMask(mask);
}

void RenderableProxy::SetShaderConstants(IdString name, const float* values, uint32_t size)
{
    m_customParams.Write(CustomParamBlock::WHOLE, name.GetValue(), values, size / 4);
}

void RenderableProxy::SetMaterialParam(uint32_t /*index*/, IdString /*value*/)
{
    Log("This kind of renderable proxy has no material parameters", VARN_SOURCE, __LINE__);
}

IdString RenderableProxy::GetMaterialParam(uint32_t /*index*/) const
{
    return IdString();
}

void RenderableProxy::SetCustomParams(uint8_t subPart, IdString name, const float* values, uint8_t length)
{
    m_customParams.Write(subPart, name.GetValue(), values, length / 4u);
}
} // namespace Varn
