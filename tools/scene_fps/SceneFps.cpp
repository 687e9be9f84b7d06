// Renders the sample scene (the lit cube of data/data/models on its ground) through
// the engine's Ogre bring-up and prints the frames per second.
//
//   scene_fps <data dir> [seconds] [width] [height]
//
// The window is windowed, without vertical sync; the cube turns every frame.
#include "support/SampleScene.h"
#include "varn/application/OgredApplication.h"
#include "varn/input/win32/InputContextWin32.h"

#include <Ogre.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
class SceneFpsApp : public Varn::OgredApplication
{
public:
    SceneFpsApp(std::string dataDir, int width, int height)
        : m_dataDir(std::move(dataDir)), m_width(width), m_height(height)
    {
    }

    bool OnInit() override
    {
        Varn::PTree options;
        options.PutValue("Video Mode", (std::to_string(m_width) + " x " + std::to_string(m_height) +
                                        " @ 32-bit colour")
                                           .c_str());
        options.PutValue("Full Screen", "No");
        options.PutValue("Borderless", "No");
        options.PutValue("VSync", "No");
        if (!CreateRenderWindow(options))
            return false;
        std::string error;
        if (!m_scene.Create(*GetRoot(), *GetRenderWindow(), m_dataDir, error))
        {
            std::fprintf(stderr, "scene_fps: %s\n", error.c_str());
            return false;
        }
        return true;
    }
    void OnShutdown() override { m_scene.Destroy(); }

    // Renders for the given time after a warm-up and returns the frame rate.
    double Measure(double seconds)
    {
        using Clock = std::chrono::steady_clock;
        for (int i = 0; i < 30; ++i)
            RenderFrame();
        const Clock::time_point start = Clock::now();
        int frames = 0;
        while (std::chrono::duration<double>(Clock::now() - start).count() < seconds)
        {
            if (!RenderFrame())
                return 0.0;
            ++frames;
        }
        return frames / std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    bool RenderFrame()
    {
        m_scene.Spin(0.01f);
        return GetRoot()->renderOneFrame();
    }

    std::string m_dataDir;
    int m_width;
    int m_height;
    VarnTest::SampleScene m_scene;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: scene_fps <data dir> [seconds] [width] [height]\n");
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    const int width = argc > 3 ? std::atoi(argv[3]) : 1280;
    const int height = argc > 4 ? std::atoi(argv[4]) : 720;
    int status = 1;
    {
        Varn::IntrusivePtr<SceneFpsApp> app(new SceneFpsApp(argv[1], width, height));
        if (app->Init(Varn::Vector<Varn::UtfString>()))
        {
            const double fps = app->Measure(seconds);
            std::printf("%dx%d: %.1f frames per second over %.0f s\n", width, height, fps, seconds);
            status = fps > 0.0 ? 0 : 1;
        }
        app->Shutdown();
    }
    Varn::InputContextWin32::Destroy();
    return status;
}
