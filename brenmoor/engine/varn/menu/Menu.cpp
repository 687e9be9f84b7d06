#include "varn/menu/Menu.h"

#include "varn/base/Errors.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/PopupScreen.h"
#include "varn/gui/definition/GuiRootGroupDef.h"
#include "varn/gui/navigation/GuiNavStack.h"
#include "varn/gui/navigation/GuiScrollList.h"
#include "varn/input/Controller.h"
#include "varn/input/InputContext.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace Varn
{
namespace
{
constexpr float SCALE_EPSILON = 1.1920929e-7f;
const char* const BACKGROUND_GUI = "gui/menu_bg";
const char* const CURSOR_IMAGE = "CursorImage";
// What the background shows with no screen: nothing.
const float NO_BACKGROUND[4] = {0.0f, 0.0f, 0.0f, 0.0f};
constexpr int32_t NODE_TYPE_TAB = 3;

// Process-wide: instance names of screens are never reused.
std::atomic<uint32_t> g_screenInstanceCounter{0};

const GuiRootGroupDef* FindRootDefinition(const UtfString& name)
{
    GuiDatabase* database = GuiDatabase::Instance();
    // Screens come from the game's GUI files: a missing one is an error of
    // the data, logged, not a failed check.
    if (database == nullptr || !database->HasDefinition(name))
    {
        Log(("Unable to find gui definition by name: " + name).c_str(), VARN_SOURCE, __LINE__);
        return nullptr;
    }
    const auto* root = dynamic_cast<const GuiRootGroupDef*>(database->GetDefinition(name));
    if (root == nullptr)
        Log(("Error: gui definition is not a screen: " + name).c_str(), VARN_SOURCE, __LINE__);
    return root;
}

GuiNavStack* NavStack()
{
    GuiManager* gui = GuiManager::Instance();
    return gui != nullptr ? &gui->GetNavStack() : nullptr;
}

float RootPriority(const GuiGroup* root)
{
    const auto* placed = dynamic_cast<const GuiRootGroup*>(root);
    return placed != nullptr ? placed->GetPriority() : 0.0f;
}

void DeviceKindBit(uint32_t& mask, const GuiInputDevice& device)
{
    mask |= 1u << (device.m_type % 32u);
}
} // namespace

// ---------------------------------------------------------------- screen

MenuScreen::MenuScreen(const UtfString& name)
    : m_scene(nullptr), m_name(name), m_menu(nullptr), m_parentGroup(nullptr), m_root(nullptr),
      m_backgroundColour{0.0f, 0.0f, 0.0f, 0.0f}, m_machine(), m_showCursor(true), m_cursorShown(false), m_deviceKindMask(0),
      m_popupMenu(), m_leftMachine()
{
}

MenuScreen::~MenuScreen()
{
    if (m_root != nullptr)
        m_root->SetListener(nullptr);
    m_popupMenu = nullptr;
    if (m_machine)
        if (GuiNavStack* stack = NavStack())
            stack->Remove(m_machine.get());
    m_machine.Reset();
    m_leftMachine.Reset();
}

bool MenuScreen::OnInput(GuiInputCode code, const GuiInputDevice& device)
{
    (void)code;
    (void)device;
    return false;
}

void MenuScreen::OnNavEvent(GuiItem* item, GuiNavEvent event)
{
    (void)item;
    (void)event;
}

void MenuScreen::OnNodeSelected(GuiNavNode& node)
{
    if (enable_logs)
        GuiUtils::LogOptional("Menu selection: " + m_name + " " + node.GetItem().GetPath(m_root), VARN_SOURCE,
                              __LINE__);
}

void MenuScreen::ShowPopup(const UtfString& popupGuiId, const UtfString& confirmationNode,
                           const UtfString& contentId, GuiNavMachine& machine, GuiNavNode& node,
                           const GuiInputDevice& device)
{
    (void)machine;
    GuiUtils::LogOptional("Create Popup: " + popupGuiId, VARN_SOURCE, __LINE__);
    GuiScene* scene = node.GetItem().GetScene();
    if (scene == nullptr)
        scene = m_scene;
    if (scene == nullptr)
        return;
    IntrusivePtr<Menu> popup(new Menu(*scene, false));
    SharedPtr<MenuScreen> screen =
        MakeShared<PopupScreen>(popupGuiId, confirmationNode, contentId, m_machine.get(), &node, device);
    popup->AddScreen(screen);
    popup->SetPendingScreen(screen);
    m_popupMenu = popup;
    if (GuiNavNode* selected = GetInnermostSelectedNode())
        selected->FocusLost();
}

void MenuScreen::ClosePopup(GuiInputCode code, const GuiInputDevice& device)
{
    (void)code;
    (void)device;
    if (!m_popupMenu || m_popupMenu->GetCurrentScreen() == nullptr)
        return;
    GuiGroup* popupRoot = m_popupMenu->GetCurrentScreen()->GetRoot();
    GuiUtils::LogOptional("ClosePopup: " + (popupRoot != nullptr ? popupRoot->GetName() : UtfString()),
                          VARN_SOURCE, __LINE__);
    m_popupMenu->CloseAll();
    if (GuiNavNode* selected = GetInnermostSelectedNode())
        selected->FocusGain();
}

void MenuScreen::UpdatePointer()
{
    if (m_parentGroup == nullptr)
        return;
    GuiManager* gui = GuiManager::Instance();
    GuiInputQueue* queue = gui != nullptr ? gui->GetInputQueue() : nullptr;
    InputContext* input = queue != nullptr ? queue->GetInputContext() : nullptr;
    Mouse* mouse = input != nullptr ? input->GetMouse() : nullptr;
    if (mouse == nullptr)
        return;
    // Both corners in screen space, from the GUI's [-1, 1] (y up) to
    // fractions of the window from the top left.
    const Math::Vector2<float> origin = m_parentGroup->TransformToScreen(Math::Vector2<float>(0.0f, 0.0f));
    const Math::Vector2<float> corner = m_parentGroup->TransformToScreen(m_parentGroup->GetSize());
    const float x0 = origin.x * 0.5f + 0.5f;
    const float y0 = 1.0f - (origin.y * 0.5f + 0.5f);
    const float x1 = corner.x * 0.5f + 0.5f;
    const float y1 = 1.0f - (corner.y * 0.5f + 0.5f);
    // The rectangle between the corners, whichever way the group is turned.
    mouse->SetPointerArea(std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0));
}

GuiGroup* MenuScreen::AttachGui(GuiGroup* parent, const GuiRootGroupDef& definition)
{
    m_parentGroup = parent;
    GuiGroup* root = nullptr;
    if (parent != nullptr)
    {
        root = static_cast<GuiGroup*>(parent->CreateItem(definition, nullptr));
        if (root == nullptr || !root->IsGroup())
            return nullptr;
        const Math::Vector2<float> groupSize = parent->GetSize();
        const Math::Vector2<float> guiSize = root->GetSize();
        // One scale for both axes, from the group's shorter side.
        float scale = 1.0f;
        if (groupSize.x > groupSize.y)
            scale = guiSize.y != 0.0f ? groupSize.y / guiSize.y : 1.0f;
        else
            scale = guiSize.x != 0.0f ? groupSize.x / guiSize.x : 1.0f;
        root->SetSize(groupSize);
        if (std::fabs(root->m_scale.x - scale) > SCALE_EPSILON ||
            std::fabs(root->m_scale.y - scale) > SCALE_EPSILON)
        {
            root->m_scale = Math::Vector2<float>(scale, scale);
            root->UpdateTransform();
        }
    }
    else
    {
        if (m_scene == nullptr)
            return nullptr;
        char name[32];
        std::snprintf(name, sizeof(name), "_menu_screen_#%u",
                      g_screenInstanceCounter.fetch_add(1, std::memory_order_relaxed));
        root = m_scene->CreateInstance(definition, name, nullptr);
        if (root == nullptr || !m_scene->HasInstance(name))
            return nullptr;
    }
    root->SetListener(this);
    m_root = root;
    return root;
}

void MenuScreen::PushNavMachine()
{
    if (!m_machine || m_root == nullptr)
        return;
    if (GuiNavStack* stack = NavStack())
        stack->Push(m_machine.get(), RootPriority(m_root));
}

void MenuScreen::OnItemDestroyed(GuiItem* item)
{
    if (item != m_root || m_root == nullptr)
        return;
    if (m_menu != nullptr && m_menu->GetState() == Menu::STATE_LEAVING)
        m_menu->SetLeaveFinished();
    m_root->SetListener(nullptr);
    m_root = nullptr;
}

void MenuScreen::Enter(GuiScene& scene, GuiGroup* parent)
{
    m_scene = &scene;
    m_leftMachine.Reset();
    const GuiRootGroupDef* definition = FindRootDefinition(m_name);
    if (definition == nullptr)
        return;
    if (AttachGui(parent, *definition) == nullptr)
        return;
    m_machine =
        MakeShared<GuiNavMachine>(definition->GetNavigation(), definition->GetShortcuts(), *m_root, *this);
    OnEnter();
    if (!m_machine || m_root == nullptr)
        return;
    m_machine->RefreshNodes();
    m_machine->SetActive(true);
    PushNavMachine();
    // A screen that only pads drive shows no cursor.
    const bool pointerDevices = m_deviceKindMask == 0 || (m_deviceKindMask & 0x5u) != 0;
    if (pointerDevices && m_showCursor && !m_cursorShown && m_menu != nullptr)
        if (GuiManager* gui = GuiManager::Instance())
        {
            gui->ShowCursor(m_menu->GetCursorId());
            m_cursorShown = true;
        }
}

void MenuScreen::Leave()
{
    GuiUtils::LogOptional("MENU _OnLeave: " + m_name, VARN_SOURCE, __LINE__);
    if (m_root == nullptr)
        return;
    OnLeave();
    // An open popup goes with the screen that opened it.
    if (m_popupMenu)
    {
        m_popupMenu->CloseAll();
        m_popupMenu = nullptr;
    }
    if (m_machine)
        m_machine->SetActive(false);
    // The root plays its hide script first, if it has one; the menu learns
    // of its end through OnItemDestroyed.
    m_root->Destroy();
    if (m_cursorShown)
    {
        if (GuiManager* gui = GuiManager::Instance())
            if (m_menu != nullptr)
                gui->HideCursor(m_menu->GetCursorId());
        m_cursorShown = false;
    }
    if (m_machine)
        if (GuiNavStack* stack = NavStack())
            stack->Remove(m_machine.get());
    m_leftMachine = std::move(m_machine);
    m_machine.Reset();
}

void MenuScreen::UpdateStep(float dt, const GuiTransformList& view)
{
    if (m_popupMenu)
    {
        const IntrusivePtr<Menu> popup = m_popupMenu;
        popup->Update(dt, view);
        // A popup whose GUI went at once is idle again right after closing:
        // it is released then as well as while it leaves.
        const bool closed = popup->GetState() == Menu::STATE_LEAVING ||
                            (popup->GetState() == Menu::STATE_IDLE && popup->GetCurrentScreen() == nullptr &&
                             popup->GetPendingScreen() == nullptr);
        if (closed && m_popupMenu == popup)
            m_popupMenu = nullptr;
        return;
    }
    OnUpdate(dt, view);
    if (m_machine)
        if (GuiNavStack* stack = NavStack())
            stack->ProcessInput(m_machine.get(), view);
}

bool MenuScreen::ReadBackgroundFade()
{
    static const IdString quadType("quad");
    GuiItem* fade = m_root != nullptr ? m_root->FindChild(IdString("bg_fade_0")) : nullptr;
    if (fade == nullptr && m_root != nullptr)
        fade = m_root->FindChild(IdString("background"));
    if (fade != nullptr && fade->GetType() == quadType &&
        std::fabs(fade->GetSize().x - m_root->GetSize().x) <= SCALE_EPSILON &&
        std::fabs(fade->GetSize().y - m_root->GetSize().y) <= SCALE_EPSILON)
    {
        for (int i = 0; i < 3; ++i)
            m_backgroundColour[i] = fade->GetColor()[i];
        m_backgroundColour[3] = fade->GetAlpha();
        fade->SetVisible(false);
        return true;
    }
    GuiUtils::LogOptional("No 'bg_fade_0' in " + m_name, VARN_SOURCE, __LINE__);
    return false;
}

GuiNavNode* MenuScreen::GetNavNode(IdString path) const
{
    return m_machine ? m_machine->FindNode(path) : nullptr;
}

bool MenuScreen::SelectNode(const UtfString& path)
{
    if (!m_machine)
        return false;
    GuiNavNode* node = m_machine->FindNode(IdString(path));
    return node != nullptr && m_machine->SelectNode(node);
}

GuiNavNode* MenuScreen::GetInnermostSelectedNode() const
{
    // A scroll list leads on into the selection of its own machine; a list
    // whose machine selects nothing is itself the innermost.
    GuiNavNode* node = m_machine ? m_machine->GetSelectedNode() : nullptr;
    while (const GuiScrollList* list = dynamic_cast<const GuiScrollList*>(node))
    {
        const GuiNavMachine* inner = list->GetListMachine();
        GuiNavNode* selected = inner != nullptr ? inner->GetSelectedNode() : nullptr;
        if (selected == nullptr)
            break;
        node = selected;
    }
    if (node != nullptr && node->GetType() == NODE_TYPE_TAB)
        GuiUtils::LogOptional(
            "Error: the innermost selected node is a tab, which leads into no inner selection", VARN_SOURCE,
            __LINE__);
    return node;
}

// ---------------------------------------------------------------- menu

Menu::Menu(GuiScene& scene, bool withBackground)
    : m_parentGroup(nullptr), m_inputDevices(), m_state(STATE_IDLE), m_currentScreen(), m_pendingScreen(),
      m_pendingFromBack(false), m_closeRequested(false), m_screens(), m_history(), m_scene(&scene),
      m_leaveFinished(false), m_cursorId(-1), m_background(nullptr)
{
    if (withBackground)
        if (const GuiRootGroupDef* definition = FindRootDefinition(BACKGROUND_GUI))
        {
            const UtfString name(definition->GetName());
            m_background = scene.CreateInstance(*definition, name, nullptr);
            if (!scene.HasInstance(name))
                m_background = nullptr;
        }
    if (GuiManager* gui = GuiManager::Instance())
        m_cursorId = gui->RegisterCursor(0.0f, CURSOR_IMAGE);
}

Menu::~Menu()
{
    CloseAll();
    if (m_background != nullptr)
    {
        SetBackgroundColour(NO_BACKGROUND);
        m_background->Destroy();
        m_background = nullptr;
    }
    if (GuiManager* gui = GuiManager::Instance())
        gui->ReleaseCursor(m_cursorId);
    // Screens that outlive the menu (held elsewhere) forget it.
    auto forget = [this](const SharedPtr<MenuScreen>& screen)
    {
        if (screen && screen->GetMenu() == this)
            screen->SetMenu(nullptr);
    };
    for (const auto& entry : m_screens)
        forget(entry.second);
    for (const SharedPtr<MenuScreen>& screen : m_history)
        forget(screen);
    forget(m_currentScreen);
    forget(m_pendingScreen);
    m_history.clear();
    m_screens.clear();
    m_currentScreen.Reset();
    m_pendingScreen.Reset();
}

void Menu::CollectMaterials(Vector<UtfString>& out) const
{
    GuiDatabase* database = GuiDatabase::Instance();
    if (database == nullptr)
        return;
    for (const auto& entry : m_screens)
    {
        if (!database->HasDefinition(entry.second->GetName()))
            continue;
        const GuiDef* definition = database->GetDefinition(entry.second->GetName());
        Vector<UtfString> names;
        definition->CollectMaterials(names);
        for (const UtfString& name : names)
            if (std::find(out.begin(), out.end(), name) == out.end())
                out.push_back(name);
    }
}

void Menu::AddScreen(const SharedPtr<MenuScreen>& screen)
{
    if (!screen)
        return;
    const uint32_t id = IdString(screen->GetName()).GetValue();
    auto at = std::lower_bound(m_screens.begin(), m_screens.end(), id,
                               [](const auto& entry, uint32_t value) { return entry.first < value; });
    if (at != m_screens.end() && at->first == id)
        at->second = screen;
    else
        m_screens.emplace(at, id, screen);
    screen->SetMenu(this);
}

MenuScreen* Menu::FindScreen(IdString name) const
{
    const auto at = std::lower_bound(m_screens.begin(), m_screens.end(), name.GetValue(),
                                     [](const auto& entry, uint32_t value) { return entry.first < value; });
    return at != m_screens.end() && at->first == name.GetValue() ? at->second.get() : nullptr;
}

void Menu::ShowScreen(const UtfString& name)
{
    const uint32_t id = IdString(name).GetValue();
    const auto at = std::lower_bound(m_screens.begin(), m_screens.end(), id,
                                     [](const auto& entry, uint32_t value) { return entry.first < value; });
    SharedPtr<MenuScreen> screen;
    if (at != m_screens.end() && at->first == id)
        screen = at->second;
    else
    {
        screen = MakeShared<MenuScreen>(name);
        screen->SetMenu(this);
    }
    SetPendingScreen(screen);
}

void Menu::SetPendingScreen(const SharedPtr<MenuScreen>& screen)
{
    if (m_pendingScreen)
        GuiUtils::LogOptional("Warning: Pending screen already selected", VARN_SOURCE, __LINE__);
    m_pendingScreen = screen;
    m_pendingFromBack = false;
    if (m_pendingScreen)
        m_pendingScreen->OnPending();
}

void Menu::Back()
{
    if (m_history.empty())
    {
        GuiUtils::LogOptional("Error: Menu can not go back: the history is empty!", VARN_SOURCE, __LINE__);
        return;
    }
    m_pendingScreen = m_history.back();
    m_pendingFromBack = true;
    m_pendingScreen->OnPending();
}

bool Menu::GetHistoryTop(SharedPtr<MenuScreen>& out) const
{
    if (m_history.empty())
        return false;
    out = m_history.back();
    return true;
}

void Menu::CloseAll()
{
    if (m_currentScreen)
    {
        m_leaveFinished = false;
        m_state = STATE_LEAVING;
        // Held through the leave: the screen's hooks may drop the menu's hold.
        const SharedPtr<MenuScreen> leaving = m_currentScreen;
        leaving->Leave();
        m_currentScreen.Reset();
        // A screen without GUI (its definition is missing) leaves nothing to wait for.
        if (leaving->GetRoot() == nullptr)
            m_leaveFinished = true;
        if (m_leaveFinished)
        {
            m_leaveFinished = false;
            m_state = STATE_IDLE;
            m_closeRequested = false;
        }
    }
    else if (m_state != STATE_LEAVING)
        m_state = STATE_IDLE;
    m_pendingScreen.Reset();
    SetBoxVisible(false);
}

void Menu::CloseAndHideBackground()
{
    CloseAll();
    SetBackgroundColour(NO_BACKGROUND);
}

void Menu::AddInputDevice(const GuiInputDevice& device)
{
    if (std::find(m_inputDevices.begin(), m_inputDevices.end(), device) != m_inputDevices.end())
        return;
    m_inputDevices.push_back(device);
    if (!m_currentScreen)
        return;
    if (m_currentScreen->GetNavMachine())
        m_currentScreen->GetNavMachine()->AddInputDevice(device);
    uint32_t mask = m_currentScreen->GetDeviceKindMask();
    DeviceKindBit(mask, device);
    m_currentScreen->SetDeviceKindMask(mask);
}

void Menu::ClearInputDevices()
{
    m_inputDevices.clear();
    if (!m_currentScreen)
        return;
    if (m_currentScreen->GetNavMachine())
        m_currentScreen->GetNavMachine()->ClearInputDevices();
    m_currentScreen->SetDeviceKindMask(0);
}

void Menu::Update(double dt, const GuiTransformList& view)
{
    const float seconds = static_cast<float>(dt);
    switch (m_state)
    {
    case STATE_IDLE:
        if (m_pendingScreen)
        {
            m_state = STATE_ENTERING;
            EnterPendingScreen();
        }
        return;
    case STATE_ENTERING:
        m_state = STATE_SHOWN;
        return;
    case STATE_SHOWN:
        if (m_closeRequested)
            CloseAndHideBackground();
        else if (m_pendingScreen)
        {
            m_state = STATE_LEAVING;
            LeaveCurrentScreen();
        }
        else if (m_currentScreen)
        {
            // Held through the step: input may make the menu let go of it.
            const SharedPtr<MenuScreen> shown = m_currentScreen;
            shown->UpdateStep(seconds, view);
        }
        return;
    case STATE_LEAVING:
        if (!m_leaveFinished)
            return;
        m_leaveFinished = false;
        if (m_closeRequested)
        {
            m_pendingScreen.Reset();
            m_closeRequested = false;
            m_state = STATE_IDLE;
        }
        else if (m_pendingScreen)
        {
            m_state = STATE_ENTERING;
            EnterPendingScreen();
        }
        else
            m_state = STATE_IDLE;
        return;
    default:
        return;
    }
}

void Menu::GiveDevices(MenuScreen& screen) const
{
    uint32_t mask = 0;
    GuiNavMachine* machine = screen.GetNavMachine().get();
    if (machine != nullptr)
        machine->ClearInputDevices();
    for (const GuiInputDevice& device : m_inputDevices)
    {
        if (machine != nullptr)
            machine->AddInputDevice(device);
        DeviceKindBit(mask, device);
    }
    screen.SetDeviceKindMask(mask);
}

void Menu::EnterPendingScreen()
{
    if (!m_pendingScreen)
        return;
    const SharedPtr<MenuScreen> entering = m_pendingScreen;
    if (m_pendingFromBack)
    {
        if (!m_history.empty())
            m_history.pop_back();
    }
    else if (m_currentScreen)
        m_history.push_back(m_currentScreen);
    GiveDevices(*entering);
    entering->Enter(*m_scene, m_parentGroup);
    GiveDevices(*entering);
    if (m_background != nullptr)
    {
        if (entering->ReadBackgroundFade())
            SetBackgroundColour(entering->GetBackgroundColour());
        SetBoxVisible(true);
    }
    m_currentScreen = entering;
    if (m_pendingScreen == entering)
        m_pendingScreen.Reset();
}

void Menu::LeaveCurrentScreen()
{
    m_leaveFinished = false;
    if (!m_currentScreen)
    {
        // Nothing to wait for.
        m_leaveFinished = true;
        return;
    }
    const SharedPtr<MenuScreen> leaving = m_currentScreen;
    leaving->Leave();
    // A screen that had no GUI (its definition is missing) has nothing to
    // wait for either.
    if (leaving->GetRoot() == nullptr)
        m_leaveFinished = true;
}

void Menu::SetBackgroundColour(const float* rgba)
{
    if (m_background == nullptr)
        return;
    if (GuiItem* background = m_background->FindChild(IdString("background")))
    {
        background->SetColor(rgba);
        background->ApplyAlpha();
    }
}

void Menu::SetBoxVisible(bool visible)
{
    if (m_background == nullptr)
        return;
    if (GuiItem* box = m_background->FindChild(IdString("box")))
        box->SetVisible(visible);
}
} // namespace Varn
