#include "tarvik/app/DeveloperGui.h"

#include "varn/IdString.h"
#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/definition/GuiItemDef.h"

#include <boost/chrono/system_clocks.hpp>
#include <boost/lexical_cast/try_lexical_convert.hpp>

#include <cstdio>
#include <string>
#include <type_traits>

namespace Tarvik
{
namespace
{
const char* const VISIBILITY_KEY = "developer_gui";
// Above every screen of the game.
constexpr float DEVELOPER_PRIORITY = 1000.0f;
constexpr float TEXT_BOX_SIZE = 500.0f;
const char* const TEXT_STYLE = "debug_white";
// The text box's place: this far from the left edge, and from the bottom
// edge up to its top.
constexpr float TEXT_LEFT = 50.0f;
constexpr float TEXT_FROM_BOTTOM = 130.0f;
// Render loop: green up to 16.66 ms (60 frames a second), yellow up to
// 33.32 ms, red above. Logic loop: green up to 33.32 ms (its 30 Hz step),
// yellow up to 49.98 ms, red above. In hundredths of a millisecond.
constexpr int32_t RENDER_GREEN_LIMIT = 1666;
constexpr int32_t RENDER_YELLOW_LIMIT = 3332;
constexpr int32_t LOGIC_GREEN_LIMIT = 3332;
constexpr int32_t LOGIC_YELLOW_LIMIT = 4998;

const char* StyleFor(int32_t hundredths, int32_t greenLimit, int32_t yellowLimit)
{
    if (hundredths <= greenLimit)
        return "debug_green";
    if (hundredths <= yellowLimit)
        return "debug_yellow";
    return "debug_red";
}

// The mean of the history's seconds; the history must not be empty.
float MeanSeconds(const DeveloperGui::History& history)
{
    float sum = 0.0f;
    for (const DeveloperGui::FrameSample& sample : history)
        sum += sample.seconds;
    return sum / static_cast<float>(history.size());
}

// The overlay the frame-time samples go to. The mutex is held while a sample
// is recorded, so that the overlay cannot go meanwhile.
std::mutex g_statsMutex;
DeveloperGui* g_statsGui = nullptr;
} // namespace

void FrameTimeStats::PushFrame(int loop, int64_t timestamp)
{
    std::lock_guard<std::mutex> lock(g_statsMutex);
    if (g_statsGui != nullptr)
        g_statsGui->AddFrameSampleAt(loop, timestamp);
}

void FrameTimeStats::DropNewest(int loop)
{
    std::lock_guard<std::mutex> lock(g_statsMutex);
    if (g_statsGui != nullptr)
        g_statsGui->DropNewestFrameSample(loop);
}

void FrameTimeStats::Attach(DeveloperGui* gui)
{
    std::lock_guard<std::mutex> lock(g_statsMutex);
    if (g_statsGui == nullptr)
        g_statsGui = gui;
}

void FrameTimeStats::Detach(DeveloperGui* gui)
{
    std::lock_guard<std::mutex> lock(g_statsMutex);
    if (g_statsGui == gui)
        g_statsGui = nullptr;
}

const char* const DeveloperGui::ITEM_DEFINITION = "developer_gui_item_def";
const char* const DeveloperGui::SCREEN_NAME = "developer_gui_screen";

DeveloperGui::DeveloperGui() : m_maxHistoryLength(16)
{
    FrameTimeStats::Attach(this);
}

DeveloperGui::~DeveloperGui()
{
    FrameTimeStats::Detach(this);
    // The callback refers to this overlay: it must not outlive it.
    if (m_config)
        m_config->UnregisterCallback(m_visibilityCallback);
}

void DeveloperGui::BuildGui(const Varn::IntrusivePtr<Varn::Config>& config)
{
    if (m_config)
        m_config->UnregisterCallback(m_visibilityCallback);
    m_visibilityCallback = Varn::Config::INVALID_CALLBACK;
    m_config = config;
    if (!m_config)
        return;
    m_visibilityCallback = m_config->RegisterCallback(VISIBILITY_KEY, [this](const Varn::UtfString& value)
                                                      { OnVisibilityConfigChanged(value); });
    Varn::UtfString value;
    m_config->GetString(VISIBILITY_KEY, value, Varn::UtfString("0"));
    OnVisibilityConfigChanged(value);
}

void DeveloperGui::OnVisibilityConfigChanged(const Varn::UtfString& value)
{
    // Whether the text converts cleanly does not matter: the value the
    // conversion leaves decides (true when the text ends with "1").
    bool visible = false;
    boost::conversion::try_lexical_convert(std::string(value.data(), value.size()), visible);
    if (visible)
        Show();
    else
        Hide();
}

Varn::GuiGroup* DeveloperGui::CreateGui(Varn::GuiScene& scene)
{
    m_textBox = nullptr;
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    if (database == nullptr)
        return nullptr;
    // One definition serves every scene and every overlay: made once, kept
    // by the database.
    const Varn::UtfString definitionName(ITEM_DEFINITION);
    if (!database->HasDefinition(definitionName))
    {
        Varn::SharedPtr<Varn::GuiDef> created = database->CreateDefinition(definitionName, "text_box");
        if (auto* box = dynamic_cast<Varn::GuiTextBoxDef*>(created.get()))
        {
            box->m_maxSize[0] = TEXT_BOX_SIZE;
            box->m_maxSize[1] = TEXT_BOX_SIZE;
            box->SetStyleName(TEXT_STYLE);
            // Figures, not dictionary ids.
            box->m_translate = false;
        }
    }
    const Varn::GuiDef* definition =
        database->HasDefinition(definitionName) ? database->GetDefinition(definitionName) : nullptr;

    const Varn::UtfString name(SCREEN_NAME);
    if (scene.HasInstance(name))
        scene.RemoveInstance(Varn::IdString(name));
    Varn::GuiGroup* root = scene.CreateEmptyInstance(name, scene.GetScreenSize(), DEVELOPER_PRIORITY);
    if (root == nullptr)
        return nullptr;
    if (definition != nullptr)
        m_textBox = dynamic_cast<Varn::GuiTextLine*>(root->CreateAutoNamedItem(*definition, nullptr));
    if (m_textBox == nullptr)
        Varn::Log("Error: the developer overlay has no statistics text box", VARN_SOURCE, __LINE__);
    return root;
}

void DeveloperGui::OnSceneChange(Varn::GuiScene*)
{
    m_textBox = nullptr;
}

void DeveloperGui::DrawStatsOverlay()
{
    Varn::GuiGroup* root = GetGroup();
    Varn::GuiScene* scene = GetScene();
    if (!IsShown() || root == nullptr || scene == nullptr || m_textBox == nullptr)
        return;
    float render = 0.0f;
    float logic = 0.0f;
    {
        std::lock_guard<std::mutex> guard(m_historyLock);
        if (m_renderHistory.empty() || m_logicHistory.empty())
            return;
        render = MeanSeconds(m_renderHistory);
        logic = MeanSeconds(m_logicHistory) * 1000.0f;
    }
    const Varn::Math::Vector2<float> screen = scene->GetScreenSize();
    root->SetSize(screen);

    const char* renderStyle =
        StyleFor(static_cast<int32_t>(render * 1000.0f * 100.0f), RENDER_GREEN_LIMIT, RENDER_YELLOW_LIMIT);
    const char* logicStyle =
        StyleFor(static_cast<int32_t>(logic * 100.0f), LOGIC_GREEN_LIMIT, LOGIC_YELLOW_LIMIT);
    // A frame rate of a billion and the styles' names fit many times over.
    char text[256];
    std::snprintf(text, sizeof(text),
                  "Fps: %.2f\n"
                  "Render loop: <style=\"%s\">%.2f</style> ms\n"
                  "Logic loop: <style=\"%s\">%.2f</style> ms\n",
                  static_cast<double>(1.0f / render), renderStyle, static_cast<double>(render * 1000.0f),
                  logicStyle, static_cast<double>(logic));

    m_textBox->SetPosition2D(Varn::Math::Vector2<float>(TEXT_LEFT, screen.y - TEXT_FROM_BOTTOM));
    m_textBox->SetText(Varn::UtfString(text));
}

int64_t DeveloperGui::Now()
{
    using Clock = boost::chrono::steady_clock;
    static_assert(std::is_same<Clock::period, boost::nano>::value, "the steady clock counts nanoseconds");
    return static_cast<int64_t>(Clock::now().time_since_epoch().count());
}

void DeveloperGui::AddFrameSample(int loop)
{
    AddFrameSampleAt(loop, Now());
}

void DeveloperGui::AddFrameSampleAt(int loop, int64_t timestamp)
{
    std::lock_guard<std::mutex> guard(m_historyLock);
    History& history = Select(loop);
    float seconds = 0.0f;
    if (!history.empty())
        seconds = static_cast<float>(timestamp - history.back().timestamp) / 1000000000.0f;
    history.push_back(FrameSample{seconds, timestamp});
    // The count compared as an unsigned number against the limit widened
    // with its sign: a limit of 16 keeps 15 samples.
    if (static_cast<uint64_t>(history.size()) >=
        static_cast<uint64_t>(static_cast<int64_t>(m_maxHistoryLength)))
        history.pop_front();
}

void DeveloperGui::DropNewestFrameSample(int loop)
{
    std::lock_guard<std::mutex> guard(m_historyLock);
    History& history = Select(loop);
    if (!history.empty())
        history.pop_back();
}

DeveloperGui::History DeveloperGui::GetHistory(int loop) const
{
    std::lock_guard<std::mutex> guard(m_historyLock);
    return loop != LOGIC_LOOP ? m_renderHistory : m_logicHistory;
}
} // namespace Tarvik
