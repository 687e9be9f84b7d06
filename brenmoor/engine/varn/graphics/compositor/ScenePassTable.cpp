#include "varn/graphics/compositor/ScenePassTable.h"

#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/pass/CompositorPass.h"

#include <algorithm>
#include <set>

namespace Varn
{
namespace
{
bool CameraBelow(const ScenePassTable::CameraEntry& entry, uint32_t camera)
{
    return entry.camera < camera;
}
} // namespace

void ScenePassTable::Build(const CompositorGraph& graph)
{
    m_cameras.clear();
    graph.ForEachNode(
        [this](CompositorNode& node)
        {
            for (const IntrusivePtr<CompositorPass>& pass : node.GetPasses())
            {
                const CompositorPassDesc* desc = pass->GetDesc();
                if (desc == nullptr || (desc->m_type != RENDER_SCENE && desc->m_type != RENDER_SHADOW))
                    continue;
                QueueRenderableVisitor* visitor = pass->GetVisitor();
                if (visitor == nullptr)
                    continue;
                const auto& sceneDesc = static_cast<const CompositorPassRenderSceneDesc&>(*desc);
                const uint32_t camera = sceneDesc.m_camera.GetValue();
                auto at = std::lower_bound(m_cameras.begin(), m_cameras.end(), camera, CameraBelow);
                if (at == m_cameras.end() || at->camera != camera)
                {
                    CameraEntry entry;
                    entry.camera = camera;
                    for (uint32_t group = 0; group < GROUP_COUNT; ++group)
                        entry.groups[static_cast<uint8_t>(group)];
                    at = m_cameras.insert(at, std::move(entry));
                }
                for (uint32_t group = sceneDesc.m_rgStart; group <= sceneDesc.m_rgEnd; ++group)
                {
                    PassEntry entry;
                    entry.pass = pass.get();
                    entry.visitor = visitor;
                    at->groups[static_cast<uint8_t>(group)].push_back(entry);
                }
            }
        });
    for (CameraEntry& camera : m_cameras)
    {
        std::set<CompositorPass*> distinct;
        for (const auto& group : camera.groups)
            for (const PassEntry& entry : group.second)
                distinct.insert(entry.pass);
        camera.passCount = static_cast<uint8_t>(distinct.size());
        camera.passes.clear();
        camera.passes.resize(camera.passCount);
        uint8_t index = 0;
        for (CompositorPass* pass : distinct)
        {
            if (index >= camera.passCount)
                break;
            PassEntry& entry = camera.passes[index];
            entry.index = index;
            entry.pass = pass;
            for (const auto& group : camera.groups)
            {
                for (const PassEntry& grouped : group.second)
                    if (grouped.pass == pass)
                        entry.visitor = grouped.visitor;
            }
            ++index;
        }
        for (auto& group : camera.groups)
        {
            for (PassEntry& entry : group.second)
            {
                for (const PassEntry& known : camera.passes)
                    if (known.pass == entry.pass)
                        entry.index = known.index;
            }
        }
    }
}

const ScenePassTable::CameraEntry* ScenePassTable::FindCameraEntry(uint32_t camera) const
{
    const auto at = std::lower_bound(m_cameras.begin(), m_cameras.end(), camera, CameraBelow);
    return at != m_cameras.end() && at->camera == camera ? &*at : nullptr;
}
} // namespace Varn
