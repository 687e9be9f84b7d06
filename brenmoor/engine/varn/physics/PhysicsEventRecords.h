#pragma once
// The records the physics step writes into the world's event channels:
// contact points, broken joints, and bodies woken or put to sleep. Readers of
// the channels need only these layouts, not the simulation's headers.
#include "varn/math/Vector.h"

#include <cstdint>

namespace Varn
{
class PhysicsObject;

// Event channels written during each fetch and cleared at the start of the next.
constexpr uint32_t CHANNEL_CONTACT_POINTS = 3;
constexpr uint32_t CHANNEL_BROKEN_JOINTS = 4;
constexpr uint32_t CHANNEL_BODIES_WOKEN = 5;
constexpr uint32_t CHANNEL_BODIES_ASLEEP = 6;

// One point of a reported touch (channel 3).
struct ContactPointEvent
{
    int32_t entityA;
    int32_t entityB;
    uint8_t groupA;
    uint8_t groupB;
    Math::Vector3<float> position;
    Math::Vector3<float> normal;
    Math::Vector3<float> impulse;
};

// A broken joint (channel 4): the entities of its two objects, -1 where none.
struct BrokenJointEvent
{
    int32_t entityLow;
    int32_t entityHigh;
};

// A body that woke (channel 5) or fell asleep (channel 6).
struct SleepEvent
{
    int32_t entity;
    PhysicsObject* object;
};
} // namespace Varn
