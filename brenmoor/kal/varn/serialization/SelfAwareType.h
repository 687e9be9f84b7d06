#pragma once
// Base of reflected polymorphic classes: an object answers the registered name
// and the type id of its dynamic type, which the serializers write with
// polymorphic values and the message router uses to route by type.
//
// A class declares its answer with VARN_SELF_AWARE_TYPE("Name") in a public
// section of its definition; a class that declares none answers with its
// nearest base's name and id.
#include "varn/serialization/TypeId.h"

#include <cstdint>
#include <type_traits>

namespace Varn
{
class SelfAwareType
{
public:
    virtual ~SelfAwareType() = default;

    // The registered name, the same literal text the id is hashed from.
    virtual const char* GetTypeName() const = 0;
    // Varn::GetTypeId of the class that declared the name.
    virtual uint32_t GetTypeId() const = 0;
};
} // namespace Varn

// The registered name of the class and the overrides that answer it.
#define VARN_SELF_AWARE_TYPE(text)                                                                           \
    VARN_TYPE_NAME(text)                                                                                     \
    const char* GetTypeName() const override                                                                 \
    {                                                                                                        \
        return text;                                                                                         \
    }                                                                                                        \
    uint32_t GetTypeId() const override                                                                      \
    {                                                                                                        \
        return ::Varn::GetTypeId<std::remove_cv_t<std::remove_pointer_t<decltype(this)>>>();                 \
    }
