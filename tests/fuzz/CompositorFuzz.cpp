// Compositor script text, as found in the data's ".compositor" files, read
// into a fresh description database; then every graph it describes is built
// over a render system that makes nothing. Whatever the text, reading and
// building log their mistakes and never crash or fail a check.
#include "FuzzSupport.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/graphics/CompositorGraph.h"
#include "varn/graphics/compositor/CompositorDescDb.h"
#include "varn/graphics/compositor/CompositorRenderSystem.h"
#include "varn/graphics/compositor/CompositorScriptParser.h"
#include "varn/graphics/renderer/RenderContext.h"

namespace
{
class NullRenderSystem : public Varn::CompositorRenderSystem
{
public:
    Varn::IntrusivePtr<Varn::RenderContext> CreateRenderContext() override
    {
        return new Varn::RenderContext();
    }
    bool CreateSurfaces(const Varn::CompositorRenderTargetDesc& desc, uint32_t, uint32_t,
                        const Varn::UtfString&, const Varn::UtfString&, Surfaces& out) override
    {
        out.textures.resize(desc.m_textures.size());
        return true;
    }
    void GetTargetSize(Ogre::RenderTarget*, uint32_t& width, uint32_t& height) const override
    {
        width = 64;
        height = 32;
    }
    Ogre::Viewport* AddViewport(Ogre::RenderTarget*, int32_t, const float[4]) override { return nullptr; }
    void RemoveViewport(Ogre::RenderTarget*, int32_t) override {}
    void FrameStarted(float) override {}
    void FrameEnded(float) override {}
    void SwapBuffers(Ogre::RenderTarget*, bool) override {}

protected:
    void ReleaseSurfaces(const Varn::CompositorRenderTargetDesc&, Surfaces&) override {}
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream stream;
    if (!VarnFuzz::Fill(stream, data, size))
        return 0;
    Varn::CompositorDescDb database;
    Varn::CompositorScriptParser parser;
    Varn::PTree tree;
    parser.Parse(database, stream);

    // Graph names are the values of the top-level graph blocks.
    stream.Seek(0, 0);
    Varn::PTreeReaderKvp(tree).Read(stream);
    NullRenderSystem renderSystem;
    for (const Varn::PTree::Child& entry : tree)
    {
        if (entry.first != "CompositorGraph")
            continue;
        // A size of its own: nodes sized by fractions get pixels.
        float width = 64.0f;
        float height = 32.0f;
        Varn::IntrusivePtr<Varn::CompositorGraph> graph = database.CreateGraph(
            entry.second.Value(), &renderSystem, nullptr, width, height, nullptr, nullptr);
        (void)graph;
    }
    return 0;
}
