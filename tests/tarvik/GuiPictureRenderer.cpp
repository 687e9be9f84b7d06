// The window header reads its fixtures through the GUI support streams.
#include "engine/GuiSupport.h"
#include "tarvik/GuiPictureRenderer.h"

#include "support/SampleScene.h"
#include "varn/graphics/GuiRenderPass.h"

#include <OgreRenderWindow.h>
#include <OgreRoot.h>

namespace VarnTest
{
GuiPictureRenderer::GuiPictureRenderer(Ogre::Root& root, Ogre::RenderWindow& window, Varn::GuiRenderPass& pass,
                                       Varn::GuiRenderPass& renderPass, unsigned width, unsigned height,
                                       std::string png)
    : m_root(root), m_window(window), m_pass(pass), m_renderPass(renderPass), m_width(width), m_height(height),
      m_png(std::move(png))
{
}

void GuiPictureRenderer::Render(Varn::IdString /*compositor*/, const Tarvik::GuiLayer& gui,
                                const Tarvik::GuiLayer& renderGui, float /*seconds*/)
{
    m_pass.SetFrame(gui.current, gui.previous, gui.interpolation);
    m_renderPass.SetFrame(renderGui.current, renderGui.previous, renderGui.interpolation);
    if (gui.current != nullptr && m_wanted.load() && !m_taken.load())
    {
        // Drawn into the back buffer and read from there before any swap.
        m_window.update(false);
        m_rgb.assign(static_cast<size_t>(m_width) * m_height * 3, 0);
        Ogre::PixelBox box(m_width, m_height, 1, Ogre::PF_BYTE_RGB, m_rgb.data());
        m_window.copyContentsToMemory(Ogre::Box(0, 0, m_width, m_height), box, Ogre::RenderTarget::FB_BACK);
        SaveWindowPng(m_window, m_png);
        m_taken.store(true);
    }
    m_root.renderOneFrame();
    m_pass.SetFrame(nullptr, nullptr, 1.0f);
    m_renderPass.SetFrame(nullptr, nullptr, 1.0f);
    m_frames.fetch_add(1);
}

void GuiPictureRenderer::Take(const std::string& png)
{
    if (!png.empty())
        m_png = png;
    m_taken.store(false);
    m_wanted.store(true);
}

std::vector<int> GuiPictureRenderer::Pixel(unsigned x, unsigned y) const
{
    const uint8_t* p = m_rgb.data() + (static_cast<size_t>(y) * m_width + x) * 3;
    return {p[0], p[1], p[2]};
}
} // namespace VarnTest
