#pragma once
// A current value held within [0, maximum]: health and the like.

namespace Tarvik
{
class LimitedValue
{
public:
    LimitedValue() = default;
    // The current value is limited to the maximum from the start.
    LimitedValue(float current, float maximum) : m_maximum(maximum) { SetCurrent(current); }

    float GetCurrent() const noexcept { return m_current; }
    float GetMaximum() const noexcept { return m_maximum; }

    // The value, clamped to [0, maximum] (a maximum below 0 counts as 0).
    void SetCurrent(float value) noexcept
    {
        const float ceiling = m_maximum > 0.0f ? m_maximum : 0.0f;
        m_current = value > ceiling ? ceiling : (value > 0.0f ? value : 0.0f);
    }
    // A new maximum: the current value keeps its share of the old one, then
    // is clamped to [0, maximum]; from an old maximum not above 0 there is no
    // share, and the value becomes 0.
    void SetMaximum(float maximum) noexcept
    {
        m_current = m_maximum > 0.0f ? m_current * (maximum / m_maximum) : 0.0f;
        m_maximum = maximum;
        SetCurrent(m_current);
    }

private:
    float m_current = 0.0f;
    float m_maximum = 0.0f;
};
} // namespace Tarvik
