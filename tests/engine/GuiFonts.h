#pragma once
// The fonts of the GUI picture tests, loaded as the game loads them: Ogre's
// overlay system reads the ".fontdef" scripts (DejaVu Sans comes from the
// system's font folder), every Ogre font becomes an engine font, and its
// material gets the GUI's text programs.
#include <gtest/gtest.h>

#include <Overlay/OgreOverlaySystem.h>

#include "GuiDataMaterials.h"
#include "support/TestEnv.h"
#include "varn/graphics/font/Font.h"
#include "varn/graphics/material/Material.h"
#include "varn/gui/GuiManager.h"

namespace VarnTest
{
// Where DejaVu Sans lives once the set-up installed fonts-dejavu-core.
constexpr const char* SYSTEM_FONTS = "/usr/share/fonts/truetype/dejavu";

// The overlay system owns Ogre's font manager, which must exist before the
// resource groups are parsed so that the ".fontdef" scripts are read.
inline Ogre::OverlaySystem* OverlaysWithSystemFonts()
{
    auto* overlays = new Ogre::OverlaySystem();
    Ogre::ResourceGroupManager::getSingleton().addResourceLocation(SYSTEM_FONTS, "FileSystem",
                                                                   Ogre::RGN_DEFAULT);
    return overlays;
}

// Creates the font manager and loads every Ogre font with its material
// (the GUI manager must exist).
inline void LoadGuiFonts(GuiDataMaterials& materials)
{
    using namespace Varn;
    FontManager::CreateInstance(materials.Worker(), new FontLoader());
    for (const IntrusivePtr<Varn::Font>& font : FontManager::GetInstance()->CreateFromOgre())
    {
        GuiManager::Instance()->LoadShaders(font);
        IntrusivePtr<Material> material =
            MaterialManager::GetInstance()->FindMaterial(IdString(font->GetMaterialName()).GetValue());
        EXPECT_TRUE(material && Eventually(
                                    [&]
                                    {
                                        materials.ProcessGpuTasks();
                                        return material->IsLoaded();
                                    }))
            << font->GetName().c_str();
    }
}
} // namespace VarnTest
