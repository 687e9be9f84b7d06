// The keyboard fed with system key and text events through the window layer's
// translation: key codes, Enter as "select", left/right modifiers, repeats,
// and typed text.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "varn/app/console/Binder.h"
#include "varn/compat/window/InputTranslation.h"
#include "varn/compat/window/WindowMessages.h"
#include "varn/input/InputListener.h"
#include "varn/input/win32/InputContextWin32.h"

namespace
{
using Varn::ControllerId;
using Varn::KeyCode;
using Varn::UtfString;

class Recorder : public Varn::InputListener
{
public:
    Recorder() : InputListener(Varn::INPUT_EVENT_QUEUE_CAPACITY) {}
    void OnButtonDown(const ControllerId& id, KeyCode code) override
    {
        Add("down " + std::to_string(id.type) + " " + std::to_string(code));
    }
    void OnButtonUp(const ControllerId& id, KeyCode code) override
    {
        Add("up " + std::to_string(id.type) + " " + std::to_string(code));
    }
    void OnTextBegin() override { Add("textbegin"); }
    void OnText(const UtfString& text, const UtfString& second) override
    {
        Add("text " + std::string(text.c_str()) + "|" + second.c_str());
    }
    std::vector<std::string> Take()
    {
        lines.clear();
        DispatchEvents();
        return lines;
    }

private:
    void Add(const std::string& line) { lines.push_back(line); }
    std::vector<std::string> lines;
};

SDL_Event Key(bool down, SDL_Scancode scancode, bool repeat = false)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    return event;
}

SDL_Event Text(const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    return event;
}

class KeyboardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        context.Init();
        context.AddListener(&recorder);
    }
    void TearDown() override { context.RemoveListener(&recorder); }

    void Send(std::initializer_list<SDL_Event> events)
    {
        for (const SDL_Event& event : events)
        {
            Varn::Vector<Varn::WindowMessage> messages;
            Varn::TranslateInputEvent(event, &window, messages);
            for (const Varn::WindowMessage& m : messages)
                EXPECT_EQ(0, context.HandleWindowMessage(m.window, m.message, m.wparam, m.lparam))
                    << "the keyboard consumes its messages";
        }
    }
    bool Down(KeyCode code) { return context.GetKeyboard()->IsKeyDown(code); }

    int window = 0;
    Varn::InputContextWin32 context;
    Recorder recorder;
};

TEST(KeyTranslation, PositionsMapToTheVirtualKeysTheBinderNames)
{
    Varn::Binder binder;
    const struct
    {
        SDL_Scancode scancode;
        const char* name;
    } cases[] = {
        {SDL_SCANCODE_A, "a"},           {SDL_SCANCODE_Z, "z"},
        {SDL_SCANCODE_0, "0"},           {SDL_SCANCODE_1, "1"},
        {SDL_SCANCODE_9, "9"},           {SDL_SCANCODE_F1, "f1"},
        {SDL_SCANCODE_F12, "f12"},       {SDL_SCANCODE_F13, "f13"},
        {SDL_SCANCODE_F24, "f24"},       {SDL_SCANCODE_BACKSPACE, "backspace"},
        {SDL_SCANCODE_TAB, "tab"},       {SDL_SCANCODE_ESCAPE, "escape"},
        {SDL_SCANCODE_SPACE, "space"},   {SDL_SCANCODE_END, "end"},
        {SDL_SCANCODE_HOME, "home"},     {SDL_SCANCODE_LEFT, "left"},
        {SDL_SCANCODE_UP, "up"},         {SDL_SCANCODE_RIGHT, "right"},
        {SDL_SCANCODE_DOWN, "down"},     {SDL_SCANCODE_INSERT, "insert"},
        {SDL_SCANCODE_DELETE, "delete"}, {SDL_SCANCODE_KP_MULTIPLY, "*"},
        {SDL_SCANCODE_KP_PLUS, "+"},     {SDL_SCANCODE_KP_MINUS, "-"},
        {SDL_SCANCODE_KP_PERIOD, "."},   {SDL_SCANCODE_KP_DIVIDE, "/"},
    };
    for (const auto& c : cases)
    {
        const KeyCode code = binder.GetKeyCode(UtfString(c.name));
        ASSERT_NE(Varn::KEY_UNKNOWN, code) << c.name;
        EXPECT_EQ(code, Varn::ScancodeToVirtualKey(c.scancode)) << c.name;
    }
    // Both Enter keys are the one Return key; modifiers arrive side-less.
    EXPECT_EQ(13u, Varn::ScancodeToVirtualKey(SDL_SCANCODE_RETURN));
    EXPECT_EQ(13u, Varn::ScancodeToVirtualKey(SDL_SCANCODE_KP_ENTER));
    EXPECT_EQ(16u, Varn::ScancodeToVirtualKey(SDL_SCANCODE_RSHIFT));
    EXPECT_EQ(18u, Varn::ScancodeToVirtualKey(SDL_SCANCODE_LALT));
    EXPECT_EQ(0u, Varn::ScancodeToVirtualKey(SDL_SCANCODE_UNKNOWN));
    SDL_Event unknown = Key(true, SDL_SCANCODE_UNKNOWN);
    Varn::WindowMessage message;
    EXPECT_FALSE(Varn::TranslateInputEvent(unknown, nullptr, message))
        << "a key without a code sends nothing";
}

TEST_F(KeyboardTest, HeldKeyReportsOneDownAndOneUp)
{
    Send({Key(true, SDL_SCANCODE_W), Key(true, SDL_SCANCODE_W, true), Key(true, SDL_SCANCODE_W, true)});
    EXPECT_EQ(std::vector<std::string>{"down 0 87"}, recorder.Take());
    EXPECT_TRUE(Down('W'));
    Send({Key(false, SDL_SCANCODE_W)});
    EXPECT_EQ(std::vector<std::string>{"up 0 87"}, recorder.Take());
    EXPECT_FALSE(Down('W'));
}

TEST_F(KeyboardTest, EnterIsSelect)
{
    Send({Key(true, SDL_SCANCODE_RETURN), Key(true, SDL_SCANCODE_RETURN, true)});
    EXPECT_EQ(std::vector<std::string>{"down 0 41"}, recorder.Take());
    EXPECT_TRUE(Down(41));
    EXPECT_FALSE(Down(13));
    Send({Key(false, SDL_SCANCODE_RETURN), Key(true, SDL_SCANCODE_KP_ENTER),
          Key(false, SDL_SCANCODE_KP_ENTER)});
    EXPECT_EQ((std::vector<std::string>{"up 0 41", "down 0 41", "up 0 41"}), recorder.Take());
    EXPECT_FALSE(Down(41));
    EXPECT_FALSE(Down(1024)) << "codes beyond the key table are never down";
}

TEST_F(KeyboardTest, ModifiersReportTheirSide)
{
    Send({Key(true, SDL_SCANCODE_LSHIFT), Key(true, SDL_SCANCODE_LSHIFT, true),
          Key(true, SDL_SCANCODE_RSHIFT), Key(false, SDL_SCANCODE_LSHIFT)});
    EXPECT_EQ((std::vector<std::string>{"down 0 160", "down 0 161", "up 0 160"}), recorder.Take());
    EXPECT_TRUE(Down(161));
    EXPECT_FALSE(Down(160));
    EXPECT_FALSE(Down(16));
    Send({Key(false, SDL_SCANCODE_RSHIFT)});
    EXPECT_EQ(std::vector<std::string>{"up 0 161"}, recorder.Take());

    const struct
    {
        SDL_Scancode scancode;
        KeyCode code;
    } sides[] = {{SDL_SCANCODE_LCTRL, 162},
                 {SDL_SCANCODE_RCTRL, 163},
                 {SDL_SCANCODE_LALT, 166},
                 {SDL_SCANCODE_RALT, 167}};
    for (const auto& side : sides)
    {
        Send({Key(true, side.scancode), Key(true, side.scancode, true)});
        EXPECT_TRUE(Down(side.code)) << side.code;
        Send({Key(false, side.scancode)});
        const std::string code = std::to_string(side.code);
        EXPECT_EQ((std::vector<std::string>{"down 0 " + code, "up 0 " + code}), recorder.Take());
    }
    // Both Control keys down, then both up.
    Send({Key(true, SDL_SCANCODE_RCTRL), Key(true, SDL_SCANCODE_LCTRL), Key(false, SDL_SCANCODE_RCTRL),
          Key(false, SDL_SCANCODE_LCTRL)});
    EXPECT_EQ((std::vector<std::string>{"down 0 163", "down 0 162", "up 0 163", "up 0 162"}),
              recorder.Take());
}

TEST_F(KeyboardTest, TypedTextKeepsWholeCharacters)
{
    Send({Key(true, SDL_SCANCODE_A), Text("a"), Key(false, SDL_SCANCODE_A)});
    EXPECT_EQ((std::vector<std::string>{"down 0 65", "textbegin", "text a|a", "up 0 65"}), recorder.Take());

    // One event may carry several characters (an input method commits them
    // at once); each arrives whole, malformed bytes are no text.
    Send({Text("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), Text("x\xFFy\xE2\x82"), Text("\xC0\xAFz")});
    EXPECT_EQ((std::vector<std::string>{"textbegin", "text \xC3\xA9|\xC3\xA9", "textbegin",
                                        "text \xE2\x82\xAC|\xE2\x82\xAC", "textbegin",
                                        "text \xF0\x9F\x98\x80|\xF0\x9F\x98\x80", "textbegin", "text x|x",
                                        "textbegin", "text y|y", "textbegin", "text z|z"}),
              recorder.Take());
}

TEST_F(KeyboardTest, TabAndBackspaceTypeTheirCharactersOnEveryPress)
{
    // The system's text input reports neither key; the desktop platform's
    // keyboard types them, repeats included, and nothing on release.
    Send({Key(true, SDL_SCANCODE_TAB), Key(true, SDL_SCANCODE_TAB, true), Key(false, SDL_SCANCODE_TAB),
          Key(true, SDL_SCANCODE_BACKSPACE), Key(false, SDL_SCANCODE_BACKSPACE)});
    EXPECT_EQ((std::vector<std::string>{"down 0 9", "textbegin", "text \t|\t", "textbegin", "text \t|\t",
                                        "up 0 9", "down 0 8", "textbegin", "text \b|\b", "up 0 8"}),
              recorder.Take());
    // Return and the other keys still type nothing of their own.
    Send({Key(true, SDL_SCANCODE_RETURN), Key(true, SDL_SCANCODE_A), Key(false, SDL_SCANCODE_A),
          Key(false, SDL_SCANCODE_RETURN)});
    EXPECT_EQ((std::vector<std::string>{"down 0 41", "down 0 65", "up 0 65", "up 0 41"}), recorder.Take());
}

TEST_F(KeyboardTest, CharacterMessagesOutsideUnicodeTypeNothing)
{
    for (uint64_t character : {uint64_t(0xD800), uint64_t(0xDFFF), uint64_t(0x110000)})
        EXPECT_EQ(0, context.HandleWindowMessage(&window, Varn::WM_CHAR, character, 1)) << character;
    EXPECT_EQ(0, context.HandleWindowMessage(&window, Varn::WM_CHAR, 0x10FFFF, 1));
    EXPECT_EQ((std::vector<std::string>{"textbegin", "text \xF4\x8F\xBF\xBF|\xF4\x8F\xBF\xBF"}),
              recorder.Take());
}
} // namespace
