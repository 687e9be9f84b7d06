#pragma once
// Random numbers: one Mersenne Twister per thread, and the engine's own
// formulas for unit floats and uniform integers, so every platform draws the
// same values from the same engine state.
#include <cstdint>
#include <random>

namespace Varn
{
namespace Random
{
using Engine = std::mt19937;

// The calling thread's engine, made on the thread's first call and deleted
// when the thread ends. Every engine gets a seed of its own (the time mixed
// with a per-process count), so threads started together draw different
// numbers. Seed it explicitly (GetEngine().seed(n)) for a repeatable sequence.
Engine& GetEngine();

// A value in [0, n) (n > 0) from one 32-bit draw, or more when a draw falls
// in the biased tail.
uint32_t UniformInt(Engine& engine, uint32_t n);

// A value in [a, b], both included, from the calling thread's engine. The
// full 64-bit range joins two draws, the first in the high half.
uint64_t UniformInt64(uint64_t a, uint64_t b);

// lo + RandomUnitFloat(engine) * (hi - lo), in single precision.
float UniformFloat(Engine& engine, float lo, float hi);
} // namespace Random

namespace Math
{
// One 32-bit draw as a float divided by 2^32: [0, 1], where the largest
// draws round up to exactly 1.
float RandomUnitFloat(Random::Engine& engine);
} // namespace Math
} // namespace Varn
