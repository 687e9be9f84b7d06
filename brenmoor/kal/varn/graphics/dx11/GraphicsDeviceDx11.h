#pragma once
// The graphics device: the OpenGL context of the application window, the
// monitor the window goes to, and the description it was made from. The last
// device made is the engine's global one, which the renderer adopts.
#include <cstdint>

#include "varn/RefCounter.h"
#include "varn/application/DisplayMode.h"

namespace Varn
{
class GraphicsDeviceDx11 : public RefCounter
{
public:
    // The colour every frame is cleared to until the renderer draws: #206080.
    static constexpr uint8_t CLEAR_RED = 0x20;
    static constexpr uint8_t CLEAR_GREEN = 0x60;
    static constexpr uint8_t CLEAR_BLUE = 0x80;
    // The oldest OpenGL the renderer runs on (core profile).
    static constexpr int32_t REQUIRED_GL_VERSION = 33;

    explicit GraphicsDeviceDx11(const WindowDesc& desc);
    // Stops being the global device.
    ~GraphicsDeviceDx11() override;

    virtual bool Create() = 0;

    // The window's OpenGL context (an SDL_GLContext); null until created.
    void* GetContext() const { return m_context; }
    // The OpenGL version obtained, major * 10 + minor (33 for 3.3).
    int32_t GetGlVersion() const { return m_glVersion; }
    // The monitor the window was put on; -1 when there is none.
    int32_t GetOutput() const { return m_output; }
    // Width and height of the window's framebuffer as the system made it.
    int32_t GetDrawableWidth() const { return m_drawableWidth; }
    int32_t GetDrawableHeight() const { return m_drawableHeight; }
    const WindowDesc& GetDesc() const { return m_desc; }

    // The last device whose creation completed, or null.
    static GraphicsDeviceDx11* GetGlobal();

protected:
    void PublishAsGlobal();

    void* m_context;
    int32_t m_glVersion;
    int32_t m_output;
    int32_t m_drawableWidth;
    int32_t m_drawableHeight;
    WindowDesc m_desc;
};
} // namespace Varn
