#pragma once
// The engine's queue visitors, made by graph creation from a pass's visitor
// name: "gbuffer_visitor", "gbuffer_equal_visitor" and
// "gbuffer_stencil_visitor" (G-buffer modes 0, 1 and 2), "depth_visitor"
// (shadow), "outline_visitor"; a scene pass without a visitor name draws
// forward with its material.
#include "varn/UtfString.h"
#include "varn/graphics/material/Material.h"
#include "varn/graphics/renderer/QueueRenderableVisitor.h"
#include "varn/ogre/gl3plus/RenderStates.h"

#include <cstdint>

namespace Varn
{
// Draws every item with pass 0 of technique 0 of its own material (the one
// named at construction); with no material, or while it is not loaded, the
// items keep the pass they were queued with.
class QueueForwardRenderableVisitor : public QueueRenderableVisitor
{
public:
    // Finds the material by name id in the material manager and asks for it
    // to be loaded when it is not; an empty name means none.
    explicit QueueForwardRenderableVisitor(const UtfString& materialName);
    void ResolvePasses(QueueItem* items, uint32_t count) override;

    const IntrusivePtr<Material>& GetMaterial() const noexcept { return m_material; }

private:
    IntrusivePtr<Material> m_material;
};

// Draws the "deferred"/"deferred_skinned" techniques into the G-buffer.
// Mode 0 uses each pass's own depth-stencil state; mode 1 draws only where
// the depth equals the stored one, writing no depth; mode 2 marks every
// drawn pixel with stencil 1.
class QueueGBufferRenderableVisitor : public QueueRenderableVisitor
{
public:
    explicit QueueGBufferRenderableVisitor(int32_t mode);
    bool Begin(CompositorPass* pass, RenderContext* context) override;
    void ResolvePasses(QueueItem* items, uint32_t count) override;

    int32_t GetMode() const noexcept { return m_mode; }
    // Null in mode 0.
    const DepthStencilStatePtr& GetDepthStencilState() const noexcept { return m_depthStencil; }

protected:
    void BindGroupStates(const Ogre::Pass& pass) override;

private:
    DepthStencilStatePtr m_depthStencil;
    int32_t m_mode;
};

class QueueOutlineRenderableVisitor : public QueueRenderableVisitor
{
public:
    void ResolvePasses(QueueItem* items, uint32_t count) override;
};

// Draws the "shadow"/"shadow_skinned" techniques with biased rasteriser
// states: one culling clockwise faces, one culling none (for passes that
// cull none).
class QueueShadowRenderableVisitor : public QueueRenderableVisitor
{
public:
    // Zero biases.
    bool Begin(CompositorPass* pass, RenderContext* context) override;
    // The shadow pass's form: constBias is truncated to whole steps.
    bool Begin(CompositorPass* pass, float constBias, float slopeBias, RenderContext* context);
    void ResolvePasses(QueueItem* items, uint32_t count) override;

    const RasterizerStatePtr& GetCullingState() const noexcept { return m_culling; }
    const RasterizerStatePtr& GetNonCullingState() const noexcept { return m_nonCulling; }

protected:
    void BindGroupStates(const Ogre::Pass& pass) override;

private:
    RasterizerStatePtr m_culling;
    RasterizerStatePtr m_nonCulling;
};
} // namespace Varn
