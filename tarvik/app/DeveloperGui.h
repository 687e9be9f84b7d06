#pragma once
// The developer overlay: shown while the configuration key "developer_gui" is
// on, it carries the frame statistics. It keeps the recent frame times of
// the logic loop and of the render loop, which feed those statistics.
#include "varn/Containers.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/app/config/Config.h"
#include "varn/gui/overlay/Overlay.h"

#include <cstdint>
#include <deque>
#include <mutex>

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
    // A copy of the selected history, oldest first; safe against the writer.
    History GetHistory(int loop) const;

    int32_t GetMaxHistoryLength() const { return m_maxHistoryLength; }

    // The steady clock's time now in nanoseconds.
    static int64_t Now();

protected:
    // The panel's root: an empty full-screen group named "developer_gui"
    // (the statistics are kept for their readers; the panel draws nothing).
    Varn::GuiGroup* CreateGui(Varn::GuiScene& scene) override;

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
    // The overlay the samples go to from now on, unless one is there
    // already; null (or another overlay) is ignored.
    static void Attach(DeveloperGui* gui);
    // The samples stop going to that overlay.
    static void Detach(DeveloperGui* gui);
};
} // namespace Tarvik
