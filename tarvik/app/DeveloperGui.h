#pragma once
// The developer overlay: shown while the configuration key "developer_gui" is
// on, it carries the frame statistics (frame rate, render-loop and
// logic-loop times) in a text box in the lower left corner. It keeps the
// recent frame times of the logic loop and of the render loop, which feed
// those statistics.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/app/config/Config.h"
#include "varn/gui/overlay/Overlay.h"

#include <cstdint>
#include <deque>
#include <mutex>

namespace Varn
{
class GuiTextLine;
} // namespace Varn

namespace Tarvik
{
class DeveloperGui : public Varn::Overlay
{
public:
    struct FrameSample
    {
        // Seconds since the newest sample already in the same history; 0 for
        // the first sample of an empty history.
        float seconds;
        // Nanoseconds of the steady clock.
        int64_t timestamp;
    };
    using History = std::deque<FrameSample, Varn::StlAllocatorProxy<FrameSample>>;

    // The loop selector of the sample operations: 0 is the logic loop, any
    // other value the render loop.
    static constexpr int LOGIC_LOOP = 0;
    static constexpr int RENDER_LOOP = 1;

    // The text box's definition in the GUI database (made by the first
    // overlay built into a scene) and the overlay's root in each scene.
    static const char* const ITEM_DEFINITION;
    static const char* const SCREEN_NAME;

    DeveloperGui();
    // Removes the configuration callback BuildGui installed.
    ~DeveloperGui() override;

    // Installs OnVisibilityConfigChanged as the change callback of
    // "developer_gui" in config and applies the key's current value (default
    // "0") at once. The overlay keeps a reference to config until it is destroyed.
    void BuildGui(const Varn::IntrusivePtr<Varn::Config>& config);
    // Shows the overlay when the value reads as true, hides it otherwise.
    void OnVisibilityConfigChanged(const Varn::UtfString& value);

    // Appends a sample stamped with the steady clock's time now to the
    // selected history. Each history has one writing thread.
    void AddFrameSample(int loop);
    // The same with a given timestamp (nanoseconds of the steady clock).
    void AddFrameSampleAt(int loop, int64_t timestamp);
    // Removes the newest sample of the selected history (a render pass that
    // drew nothing, a catch-up logic step); nothing when it is empty.
    void DropNewestFrameSample(int loop);
    // A copy of the selected history, oldest first; safe against the writer.
    History GetHistory(int loop) const;

    // Rewrites the statistics text from the two histories: the frame rate
    // and the render loop's average from the render history, the logic
    // loop's average from the logic history, each time coloured green,
    // yellow or red by its threshold. Nothing while the overlay is hidden,
    // has no text box, or either history is empty. On the scene's thread.
    void DrawStatsOverlay();
    // The statistics' text box in the current scene; null without one.
    Varn::GuiTextLine* GetTextBox() const { return m_textBox; }

    int32_t GetMaxHistoryLength() const { return m_maxHistoryLength; }

    // The steady clock's time now in nanoseconds.
    static int64_t Now();

protected:
    // The panel's root: an empty full-screen group named SCREEN_NAME holding
    // one text box made from ITEM_DEFINITION (a 500 by 500 box in the style
    // "debug_white"), which the database gets on the first call.
    Varn::GuiGroup* CreateGui(Varn::GuiScene& scene) override;
    // The text box belonged to the scene the overlay leaves.
    void OnSceneChange(Varn::GuiScene* scene) override;

private:
    History& Select(int loop) { return loop != LOGIC_LOOP ? m_renderHistory : m_logicHistory; }

    // Bounds both histories: after a recording a history holds at most one
    // sample less than this.
    int32_t m_maxHistoryLength;
    // The histories are written on the logic and the render threads and read
    // for the statistics on the logic side.
    mutable std::mutex m_historyLock;
    History m_logicHistory;
    History m_renderHistory;
    Varn::IntrusivePtr<Varn::Config> m_config;
    uint64_t m_visibilityCallback = 0;
    // Owned by the scene the overlay is in.
    Varn::GuiTextLine* m_textBox = nullptr;
};

// The loops' frame times as the developer statistics keep them: in the
// histories of the developer overlay that exists first (while it exists;
// without one they go nowhere). Any thread; each loop from one thread.
class FrameTimeStats
{
public:
    // Appends a sample stamped at timestamp (DeveloperGui::Now's clock) to
    // the loop's history.
    static void PushFrame(int loop, int64_t timestamp);
    // Removes the newest sample of the loop's history.
    static void DropNewest(int loop);
    // The overlay the samples go to from now on, unless one is there
    // already; null (or another overlay) is ignored.
    static void Attach(DeveloperGui* gui);
    // The samples stop going to that overlay.
    static void Detach(DeveloperGui* gui);
};
} // namespace Tarvik
