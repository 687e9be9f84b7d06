#pragma once
// Draws one full-screen triangle with a private clone of its material: the
// triangle is made by the vertex program from the vertex index, seen through
// "quad_cam", whose view and projection are the identity. The target's
// surfaces the description names are bound as forced textures; a texture
// camera of the frame becomes texture projector 0.
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/pass/CompositorPass.h"

#include <OgreMaterial.h>
#include <OgreRenderOperation.h>

#include <memory>

namespace Varn
{
class CompositorPassQuad : public CompositorPass
{
public:
    explicit CompositorPassQuad(const CompositorPassQuadDesc& desc);
    // Removes the clone from Ogre's material manager.
    ~CompositorPassQuad() override;

    void Execute(const CompositorFrame* frame) override;
    // Clones the material (under a lock shared by all quad passes) and makes
    // the triangle's vertex data. A missing material is logged; the pass then
    // draws nothing.
    void Setup(CompositorNode* node, CompositorRenderTarget* target) override;

    const CompositorPassQuadDesc& GetQuadDesc() const noexcept { return m_quadDesc; }
    // Null until set up, and when the material is missing.
    const Ogre::MaterialPtr& GetMaterial() const noexcept { return m_material; }
    const Ogre::Camera* GetQuadCamera() const noexcept { return m_camera.get(); }

protected:
    // For passes that derive from the quad with their own description.
    CompositorPassQuad(const CompositorPassQuadDesc& desc, const CompositorPassDesc* own);

private:
    std::unique_ptr<Ogre::Camera> m_camera;
    CompositorPassQuadDesc m_quadDesc;
    Ogre::MaterialPtr m_material;
    Ogre::RenderOperation m_renderOp;
};
} // namespace Varn
