#pragma once
// The players' pad vibrations.
#include "tarvik/gameplay/GameplayManager.h"
#include "varn/cms/Node.h"
#include "varn/container/Vector.h"
#include "varn/entity/component/GameComponents.h"

#include <cstdint>

namespace Varn
{
class InputContext;
} // namespace Varn

namespace Tarvik
{
class World;

// Pad vibrations asked for by entities (VibrateComp) and messages
// (VibrateMsg). Each frame every player's pad gets the sums of the
// vibrations meant for it, clamped to [0, 1], as its motor speeds; a
// vibration ends once its duration has run out. Off while the key
// "vibrations" is 0.
class VibrationManager : public GameplayManager, public Varn::Cms::Node
{
public:
    struct Request
    {
        float left;
        float right;
        float duration;
        // 1 the lead player, 2 the other player, 4 every player.
        uint32_t target;
    };

    explicit VibrationManager(World* world);
    // Stops the pads.
    ~VibrationManager() override;
    // A VibrateComp of the blueprint (unless the entity has its own) or of
    // the entity (which then loses it: a vibration happens once) is queued
    // for its ship colour's player.
    void RegisterFromStore(Varn::Entity entity, Varn::EntitiesState& state, int32_t typeIndex) override;
    void RegisterFromBlueprint(Varn::Entity entity, const Varn::EntityBlueprint& blueprint,
                               int32_t typeIndex) override;
    // Empties the queue and sends 0/0 to every pad.
    void Stop();
    // Drives the pads' motors and counts the vibrations down.
    void Update(float dt, float realDt, uint32_t pass) override;

    // Dropped when vibrations are off, or for the second player while the
    // world has fewer than two players.
    void Queue(float left, float right, float duration, int32_t target);
    bool IsEnabled() const noexcept { return m_enabled; }
    const Varn::Vector<Request>& GetPendingRequests() const noexcept { return m_pending; }
    // Where the players' pads are found; the application's input when none is set.
    void SetInputContext(Varn::InputContext* input) noexcept { m_input = input; }

private:
    void QueueForColour(const VibrateComp& vibrate);
    Varn::InputContext* GetInputContext() const;

    bool m_enabled = true;
    // The watcher of "vibrations".
    uint64_t m_enabledCallback = 0;
    Varn::Vector<Request> m_pending;
    Varn::InputContext* m_input = nullptr;
};
} // namespace Tarvik
