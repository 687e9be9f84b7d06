// labels: unit
// The sample menu driven end to end by synthetic input: keys, mouse moves
// and clicks and a virtual game pad go in as the system's events, through
// the event pump, the input context and the GUI input bridge, into the
// navigation stack and the menu. After each input the test checks which
// node is selected and which events its nodes played. The GUI cursors hide
// while the pad is used and show again when the mouse moves.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/GuiItemSupport.h"
#include "support/TestEnv.h"
#include "support/TestPaths.h"
#include "support/VirtualPad.h"
#include "tarvik/app/InputDeviceActivity.h"
#include "varn/base/MemoryStream.h"
#include "varn/compat/pad/PadDevices.h"
#include "varn/compat/window/EventPump.h"
#include "varn/compat/window/NativeWindow.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"
#include "varn/menu/Menu.h"
#include "varn/gui/navigation/GuiButtonNode.h"
#include "varn/gui/script/cmd/GuiScriptCommands.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/sound/SoundLibrary.h"

namespace
{
using namespace Varn;

const std::string DATA = std::string(VARN_TEST_DATA_DIR) + "/../../data/data/";
const char* const MAIN_MENU = "gui/menu/main_menu";
const char* const POPUP = "gui/popup/popup_template_2buttons";
constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

int64_t ForwardToContext(void* window, uint32_t message, uint64_t wparam, int64_t lparam)
{
    if (InputContextWin32* context = InputContextWin32::Instance())
        context->HandleWindowMessage(window, message, wparam, lparam);
    return NativeWindow::DefaultProcedure(window, message, wparam, lparam);
}

class RecordingLibrary : public SoundLibrary
{
public:
    void QueuePlay(IdString sound, AudioBus) override { m_played.push_back(sound.GetString()); }
    std::vector<std::string> m_played;
};

// The events its nodes play, as "<event> <node path>".
class RecordingScreen : public MenuScreen
{
public:
    using MenuScreen::MenuScreen;
    void OnNavEvent(GuiItem* item, GuiNavEvent event) override
    {
        m_events.push_back(std::string(GuiEventName(event).c_str()) + " " + item->GetPath(GetRoot()).c_str());
    }
    std::vector<std::string> m_events;
};

class MenuInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The dummy window never holds the system's keyboard focus, without
        // which the system drops pad presses.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER))
            << SDL_GetError();
        GamepadSlots::Reset();
        ASSERT_TRUE(EventPump::Start());
        ASSERT_TRUE(NativeWindow::RegisterClass("MenuInputTest", &ForwardToContext));
        m_window = NativeWindow::Create("MenuInputTest", "menu input", WIDTH, HEIGHT, true);
        ASSERT_NE(m_window, nullptr);
        // The context first: the GUI manager's input queue listens to it.
        ASSERT_NE(InputContextWin32::Create(), nullptr);
        InputContextWin32::Instance()->AddListener(&m_activityListener);
        GuiManager::CreateInstance();
        GuiManager::Instance()->RegisterItemFactory("image", MakeShared<VarnTest::TestRectFactory>());
        // The three-button sample menu of the tests' data, with the game's popup and background.
        for (const std::string& file : {std::string(VARN_TEST_DATA_DIR) + "/gui/sample_menu/main_menu.gui",
                                        DATA + "gui/popup/popup_template_2buttons.gui", DATA + "gui/menu_bg.gui"})
        {
            const std::string text = VarnTest::ReadFile(file);
            ASSERT_FALSE(text.empty()) << file;
            MemoryStream stream;
            stream.Write(text.data(), static_cast<int32_t>(text.size()));
            stream.Seek(0, 0);
            ASSERT_FALSE(GuiDatabase::Instance()->LoadFromStream(stream).empty()) << file;
        }
        GuiDatabase::Instance()->GetScriptCommandRegistry()->Register(
            IdString("sound_play"), MakeShared<GuiScriptCommandSoundPlayFactory>(&m_library));
        m_scene.reset(new GuiScene(true));
        m_scene->SetScreenSize(Math::Vector2<float>(float(WIDTH), float(HEIGHT)));
        m_menu = new Menu(*m_scene, true);
        m_screen = MakeShared<RecordingScreen>(MAIN_MENU);
        m_menu->AddScreen(m_screen);
        m_menu->ShowScreen(MAIN_MENU);
        // The window comes to the front: the mouse follows it from now on.
        PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        Frames(3);
    }

    void TearDown() override
    {
        m_menu = nullptr;
        m_scene.reset();
        GuiManager::DestroyInstance();
        if (InputContextWin32* context = InputContextWin32::Instance())
            context->RemoveListener(&m_activityListener);
        InputContextWin32::Destroy();
        VarnTest::DetachVirtualPad(m_pad);
        if (m_window != nullptr)
            NativeWindow::Destroy(m_window);
        GamepadSlots::Reset();
        EventPump::Stop();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }

    // One frame of the menu state's thread and the main loop's input work.
    void Frames(int count, float dt = 1.0f / 30.0f)
    {
        for (int i = 0; i < count; ++i)
        {
            WindowMessage message;
            while (EventPump::PeekMessage(message, nullptr))
                EventPump::DispatchMessage(message);
            InputContextWin32::Instance()->Update(dt);
            m_activityListener.DispatchEvents();
            m_activity.UpdateCursors(dt, 1);
            GuiManager::Instance()->UpdateInput(dt);
            m_menu->Update(dt, m_scene->GetLastTransforms());
            m_state.Reset();
            m_scene->Update(dt, m_state);
        }
    }

    void PushWindowEvent(Uint8 event)
    {
        SDL_Event sdl{};
        sdl.type = SDL_WINDOWEVENT;
        sdl.window.event = event;
        sdl.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(m_window));
        ASSERT_EQ(1, SDL_PushEvent(&sdl));
    }
    void Key(SDL_Scancode scancode, SDL_Keycode key)
    {
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)})
        {
            SDL_Event sdl{};
            sdl.type = type;
            sdl.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(m_window));
            sdl.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            sdl.key.keysym.scancode = scancode;
            sdl.key.keysym.sym = key;
            ASSERT_EQ(1, SDL_PushEvent(&sdl));
            Frames(1);
        }
    }
    // The pointer to a point of the 1920 x 1080 design, which fills the window.
    void MouseTo(float designX, float designY)
    {
        SDL_Event sdl{};
        sdl.type = SDL_MOUSEMOTION;
        sdl.motion.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(m_window));
        sdl.motion.x = int(designX * WIDTH / 1920.0f);
        sdl.motion.y = int(designY * HEIGHT / 1080.0f);
        m_mouse = {sdl.motion.x, sdl.motion.y};
        ASSERT_EQ(1, SDL_PushEvent(&sdl));
        Frames(1);
    }
    void Click()
    {
        for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)})
        {
            SDL_Event sdl{};
            sdl.type = type;
            sdl.button.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(m_window));
            sdl.button.button = SDL_BUTTON_LEFT;
            sdl.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            sdl.button.x = m_mouse.first;
            sdl.button.y = m_mouse.second;
            ASSERT_EQ(1, SDL_PushEvent(&sdl));
            Frames(1);
        }
    }
    void PlugPad()
    {
        m_pad = VarnTest::AttachVirtualPad("menu test pad");
        ASSERT_NE(m_pad, nullptr) << SDL_GetError();
        Frames(2);
    }
    void PadButton(SDL_GameControllerButton button)
    {
        SDL_JoystickSetVirtualButton(m_pad, button, 1);
        Frames(1);
        SDL_JoystickSetVirtualButton(m_pad, button, 0);
        Frames(1);
    }

    std::string Selected(const MenuScreen& screen) const
    {
        GuiNavNode* node = screen.GetNavMachine() ? screen.GetNavMachine()->GetSelectedNode() : nullptr;
        return node != nullptr ? node->GetName().c_str() : "";
    }
    std::vector<std::string> TakeEvents()
    {
        std::vector<std::string> out;
        out.swap(m_screen->m_events);
        return out;
    }
    static bool Has(const std::vector<std::string>& list, const std::string& entry)
    {
        return std::find(list.begin(), list.end(), entry) != list.end();
    }
    bool CursorsVisible() const { return GuiManager::Instance()->AreCursorsVisible(); }

    void* m_window = nullptr;
    SDL_Joystick* m_pad = nullptr;
    std::pair<int, int> m_mouse{0, 0};
    Tarvik::InputDeviceActivity m_activity;
    Tarvik::InputDeviceActivityListener m_activityListener{m_activity};
    RecordingLibrary m_library;
    std::unique_ptr<GuiScene> m_scene;
    IntrusivePtr<Menu> m_menu;
    SharedPtr<RecordingScreen> m_screen;
    GuiSceneState m_state{0, AllocatorCore::Instance()};
};

TEST_F(MenuInputTest, KeysMouseAndPadDriveTheSampleMenu)
{
    ASSERT_EQ(m_menu->GetCurrentScreen(), m_screen.get());
    EXPECT_EQ(Selected(*m_screen), "buttons.play");
    TakeEvents();

    // Keys: Down moves on, Return toggles the sound button on.
    Key(SDL_SCANCODE_DOWN, SDLK_DOWN);
    EXPECT_EQ(Selected(*m_screen), "buttons.sound");
    std::vector<std::string> events = TakeEvents();
    EXPECT_TRUE(Has(events, "OnDeselect buttons.play")) << ::testing::PrintToString(events);
    EXPECT_TRUE(Has(events, "OnSelect buttons.sound")) << ::testing::PrintToString(events);
    Frames(12); // the selection's nudge, then its sound
    EXPECT_TRUE(Has(m_library.m_played, "menu_select")) << ::testing::PrintToString(m_library.m_played);
    Key(SDL_SCANCODE_RETURN, SDLK_RETURN);
    events = TakeEvents();
    EXPECT_TRUE(Has(events, "OnNeutralActivatePositive buttons.sound")) << ::testing::PrintToString(events);
    auto* sound = dynamic_cast<GuiButtonNode*>(m_screen->GetNavNode(IdString("buttons.sound")));
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->IsActive());

    // The mouse: moving over "play" selects it; a click on "quit" selects
    // it and opens its popup.
    EXPECT_TRUE(CursorsVisible());
    MouseTo(960.0f, 530.0f);
    EXPECT_EQ(Selected(*m_screen), "buttons.play");
    MouseTo(960.0f, 750.0f);
    EXPECT_EQ(Selected(*m_screen), "buttons.quit");
    TakeEvents();
    Click();
    Frames(2);
    ASSERT_NE(m_screen->GetPopupMenu(), nullptr);
    MenuScreen* popup = m_screen->GetPopupMenu()->GetCurrentScreen();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetName(), POPUP);
    EXPECT_EQ(Selected(*popup), "button_no");

    // The pad: its buttons reach the GUI (left to "button_yes", A confirms), and the
    // cursors hide while it is used.
    PlugPad();
    PadButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_EQ(Selected(*popup), "button_yes");
    EXPECT_FALSE(CursorsVisible());
    TakeEvents();
    PadButton(SDL_CONTROLLER_BUTTON_A);
    Frames(1);
    EXPECT_EQ(m_screen->GetPopupMenu(), nullptr);
    events = TakeEvents();
    EXPECT_TRUE(Has(events, "OnNeutralActivatePositive buttons.quit")) << ::testing::PrintToString(events);
    EXPECT_EQ(Selected(*m_screen), "buttons.quit");

    // Back to the screen: the pad moves the selection, the mouse brings the
    // cursors back.
    PadButton(SDL_CONTROLLER_BUTTON_DPAD_UP);
    EXPECT_EQ(Selected(*m_screen), "buttons.sound");
    MouseTo(100.0f, 100.0f);
    Frames(1);
    EXPECT_TRUE(CursorsVisible());
}
} // namespace
