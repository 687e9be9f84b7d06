#include "varn/gui/overlay/ConsoleGui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "varn/IdString.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiTextLine.h"

namespace Varn
{
namespace
{
const char* const GUI_NAME = "console";
constexpr float SIZE_EPSILON = std::numeric_limits<float>::epsilon();

GuiTextLine* FindText(GuiGroup* group, const char* name)
{
    return group != nullptr ? dynamic_cast<GuiTextLine*>(group->FindChild(IdString(name))) : nullptr;
}

// Drops the last whole UTF-8 character of the line.
void EraseLastCharacter(UtfString& line)
{
    size_t end = line.size();
    while (end > 0)
    {
        --end;
        if ((static_cast<unsigned char>(line[end]) & 0xC0) != 0x80)
            break;
    }
    line = line.substr(0, end);
}

void Resize(GuiItem& item, const Math::Vector2<float>& size)
{
    if (GuiGroup* group = dynamic_cast<GuiGroup*>(&item))
    {
        group->SetSize(size);
        return;
    }
    const Math::Vector2<float>& old = item.GetSize();
    if (std::fabs(old.x - size.x) <= SIZE_EPSILON && std::fabs(old.y - size.y) <= SIZE_EPSILON)
        return;
    item.SetItemSize(size);
    item.RebuildGeometry();
    item.RequestRefresh();
}
} // namespace

ConsolePrompter::ConsolePrompter(ConsoleDict& dictionary)
    : m_dictionary(dictionary), m_text(nullptr), m_background(nullptr), m_cycle(-1)
{
}

void ConsolePrompter::SetItems(GuiTextLine* text, GuiItem* background)
{
    m_text = text;
    m_background = background;
    if (m_text != nullptr)
        m_text->SetText(UtfString());
}

void ConsolePrompter::Candidates(const UtfString& prefix, Vector<UtfString>& out) const
{
    UtfString common = prefix;
    m_dictionary.Complete(prefix, common, out);
}

void ConsolePrompter::Update(const UtfString& line)
{
    m_prefix = line;
    Vector<UtfString> candidates;
    Candidates(m_prefix, candidates);
    const size_t listed = candidates.size() > MAX_LINES ? MAX_LINES - 1 : candidates.size();
    UtfString text;
    for (size_t i = 0; i < listed; ++i)
    {
        if (i > 0)
            text += "\n";
        text += candidates[i];
    }
    size_t lines = listed;
    if (candidates.size() > MAX_LINES)
    {
        text += "\n...";
        ++lines;
    }
    if (m_text != nullptr)
        m_text->SetText(text);
    if (m_background != nullptr)
    {
        float charHeight = 20.0f;
        if (m_text != nullptr && m_text->GetStyle())
            charHeight = m_text->GetStyle()->m_charHeight;
        Resize(*m_background,
               Math::Vector2<float>(m_background->GetSize().x, static_cast<float>(lines) * charHeight));
    }
}

UtfString ConsolePrompter::Complete(const UtfString& line) const
{
    UtfString completed = line;
    Vector<UtfString> candidates;
    m_dictionary.Complete(line, completed, candidates);
    return completed;
}

bool ConsolePrompter::Cycle(UtfString& line, bool forward)
{
    if (m_prefix.empty())
        return false;
    Vector<UtfString> candidates;
    Candidates(m_prefix, candidates);
    const int32_t n = static_cast<int32_t>(candidates.size());
    if (n == 0)
        return false;
    // The position may be left from a longer list of an earlier prefix.
    if (forward)
        m_cycle = m_cycle == -1 ? 0 : (m_cycle + 1) % n;
    else
        m_cycle = m_cycle == -1 ? n - 1 : ((m_cycle % n) + n - 1) % n;
    line = candidates[static_cast<size_t>(m_cycle)];
    return true;
}

bool ConsolePrompter::Next(UtfString& line)
{
    return Cycle(line, true);
}

bool ConsolePrompter::Previous(UtfString& line)
{
    return Cycle(line, false);
}

ConsoleGui::ConsoleGui()
    : InputListener(INPUT_EVENT_QUEUE_CAPACITY), m_open(false), m_historyPosition(-1), m_linesChanged(false),
      m_guiName(GUI_NAME), m_input(nullptr), m_prompter(Console::Instance().GetDict()),
      m_completionMode(false)
{
    Console& console = Console::Instance();
    {
        std::lock_guard<std::mutex> lock(m_linesLock);
        console.GetHistory(m_lines);
    }
    console.RegisterOutput(this);
}

ConsoleGui::~ConsoleGui()
{
    Console::Instance().UnregisterOutput(this);
    if (IsOpen())
        Console::Instance().EnableBindings();
}

void ConsoleGui::OnLine(const UtfString& line)
{
    std::lock_guard<std::mutex> lock(m_linesLock);
    m_lines.push_back(line);
    if (m_lines.size() > MAX_OUTPUT_LINES)
        m_lines.erase(m_lines.begin(), m_lines.begin() + (m_lines.size() - MAX_OUTPUT_LINES));
    m_linesChanged.store(true, std::memory_order_release);
}

bool ConsoleGui::IsAnyOpen()
{
    return Console::Instance().AnyOutput(
        [](const ConsoleOutput& output)
        {
            const ConsoleGui* gui = dynamic_cast<const ConsoleGui*>(&output);
            return gui != nullptr && gui->IsOpen();
        });
}

void ConsoleGui::Update()
{
    DispatchEvents();
    if (m_linesChanged.load(std::memory_order_acquire))
        RefreshOutput();
}

GuiGroup* ConsoleGui::CreateGui(GuiScene& scene)
{
    GuiGroup* group = CreateInstance(scene, m_guiName, m_guiName);
    if (group == nullptr)
        return nullptr;
    group->SetVisible(IsOpen());
    m_input = FindText(group, "input");
    m_outputItemNames.clear();
    for (int n = 0;; ++n)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "c%d", n);
        if (group->FindChild(IdString(name)) == nullptr)
            break;
        m_outputItemNames.push_back(UtfString(name));
    }
    m_prompter.SetItems(FindText(group, "prompter"), group->FindChild(IdString("prompter_bg")));
    return group;
}

void ConsoleGui::OnSceneChange(GuiScene* scene)
{
    m_outputItemNames.clear();
    if (scene == nullptr)
    {
        if (IsOpen())
        {
            m_open.store(false, std::memory_order_release);
            // Bindings come back with the closing, however it happens.
            Console::Instance().EnableBindings();
        }
        m_input = nullptr;
        m_prompter.SetItems(nullptr, nullptr);
        m_historyPosition = -1;
        m_completionMode = false;
    }
}

void ConsoleGui::Open()
{
    if (IsOpen() || GetGroup() == nullptr)
        return;
    // Shown and open go together, so that a new scene builds the window
    // visible exactly while the console is open.
    Show();
    m_open.store(true, std::memory_order_release);
    RefreshOutput();
    WritePrompt();
    m_prompter.Update(m_inputLine);
    Console::Instance().DisableBindings();
}

void ConsoleGui::Close()
{
    Hide();
    m_open.store(false, std::memory_order_release);
    Console::Instance().EnableBindings();
}

void ConsoleGui::OnButtonUp(const ControllerId& id, KeyCode code)
{
    if (id.type != CONTROLLER_KEYBOARD)
        return;
    if (code == CONSOLE_KEY)
    {
        if (IsOpen())
            Close();
        else
            Open();
        return;
    }
    if (!IsOpen())
        return;
    switch (code)
    {
    case ENTER_KEY:
        Enter();
        break;
    case UP_KEY:
        if (m_completionMode)
        {
            m_prompter.Previous(m_inputLine);
            WritePrompt();
        }
        else
            HistoryUp();
        break;
    case DOWN_KEY:
        if (m_completionMode)
        {
            m_prompter.Next(m_inputLine);
            WritePrompt();
        }
        else
            HistoryDown();
        break;
    default:
        break;
    }
}

void ConsoleGui::Enter()
{
    if (m_inputLine.empty())
        return;
    const UtfString line = m_inputLine;
    Console& console = Console::Instance();
    // The line shows among the output before whatever the command prints.
    console.Print(line);
    m_history.push_back(line);
    console.Execute(line);
    m_historyPosition = -1;
    m_inputLine.clear();
    m_completionMode = false;
    WritePrompt();
    m_prompter.Update(m_inputLine);
}

void ConsoleGui::HistoryUp()
{
    if (m_history.empty())
        return;
    if (m_historyPosition == -1)
        m_historyPosition = static_cast<int32_t>(m_history.size());
    if (m_historyPosition > 0)
        --m_historyPosition;
    m_inputLine = m_history[static_cast<size_t>(m_historyPosition)];
    WritePrompt();
}

void ConsoleGui::HistoryDown()
{
    if (m_history.empty())
        return;
    if (m_historyPosition == -1)
        m_historyPosition = static_cast<int32_t>(m_history.size()) - 1;
    const int32_t next = m_historyPosition + 1;
    if (next >= static_cast<int32_t>(m_history.size()))
    {
        m_historyPosition = -1;
        m_inputLine.clear();
    }
    else
    {
        m_historyPosition = next;
        m_inputLine = m_history[static_cast<size_t>(next)];
    }
    WritePrompt();
}

void ConsoleGui::OnText(const UtfString& text, const UtfString&)
{
    if (!IsOpen())
        return;
    if (text == "`" || text == "~" || text == "\r")
        return;
    if (text == "\t")
    {
        m_inputLine = m_prompter.Complete(m_inputLine);
        m_completionMode = true;
    }
    else if (text == "\b")
    {
        if (!m_inputLine.empty())
        {
            EraseLastCharacter(m_inputLine);
            m_prompter.Update(m_inputLine);
        }
        m_completionMode = !m_inputLine.empty();
    }
    else
    {
        m_inputLine += text;
        m_completionMode = true;
        m_prompter.Update(m_inputLine);
    }
    WritePrompt();
}

void ConsoleGui::RefreshOutput()
{
    GuiGroup* group = GetGroup();
    if (group == nullptr)
        return;
    Vector<UtfString> lines;
    {
        std::lock_guard<std::mutex> lock(m_linesLock);
        m_linesChanged.store(false, std::memory_order_release);
        // Only as many as there are items to show them.
        const size_t count = std::min(m_lines.size(), m_outputItemNames.size());
        lines.assign(m_lines.end() - static_cast<std::ptrdiff_t>(count), m_lines.end());
    }
    // The item with the highest number shows the newest line.
    size_t line = lines.size();
    for (size_t i = m_outputItemNames.size(); i-- > 0;)
    {
        GuiTextLine* item = FindText(group, m_outputItemNames[i].c_str());
        if (item == nullptr)
            continue;
        item->SetText(line > 0 ? lines[--line] : UtfString());
    }
}

void ConsoleGui::WritePrompt()
{
    if (m_input != nullptr)
        m_input->SetText(">" + m_inputLine);
}
} // namespace Varn
