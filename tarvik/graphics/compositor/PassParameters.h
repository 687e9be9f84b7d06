#pragma once
// The tunable numbers of the game's compositor passes: each is read from the
// pass's script block by a dotted path ("txaa.motion_limit" is the key
// "motion_limit" inside a block "txaa"), falls back to a fixed default, and
// is a console command of the same name for as long as its pass exists.
//
// The console runs on its own thread while the render thread draws with the
// values: a command hands its new value to the render thread's command
// queue, and the value is stored there. A value is shared between its pass
// and its command, so a change still queued when the pass goes touches
// nothing freed.
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Varn
{
class PTree;
} // namespace Varn

namespace Tarvik
{
class PassParameter
{
public:
    explicit PassParameter(float value = 0.0f) : m_value(std::make_shared<std::atomic<float>>(value)) {}
    float Get() const { return m_value->load(std::memory_order_relaxed); }
    // Render thread (or before the pass is drawn).
    void Set(float value) const { m_value->store(value, std::memory_order_relaxed); }
    const std::shared_ptr<std::atomic<float>>& Shared() const noexcept { return m_value; }

private:
    std::shared_ptr<std::atomic<float>> m_value;
};

// atof of the value at the dotted path of the pass block, or the default
// when the path is missing (text without a leading number gives 0).
float ReadPassParameter(const Varn::PTree& block, const char* path, float defaultValue);
// Nine significant digits ("%.*g"): 0.9f prints as 0.899999976.
Varn::UtfString FormatPassParameter(float value);

// The console commands of one pass; unregistered when it goes.
class PassParameterCommands
{
public:
    PassParameterCommands() = default;
    ~PassParameterCommands();
    PassParameterCommands(const PassParameterCommands&) = delete;
    PassParameterCommands& operator=(const PassParameterCommands&) = delete;

    // "name value" stores atof(value) on the render thread; "name" alone
    // prints the current value to the console.
    void AddValue(const char* name, const PassParameter& parameter);
    // "name value" runs apply(atof(value)) on the render thread; "name"
    // alone does nothing.
    void AddSetter(const char* name, std::function<void(float)> apply);

    // (name, console id) in the order registered.
    const Varn::Vector<std::pair<std::string, uint64_t>>& GetCommandIds() const noexcept { return m_commandIds; }

private:
    void Register(const char* name, std::function<void(float)> apply, std::function<void()> print);

    Varn::Vector<std::pair<std::string, uint64_t>> m_commandIds;
};
} // namespace Tarvik
