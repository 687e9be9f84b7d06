#pragma once
// The value functions that drive affectors.
//
// Each is a small value object called once per world update with the update's
// time step; it returns the value to write and whether it has finished. Six
// simple functions (a clamped linear map, the accumulated time, the time step,
// a constant, a sine and a one-dimensional noise) are joined by three
// combinators (feed one into another, product, sum) into the affector kinds
// that blueprints name. The functions over values are templates over float and
// the float vectors; the game instantiates some of them for its own types.
// Every copy carries its own state, so two affectors made from one function
// object keep their own time.
#include "varn/math/Vector.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace Varn
{
namespace AffectorValue
{
// How many float components a value type has, and access to them by index,
// so that the arithmetic below is written once for float and the vectors.
template <class T>
struct Components;

template <>
struct Components<float>
{
    static constexpr std::size_t COUNT = 1;
    static float& At(float& value, std::size_t) { return value; }
    static float At(const float& value, std::size_t) { return value; }
};

template <std::size_t N, class V>
struct VectorComponents
{
    static constexpr std::size_t COUNT = N;
    static float& At(V& value, std::size_t i) { return value[i]; }
    static float At(const V& value, std::size_t i) { return value[i]; }
};

template <>
struct Components<Math::Vector2<float>> : VectorComponents<2, Math::Vector2<float>>
{
};
template <>
struct Components<Math::Vector3<float>> : VectorComponents<3, Math::Vector3<float>>
{
};
template <>
struct Components<Math::Vector4<float>> : VectorComponents<4, Math::Vector4<float>>
{
};
template <std::size_t N>
struct Components<Math::Vector<float, N>> : VectorComponents<N, Math::Vector<float, N>>
{
};

// op applied component by component to a and b (b a float: to every component of a).
template <class T, class B, class Op>
T ComponentWise(const T& a, const B& b, Op op)
{
    T result = a;
    for (std::size_t i = 0; i < Components<T>::COUNT; ++i)
    {
        float right = 0.0f;
        if constexpr (std::is_same<B, float>::value)
            right = b;
        else
            right = Components<T>::At(b, i);
        Components<T>::At(result, i) = op(Components<T>::At(a, i), right);
    }
    return result;
}

// a * b component by component; a vector times a float scales every component.
template <class T, class B>
T Multiply(const T& a, const B& b)
{
    return ComponentWise(a, b, [](float x, float y) { return x * y; });
}

template <class T>
T Add(const T& a, const T& b)
{
    return ComponentWise(a, b, [](float x, float y) { return x + y; });
}

template <class T>
T Subtract(const T& a, const T& b)
{
    return ComponentWise(a, b, [](float x, float y) { return x - y; });
}

// The same number in every component.
template <class T>
T Splat(float value)
{
    T result{};
    for (std::size_t i = 0; i < Components<T>::COUNT; ++i)
        Components<T>::At(result, i) = value;
    return result;
}
} // namespace AffectorValue

// The lower bound first, then the upper: with lo > hi the result is lo.
inline float AffectorClamp(float x, float lo, float hi)
{
    const float upper = x > hi ? hi : x;
    return lo > upper ? lo : upper;
}

// clamp(x, m_clampMin, m_clampMax) * m_slope + m_offset; finished once x lies
// outside [m_rangeMin, m_rangeMax].
template <class T>
struct LinearAffectorFunction
{
    LinearAffectorFunction()
        : m_clampMin(-FLT_MAX), m_clampMax(FLT_MAX), m_rangeMin(-FLT_MAX), m_rangeMax(FLT_MAX), m_slope(),
          m_offset()
    {
    }

    // The map through (startTime, startValue) and (endTime, endValue), holding
    // startValue before startTime and endValue after endTime. The valid range
    // is left as it was. A span that is not positive (a zero duration from
    // data) would divide by zero and write infinities into the property: the
    // map is then the end value everywhere, so such an affector reaches its
    // end value at once.
    void SetPoints(float startTime, const T& startValue, float endTime, const T& endValue)
    {
        m_clampMin = startTime;
        m_clampMax = endTime;
        const float span = endTime - startTime;
        if (!(span > 0.0f))
        {
            m_slope = AffectorValue::Splat<T>(0.0f);
            m_offset = endValue;
            return;
        }
        const T rise = AffectorValue::Subtract(endValue, startValue);
        for (std::size_t i = 0; i < AffectorValue::Components<T>::COUNT; ++i)
            AffectorValue::Components<T>::At(m_slope, i) = AffectorValue::Components<T>::At(rise, i) / span;
        m_offset = AffectorValue::Subtract(endValue, AffectorValue::Multiply(m_slope, endTime));
    }

    std::pair<T, bool> operator()(float x)
    {
        const float t = AffectorClamp(x, m_clampMin, m_clampMax);
        const T value = AffectorValue::Add(AffectorValue::Multiply(m_slope, t), m_offset);
        const bool inside = x >= m_rangeMin && x <= m_rangeMax;
        return {value, !inside};
    }

    float m_clampMin;
    float m_clampMax;
    float m_rangeMin;
    float m_rangeMax;
    T m_slope;
    T m_offset;
};

// The time accumulated over every call; finished once it exceeds the duration.
struct TimeAffectorFunction
{
    TimeAffectorFunction() = default;
    TimeAffectorFunction(float time, float duration) : m_time(time), m_duration(duration) {}

    std::pair<float, bool> operator()(float x)
    {
        m_time += x;
        return {m_time, m_time > m_duration};
    }

    float m_time = 0.0f;
    float m_duration = 0.0f;
};

// The input itself: the time step of the update. Never finishes.
struct DtAffectorFunction
{
    std::pair<float, bool> operator()(float x) const { return {x, false}; }
};

template <class T>
struct ConstAffectorFunction
{
    ConstAffectorFunction() : m_value() {}
    explicit ConstAffectorFunction(const T& value) : m_value(value) {}

    std::pair<T, bool> operator()(float) const { return {m_value, false}; }

    T m_value;
};

// sin(2 pi frequency x) * amplitude.
template <class T>
struct SineAffectorFunction
{
    SineAffectorFunction() : m_frequency(0.0f), m_amplitude() {}
    SineAffectorFunction(float frequency, const T& amplitude) : m_frequency(frequency), m_amplitude(amplitude)
    {
    }

    std::pair<T, bool> operator()(float x) const
    {
        const float phase = (m_frequency * 6.2831855f) * x;
        return {AffectorValue::Multiply(m_amplitude, std::sin(phase)), false};
    }

    float m_frequency;
    T m_amplitude;
};

// The lattice noise at k, in (-1, 1]. Unsigned arithmetic, so that the wrap
// the noise relies on is defined.
inline float AffectorLatticeNoise(int32_t k)
{
    const uint32_t n = static_cast<uint32_t>(k);
    const uint32_t m = (n << 13) ^ n;
    uint32_t r = (m * m * 15731u + 789221u) * m + 0xD208DD0Du;
    r &= 0x7FFFFFFFu;
    return 1.0f - static_cast<float>(r) * 9.3132257e-10f;
}

// The lattice noise at n smoothed with its two neighbours (the neighbours of
// the extreme integers wrap around).
inline float SmoothedNoise(int32_t n)
{
    const uint32_t u = static_cast<uint32_t>(n);
    const float below = AffectorLatticeNoise(static_cast<int32_t>(u - 1u));
    const float above = AffectorLatticeNoise(static_cast<int32_t>(u + 1u));
    return 0.25f * below + 0.5f * AffectorLatticeNoise(n) + 0.25f * above;
}

// A one-dimensional noise: the smoothed lattice noise interpolated at
// frequency * x, scaled by 1 + p + p^2 + ... over the octaves. The same number
// goes into every component.
template <class T>
struct PerlinAffectorFunction
{
    PerlinAffectorFunction() : m_persistence(0.0f), m_frequency(0.0f), m_octaves(0) {}
    PerlinAffectorFunction(float persistence, float frequency, uint16_t octaves)
        : m_persistence(persistence), m_frequency(frequency), m_octaves(octaves)
    {
    }

    std::pair<T, bool> operator()(float x) const { return {AffectorValue::Splat<T>(Noise(x)), false}; }

    float Noise(float x) const
    {
        if (m_octaves == 0)
            return 0.0f;
        const float y = m_frequency * x;
        // Toward zero, not down: a negative y extrapolates from i and i + 1.
        // Values beyond the 32-bit range (or not a number) have no integer;
        // they are held at the ends (at 0) instead of converting out of range.
        int32_t i = 0;
        if (y >= 2147483648.0f)
            i = INT32_MAX;
        else if (y > -2147483648.0f)
            i = static_cast<int32_t>(y);
        else if (y <= -2147483648.0f)
            i = INT32_MIN;
        const float f = y - static_cast<float>(i);
        const int32_t next = static_cast<int32_t>(static_cast<uint32_t>(i) + 1u);
        const float n = SmoothedNoise(next) * f + SmoothedNoise(i) * (1.0f - f);
        float sum = 0.0f;
        for (uint16_t k = 0; k < m_octaves; ++k)
            sum += std::pow(m_persistence, static_cast<float>(k)) * n;
        return sum;
    }

    float m_persistence;
    float m_frequency;
    uint16_t m_octaves;
};

// m_outer applied to the value of m_inner (inner first); finished when either is.
template <class F, class G>
struct CompositeAffectorFunction
{
    CompositeAffectorFunction(const F& outer, const G& inner) : m_outer(outer), m_inner(inner) {}

    auto operator()(float x)
    {
        const auto inner = m_inner(x);
        const auto outer = m_outer(inner.first);
        return std::make_pair(outer.first, outer.second || inner.second);
    }

    F m_outer;
    G m_inner;
};

namespace detail
{
// Two functions called with the same input, left first (both always, so a
// time function on either side advances), their values joined by Join;
// finished when either is.
template <class F, class G, class Join>
struct PairedAffectorFunction
{
    PairedAffectorFunction(const F& left, const G& right) : m_left(left), m_right(right) {}

    auto operator()(float x)
    {
        const auto left = m_left(x);
        const auto right = m_right(x);
        return std::make_pair(Join()(left.first, right.first), left.second || right.second);
    }

    F m_left;
    G m_right;
};

struct MultiplyValues
{
    template <class A, class B>
    A operator()(const A& a, const B& b) const
    {
        return AffectorValue::Multiply(a, b);
    }
};

struct AddValues
{
    template <class A>
    A operator()(const A& a, const A& b) const
    {
        return AffectorValue::Add(a, b);
    }
};
} // namespace detail

// The product of both values.
template <class F, class G>
struct MulAffectorFunction : detail::PairedAffectorFunction<F, G, detail::MultiplyValues>
{
    using detail::PairedAffectorFunction<F, G, detail::MultiplyValues>::PairedAffectorFunction;
};

// The sum of both values.
template <class F, class G>
struct SumAffectorFunction : detail::PairedAffectorFunction<F, G, detail::AddValues>
{
    using detail::PairedAffectorFunction<F, G, detail::AddValues>::PairedAffectorFunction;
};

// The five affector kinds that blueprints name, composed from the pieces above.
template <class V>
using LinearTimeAffectorFunction = CompositeAffectorFunction<LinearAffectorFunction<V>, TimeAffectorFunction>;
template <class V>
using RateAffectorFunction = MulAffectorFunction<LinearAffectorFunction<V>, DtAffectorFunction>;
template <class V>
using SineTimeAffectorFunction = CompositeAffectorFunction<SineAffectorFunction<V>, TimeAffectorFunction>;
template <class V>
using NoiseAffectorFunction = SumAffectorFunction<
    MulAffectorFunction<CompositeAffectorFunction<PerlinAffectorFunction<V>, TimeAffectorFunction>,
                        ConstAffectorFunction<V>>,
    LinearAffectorFunction<V>>;

// The constant c over [0, duration]: slope zero, offset c, valid up to the duration.
template <class V>
LinearAffectorFunction<V> MakeConstLinear(const V& value, float duration)
{
    LinearAffectorFunction<V> linear;
    linear.SetPoints(0.0f, value, duration, value);
    linear.m_rangeMax = duration;
    return linear;
}

// "linear": from start to end over the accumulated time, then holding end.
template <class V>
LinearTimeAffectorFunction<V> MakeLinearAffectorFunction(const V& start, const V& end, float duration)
{
    LinearAffectorFunction<V> linear;
    linear.SetPoints(0.0f, start, duration, end);
    linear.m_rangeMax = duration;
    return {linear, TimeAffectorFunction(0.0f, duration)};
}

// "const": the value, finished once the accumulated time exceeds the duration.
template <class V>
LinearTimeAffectorFunction<V> MakeConstAffectorFunction(const V& value, float duration)
{
    return {MakeConstLinear(value, duration), TimeAffectorFunction(0.0f, duration)};
}

// "const_mul_dt": value * time step, a rate; finishes only in an update whose
// time step exceeds the duration.
template <class V>
RateAffectorFunction<V> MakeConstMulDtAffectorFunction(const V& value, float duration)
{
    return {MakeConstLinear(value, duration), DtAffectorFunction()};
}

// "sine": amplitude * sin(2 pi frequency * accumulated time).
template <class V>
SineTimeAffectorFunction<V> MakeSineAffectorFunction(float frequency, const V& amplitude, float duration)
{
    return {SineAffectorFunction<V>(frequency, amplitude), TimeAffectorFunction(0.0f, duration)};
}

// "perlin": base + amplitude * noise(accumulated time); the base's linear term
// sees the raw time step.
template <class V>
NoiseAffectorFunction<V> MakePerlinAffectorFunction(float persistence, float frequency, uint16_t octaves,
                                                    const V& amplitude, const V& base, float duration)
{
    using Noise = CompositeAffectorFunction<PerlinAffectorFunction<V>, TimeAffectorFunction>;
    using Scaled = MulAffectorFunction<Noise, ConstAffectorFunction<V>>;
    const Noise noise(PerlinAffectorFunction<V>(persistence, frequency, octaves),
                      TimeAffectorFunction(0.0f, duration));
    return {Scaled(noise, ConstAffectorFunction<V>(amplitude)), MakeConstLinear(base, duration)};
}
} // namespace Varn
