#pragma once
// The in-game window of the console: the most recent console lines, an
// input line with a ">" prompt, a box of completion candidates under it and
// a history of entered lines. The console key opens and closes it; while it
// is open it takes typed text, key bindings are off and GUI navigation
// ignores presses.
//
// Lines arrive from any thread (the console prints everywhere); the window
// shows them at its next Update on the thread of its scene, which also runs
// the queued key and text events.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "varn/UtfString.h"
#include "varn/app/console/Console.h"
#include "varn/container/Vector.h"
#include "varn/gui/overlay/Overlay.h"
#include "varn/input/InputListener.h"

namespace Varn
{
class GuiItem;
class GuiTextLine;

// The completion box: the console's names that begin with the last prefix,
// and a cycle through them.
class ConsolePrompter
{
public:
    // More candidates than this show the first nine and "...".
    static constexpr size_t MAX_LINES = 10;

    explicit ConsolePrompter(ConsoleDict& dictionary);

    void SetItems(GuiTextLine* text, GuiItem* background);
    // Lists the names that begin with line and sizes the background to them.
    void Update(const UtfString& line);
    // The line extended to the longest common start of the names that begin
    // with it; unchanged without such a name.
    UtfString Complete(const UtfString& line) const;
    // The next and previous name for the last prefix; false (line kept)
    // when the last prefix was empty or nothing begins with it.
    bool Next(UtfString& line);
    bool Previous(UtfString& line);

    const UtfString& GetPrefix() const { return m_prefix; }
    int32_t GetCyclePosition() const { return m_cycle; }

private:
    void Candidates(const UtfString& prefix, Vector<UtfString>& out) const;
    bool Cycle(UtfString& line, bool forward);

    ConsoleDict& m_dictionary;
    GuiTextLine* m_text;
    GuiItem* m_background;
    UtfString m_prefix;
    int32_t m_cycle;
};

class ConsoleGui : public ConsoleOutput, public InputListener, public Overlay
{
public:
    // Engine key codes the window answers.
    static constexpr KeyCode CONSOLE_KEY = 192;
    static constexpr KeyCode ENTER_KEY = 41;
    static constexpr KeyCode UP_KEY = 38;
    static constexpr KeyCode DOWN_KEY = 40;
    // Output lines kept for display; the oldest go first. The history of
    // entered lines is never cut.
    static constexpr size_t MAX_OUTPUT_LINES = 1024;

    // Registers with the console and takes over the lines it printed so far.
    ConsoleGui();
    ~ConsoleGui() override;

    // The console's output: any thread.
    void OnLine(const UtfString& line) override;
    // Input events, run by Update.
    void OnButtonUp(const ControllerId& id, KeyCode code) override;
    void OnText(const UtfString& text, const UtfString& second) override;

    // Runs the queued input events, then shows the lines printed since the
    // last refresh. The thread of the scene.
    void Update();
    void Open();
    bool IsOpen() const { return m_open.load(std::memory_order_acquire); }
    // Whether a console window registered with the console is open (GUI
    // navigation swallows presses then). Any thread.
    static bool IsAnyOpen();

    const UtfString& GetInputLine() const { return m_inputLine; }
    int32_t GetHistoryPosition() const { return m_historyPosition; }
    bool IsCompletionMode() const { return m_completionMode; }
    const ConsolePrompter& GetPrompter() const { return m_prompter; }

protected:
    GuiGroup* CreateGui(GuiScene& scene) override;
    void OnSceneChange(GuiScene* scene) override;

private:
    void Close();
    void Enter();
    void HistoryUp();
    void HistoryDown();
    void RefreshOutput();
    void WritePrompt();

    std::atomic<bool> m_open;
    int32_t m_historyPosition;
    Vector<UtfString> m_history;
    UtfString m_inputLine;
    Vector<UtfString> m_outputItemNames;
    // Under m_linesLock; m_linesChanged tells Update to show them.
    std::mutex m_linesLock;
    Vector<UtfString> m_lines;
    std::atomic<bool> m_linesChanged;
    UtfString m_guiName;
    GuiTextLine* m_input;
    ConsolePrompter m_prompter;
    bool m_completionMode;
};
} // namespace Varn
