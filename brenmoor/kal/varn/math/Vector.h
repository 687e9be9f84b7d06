#pragma once
// The engine's small float vectors.
//
// Vector<T, N> is the bare component storage (x, y, z, w as far as N goes);
// Vector2, Vector3 and Vector4 add the arithmetic. Every vector starts at zero.
#include <cmath>
#include <cstddef>

namespace Varn
{
namespace Math
{
template <class T, std::size_t N>
struct Vector;

template <class T>
struct Vector<T, 2>
{
    T x = T(0);
    T y = T(0);

    T& operator[](std::size_t i) { return this->*MEMBERS[i]; }
    const T& operator[](std::size_t i) const { return this->*MEMBERS[i]; }

private:
    static constexpr T Vector::*MEMBERS[2] = {&Vector::x, &Vector::y};
};

template <class T>
struct Vector<T, 3>
{
    T x = T(0);
    T y = T(0);
    T z = T(0);

    T& operator[](std::size_t i) { return this->*MEMBERS[i]; }
    const T& operator[](std::size_t i) const { return this->*MEMBERS[i]; }

private:
    static constexpr T Vector::*MEMBERS[3] = {&Vector::x, &Vector::y, &Vector::z};
};

template <class T>
struct Vector<T, 4>
{
    T x = T(0);
    T y = T(0);
    T z = T(0);
    T w = T(0);

    T& operator[](std::size_t i) { return this->*MEMBERS[i]; }
    const T& operator[](std::size_t i) const { return this->*MEMBERS[i]; }

private:
    static constexpr T Vector::*MEMBERS[4] = {&Vector::x, &Vector::y, &Vector::z, &Vector::w};
};

namespace detail
{
// The arithmetic every named vector shares, component by component.
template <class Derived, class T, std::size_t N>
struct VectorOps : Vector<T, N>
{
    Derived operator+(const Derived& other) const
    {
        Derived result;
        for (std::size_t i = 0; i < N; ++i)
            result[i] = (*this)[i] + other[i];
        return result;
    }
    Derived operator-(const Derived& other) const
    {
        Derived result;
        for (std::size_t i = 0; i < N; ++i)
            result[i] = (*this)[i] - other[i];
        return result;
    }
    Derived operator-() const
    {
        Derived result;
        for (std::size_t i = 0; i < N; ++i)
            result[i] = -(*this)[i];
        return result;
    }
    Derived operator*(T factor) const
    {
        Derived result;
        for (std::size_t i = 0; i < N; ++i)
            result[i] = (*this)[i] * factor;
        return result;
    }
    friend Derived operator*(T factor, const Derived& v) { return v * factor; }
    Derived& operator+=(const Derived& other) { return Self() = Self() + other; }
    Derived& operator-=(const Derived& other) { return Self() = Self() - other; }
    Derived& operator*=(T factor) { return Self() = Self() * factor; }

    bool operator==(const Derived& other) const
    {
        for (std::size_t i = 0; i < N; ++i)
        {
            if (!((*this)[i] == other[i]))
                return false;
        }
        return true;
    }
    bool operator!=(const Derived& other) const { return !(*this == other); }

    T Dot(const Derived& other) const
    {
        T sum = T(0);
        for (std::size_t i = 0; i < N; ++i)
            sum += (*this)[i] * other[i];
        return sum;
    }
    T Length() const { return std::sqrt(Dot(Self())); }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
    const Derived& Self() const { return static_cast<const Derived&>(*this); }
};
} // namespace detail

template <class T>
struct Vector2 : detail::VectorOps<Vector2<T>, T, 2>
{
    constexpr Vector2() = default;
    constexpr Vector2(T x_, T y_)
    {
        this->x = x_;
        this->y = y_;
    }
    constexpr Vector2(const Vector<T, 2>& v) : Vector2(v.x, v.y) {}
};

template <class T>
struct Vector3 : detail::VectorOps<Vector3<T>, T, 3>
{
    // Constant-initialised, so static initialisers of other units may use them.
    static const Vector3 ZERO;
    static const Vector3 ONE;

    constexpr Vector3() = default;
    constexpr Vector3(T x_, T y_, T z_)
    {
        this->x = x_;
        this->y = y_;
        this->z = z_;
    }
    constexpr Vector3(const Vector<T, 3>& v) : Vector3(v.x, v.y, v.z) {}

    // Scales the vector to unit length and returns the length it had. A vector
    // too short to give a meaningful direction is left as it is.
    T Normalise()
    {
        const T length = std::sqrt(this->x * this->x + this->y * this->y + this->z * this->z);
        if (length > T(1.1920929e-7))
        {
            const T inverse = T(1) / length;
            this->x *= inverse;
            this->y *= inverse;
            this->z *= inverse;
        }
        return length;
    }
};

template <class T>
const Vector3<T> Vector3<T>::ZERO(T(0), T(0), T(0));
template <class T>
const Vector3<T> Vector3<T>::ONE(T(1), T(1), T(1));

template <class T>
struct Vector4 : detail::VectorOps<Vector4<T>, T, 4>
{
    constexpr Vector4() = default;
    constexpr Vector4(T x_, T y_, T z_, T w_)
    {
        this->x = x_;
        this->y = y_;
        this->z = z_;
        this->w = w_;
    }
    constexpr Vector4(const Vector<T, 4>& v) : Vector4(v.x, v.y, v.z, v.w) {}
};

// (1 - t) a + t b, component by component. t is not clamped, so values
// outside [0, 1] extrapolate.
template <class V>
V Lerp(const V& a, const V& b, float t)
{
    return a * (1.0f - t) + b * t;
}
} // namespace Math
} // namespace Varn
