#pragma once
// How a field or a container element holds its value. The number is also the
// digit that follows each element name inside a container's type name
// ("Vector_Behaviour3"), so it reaches data files and may never change.
#include <cstdint>

namespace Varn
{
enum class HoldingKind : uint32_t
{
    VALUE = 0,         // the value itself, in place
    RAW_POINTER = 1,   // a raw pointer to a separately allocated value
    SHARED_PTR = 2,    // a Varn::SharedPtr to the value
    INTRUSIVE_PTR = 3, // a Varn::IntrusivePtr to a reference-counted value
};
} // namespace Varn
