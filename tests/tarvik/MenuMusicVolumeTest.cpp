// labels: unit
// The settings screen's tab sets the music volume: its slider
// starts at the audio's music volume and moves it.
#include <gtest/gtest.h>

#include <string>

#include "engine/GuiItemSupport.h"
#include "engine/GuiSupport.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "tarvik/app/MenuMusicVolume.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/menu/Menu.h"
#include "varn/gui/navigation/GuiTab.h"
#include "varn/sound/AudioNull.h"

namespace
{
using namespace Varn;

class MenuMusicVolumeTest : public VarnTest::GuiLiveTest
{
protected:
    MenuMusicVolumeTest()
    {
        GuiDatabase::CreateInstance();
        MemoryStream stream;
        VarnTest::FillStream(stream, VarnTest::ReadFile(std::string(VARN_TEST_DATA_DIR) +
                                                        "/../../data/data/gui/menu/settings.gui"));
        EXPECT_FALSE(GuiDatabase::Instance()->LoadFromStream(stream).empty());
        m_scene->SetScreenSize(Math::Vector2<float>(1920.0f, 1080.0f));
    }
    ~MenuMusicVolumeTest() override
    {
        m_menu = IntrusivePtr<Menu>();
        m_scene.reset();
        GuiDatabase::DestroyInstance();
    }
    IntrusivePtr<Menu> m_menu;
};

TEST_F(MenuMusicVolumeTest, TheSliderShowsAndSetsTheMusicVolume)
{
    IntrusivePtr<AudioBase> audio(new AudioNull(nullptr));
    audio->SetMusicVolume(0.3f);
    m_menu = new Menu(*m_scene, true);
    SharedPtr<MenuScreen> screen = MakeShared<MenuScreen>("gui/menu/settings");
    m_menu->AddScreen(screen);
    m_menu->ShowScreen("gui/menu/settings");
    for (int i = 0; i < 2; ++i)
    {
        m_menu->Update(0.0, m_scene->GetLastTransforms());
        Frame();
    }
    ASSERT_TRUE(screen->GetNavMachine());
    Tarvik::MenuMusicVolume volume;
    EXPECT_FALSE(volume.Attach(*screen, IntrusivePtr<AudioBase>()));
    ASSERT_TRUE(volume.Attach(*screen, audio));
    GuiSliderNode* slider = Tarvik::MenuMusicVolume::FindSlider(*screen);
    ASSERT_NE(slider, nullptr);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.3f);
    EXPECT_FLOAT_EQ(audio->GetMusicVolume(), 0.3f);

    // Into the tab, then Left twice on the slider.
    const GuiInputDevice keyboard{0, 0};
    GuiNavMachine& machine = *screen->GetNavMachine();
    ASSERT_TRUE(machine.OnInput(0 /* Right */, keyboard, true));
    ASSERT_TRUE(machine.OnInput(2 /* Left */, keyboard, true));
    ASSERT_TRUE(machine.OnInput(2 /* Left */, keyboard, true));
    EXPECT_NEAR(audio->GetMusicVolume(), 0.1f, 1e-5f);
    slider->SetValue(0.75f);
    EXPECT_FLOAT_EQ(audio->GetMusicVolume(), 0.75f);

    // A screen without the settings tab has no slider to bind; the slider
    // left behind reports nowhere.
    SharedPtr<MenuScreen> bare = MakeShared<MenuScreen>("gui/menu/other");
    EXPECT_FALSE(volume.Attach(*bare, audio));
    EXPECT_EQ(slider->GetListener(), nullptr);
    slider->SetValue(0.2f);
    EXPECT_FLOAT_EQ(audio->GetMusicVolume(), 0.75f);
}
} // namespace
