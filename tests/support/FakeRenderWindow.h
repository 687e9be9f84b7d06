#pragma once
// A render window that records what the render side does to it, for the
// tests of the render commands and the configuration watchers, and a way to
// read render-side state on the render thread.
#include "tarvik/app/RenderWindowAccess.h"
#include "tarvik/app/RenderingState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VarnTest
{
class FakeRenderWindow : public Tarvik::RenderWindowAccess
{
public:
    uint32_t GetWidth() const override { return width; }
    uint32_t GetHeight() const override { return height; }
    bool IsFullScreen() const override { return fullScreen; }
    void SetFullScreen(bool value) override
    {
        fullScreen = value;
        calls.push_back(value ? "full_screen on" : "full_screen off");
    }
    void Resize(uint32_t newWidth, uint32_t newHeight) override
    {
        width = newWidth;
        height = newHeight;
        calls.push_back("resize");
    }
    uint32_t GetViewportCount() const override { return static_cast<uint32_t>(viewports.size()); }
    Tarvik::ViewportRect GetViewport(uint32_t index) const override { return viewports.at(index); }
    void SetViewport(uint32_t index, const Tarvik::ViewportRect& rect) override
    {
        viewports.at(index) = rect;
    }
    void ClearWindow() override
    {
        // What a clear would show: the viewports as they are at that moment.
        clearedWith = viewports;
        calls.push_back("clear");
    }
    void SetGamma(float value) override { gamma = value; }
    void SetVSync(bool value) override { vsync = value; }
    bool GetDisplayMode(Varn::DisplayMode& out) const override
    {
        out = mode;
        return hasMode;
    }
    void PostDisplayMode(const Varn::DisplayMode& posted) override { postedModes.push_back(posted); }

    uint32_t width = 1280;
    uint32_t height = 720;
    bool fullScreen = false;
    std::vector<Tarvik::ViewportRect> viewports = {Tarvik::ViewportRect()};
    std::vector<Tarvik::ViewportRect> clearedWith;
    float gamma = 1.0f;
    bool vsync = false;
    bool hasMode = true;
    Varn::DisplayMode mode{1280, 720, false, false};
    std::vector<Varn::DisplayMode> postedModes;
    std::vector<std::string> calls;
};

// Runs reader(state) on the render thread after everything queued so far
// and returns its result.
template <class Reader>
auto OnRenderThread(Tarvik::RenderingState& rendering, Reader reader)
    -> decltype(reader(std::declval<Tarvik::RenderingState&>()))
{
    using Result = decltype(reader(std::declval<Tarvik::RenderingState&>()));
    auto promise = std::make_shared<std::promise<Result>>();
    rendering.QueueGeneric([promise, reader](Tarvik::RenderingState& state)
                           { promise->set_value(reader(state)); });
    std::future<Result> result = promise->get_future();
    EXPECT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(10)));
    return result.get();
}
} // namespace VarnTest
