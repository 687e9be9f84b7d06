#pragma once
// The loading screen between two states: shown from a switch until both it
// and the next state are ready. The simple screen stands before the menu
// and sign-in and goes as soon as the next state is ready; the mission
// screen stands before gameplay, shows a random tip with its movie and
// header, and once loading is over shows "finished" and waits for a key or
// button, unless the run is a benchmark or was started on a map.
#include "tarvik/app/AppState.h"
#include "tarvik/app/RenderingState.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/input/InputListener.h"

#include <atomic>
#include <memory>

namespace Varn
{
class GuiGroup;
class GuiMovie;
class GuiScene;
class SeekableStream;
} // namespace Varn

namespace Tarvik
{
class LoadingState : public AppState, public Varn::InputListener
{
public:
    VARN_SELF_AWARE_TYPE("LoadingState")

    // The movie and header a tip is shown with.
    struct LoadingScreenEntry
    {
        Varn::UtfString m_movie;
        Varn::UtfString m_header;
    };
    // Tip key -> its entry.
    using ScreenTable = Varn::Map<Varn::UtfString, LoadingScreenEntry>;

    static const char* const SCREEN_TABLE_FILE;
    static const char* const SIMPLE_SCREEN;
    static const char* const MISSION_SCREEN;
    static const char* const ROOT_NAME;

    explicit LoadingState(bool simple);
    ~LoadingState() override;

    // The screen table of a "gui/loading.logic" text, in file order; a key
    // met twice keeps its last values, and a missing value reads "error".
    // False (the table as read so far) when the text does not read.
    static bool ReadScreenTable(Varn::SeekableStream& stream, ScreenTable& table);

    bool IsSimple() const { return m_simple; }
    bool HasFocus() const { return m_focus.load(std::memory_order_acquire); }
    const ScreenTable& GetScreenTable() const { return m_screens; }
    // Any thread.
    bool IsFinishedShown() const { return m_finishedShown.load(std::memory_order_acquire); }
    bool MayLeave() const { return m_mayLeave.load(std::memory_order_acquire); }

    void OnEnter() override;
    void OnUpdate(float seconds) override;
    void OnLeave() override;
    // Polled by the controller watch on its own thread once the next state
    // is ready: the first poll marks the end of loading.
    bool IsReady() const override;

    void OnButtonUp(const Varn::ControllerId& id, Varn::KeyCode code) override;

    // The tip, its movie and its header in the mission screen's root.
    void FillLoadingScreen(Varn::GuiGroup& root);
    // Null before OnEnter and after OnLeave.
    Varn::GuiScene* GetGuiScene() const { return m_guiScene.get(); }

private:
    void ShowFinished();
    void UpdateGui(float seconds);

    std::shared_ptr<Varn::GuiScene> m_guiScene;
    ScreenTable m_screens;
    // Set from the controller watch's thread (IsReady) and the input, read
    // on this state's thread: atomics, not plain bytes.
    std::atomic<bool> m_mayLeave;
    std::atomic<bool> m_finishedShown;
    bool m_simple;
    mutable std::atomic<bool> m_finishRequested;
    // Whether the scene holds the root; IsReady reads it instead of the
    // scene, which belongs to this state's thread.
    std::atomic<bool> m_hasRoot;
    Varn::GuiMovie* m_movie;
    std::atomic<bool> m_focus;
    RenderingStateClaim m_rendering;
};
} // namespace Tarvik
