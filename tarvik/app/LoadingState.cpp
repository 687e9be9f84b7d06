#include "tarvik/app/LoadingState.h"

#include "tarvik/app/AppStateMsgs.h"
#include "varn/app/config/Config.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/Errors.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiMovie.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/ogre/video/TheoraVideoClip.h"
#include "varn/resource/ResourceManager.h"

#include <cmath>

namespace Tarvik
{
namespace
{
// The header's centre piece is this much wider than the header's text.
constexpr float HEADER_MARGIN = 1.1f;
constexpr float EPSILON = 1.1920929e-7f;

bool HasConfigKey(const char* key)
{
    const Varn::Config* config = Varn::Config::Instance();
    Varn::UtfString value;
    return config != nullptr && config->GetString(key, value, Varn::UtfString());
}

// Stores the position (and recomputes the transform) only when it moved.
void PlaceItem(Varn::GuiItem& item, const Varn::Math::Vector2<float>& offset)
{
    if (std::fabs(item.m_offset.x - offset.x) <= EPSILON && std::fabs(item.m_offset.y - offset.y) <= EPSILON)
        return;
    item.m_offset = offset;
    item.UpdateTransform();
}
} // namespace

const char* const LoadingState::SCREEN_TABLE_FILE = "gui/loading.logic";
const char* const LoadingState::SIMPLE_SCREEN = "startup/gui/signinloading";
const char* const LoadingState::MISSION_SCREEN = "startup/gui/loading";
const char* const LoadingState::ROOT_NAME = "loading_screen";

LoadingState::LoadingState(bool simple)
    : Varn::InputListener(512), m_mayLeave(simple), m_finishedShown(simple), m_simple(simple),
      m_finishRequested(false), m_hasRoot(false), m_movie(nullptr), m_focus(true), m_rendering(*this)
{
    if (Varn::enable_logs)
        Varn::Log("LoadingState::LoadingState", VARN_SOURCE, __LINE__);
    // A missing table leaves the layouts' own movie and header.
    if (Varn::IntrusivePtr<Varn::OgreDataStream> stream = Varn::OpenResourceStream(SCREEN_TABLE_FILE))
        if (!ReadScreenTable(*stream, m_screens))
            Varn::Log((Varn::UtfString("Error: ") + SCREEN_TABLE_FILE + " does not read whole").c_str(),
                      VARN_SOURCE, __LINE__);
    TrackFocus(m_focus);
}

LoadingState::~LoadingState()
{
    LeaveAndJoin();
}

bool LoadingState::ReadScreenTable(Varn::SeekableStream& stream, ScreenTable& table)
{
    Varn::PTree tree;
    Varn::PTreeReaderKvp reader(tree);
    const bool read = reader.Read(stream);
    for (const auto& node : tree)
    {
        LoadingScreenEntry& entry = table[node.first];
        entry.m_movie = node.second.GetValue("movie", "error");
        entry.m_header = node.second.GetValue("header", "error");
    }
    return read;
}

void LoadingState::OnEnter()
{
    m_movie = nullptr;
    const char* screen = m_simple ? SIMPLE_SCREEN : MISSION_SCREEN;
    m_guiScene = std::make_shared<Varn::GuiScene>(true);
    Varn::GuiDatabase* database = Varn::GuiDatabase::Instance();
    Varn::GuiDef* definition =
        database != nullptr && database->HasDefinition(screen) ? database->GetDefinition(screen) : nullptr;
    if (definition != nullptr)
    {
        Varn::GuiGroup* root = m_guiScene->CreateInstance(*definition, ROOT_NAME, nullptr);
        m_hasRoot.store(m_guiScene->HasInstance(ROOT_NAME), std::memory_order_release);
        if (!m_simple && root != nullptr && m_hasRoot.load(std::memory_order_acquire))
            FillLoadingScreen(*root);
    }
    else
    {
        // The screen still comes and goes by its rules; it only shows nothing.
        Varn::Log((Varn::UtfString("Error: LoadingState: no GUI definition ") + screen).c_str(), VARN_SOURCE,
                  __LINE__);
    }
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->AddInputListener(this);

    m_finishedShown.store(m_simple, std::memory_order_release);
    bool mayLeave = m_simple;
    // A benchmark or a run started on a map goes on without waiting for a key.
    if (!mayLeave)
        mayLeave = HasConfigKey("benchmark_name");
    if (!mayLeave)
        mayLeave = HasConfigKey("map");
    m_mayLeave.store(mayLeave, std::memory_order_release);
    if (Varn::enable_logs)
        Varn::Log(m_simple ? "LoadingState: simple screen" : "LoadingState: mission screen", VARN_SOURCE,
                  __LINE__);
}

void LoadingState::FillLoadingScreen(Varn::GuiGroup& root)
{
    Varn::Dictionary* dictionary = Varn::Dictionary::Instance();
    const Varn::UtfString tip = dictionary != nullptr ? dictionary->GetRandomTooltip() : Varn::UtfString();
    auto* tooltip = dynamic_cast<Varn::GuiTextLine*>(root.GetItem("tooltip"));
    // The same tip as the layout's: the screen stays as it is.
    if (tooltip != nullptr && tooltip->GetContent() == tip)
        return;
    if (tooltip != nullptr)
        tooltip->SetText(tip);
    m_movie = dynamic_cast<Varn::GuiMovie*>(root.GetItem("movie_group.movie"));

    const auto found = m_screens.find(tip);
    if (found == m_screens.end())
        return;
    const LoadingScreenEntry& entry = found->second;
    if (m_movie != nullptr && m_movie->SetMaterial(Varn::IdString(entry.m_movie)))
    {
        // The tip's movie loops for as long as the screen is up.
        if (TheoraVideoClip* clip = m_movie->GetClip())
            clip->SetAutoRestart(true);
    }
    auto* header = dynamic_cast<Varn::GuiTextLine*>(root.GetItem("header"));
    if (header == nullptr)
        return;
    header->SetText(entry.m_header);

    // The decoration around the header follows the text's width.
    Varn::GuiItem* centre = root.GetItem("header_center");
    if (centre == nullptr || centre->GetSize().x <= 0.0f)
        return;
    const float width = header->GetTextSize().x;
    const float centreWidth = centre->GetSize().x;
    const float scaleX = width / centreWidth * HEADER_MARGIN;
    if (std::fabs(centre->m_scale.x - scaleX) > EPSILON)
    {
        centre->m_scale.x = scaleX;
        centre->UpdateTransform();
    }
    const float half = centreWidth * 0.5f * scaleX;
    if (Varn::GuiItem* left = root.GetItem("header_left"))
        PlaceItem(*left, Varn::Math::Vector2<float>(centre->m_offset.x - half, centre->m_offset.y));
    if (Varn::GuiItem* right = root.GetItem("header_right"))
        PlaceItem(*right, Varn::Math::Vector2<float>(centre->m_offset.x + half, centre->m_offset.y));
}

bool LoadingState::IsReady() const
{
    if (!m_mayLeave.load(std::memory_order_acquire) && !m_finishedShown.load(std::memory_order_acquire) &&
        !m_finishRequested.load(std::memory_order_acquire) && m_hasRoot.load(std::memory_order_acquire))
        m_finishRequested.store(true, std::memory_order_release);
    return m_mayLeave.load(std::memory_order_acquire) && GetPhase() != Phase::ENTER;
}

void LoadingState::ShowFinished()
{
    Varn::GuiGroup* root =
        m_guiScene && m_guiScene->HasInstance(ROOT_NAME) ? m_guiScene->GetInstance(ROOT_NAME) : nullptr;
    if (root == nullptr)
        return;
    if (Varn::GuiItem* finished = root->FindChild(Varn::IdString("finished")))
        finished->SetVisible(true);
    if (Varn::GuiItem* text = root->FindChild(Varn::IdString("text_line_0")))
        text->SetVisible(false);
    if (Varn::GuiItem* icon = root->FindChild(Varn::IdString("hud/save_icon_0")))
        icon->SetVisible(false);
    m_finishedShown.store(true, std::memory_order_release);
    if (Varn::enable_logs)
        Varn::Log("LoadingState: loading finished; waiting for a key", VARN_SOURCE, __LINE__);
}

void LoadingState::OnUpdate(float seconds)
{
    DispatchEvents();
    if (m_finishRequested.exchange(false, std::memory_order_acq_rel))
        ShowFinished();
    // The claim runs the platform update for the state on screen.
    if (!m_rendering.Update("gui", seconds, RenderingStateClaim::GuiFrames::Written))
        return;
    UpdateGui(seconds);
}

void LoadingState::UpdateGui(float seconds)
{
    // A packet goes each tick, though the graphics scene stays empty.
    if (m_guiScene)
        m_rendering.WriteGuiFrame(*m_guiScene, seconds);
}

void LoadingState::OnButtonUp(const Varn::ControllerId& /*id*/, Varn::KeyCode /*code*/)
{
    if (m_finishedShown.load(std::memory_order_acquire))
        m_mayLeave.store(true, std::memory_order_release);
}

void LoadingState::OnLeave()
{
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->RemoveInputListener(this);
    Send(GetFarLinkMask() | Varn::Cms::ALL_NODES,
         Varn::IntrusivePtr<Varn::Cms::Message>(new LoadingStateLeftMsg()));
    // The frame stops drawing this screen before its items go.
    if (RenderingState* rendering = m_rendering.Get())
        rendering->WithdrawGuiFrames();
    m_hasRoot.store(false, std::memory_order_release);
    if (m_guiScene)
        m_guiScene->RemoveInstance(Varn::IdString(ROOT_NAME));
    m_movie = nullptr;
    m_rendering.Release();
}
} // namespace Tarvik
