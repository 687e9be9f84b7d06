// The rendering state's configuration watchers: what reaches the render side
// when the settings menus (or the console) change a graphics key. The
// callbacks run on the thread that changed the key; everything that touches
// the window, the compositor or the render-side state is queued for the
// render thread.
#include "tarvik/app/ConfigWatchers.h"
#include "tarvik/app/RenderWindowAccess.h"
#include "tarvik/app/RenderingState.h"
#include "tarvik/gameplay/SceneParams.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/graphics/GraphicsScene.h"
#include "varn/graphics/compositor/CompositorDescDb.h"

namespace Tarvik
{
namespace
{
// Runs body with the window on the render thread; nothing without a window.
template <class Body>
void QueueWindowBody(RenderingState& rendering, Body body)
{
    rendering.QueueGeneric(
        [body](RenderingState& state)
        {
            if (std::shared_ptr<RenderWindowAccess> window = state.GetWindowAccess())
                body(state, *window);
        });
}

// Changes the pending display mode on the render thread, which alone reads
// and writes it.
template <class Change>
void QueuePendingModeChange(RenderingState& rendering, Change change)
{
    QueueWindowBody(rendering, [change](RenderingState& state, RenderWindowAccess& window)
                    { change(state.GetPendingDisplayMode(), window); });
}
} // namespace

void RenderingState::WatchConfigKey(WatchedKeys& keys, const char* key, const char* defaultValue,
                                    Varn::Config::ChangeCallback callback)
{
    Varn::Config* config = Varn::Config::Instance();
    if (callback.empty())
    {
        Varn::ReportFailedCheck("call to empty boost::function", VARN_SOURCE, __LINE__);
        return;
    }
    if (config == nullptr)
        return;
    // A key with a default is applied once now; the others only follow changes.
    if (defaultValue != nullptr)
    {
        Varn::UtfString value;
        config->GetString(key, value, Varn::UtfString(defaultValue));
        callback(value);
    }
    keys.emplace(Varn::UtfString(key), config->RegisterCallback(key, std::move(callback)));
}

void RenderingState::WatchRenderOptions(const SceneParams& params, const Varn::UtfString& compositor,
                                        const Varn::IntrusivePtr<Varn::GraphicsScene>& scene)
{
    // A repeated initialisation replaces the watchers of the earlier one.
    UnwatchConfigKeys();
    WatchDisplayOptions(params, compositor, scene);
    WatchConfigKey(m_watchedKeys, "disable_rendering", "0",
                   [this](const Varn::UtfString& value) { SetSkipRendering(ReadSwitch(value)); });
    WatchConfigKey(m_watchedKeys, "r_gamma", "1.0",
                   [this](const Varn::UtfString& value)
                   {
                       const float gamma = ReadGamma(value);
                       QueueWindowBody(*this, [gamma](RenderingState&, RenderWindowAccess& window)
                                       { ApplyGamma(window, gamma); });
                   });
    WatchConfigKey(m_watchedKeys, "r_screen_size", "0.0",
                   [this](const Varn::UtfString& value)
                   {
                       const float margin = ReadScreenMargin(value);
                       QueueWindowBody(*this, [margin](RenderingState&, RenderWindowAccess& window)
                                       { ApplyScreenMargin(window, margin); });
                   });
}

void RenderingState::WatchDisplayOptions(const SceneParams& params, const Varn::UtfString& compositor,
                                         const Varn::IntrusivePtr<Varn::GraphicsScene>& scene)
{
    // These keys only register: the rendering state reads them itself when
    // it initialises. A change rebuilds the render side with the scene of
    // the initialisation that registered the watcher.
    const auto rebuild = [this, params, compositor, scene](const Varn::UtfString&)
    { SetScene(params, compositor, scene); };
    WatchConfigKey(m_watchedKeys, "r_anti_aliasing", nullptr, rebuild);
    WatchConfigKey(m_watchedKeys, "r_ambient_occlusion", nullptr, rebuild);
    // The swap interval belongs to the render thread, whose context is current.
    WatchConfigKey(m_watchedKeys, "vsync", nullptr,
                   [this](const Varn::UtfString& value)
                   {
                       const bool vsync = ReadSwitch(value);
                       QueueWindowBody(*this, [vsync](RenderingState&, RenderWindowAccess& window)
                                       { window.SetVSync(vsync); });
                   });
    WatchConfigKey(m_watchedKeys, "video_mode", nullptr,
                   [this](const Varn::UtfString&)
                   {
                       Varn::UtfString text;
                       if (const Varn::Config* config = Varn::Config::Instance())
                           config->GetString("video_mode", text, Varn::UtfString());
                       const std::optional<Varn::DisplayMode> size = ReadVideoModeSize(text);
                       if (!size)
                           return;
                       const int32_t width = size->m_width;
                       const int32_t height = size->m_height;
                       QueuePendingModeChange(
                           *this, [width, height](PendingDisplayMode& pending, RenderWindowAccess& window)
                           { ApplyVideoMode(pending, window, width, height); });
                   });
    WatchConfigKey(m_watchedKeys, "full_screen", nullptr,
                   [this](const Varn::UtfString& value)
                   {
                       QueuePendingModeChange(*this,
                                              [value](PendingDisplayMode& pending, RenderWindowAccess& window)
                                              { ApplyFullScreen(pending, window, value); });
                   });
    WatchConfigKey(m_watchedKeys, "r_shadow_quality", nullptr,
                   [this, rebuild](const Varn::UtfString& value)
                   {
                       TextureSizeSetting settings{};
                       if (const Varn::Config* config = Varn::Config::Instance())
                           settings = ReadShadowQuality(*config);
                       // Graphs are built from the descriptions on the render
                       // thread: they change there, before the rebuild.
                       QueueGeneric(
                           [settings](RenderingState&)
                           {
                               Varn::CompositorDescDb* compositors = Varn::CompositorDescDb::GetInstance();
                               if (compositors != nullptr)
                                   ApplyShadowSettings(*compositors, settings);
                               else if (Varn::enable_logs)
                                   Varn::Log("Shadow settings: no compositor descriptions to change",
                                             VARN_SOURCE, __LINE__);
                           });
                       rebuild(value);
                   });
}
} // namespace Tarvik
