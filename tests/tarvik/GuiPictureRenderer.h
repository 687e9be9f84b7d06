#pragma once
// Draws with the sample scene's scene manager and both GUI passes (the
// game's GUI, then the render side's); reads a frame back on the render
// thread when asked, writes it as a PNG and keeps its pixels.
#include "RenderThreadWindow.h"
#include "support/SampleScene.h"
#include "support/TestEnv.h"
#include "tarvik/app/RenderingState.h"
#include "varn/graphics/GuiRenderPass.h"

#include <OgreRenderWindow.h>
#include <OgreRoot.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace VarnTest
{
class GuiPictureRenderer : public ContextFrameRenderer
{
public:
    GuiPictureRenderer(Ogre::Root& root, Ogre::RenderWindow& window, Varn::GuiRenderPass& pass,
                       Varn::GuiRenderPass& renderPass, unsigned width, unsigned height, std::string png)
        : m_root(root), m_window(window), m_pass(pass), m_renderPass(renderPass), m_width(width),
          m_height(height), m_png(std::move(png))
    {
    }
    void Render(Varn::IdString /*compositor*/, const Tarvik::GuiLayer& gui, const Tarvik::GuiLayer& renderGui,
                float /*seconds*/) override
    {
        m_pass.SetFrame(gui.current, gui.previous, gui.interpolation);
        m_renderPass.SetFrame(renderGui.current, renderGui.previous, renderGui.interpolation);
        if (gui.current != nullptr && m_wanted.load() && !m_taken.load())
        {
            // Drawn into the back buffer and read from there before any swap.
            m_window.update(false);
            m_rgb.assign(static_cast<size_t>(m_width) * m_height * 3, 0);
            Ogre::PixelBox box(m_width, m_height, 1, Ogre::PF_BYTE_RGB, m_rgb.data());
            m_window.copyContentsToMemory(Ogre::Box(0, 0, m_width, m_height), box,
                                          Ogre::RenderTarget::FB_BACK);
            SaveWindowPng(m_window, m_png);
            m_taken.store(true);
        }
        m_root.renderOneFrame();
        m_pass.SetFrame(nullptr, nullptr, 1.0f);
        m_renderPass.SetFrame(nullptr, nullptr, 1.0f);
        m_frames.fetch_add(1);
    }

    // Asks for the next frame drawn with a game GUI frame, into that file.
    void Take(const std::string& png = std::string())
    {
        if (!png.empty())
            m_png = png;
        m_taken.store(false);
        m_wanted.store(true);
    }
    bool Taken() const { return m_taken.load(); }
    int Frames() const { return m_frames.load(); }
    // Red, green, blue of a pixel of the read-back (top row first).
    std::vector<int> Pixel(unsigned x, unsigned y) const
    {
        const uint8_t* p = m_rgb.data() + (static_cast<size_t>(y) * m_width + x) * 3;
        return {p[0], p[1], p[2]};
    }

private:
    Ogre::Root& m_root;
    Ogre::RenderWindow& m_window;
    Varn::GuiRenderPass& m_pass;
    Varn::GuiRenderPass& m_renderPass;
    unsigned m_width;
    unsigned m_height;
    std::string m_png;
    std::atomic<bool> m_wanted{false};
    std::atomic<bool> m_taken{false};
    std::atomic<int> m_frames{0};
    std::vector<uint8_t> m_rgb;
};
} // namespace VarnTest
