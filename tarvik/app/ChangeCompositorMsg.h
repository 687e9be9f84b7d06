#pragma once
#include "tarvik/gameplay/SceneParams.h"
#include "varn/UtfString.h"
#include "varn/cms/Message.h"

#include <utility>

namespace Tarvik
{
// The renderer is to draw through another compositor graph with these scene
// parameters.
class ChangeCompositorMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("ChangeCompositorMsg")
    ChangeCompositorMsg(Varn::UtfString compositor, const SceneParams& sceneParams)
        : m_compositor(std::move(compositor)), m_sceneParams(sceneParams)
    {
    }
    Varn::UtfString m_compositor;
    SceneParams m_sceneParams;
};
} // namespace Tarvik
