#pragma once
// What the render-thread picture tests share: a 1280x720 window on the
// application base, a frame renderer that takes the window's OpenGL context
// over on the render thread, the GUI data every picture needs, and loading a
// GUI definition file into the database.
#include "../engine/GuiDataMaterials.h"
#include "support/TestEnv.h"
#include "tarvik/app/RenderingState.h"
#include "varn/application/OgredApplication.h"
#include "varn/base/MemoryStream.h"
#include "varn/graphics/dx11/win32/GraphicsDeviceDx11Win32.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiMetaCache.h"

#include <string>

namespace VarnTest
{
class RenderThreadWindowApp : public Varn::OgredApplication
{
public:
    bool OnInit() override
    {
        Varn::PTree options;
        options.PutValue("Video Mode", "1280 x 720 @ 32-bit colour");
        options.PutValue("Full Screen", "No");
        options.PutValue("Borderless", "No");
        options.PutValue("VSync", "No");
        return CreateRenderWindow(options);
    }
};

// Binds and releases the device's context; the tests' renderers draw.
class ContextFrameRenderer : public Tarvik::FrameRenderer
{
public:
    bool BindContext() override
    {
        auto* device = dynamic_cast<Varn::GraphicsDeviceWin32*>(Varn::GraphicsDeviceDx11::GetGlobal());
        return device != nullptr && device->MakeCurrent();
    }
    void ReleaseContext() override
    {
        if (auto* device = dynamic_cast<Varn::GraphicsDeviceWin32*>(Varn::GraphicsDeviceDx11::GetGlobal()))
            device->ReleaseCurrent();
    }
};

// The untextured GUI material and the GUI manager with the sizes of the
// start-up data beside the game data folder.
inline void LoadGuiBasics(GuiDataMaterials& materials, const std::string& data)
{
    materials.Load("gui/no_texture");
    Varn::GuiManager::CreateInstance();
    Varn::MemoryStream sizes;
    FillStream(sizes, ReadFile(data + "/../data_startup/materials/scripts/gui_metadata.ini"));
    Varn::GuiManager::Instance()->GetMetaCache().Load(sizes);
}

// The name of the GUI definition the file holds, loaded into the database.
inline std::string LoadGuiDefinition(const std::string& path)
{
    Varn::MemoryStream screen;
    FillStream(screen, ReadFile(path));
    return Varn::GuiDatabase::Instance()->LoadFromStream(screen).c_str();
}
} // namespace VarnTest
