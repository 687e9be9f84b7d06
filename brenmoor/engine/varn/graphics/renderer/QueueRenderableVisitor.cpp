#include "varn/graphics/renderer/QueueRenderableVisitor.h"

#include "varn/graphics/RenderableTypeRegistry.h"
#include "varn/graphics/renderer/RenderContext.h"

#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreTechnique.h>

#include <cstring>

namespace Varn
{
namespace
{
// Pass 0 of the material's technique of that name, or null.
Ogre::Pass* FindTechniquePass(const Ogre::Material& material, const char* name, size_t length)
{
    for (Ogre::Technique* technique : material.getTechniques())
    {
        const Ogre::String& techniqueName = technique->getName();
        if (techniqueName.size() == length && std::memcmp(techniqueName.data(), name, length) == 0)
            return technique->getNumPasses() > 0 ? technique->getPass(0) : nullptr;
    }
    return nullptr;
}
} // namespace

bool QueueRenderableVisitor::Begin(CompositorPass* /*pass*/, RenderContext* context)
{
    m_renderContext = context;
    return true;
}

void QueueRenderableVisitor::Render(VisitorQueue& queue)
{
    if (m_renderContext == nullptr)
        return;
    for (const QueueItemGroup& group : queue.groups)
    {
        if (group.count == 0 || group.first >= queue.items.size())
            continue;
        const QueueItem* first = &queue.items[group.first];
        const auto* pass = static_cast<const Ogre::Pass*>(first->pass);
        if (pass == nullptr)
            continue;
        BindGroupStates(*pass);
        DrawGroup(first, group.count);
    }
}

void QueueRenderableVisitor::ResolvePasses(QueueItem* /*items*/, uint32_t /*count*/) {}

void QueueRenderableVisitor::Group(VisitorQueue& queue)
{
    GroupByPass(queue.items, queue.groups);
}

void QueueRenderableVisitor::BindGroupStates(const Ogre::Pass& pass)
{
    m_renderContext->BindPassStates(pass);
    m_renderContext->BindPassTextures(pass);
}

void QueueRenderableVisitor::DrawGroup(const QueueItem* items, uint32_t count)
{
    RenderableTypeEntry& entry = RenderableTypeRegistry::Instance().GetEntry(items->type);
    static constexpr uint32_t PHASE = 3;
    if (entry.beforeDraw != nullptr)
        entry.beforeDraw(entry, *m_renderContext, PHASE, items, count);
    if (entry.draw != nullptr)
        entry.draw(entry, *m_renderContext, PHASE, items, count);
    if (entry.afterDraw != nullptr)
        entry.afterDraw(entry, *m_renderContext, PHASE, items, count);
}

void QueueRenderableVisitor::ResolveTechniquePasses(QueueItem* items, uint32_t count, const char* plain,
                                                    const char* skinned)
{
    const size_t plainLength = std::strlen(plain);
    const size_t skinnedLength = std::strlen(skinned);
    RenderableTypeRegistry& registry = RenderableTypeRegistry::Instance();
    for (uint32_t i = 0; i < count; ++i)
    {
        QueueItem& item = items[i];
        const auto* pass = static_cast<const Ogre::Pass*>(item.pass);
        const Ogre::Technique* technique = pass != nullptr ? pass->getParent() : nullptr;
        const Ogre::Material* material = technique != nullptr ? technique->getParent() : nullptr;
        if (material == nullptr)
        {
            item.pass = nullptr;
            continue;
        }
        RenderableTypeEntry& entry = registry.GetEntry(item.type);
        const uint32_t variant = entry.viewer != nullptr ? (entry.viewer().GetVariant(item) & 0xFF) : 0;
        item.pass = variant == 1 ? FindTechniquePass(*material, skinned, skinnedLength)
                                 : FindTechniquePass(*material, plain, plainLength);
    }
}
} // namespace Varn
