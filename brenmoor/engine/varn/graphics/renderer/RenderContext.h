#pragma once
// The render context of one compositor context: its automatic-parameter
// source, the named textures the frame hands to its passes, and the
// recording of its commands.
//
// One GL context is current on one thread only, so every compositor context
// records and submits on the render thread, one after another: the
// command-list operations have nothing to do here and a recording starts
// and ends at once. Subclasses (tests) may watch them.
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/graphics/renderer/AutoParamDataSource.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <string>

namespace Varn
{
class RenderContext : public RefCounter
{
public:
    using NamedTexture = boost::shared_ptr<void>;

    ~RenderContext() override = default;

    AutoParamDataSource& GetAutoParamDataSource() noexcept { return m_autoParams; }
    const AutoParamDataSource& GetAutoParamDataSource() const noexcept { return m_autoParams; }
    // Stores the texture under its name, replacing the one stored before.
    void SetNamedTexture(const std::string& name, const NamedTexture& texture)
    {
        m_namedTextures[name] = texture;
    }
    // Null when no texture has that name.
    NamedTexture FindNamedTexture(const std::string& name) const;

    // Forgets which states and programs are bound: the next draw binds all.
    virtual void ResetStateCache() {}
    // Waits until the task that prepares the next recording has ended.
    virtual void WaitCommandListTask() {}
    // Ends the recording of the context's commands.
    virtual void FinishCommandList() {}
    // Submits the recorded commands.
    virtual void ExecuteCommandList() {}
    // Prepares the next recording once the frame is presented.
    virtual void StartCommandListTask() {}

private:
    AutoParamDataSource m_autoParams;
    Map<std::string, NamedTexture> m_namedTextures;
};
} // namespace Varn
