#pragma once
// Draws with the sample scene's scene manager and both GUI passes (the
// game's GUI, then the render side's); reads a frame back on the render
// thread when asked, writes it as a PNG and keeps its pixels.
#include "RenderThreadWindow.h"
#include "tarvik/app/RenderingState.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Ogre
{
class RenderWindow;
class Root;
} // namespace Ogre

namespace Varn
{
class GuiRenderPass;
}

namespace VarnTest
{
class GuiPictureRenderer : public ContextFrameRenderer
{
public:
    GuiPictureRenderer(Ogre::Root& root, Ogre::RenderWindow& window, Varn::GuiRenderPass& pass,
                       Varn::GuiRenderPass& renderPass, unsigned width, unsigned height, std::string png);
    void Render(Varn::IdString compositor, const Tarvik::GuiLayer& gui, const Tarvik::GuiLayer& renderGui,
                float seconds) override;

    // Asks for the next frame drawn with a game GUI frame, into that file.
    void Take(const std::string& png = std::string());
    bool Taken() const { return m_taken.load(); }
    int Frames() const { return m_frames.load(); }
    // Red, green, blue of a pixel of the read-back (top row first).
    std::vector<int> Pixel(unsigned x, unsigned y) const;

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
