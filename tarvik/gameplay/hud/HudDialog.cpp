#include "tarvik/gameplay/hud/HudDialog.h"

#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/app/TarvikApp.h"
#include "tarvik/gameplay/GameplayMsgs.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/LuaMsgs.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudLayout.h"
#include "tarvik/graphics/DebugOverlayInjector.h"
#include "tarvik/sound/SoundClient.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiTextBox.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/serialization/TypeRegistry.h"
#include "varn/sound/AudioSource.h"
#include "varn/sound/SoundLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tarvik
{
namespace
{
const char* const DIALOGS_PATH = "common.dialogs";
const char* const DEBUG_KEY = "debug_dialog_queue";
// A dialog that ended by its time leaves the window empty for this long
// (game seconds) before the next one shows; an interrupted one does not.
constexpr float DIALOG_GAP = 0.5f;
// The shown window moves this far down while the cutscene stripes show.
constexpr float STRIPES_OFFSET = 60.0f;
constexpr float SLIDE_STEP = 2.0f;
constexpr float SLIDE_DEAD_ZONE = 0.1f;
constexpr float SCROLL_STEP = 0.3f;
// The rewind speed setting is a step per tick of 1/30 s; the dialog runs
// 2.4 times faster than the picture.
constexpr float REWIND_TICK = 0.033333335f;
constexpr float REWIND_FACTOR = 2.4f;
constexpr float ITEM_EPSILON = 1.1920929e-7f;
const float DEBUG_WHITE[4] = {1.0f, 1.0f, 1.0f, 1.0f};

void LogIf(const Varn::UtfString& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

bool Differs(const Varn::Math::Vector2<float>& a, const Varn::Math::Vector2<float>& b)
{
    return std::fabs(a.x - b.x) > ITEM_EPSILON || std::fabs(a.y - b.y) > ITEM_EPSILON;
}

// HUD items are written only when a value changes; the transform is then
// refreshed once.
void SetItemScale(Varn::GuiItem& item, const Varn::Math::Vector2<float>& scale)
{
    if (!Differs(scale, item.m_scale))
        return;
    item.m_scale = scale;
    item.UpdateTransform();
}

void MoveItem(Varn::GuiItem& item, float dx, float dy)
{
    item.SetPosition2D(Varn::Math::Vector2<float>(item.m_offset.x + dx, item.m_offset.y + dy));
}

float ContentHeight(const Varn::GuiItem& item)
{
    Varn::Math::Vector2<float> size(0.0f, 0.0f);
    return item.GetContentSize(size) ? size.y : 0.0f;
}

// The factor for the aspect ratio of the screen against the design size of
// the HUD definition, on the axis the screen is narrower on.
Varn::Math::Vector2<float> AspectFactor(const Varn::Math::Vector2<float>& design,
                                        const Varn::Math::Vector2<float>& screen)
{
    // A screen or design without a size (no scene yet) keeps the design's
    // proportions rather than scaling by a division by zero.
    if (!(design.x > 0.0f && design.y > 0.0f && screen.x > 0.0f && screen.y > 0.0f))
        return Varn::Math::Vector2<float>(1.0f, 1.0f);
    const float r = (design.x / design.y) / (screen.x / screen.y);
    if (screen.x > screen.y)
        return Varn::Math::Vector2<float>(r, 1.0f);
    if (screen.x < screen.y)
        return Varn::Math::Vector2<float>(1.0f, r);
    return Varn::Math::Vector2<float>(1.0f, 1.0f);
}
} // namespace

HudDialog::HudDialog(HudManager* manager, Varn::GuiGroup* root, SoundClient* soundClient)
    : HudDialog(manager, root, soundClient, TarvikApp::GetSoundLibrary())
{
}

HudDialog::HudDialog(HudManager* manager, Varn::GuiGroup* root, SoundClient* soundClient,
                     Varn::SoundLibrary* library)
    : Hud(manager, ELEMENT_ID, root), m_soundLibrary(library), m_soundClient(soundClient)
{
    SetUpdatedWhileHidden(true);
    AddMessageHandler(Varn::GetTypeId<ShowDialogCommandMsg>(), &HudDialog::OnShowDialogCommand);
    AddMessageHandler(Varn::GetTypeId<HideDialogMsg>(), &HudDialog::OnHideDialog);
    AddMessageHandler(Varn::GetTypeId<CutsceneStripesChangedMsg>(), &HudDialog::OnCutsceneStripesChanged);
    AddMessageHandler(Varn::GetTypeId<RewindSpeedChangeMsg>(), &HudDialog::OnRewindSpeedChange);
    AddMessageHandler(Varn::GetTypeId<RewindStopMsg>(), &HudDialog::OnRewindStop);
    AddMessageHandler(Varn::GetTypeId<RewindStartMsg>(), &HudDialog::OnRewindStart);

    // The HUD definition is data: without it (or its dialog templates) the
    // element runs and refuses every dialog with a log line.
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    const auto* hud = dynamic_cast<const Varn::GuiGroupDef*>(
        database != nullptr && database->HasDefinition(HUD_DEFINITION) ? database->GetDefinition(HUD_DEFINITION)
                                                                         : nullptr);
    if (hud != nullptr)
    {
        m_dialogsDef = dynamic_cast<const Varn::GuiGroupDef*>(hud->GetChildDef(DIALOGS_PATH));
        const Varn::Math::Vector2<float> design(hud->m_size[0], hud->m_size[1]);
        m_aspect = AspectFactor(design, manager != nullptr ? manager->GetScreenSize()
                                                           : Varn::Math::Vector2<float>(0.0f, 0.0f));
    }
    if (m_dialogsDef == nullptr)
        LogIf(Varn::UtfString("HudDialog: ") + HUD_DEFINITION + " has no group " + DIALOGS_PATH +
                  "; dialogs cannot show",
              __LINE__);
    ShowIfHidden();

    if (Varn::Config* config = Varn::Config::Instance())
    {
        bool debug = false;
        config->GetValue<bool>(DEBUG_KEY, debug, false);
        m_debug.store(debug, std::memory_order_relaxed);
        // The store's own rule for a switch: on when the value ends in '1'.
        m_debugCallback = config->RegisterCallback(DEBUG_KEY, [this](const Varn::UtfString& value)
                                                   { m_debug.store(!value.empty() && value.back() == '1'); });
    }
}

HudDialog::~HudDialog()
{
    if (m_debugCallback != 0)
        if (Varn::Config* config = Varn::Config::Instance())
            config->UnregisterCallback(m_debugCallback);
    if (m_active)
    {
        StopVoice(m_current);
        // A mission that ends while a dialog shows must not leave the music
        // and effects ducked for the menus.
        BackgroundSoundOverrider::Disable(m_soundLibrary);
    }
}

size_t HudDialog::GetQueuedCount() const
{
    size_t count = 0;
    for (const auto& bucket : m_queue)
        count += bucket.second.size();
    return count;
}

void HudDialog::Show()
{
    if (m_active && m_current.item != nullptr)
        m_current.item->SetVisible(true);
}

void HudDialog::Hide()
{
    if (m_active && m_current.item != nullptr)
        m_current.item->SetVisible(false);
}

void HudDialog::OnShowDialogCommand(ShowDialogCommandMsg& message)
{
    const Varn::GuiDef* templ = m_dialogsDef != nullptr ? m_dialogsDef->GetChildDef(message.m_guiId) : nullptr;
    if (templ == nullptr)
    {
        LogIf("Show dialog, invalid gui id: " + message.m_guiId, __LINE__);
        return;
    }
    DialogEntry entry;
    entry.definition = templ->Clone();
    const auto* group = dynamic_cast<const Varn::GuiGroupDef*>(entry.definition.get());
    if (group != nullptr && group->HasChildDef(CONTENT_PATH))
    {
        entry.localizationId = Varn::IdString(message.m_localizationId);
        entry.sound = Varn::IdString(message.m_soundName);
    }
    else
        LogIf("No text field in " + message.m_guiId + " dialog group! Text field must be named: " + CONTENT_PATH,
              __LINE__);
    entry.infinite = message.m_infinite;
    entry.priority = message.m_priority;
    entry.duration = message.m_duration;
    entry.slowdown = message.m_slowdown;
    entry.timeout = message.m_timeout;

    std::list<DialogEntry>& bucket = m_queue[message.m_priority];
    if (message.m_interrupt)
        bucket.push_front(std::move(entry));
    else
        bucket.push_back(std::move(entry));
    if (m_active && message.m_interrupt && message.m_priority >= m_current.priority)
        m_interruptPending = true;
}

void HudDialog::OnHideDialog(HideDialogMsg& message)
{
    const Varn::IdString id(message.m_dialogId);
    if (m_active && m_current.localizationId == id)
    {
        StopVoice(m_current);
        if (m_current.item != nullptr)
            m_current.item->Destroy();
        m_current.item = nullptr;
        m_current.content = nullptr;
        BackgroundSoundOverrider::Disable(m_soundLibrary);
        m_active = false;
        // An interrupt asked for against the hidden dialog must not end the
        // next one as soon as it shows.
        m_interruptPending = false;
        m_idle = 0.0f;
    }
    for (auto& bucket : m_queue)
    {
        std::list<DialogEntry>& list = bucket.second;
        for (auto it = list.begin(); it != list.end();)
        {
            if (it->localizationId != id)
            {
                ++it;
                continue;
            }
            if (it->item != nullptr)
                it->item->Destroy();
            it = list.erase(it);
        }
    }
}

void HudDialog::OnCutsceneStripesChanged(CutsceneStripesChangedMsg& message)
{
    m_stripes = message.m_visible;
    if (m_active)
        m_slidePending = m_stripes ? STRIPES_OFFSET : -STRIPES_OFFSET;
}

void HudDialog::OnRewindSpeedChange(RewindSpeedChangeMsg& message)
{
    m_playbackSpeed = message.m_speed < 0.0f || !m_rewinding ? 1.0f : message.m_speed / REWIND_TICK * REWIND_FACTOR;
}

void HudDialog::OnRewindStop(RewindStopMsg&)
{
    m_playbackSpeed = 1.0f;
    m_rewinding = false;
}

void HudDialog::OnRewindStart(RewindStartMsg&)
{
    m_rewinding = true;
}

void HudDialog::Update(float dt, float realDt)
{
    const float factor = std::max(1.0f, m_playbackSpeed * 0.85f);
    if (m_active)
    {
        DialogEntry& current = m_current;
        if (current.voice)
            current.voice->SetRuntimeFrequencyRatio(m_playbackSpeed);
        current.elapsed += factor * realDt;
        if (current.scrollLeft > 0.0f && current.elapsed > current.scrollStart && current.content != nullptr)
        {
            MoveItem(*current.content, 0.0f, -SCROLL_STEP);
            current.scrollLeft -= SCROLL_STEP;
        }
        if (current.item != nullptr && m_slidePending > SLIDE_DEAD_ZONE)
        {
            MoveItem(*current.item, 0.0f, SLIDE_STEP);
            m_slidePending -= SLIDE_STEP;
        }
        else if (current.item != nullptr && m_slidePending < -SLIDE_DEAD_ZONE)
        {
            MoveItem(*current.item, 0.0f, -SLIDE_STEP);
            m_slidePending += SLIDE_STEP;
        }
        const bool voiceFinished = !current.voice || current.voice->GetState() == Varn::AudioSource::STOPPED;
        if ((current.elapsed >= current.duration && voiceFinished && !current.infinite) || m_interruptPending)
        {
            PostDialogEnd(current.localizationId);
            if (current.item != nullptr)
                current.item->Destroy();
            current.item = nullptr;
            current.content = nullptr;
            if (m_interruptPending)
                StopVoice(current);
            BackgroundSoundOverrider::Disable(m_soundLibrary);
            m_active = false;
            m_idle = m_interruptPending ? DIALOG_GAP : 0.0f;
            m_interruptPending = false;
        }
        else if (current.elapsed >= current.duration && current.infinite && !current.endNotified)
        {
            PostDialogEnd(current.localizationId);
            current.endNotified = true;
        }
    }

    for (auto bucket = m_queue.rbegin(); bucket != m_queue.rend(); ++bucket)
    {
        std::list<DialogEntry>& list = bucket->second;
        for (auto it = list.begin(); it != list.end();)
        {
            if (it->timeout > 0.0f)
            {
                it->waited += it->slowdown ? dt : factor * realDt;
                if (it->waited >= it->timeout)
                {
                    PostDialogEnd(it->localizationId);
                    it = list.erase(it);
                    continue;
                }
            }
            ++it;
        }
    }

    if (!m_active && m_idle >= DIALOG_GAP)
    {
        for (auto bucket = m_queue.end(); bucket != m_queue.begin();)
        {
            --bucket;
            if (!bucket->second.empty())
            {
                StartDialog(bucket);
                return;
            }
        }
    }
    m_idle += dt;
    if (m_debug.load(std::memory_order_relaxed))
        QueueDebugListing();
}

void HudDialog::StartDialog(Queue::iterator bucket)
{
    DialogEntry& entry = bucket->second.front();
    Varn::GuiGroup* root = GetGuiGroup();
    Varn::GuiItem* window = root != nullptr ? root->CreateAutoNamedItem(*entry.definition, nullptr) : nullptr;
    if (window != nullptr)
    {
        SetItemScale(*window, Varn::Math::Vector2<float>(window->m_scale.x * m_aspect.x,
                                                         window->m_scale.y * m_aspect.y));
        if (window->IsGroup())
            LayOutText(entry, static_cast<Varn::GuiGroup&>(*window));
    }
    else
        LogIf("HudDialog: no window could be made for the dialog " +
                  Varn::UtfString(entry.localizationId.GetString()),
              __LINE__);
    entry.item = window;

    BackgroundSoundOverrider::Enable(m_soundLibrary);
    entry.voice = m_soundLibrary != nullptr && !entry.sound.IsEmpty()
                      ? m_soundLibrary->Play(entry.sound, Varn::AudioBus::DIALOG)
                      : Varn::IntrusivePtr<Varn::AudioSource>();

    m_active = true;
    m_current = std::move(entry);
    bucket->second.pop_front();
    m_slidePending = 0.0f;
    if (m_stripes && m_current.item != nullptr)
        MoveItem(*m_current.item, 0.0f, STRIPES_OFFSET);
}

void HudDialog::LayOutText(DialogEntry& entry, Varn::GuiGroup& window)
{
    auto* content = dynamic_cast<Varn::GuiTextLine*>(window.GetItem(CONTENT_PATH));
    if (content == nullptr)
        return;
    entry.content = content;
    entry.contentY = content->m_offset.y;
    const Varn::UtfString text(entry.localizationId.GetString());
    auto* box = dynamic_cast<Varn::GuiTextBox*>(content);
    if (box == nullptr)
    {
        // A one-line text has no box to fit the frame to: it shows as it is.
        content->SetText(text);
        return;
    }
    const Varn::Math::Vector2<float> maxSize = box->GetMaxSize();
    box->SetMaxSize(Varn::Math::Vector2<float>(maxSize.x, maxSize.y * 10000.0f));
    box->SetText(text);
    const Varn::Math::Vector2<float> laidOut = box->GetMeasuredSize();
    const float freeWidth = maxSize.x - laidOut.x;

    Varn::GuiItem* top = window.GetItem("text.top");
    Varn::GuiItem* center = window.GetItem("text.center");
    Varn::GuiItem* bottom = window.GetItem("text.bottom");
    Varn::GuiItem* frame = window.GetItem("text");
    if (top == nullptr || center == nullptr || bottom == nullptr || frame == nullptr)
    {
        LogIf("HudDialog: the dialog window lacks text.top, text.center, text.bottom or text; its frame is "
              "not fitted",
              __LINE__);
        return;
    }
    const float topHeight = ContentHeight(*top);
    const float centerHeight0 = ContentHeight(*center);
    const float textHeight = frame->GetSize().y;
    const float need = std::max(0.0f, laidOut.y * 1.2f - 2.0f * topHeight);
    const float avail = textHeight - 2.0f * topHeight;
    const float overflow = need - avail;
    // Without any text to fit nothing scrolls (and nothing divides by 0).
    const float share = need > 0.0f ? std::min(overflow / need, 0.5f) : 0.0f;
    entry.scrollStart = (1.0f - share) * entry.duration;
    entry.scrollLeft = overflow;
    const float centerHeight = std::min(need, textHeight - 2.0f * topHeight - entry.contentY);
    const float x = top->m_offset.x > 1.0f ? freeWidth * 0.75f + top->m_offset.x : -freeWidth;
    if (centerHeight0 > 0.0f)
        SetItemScale(*center, Varn::Math::Vector2<float>(center->m_scale.x, centerHeight / centerHeight0));
    top->SetPosition2D(Varn::Math::Vector2<float>(x, 0.0f));
    center->SetPosition2D(Varn::Math::Vector2<float>(x, topHeight));
    bottom->SetPosition2D(Varn::Math::Vector2<float>(x, topHeight + centerHeight));
}

void HudDialog::PostDialogEnd(Varn::IdString localizationId)
{
    Post(Varn::Cms::ALL_NODES,
         Varn::IntrusivePtr<Varn::Cms::Message>(new DialogEndMsg(Varn::UtfString(localizationId.GetString()))));
}

void HudDialog::StopVoice(DialogEntry& entry)
{
    if (entry.voice && m_soundLibrary != nullptr)
        m_soundLibrary->Stop(entry.voice);
    entry.voice = nullptr;
}

void HudDialog::QueueDebugListing() const
{
    DebugOverlayInjector& overlay = DebugOverlayInjector::GetInstance();
    float x = 10.0f;
    float y = 100.0f;
    overlay.AddText(x, y, "Dialog queue: ", DEBUG_WHITE);
    x += 20.0f;
    y += 20.0f;
    char line[64];
    if (m_active)
    {
        overlay.AddText(x, y, Varn::UtfString("- current: ") + m_current.localizationId.GetString(), DEBUG_WHITE);
        y += 20.0f;
    }
    for (const auto& bucket : m_queue)
    {
        if (bucket.second.empty())
            continue;
        std::snprintf(line, sizeof(line), "- priority: %d (%d)", bucket.first,
                      static_cast<int>(bucket.second.size()));
        overlay.AddText(x, y, line, DEBUG_WHITE);
        y += 20.0f;
        x += 20.0f;
        for (const DialogEntry& entry : bucket.second)
        {
            overlay.AddText(x, y, entry.localizationId.GetString(), DEBUG_WHITE);
            y += 20.0f;
        }
        x -= 20.0f;
    }
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::ShowDialogCommandMsg>()
{
    using Tarvik::ShowDialogCommandMsg;
    TypeDesc* type = Get().GetOrRegister<ShowDialogCommandMsg>();
    type->AddField("gui_id", &ShowDialogCommandMsg::m_guiId);
    type->AddField("localization_id", &ShowDialogCommandMsg::m_localizationId);
    type->AddField("sound_name", &ShowDialogCommandMsg::m_soundName);
    type->AddField("priority", &ShowDialogCommandMsg::m_priority);
    type->AddField("duration", &ShowDialogCommandMsg::m_duration);
    type->AddField("infinite", &ShowDialogCommandMsg::m_infinite);
    type->AddField("slowdown", &ShowDialogCommandMsg::m_slowdown);
    type->AddField("interrupt", &ShowDialogCommandMsg::m_interrupt);
    type->AddField("timeout", &ShowDialogCommandMsg::m_timeout);
    type->UpdateCompoundFlag();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::TypeRegistry::RegisterFields<Tarvik::ShowDialogCommandMsg>)
