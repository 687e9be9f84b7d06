#include "varn/app/console/Binder.h"

#include <algorithm>

#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/base/Errors.h"

namespace Varn
{
namespace
{
struct NamedCode
{
    const char* name;
    KeyCode code;
};

// The names that follow no rule (digits, letters and function keys are made
// in InitKeyNames). Codes are Windows virtual-key numbers: they are what
// saved configurations hold.
constexpr NamedCode OTHER_KEY_NAMES[] = {
    {"backspace", 8},    {"tab", 9},         {"escape", 27},     {"space", 32},       {"end", 35},
    {"home", 36},        {"left", 37},       {"up", 38},         {"right", 39},       {"down", 40},
    {"select", 41},      {"insert", 45},     {"delete", 46},     {"*", 106},          {"+", 107},
    {"-", 109},          {".", 110},         {"/", 111},         {"lshift", 160},     {"rshift", 161},
    {"lcontrol", 162},   {"rcontrol", 163},  {"lmenu", 164},     {"rmenu", 165},      {"lalt", 166},
    {"ralt", 167},       {"mr", 512},        {"ml", 513},        {"m3", 514},         {"m4", 515},
    {"m5", 516},         {"dpad_up", 256},   {"dpad_down", 257}, {"dpad_right", 258}, {"dpad_left", 259},
    {"pad_a", 260},      {"pad_b", 261},     {"pad_c", 262},     {"pad_x", 263},      {"pad_y", 264},
    {"pad_z", 265},      {"pad_start", 266}, {"pad_back", 267},  {"pad_mode", 268},   {"pad_rthumb", 269},
    {"pad_lthumb", 274}, {"rs", 279},        {"ls", 280},        {"rt", 281},         {"lt", 282},
};

// The console command "bind <key> [command words...]": the words after the
// key name, joined by single blanks, become the key's binding.
void BindCommand(const Cmd*, const Vector<UtfString>& words)
{
    if (words.size() < 2)
        return;
    UtfString command;
    for (size_t i = 2; i < words.size(); ++i)
    {
        if (i > 2)
            command += ' ';
        command += words[i];
    }
    Binder& binder = Console::Instance().GetBinder();
    const KeyCode code = binder.GetKeyCode(words[1]);
    if (code == KEY_UNKNOWN)
        return;
    binder.Bind(code, command);
}

// "bind" exists from static initialisation on, so configuration lines and
// console lines can use it before anything else registers.
struct BindCommandRegistration
{
    BindCommandRegistration()
    {
        Console& console = Console::Instance();
        console.RegisterCommandName("bind");
        console.RegisterCommand("bind", &BindCommand);
    }
};
const BindCommandRegistration BIND_COMMAND_REGISTRATION;
} // namespace

Binder::Binder() : InputListener(INPUT_EVENT_QUEUE_CAPACITY), m_bindingsEnabled(true)
{
    InitKeyNames();
}

Binder::~Binder() {}

void Binder::InitKeyNames()
{
    m_keyNames.clear();
    for (char digit = '0'; digit <= '9'; ++digit)
        m_keyNames.push_back(KeyName{UtfString(1, digit), KeyCode(digit)});
    for (char letter = 'a'; letter <= 'z'; ++letter)
        m_keyNames.push_back(KeyName{UtfString(1, letter), KeyCode(letter - 'a' + 'A')});
    for (int32_t number = 1; number <= 24; ++number)
        m_keyNames.push_back(KeyName{UtfString::Format("f%d", number), KeyCode(111 + number)});
    for (const NamedCode& named : OTHER_KEY_NAMES)
        m_keyNames.push_back(KeyName{UtfString(named.name), named.code});
    std::sort(m_keyNames.begin(), m_keyNames.end(),
              [](const KeyName& a, const KeyName& b) { return a.m_name < b.m_name; });
}

KeyCode Binder::GetKeyCode(const UtfString& name) const
{
    const auto found =
        std::lower_bound(m_keyNames.begin(), m_keyNames.end(), name,
                         [](const KeyName& entry, const UtfString& key) { return entry.m_name < key; });
    if (found == m_keyNames.end() || found->m_name != name)
        return KEY_UNKNOWN;
    return found->m_code;
}

const UtfString& Binder::GetKeyName(KeyCode code) const
{
    static const UtfString UNKNOWN_NAME("KEY_UNKNOWN");
    for (const KeyName& entry : m_keyNames)
    {
        if (entry.m_code == code)
            return entry.m_name;
    }
    return UNKNOWN_NAME;
}

namespace
{
template <class Bindings>
auto FindBinding(Bindings& bindings, KeyCode code)
{
    return std::lower_bound(bindings.begin(), bindings.end(), code,
                            [](const auto& binding, KeyCode key) { return binding.m_code < key; });
}
} // namespace

void Binder::Bind(KeyCode code, const UtfString& command)
{
    // Bindings are written back as one configuration line each: a line break
    // inside the command would end that line early and turn the rest of the
    // command into configuration lines of their own.
    if (command.find_first_of("\r\n") != UtfString::npos)
    {
        Log(("Error: a key binding cannot hold a line break; " + GetKeyName(code) + " keeps its binding")
                .c_str(),
            VARN_SOURCE, __LINE__);
        return;
    }
    std::lock_guard<std::mutex> lock(m_bindingsLock);
    const auto found = FindBinding(m_bindings, code);
    if (found != m_bindings.end() && found->m_code == code)
        found->m_command = command;
    else
        m_bindings.insert(found, Binding{code, command});
}

bool Binder::GetBinding(KeyCode code, UtfString& command) const
{
    std::lock_guard<std::mutex> lock(m_bindingsLock);
    const auto found = FindBinding(m_bindings, code);
    if (found == m_bindings.end() || found->m_code != code)
        return false;
    command = found->m_command;
    return true;
}

void Binder::ClearBindings()
{
    std::lock_guard<std::mutex> lock(m_bindingsLock);
    m_bindings.clear();
}

void Binder::WriteBindLines(Vector<UtfString>& lines) const
{
    std::lock_guard<std::mutex> lock(m_bindingsLock);
    for (const Binding& binding : m_bindings)
        lines.push_back("bind " + GetKeyName(binding.m_code) + " " + Config::QuoteWord(binding.m_command));
}

void Binder::OnButtonUp(const ControllerId&, KeyCode code)
{
    if (!AreBindingsEnabled())
        return;
    // Run outside the lock: the command may well be "bind" itself.
    UtfString command;
    if (GetBinding(code, command))
        Console::Instance().Execute(command);
}
} // namespace Varn
