#pragma once
// One full-screen draw inside one of the game's passes: the engine's quad
// pass on a material of the game's, drawing into a target of the pass's node
// with that node's targets as inputs, and with per-frame uniforms the game's
// pass sets before each draw. Also the render-state block those passes keep
// around their draws.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/graphics/compositor/CompositorDescDb.h"

#include <OgreMatrix4.h>
#include <OgreTexture.h>
#include <OgreVector.h>

#include <cstdint>

namespace Ogre
{
class Pass;
} // namespace Ogre

namespace Varn
{
class CompositorFrame;
class CompositorNode;
class CompositorPassQuad;
class CompositorRenderTarget;
class RenderContext;
} // namespace Varn

namespace Tarvik
{
class PassQuadStep
{
public:
    PassQuadStep() = default;
    ~PassQuadStep();
    PassQuadStep(const PassQuadStep&) = delete;
    PassQuadStep& operator=(const PassQuadStep&) = delete;

    // The quad drawing the material over the viewport (fractions of the
    // target), the inputs by unit; set up on the node's target at once.
    void Setup(const Varn::UtfString& material, const float viewport[4],
               const Varn::Map<uint32_t, Varn::CompositorPassDesc::Input>& inputs, Varn::CompositorNode* node,
               Varn::CompositorRenderTarget* target);
    // Once the target's textures exist.
    void CreateViewport();
    // Whether the material loaded with programs that built: checked at the
    // first call (after the textures exist), logged once when not.
    bool IsUsable(const char* owner);
    // Uniforms of the fragment program; a name the program lacks is skipped.
    void SetFloat(const char* name, float value);
    void SetVector(const char* name, const Ogre::Vector4& value);
    void SetMatrix(const char* name, const Ogre::Matrix4& value);
    void Execute(const Varn::CompositorFrame* frame);

private:
    Ogre::Pass* GetPass() const;

    Varn::IntrusivePtr<Varn::CompositorPassQuad> m_quad;
    int32_t m_usable = -1;
};

// The render context's texture bindings as they were, put back (and its
// state cache dropped, so the next pass binds all its states anew) when the
// block goes.
class PassStateBlock
{
public:
    explicit PassStateBlock(Varn::RenderContext* context);
    ~PassStateBlock();
    PassStateBlock(const PassStateBlock&) = delete;
    PassStateBlock& operator=(const PassStateBlock&) = delete;

private:
    Varn::RenderContext* m_context;
    Ogre::TexturePtr m_forced[16];
    Ogre::TexturePtr m_inputs[16];
};

// The index of the target's last depth surface, or -1.
int32_t FindDepthSurface(const Varn::CompositorRenderTarget& target);
} // namespace Tarvik
