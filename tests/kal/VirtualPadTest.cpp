// The lines the developer's virtual pad takes from its pipe: a standard
// button with 1 or 0, a stick or trigger with its value; anything else is
// refused (the pipe is another program's, its lines are not trusted).
#include "varn/compat/pad/PadDevices.h"
#include "varn/compat/pad/VirtualPad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
TEST(VirtualPadTest, OnlyWholeButtonAndAxisLinesAreTaken)
{
    ASSERT_FALSE(Varn::VirtualPadPipe::IsOpen());
    const struct
    {
        const char* line;
        bool taken;
    } cases[] = {
        {"a 1", true},          {"dpdown 0", true},       {"leftx -32768", true}, {"righttrigger 32767", true},
        {"a 2", false},         {"a", false},             {" a 1", false},        {"a 1x", false},
        {"leftx 32768", false}, {"nosuchbutton 1", false}, {"", false},          {"start  1", false},
        {"b -1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Varn::VirtualPadPipe::ApplyLine(c.line), c.taken) << "\"" << c.line << "\"";
}

TEST(VirtualPadTest, APathThatIsNoPipeIsRefused)
{
    EXPECT_FALSE(Varn::VirtualPadPipe::Open("/nonexistent/pad"));
    EXPECT_FALSE(Varn::VirtualPadPipe::Open("/dev/null"));
    EXPECT_FALSE(Varn::VirtualPadPipe::IsOpen());
    // Closed, polling does nothing.
    Varn::VirtualPadPipe::Poll();
}
// A press and its release written together reach the pad in two polls: the
// system keeps only a control's last state per update, so the press would
// be lost. Other controls still go in the same poll.
TEST(VirtualPadTest, AControlChangedTwiceWaitsForTheNextPoll)
{
    const struct
    {
        const char* pending;
        std::vector<std::string> batches[3];
        const char* left;
    } cases[] = {
        {"a 1\na 0\n", {{"a 1"}, {"a 0"}, {}}, ""},
        {"dpdown 1\nb 1\ndpdown 0\nb 0\n", {{"dpdown 1", "b 1"}, {"dpdown 0", "b 0"}, {}}, ""},
        {"a 1\r\n\na 0\na 1\n", {{"a 1"}, {"a 0"}, {"a 1"}}, ""},
        {"leftx 100\nleftx 200\npartial", {{"leftx 100"}, {"leftx 200"}, {}}, "partial"},
        {"x", {{}, {}, {}}, "x"},
    };
    for (const auto& c : cases)
    {
        std::string pending = c.pending;
        for (const std::vector<std::string>& expected : c.batches)
            EXPECT_EQ(Varn::VirtualPadPipe::TakeBatch(pending), expected) << "\"" << c.pending << "\"";
        EXPECT_EQ(pending, c.left) << "\"" << c.pending << "\"";
    }
}

// The game pumps events more than once in a slow frame: a press and its
// release that came in together must not both reach the pad before the game
// has read it once, or the press is never seen.
TEST(VirtualPadTest, APressStaysUntilThePadIsRead)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
    Varn::GamepadSlots::Reset();
    char folder[] = "/tmp/virtual-pad-test.XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string path = std::string(folder) + "/pad";
    ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
    ASSERT_TRUE(Varn::VirtualPadPipe::Open(path.c_str()));
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const auto buttons = []
    {
        Varn::GamepadState state;
        EXPECT_EQ(Varn::PAD_RESULT_SUCCESS, Varn::GamepadSlots::GetState(0, state));
        return state.buttons;
    };
    EXPECT_EQ(0, buttons());
    Varn::VirtualPadPipe::StateTaken();

    const std::string lines = "a 1\na 0\nb 1\n";
    ASSERT_EQ(static_cast<ssize_t>(lines.size()), write(writer, lines.data(), lines.size()));
    // Three pumps before the game reads: the press alone is applied.
    for (int pump = 0; pump < 3; ++pump)
        Varn::VirtualPadPipe::Poll();
    EXPECT_FALSE(Varn::VirtualPadPipe::MayChange());
    EXPECT_EQ(Varn::GAMEPAD_A, buttons());
    Varn::VirtualPadPipe::StateTaken();
    // Read: the release, and the next control with it.
    Varn::VirtualPadPipe::Poll();
    EXPECT_EQ(Varn::GAMEPAD_B, buttons());
    Varn::VirtualPadPipe::StateTaken();
    // Nothing left to apply: the pad may change at once when lines come.
    Varn::VirtualPadPipe::Poll();
    EXPECT_TRUE(Varn::VirtualPadPipe::MayChange());

    close(writer);
    Varn::VirtualPadPipe::Close();
    Varn::GamepadSlots::Reset();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    unlink(path.c_str());
    rmdir(folder);
}
} // namespace
