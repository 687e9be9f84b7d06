#pragma once
// The engine's accessors: a light's on/off state and its diffuse and specular
// colours. They write the entity's light proxy, the game-side light record of
// the graphics scene, not its light component; an entity without a light
// proxy is left alone.
#include "varn/entity/Accessor.h"
#include "varn/math/Vector.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
// On when the combined value is not 0 (NaN included); the current value is
// 1 when the light is on, 0 when it is off.
class LightActivityAccessor : public TemplatedAccessor<float>
{
public:
    VARN_TYPE_NAME("LightActivityAccessor")

    void Set(Entity entity, const float& value, World& world) override;
};

class LightDiffuseColorAccessor : public TemplatedAccessor<Math::Vector4<float>>
{
public:
    VARN_TYPE_NAME("LightDiffuseColorAccessor")

    void Set(Entity entity, const Math::Vector4<float>& value, World& world) override;
};

class LightSpecularColorAccessor : public TemplatedAccessor<Math::Vector4<float>>
{
public:
    VARN_TYPE_NAME("LightSpecularColorAccessor")

    void Set(Entity entity, const Math::Vector4<float>& value, World& world) override;
};

// Each registers its accessor type with "Accessor" as its base; run at
// start-up and again (changing nothing) by RegisterEntityTypes.
template <>
void TypeRegistry::RegisterFields<LightActivityAccessor>();
template <>
void TypeRegistry::RegisterFields<LightDiffuseColorAccessor>();
template <>
void TypeRegistry::RegisterFields<LightSpecularColorAccessor>();
} // namespace Varn
