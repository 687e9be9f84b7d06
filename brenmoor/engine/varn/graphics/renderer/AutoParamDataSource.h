#pragma once
// The engine's values behind automatic shader parameters that the compositor
// sets for each of its contexts: the frame's fog and the graph's running
// time.
#include <cstdint>

namespace Varn
{
class AutoParamDataSource
{
public:
    struct Fog
    {
        // Ogre's fog modes: 0 none, 1 exponential, 2 squared, 3 linear.
        int32_t mode = 0;
        float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float density = 0.0f;
        float start = 0.0f;
        float end = 0.0f;
    };

    void SetFog(const Fog& fog) noexcept { m_fog = fog; }
    const Fog& GetFog() const noexcept { return m_fog; }
    // Seconds.
    void SetTime(float seconds) noexcept { m_time = seconds; }
    float GetTime() const noexcept { return m_time; }

private:
    Fog m_fog;
    float m_time = 0.0f;
};
} // namespace Varn
