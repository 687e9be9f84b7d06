#pragma once
// The rendering state's named textures. Apart from RenderingState.h because
// they need the compositor frame's header, which most of the state's users
// do not; defined inline so that a caller links without the application's
// states (the water's render set-up runs in programs that have none).
#include "tarvik/app/RenderingState.h"
#include "varn/RefCounter.h"
#include "varn/entity/CompositorFrame.h"

#include <OgreTexture.h>

#include <string>

namespace Tarvik
{
inline void RenderingState::SetNamedTexture(const std::string& name, const Ogre::TexturePtr& texture)
{
    for (Varn::IntrusivePtr<Varn::CompositorFrame>& frame : m_compositorFrames)
    {
        if (!frame)
            frame = new Varn::CompositorFrame(nullptr);
        frame->SetValue(name, texture);
    }
}
} // namespace Tarvik
