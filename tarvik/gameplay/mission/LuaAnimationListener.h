#pragma once
// Hands the end of an entity's animations to its script: a skeletal
// animation stopping on the entity's skeleton, or its node animation ending,
// calls the script object's function of the listener's name with the
// animation's name. The entity's script record owns it (one at a time) and
// registers it with the skeleton; the animation service adds it to the node
// animations it starts on the entity.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/entity/NodeAnimationMemMgr.h"
#include "varn/graphics/SkeletonInstance.h"
#include "varn/script/lua/LuaObjectRef.h"

#include <cstdint>

namespace Tarvik
{
class LuaAnimationListener : public Varn::SkeletonInstance::Listener,
                             public Varn::NodeAnimationInstance::Listener,
                             public Varn::RefCounter
{
public:
    // The script object's function `function`, called for the entity.
    LuaAnimationListener(const Varn::LuaObjectRef& script, uint32_t entity, const Varn::UtfString& function);
    ~LuaAnimationListener() override;

    void OnAnimationStopped(Varn::IdString animation) override;
    void OnAnimationEnded(Varn::Entity entity, Varn::IdString animation) override;

    // From now on the listener calls nothing: its record let it go.
    void Detach() noexcept { m_disabled = true; }
    bool IsDetached() const noexcept { return m_disabled; }
    const Varn::UtfString& GetFunction() const noexcept { return m_function; }
    uint32_t GetEntityId() const noexcept { return m_entity; }

private:
    void Notify(Varn::IdString animation);

    Varn::LuaObjectRef m_script;
    uint32_t m_entity;
    Varn::UtfString m_function;
    bool m_disabled = false;
};
} // namespace Tarvik
