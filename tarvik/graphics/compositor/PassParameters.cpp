#include "tarvik/graphics/compositor/PassParameters.h"

#include "tarvik/core/MaterialConsoleCommands.h"
#include "varn/app/console/Console.h"
#include "varn/base/Errors.h"
#include "varn/data/PTree.h"

#include <cstdio>
#include <cstdlib>

namespace Tarvik
{
float ReadPassParameter(const Varn::PTree& block, const char* path, float defaultValue)
{
    const Varn::PTree* node = block.FindChild(path);
    if (node == nullptr)
        return defaultValue;
    return static_cast<float>(std::atof(node->Value().c_str()));
}

Varn::UtfString FormatPassParameter(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.*g", 9, static_cast<double>(value));
    return Varn::UtfString(text);
}

PassParameterCommands::~PassParameterCommands()
{
    Varn::Console& console = Varn::Console::Instance();
    for (const auto& entry : m_commandIds)
        console.UnregisterCommand(entry.first.c_str(), entry.second);
}

void PassParameterCommands::AddValue(const char* name, const PassParameter& parameter)
{
    std::shared_ptr<std::atomic<float>> value = parameter.Shared();
    Register(
        name, [value](float number) { value->store(number, std::memory_order_relaxed); },
        [value] { Varn::Console::Instance().Print(FormatPassParameter(value->load(std::memory_order_relaxed))); });
}

void PassParameterCommands::AddSetter(const char* name, std::function<void(float)> apply)
{
    Register(name, std::move(apply), std::function<void()>());
}

void PassParameterCommands::Register(const char* name, std::function<void(float)> apply,
                                     std::function<void()> print)
{
    Varn::Console& console = Varn::Console::Instance();
    console.RegisterCommandName(name);
    const std::string commandName(name);
    const uint64_t id = console.RegisterCommand(
        name,
        [apply, print, commandName](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>& words)
        {
            if (words.size() < 2)
            {
                if (print)
                    print();
                return;
            }
            const float number = static_cast<float>(std::atof(words[1].c_str()));
            if (!QueueRenderThreadChange([apply, number] { apply(number); }) && Varn::enable_logs)
                Varn::Log(("No render thread to change " + commandName).c_str(), VARN_SOURCE, __LINE__);
        });
    m_commandIds.emplace_back(commandName, id);
}
} // namespace Tarvik
