#pragma once
// A screen of tests/data/gui on a scene, and one GUI frame as the game
// draws it: the scene writes it into a buffer of
// the triple-buffered host, the render pass reads that buffer while Ogre
// renders the window, and the window's pixels come back as RGB bytes and go
// to a PNG file (none for an empty path).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GuiSupport.h"
#include "support/SampleScene.h"
#include "support/StockGlOgre.h"
#include "varn/graphics/GuiRenderPass.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiMetaCache.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneStateHostImp.h"

namespace VarnTest
{
// The GUI manager, with the texture sizes of the sample data's GUI materials.
inline void CreateGuiManagerWithDataSizes()
{
    Varn::GuiManager::CreateInstance();
    Varn::MemoryStream sizes;
    FillStream(sizes, ReadFile(std::string(VARN_TEST_DATA_DIR) +
                               "/../../data/data_startup/materials/scripts/gui_metadata.ini"));
    Varn::GuiManager::Instance()->GetMetaCache().Load(sizes);
}

// The root made from the fixture file whose root id is given; null (and a
// failure) when the file does not load as that screen.
inline Varn::GuiGroup* InstantiateFixture(Varn::GuiScene& scene, const char* file, const char* id)
{
    Varn::MemoryStream stream;
    FillStream(stream, ReadFile(GuiFixturePath(file)));
    EXPECT_EQ(Varn::GuiDatabase::Instance()->LoadFromStream(stream), id);
    const Varn::GuiDef* definition = Varn::GuiDatabase::Instance()->GetDefinition(id);
    Varn::GuiGroup* root = definition != nullptr ? scene.CreateInstance(*definition, id, nullptr) : nullptr;
    EXPECT_NE(root, nullptr) << file;
    return root;
}

inline std::vector<uint8_t> DrawGuiFrame(Varn::GuiScene& scene, Varn::GuiStateHostMultithreaded& host,
                                         Varn::GuiRenderPass& pass, StockGlOgre& ogre, unsigned width,
                                         unsigned height, const std::string& png)
{
    std::vector<uint8_t> rgb;
    Varn::GuiSceneState* written = host.LockForWrite(0);
    EXPECT_NE(written, nullptr);
    if (written == nullptr)
        return rgb;
    scene.Update(0.0f, *written);
    host.UnlockWrite(written);
    const Varn::GuiSceneState* read = host.LockForRead(0);
    EXPECT_NE(read, nullptr);
    if (read == nullptr)
        return rgb;
    pass.SetFrame(read, nullptr, 1.0f);
    ogre.Root()->renderOneFrame();
    pass.SetFrame(nullptr, nullptr, 1.0f);
    host.UnlockRead(const_cast<Varn::GuiSceneState*>(read));
    rgb.assign(size_t(width) * height * 3, 0);
    Ogre::PixelBox box(width, height, 1, Ogre::PF_BYTE_RGB, rgb.data());
    ogre.Window()->copyContentsToMemory(Ogre::Box(0, 0, width, height), box, Ogre::RenderTarget::FB_BACK);
    if (!png.empty())
        SaveWindowPng(*ogre.Window(), png);
    return rgb;
}
} // namespace VarnTest
