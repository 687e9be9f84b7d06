#pragma once
#include "varn/UtfString.h"

#include <cstdint>
#include <functional>

namespace Tarvik
{
// The calls the world makes on its gameplay managers and services, for
// whoever listens (the tests of the world, a developer's trace): each
// manager reports its construction, its destruction and every registration
// it takes, as "<Manager>" / "~<Manager>" / "<Manager>.<call> <entity>".
// Nothing is recorded while nobody listens. World thread only.
class GameplayCallTrace
{
public:
    using Listener = std::function<void(const Varn::UtfString& call)>;
    static void SetListener(Listener listener);
    static bool IsListening() noexcept;
    static void Record(const char* who, const char* call = nullptr, uint32_t entity = 0xFFFFFFFFu);
};

} // namespace Tarvik
