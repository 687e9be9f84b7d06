#include "tarvik/menu/screen/HelpAndOptionsScreen.h"

#include "tarvik/menu/Menu.h"
#include "varn/ogre/OgreDataStream.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/input/win32/InputContextWin32.h"
#include "varn/resource/ResourceManager.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace Tarvik
{
namespace
{
const char* const HELP_ENTRY_LIST = "scroll_list_0";
const char* const HELP_BUTTON_TEMPLATE = "scroll_list_0.mask.content_group.button_0";
const char* const HELP_BACK_TARGET = "back";
const char* const HELP_IN_MISSION_ONLY_DROPPED = "COMMON_Reset_campaign_progres";
const char* const HELP_CONTROLS_ENTRY = "COMMON_Controls";
constexpr Varn::KeyCode HELP_STANDARD_PAD_BUTTON = 260;
constexpr uint8_t HELP_DEVICE_KEYBOARD = 0;
constexpr uint8_t HELP_DEVICE_PAD = 1;
constexpr uint8_t HELP_DEVICE_MOUSE = 2;

// The frame and list spacing for a number of entries; a shift moves the
// mask (by the small frame's offset from the large one when asked).
struct HelpListLayout
{
    size_t entries;
    const char* frame;
    float shiftY;
    bool frameDelta;
    float spacing;
};
const HelpListLayout HELP_LAYOUTS[] = {{4, "small_frame", 35.0f, true, 15.0f},
                                       {5, "medium_frame", 0.0f, false, 15.0f},
                                       {6, "medium_frame", 0.0f, false, 7.0f},
                                       {7, "main_menu_frame", 28.0f, false, 10.0f},
                                       {8, "main_menu_frame", 0.0f, false, 7.0f}};
const char* const HELP_FRAMES[] = {"medium_frame", "small_frame", "main_menu_frame"};
} // namespace

bool HelpAndOptionsMenuButtonListener::OnAccept(Varn::GuiNavNode& node, int32_t targetState,
                                                const Varn::GuiInputDevice& device)
{
    (void)targetState;
    m_screen->SetLastDevice(device);
    return !m_screen->OnEntry(node.GetItem().GetName());
}

HelpAndOptionsScreen::HelpAndOptionsScreen(const Varn::UtfString& returnScreen, PlayerInfoCollection& players,
                                           bool inMission, Varn::SeekableStream* entryFile)
    : Varn::MenuScreen(NAME), m_returnScreen(returnScreen), m_buttonListener(),
      m_players(&players), m_lastDevice{HELP_DEVICE_PAD, 0}, m_inMission(inMission ? 1 : 0)
{
    m_buttonListener.reset(new HelpAndOptionsMenuButtonListener(*this));
    if (entryFile != nullptr)
        ReadEntries(*entryFile);
    else if (const Varn::IntrusivePtr<Varn::OgreDataStream> stream = Varn::OpenResourceStream(ENTRY_FILE))
        ReadEntries(*stream);
}

HelpAndOptionsScreen::~HelpAndOptionsScreen() = default;

void HelpAndOptionsScreen::ReadEntries(Varn::SeekableStream& stream)
{
    Varn::PTree tree;
    Varn::PTreeReaderKvp reader(tree);
    if (!reader.Read(stream))
    {
        Varn::Log((Varn::UtfString("Error: ") + ENTRY_FILE + " could not be read").c_str(), VARN_SOURCE,
                  __LINE__);
        return;
    }
    Varn::UtfString variant;
    if (const Varn::Config* config = Varn::Config::Instance())
        config->GetString("variant", variant, Varn::UtfString());
    const bool china = variant == "china";
    for (const auto& entry : tree)
    {
        const Varn::UtfString& label = entry.first;
        if (m_inMission != 0 && label == HELP_IN_MISSION_ONLY_DROPPED)
            continue;
        if (china && (label == "COMMON_About" || label == "COMMON_Credits"))
            continue;
        if (m_entryTargets.find(label) == m_entryTargets.end())
            m_entryLabels.push_back(label);
        m_entryTargets[label] = entry.second.Value();
    }
}

void HelpAndOptionsScreen::OnEnter()
{
    LayOutList();
}

void HelpAndOptionsScreen::LayOutList()
{
    auto* list = dynamic_cast<Varn::GuiScrollList*>(GetNavNode(Varn::IdString(HELP_ENTRY_LIST)));
    const Varn::GuiGroupDef* button = FindScreenGroupDef(NAME, HELP_BUTTON_TEMPLATE);
    if (list == nullptr || button == nullptr)
    {
        Varn::Log("Error: help and options has no entry list or button template", VARN_SOURCE, __LINE__);
        return;
    }
    Varn::GuiGroup& item = list->GetItem();
    const char* frame = "main_menu_frame";
    const HelpListLayout* layout = nullptr;
    for (const HelpListLayout& candidate : HELP_LAYOUTS)
        if (candidate.entries == m_entryLabels.size())
            layout = &candidate;
    if (layout != nullptr)
        frame = layout->frame;
    for (const char* name : HELP_FRAMES)
        if (Varn::GuiItem* child = item.GetItem(name))
            child->SetVisible(std::strcmp(name, frame) == 0);
    Varn::GuiItem* mask = item.GetItem("mask");
    if (layout != nullptr && mask != nullptr && (layout->shiftY != 0.0f || layout->frameDelta))
    {
        Varn::Math::Vector2<float> target = mask->GetOffset();
        target.y += layout->shiftY;
        const Varn::GuiItem* small = item.GetItem("small_frame");
        const Varn::GuiItem* large = item.GetItem("main_menu_frame");
        if (layout->frameDelta && small != nullptr && large != nullptr)
        {
            target.x += small->GetOffset().x - large->GetOffset().x;
            target.y += small->GetOffset().y - large->GetOffset().y;
        }
        if (std::fabs(target.x - mask->GetOffset().x) > FLT_EPSILON ||
            std::fabs(target.y - mask->GetOffset().y) > FLT_EPSILON)
            mask->SetPosition2D(target);
    }
    if (layout != nullptr)
        list->SetSpacing(layout->spacing);
    if (m_entryLabels.empty())
        return;
    list->SetItems(m_entryLabels, m_entryLabels, Varn::GuiScrollList::Template{0, button});
    Varn::GuiNavMachine* machine = list->GetListMachine();
    for (const Varn::UtfString& label : m_entryLabels)
        if (Varn::GuiNavNode* node = machine != nullptr ? machine->FindNode(label) : nullptr)
            node->SetListener(m_buttonListener.get());
}

bool HelpAndOptionsScreen::OnEntry(const Varn::UtfString& label)
{
    const auto target = m_entryTargets.find(label);
    if (target == m_entryTargets.end() || GetMenu() == nullptr)
        return false;
    if (target->second == HELP_BACK_TARGET)
    {
        GetMenu()->ShowScreen(m_returnScreen);
        return true;
    }
    if (label == HELP_CONTROLS_ENTRY && m_lastDevice.m_type != HELP_DEVICE_KEYBOARD &&
        m_lastDevice.m_type != HELP_DEVICE_MOUSE)
    {
        // Pads of another layout have a picture of their own.
        const Varn::InputContextWin32* input = Varn::InputContextWin32::Instance();
        const bool standard =
            input == nullptr || input->MapPadButton(HELP_STANDARD_PAD_BUTTON) == HELP_STANDARD_PAD_BUTTON;
        GetMenu()->ShowScreen(standard ? "gui/menu/controls_pad" : "gui/menu/controls_pad_asian");
        return true;
    }
    GetMenu()->ShowScreen(target->second);
    return true;
}

bool HelpAndOptionsScreen::OnInput(Varn::GuiInputCode code, const Varn::GuiInputDevice& device)
{
    m_lastDevice = device;
    if (code != Varn::GUI_NAV_INPUT_CANCEL)
        return false;
    OnEntry("COMMON_Back");
    return true;
}
} // namespace Tarvik
