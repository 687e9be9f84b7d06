#include "tarvik/app/FixedStepClock.h"

#include "varn/base/Errors.h"

#include <atomic>
#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
// Shared by every local server of the process: the smoothing goes on across
// missions, and the freeze counts from the first tick that saw the key.
std::atomic<float> s_previousFrameSeconds{0.0f};
std::atomic<int64_t> s_frozenMicroseconds{0};

// A non-finite frame time would make the step arithmetic undefined (the
// steps are whole microseconds): such a value is refused and logged.
bool IsUsable(float value, const char* key)
{
    if (std::isfinite(value))
        return true;
    Varn::Log((std::string("Ignoring ") + key + ": not a finite number").c_str(), VARN_SOURCE, __LINE__);
    return false;
}

int64_t WholeMicroseconds(float seconds)
{
    return static_cast<int64_t>(1000000.0f * seconds);
}
} // namespace

FixedStepClock::FrameTime FixedStepClock::MeasureFrame(float measuredSeconds,
                                                       float fixedFrametimeMilliseconds)
{
    FrameTime frame;
    frame.seconds = measuredSeconds;
    if (IsUsable(fixedFrametimeMilliseconds, "fixed_frametime") && fixedFrametimeMilliseconds != 0.0f)
    {
        frame.seconds = fixedFrametimeMilliseconds / 1000.0f;
        frame.stepLimit = FIXED_FRAME_STEP_LIMIT;
    }
    if (!(frame.seconds <= MAX_FRAME_SECONDS))
        frame.seconds = std::isnan(frame.seconds) ? 0.0f : MAX_FRAME_SECONDS;
    frame.seconds = frame.seconds * 0.5f + s_previousFrameSeconds.load(std::memory_order_relaxed) * 0.5f;
    s_previousFrameSeconds.store(frame.seconds, std::memory_order_relaxed);
    return frame;
}

FixedStepClock::FrameTime FixedStepClock::ApplyRewind(FrameTime frame, float rewindSpeedKey, bool rewinding,
                                                      float rewindSpeed, float timeFactor)
{
    if (IsUsable(rewindSpeedKey, "rewind_speed") && rewindSpeedKey > 0.0f)
    {
        frame.seconds = rewindSpeedKey;
        frame.stepLimit = REWIND_STEP_LIMIT;
    }
    if (rewinding && std::isfinite(rewindSpeed) && rewindSpeed * timeFactor > 0.0f)
    {
        frame.seconds = rewindSpeed;
        frame.stepLimit = REWIND_STEP_LIMIT;
    }
    return frame;
}

FixedStepClock::Result FixedStepClock::Advance(int64_t dtMicroseconds, float scale, int32_t stepLimit,
                                               std::optional<float> freezeDelay, const StepFunction& step)
{
    // Slow motion shortens the simulated step; fast motion the real one.
    const float realStepSeconds = scale <= 1.0f ? 1.0f / 30.0f : (1.0f / 30.0f) / scale;
    const float simulatedStepSeconds = scale <= 1.0f ? scale / 30.0f : 1.0f / 30.0f;
    const int64_t realStep = WholeMicroseconds(realStepSeconds);
    const int64_t simulatedStep = WholeMicroseconds(simulatedStepSeconds);

    Step current;
    current.simulatedSeconds = static_cast<float>(simulatedStep) / 1000000.0f;
    current.stageSeconds = current.simulatedSeconds;
    current.runsLogic = current.simulatedSeconds > 0.0f;
    if (freezeDelay)
    {
        const int64_t frozen = s_frozenMicroseconds.load(std::memory_order_relaxed);
        if (static_cast<double>(frozen) > 1000000.0 * static_cast<double>(*freezeDelay))
            current.stageSeconds = 0.0f;
        s_frozenMicroseconds.fetch_add(dtMicroseconds, std::memory_order_relaxed);
    }

    m_accumulated += dtMicroseconds * 1000;
    Result result;
    while (result.steps < stepLimit && m_accumulated - m_consumed >= STEP_PERIOD_NANOSECONDS)
    {
        current.index = result.steps;
        current.realSeconds = result.steps == 0 ? static_cast<float>(realStep) / 1000000.0f : 0.0f;
        if (step)
            step(current);
        m_consumed += realStep * 1000;
        result.simulatedMicroseconds += simulatedStep;
        result.realMicroseconds += realStep;
        ++result.steps;
    }
    return result;
}

void FixedStepClock::ResetProcessCounters()
{
    s_previousFrameSeconds.store(0.0f, std::memory_order_relaxed);
    s_frozenMicroseconds.store(0, std::memory_order_relaxed);
}
} // namespace Tarvik
