#pragma once
// The behaviour base classes: Behaviour and BehaviourDef (declared with the
// component that carries them) and TarvikBehaviour, the base of every game
// behaviour, which answers destroy and shockwave events through virtual
// operations and damages its own entity on contacts of its "destructible"
// shapes.
#include "varn/IdString.h"
#include "varn/entity/component/BehaviourComp.h"

namespace Varn
{
struct Node;
}

namespace Tarvik
{
class TarvikBehaviour : public Behaviour
{
public:
    VARN_SELF_AWARE_TYPE("TarvikBehaviour")

    // The damage an own "destructible" contact deals: the largest finite float.
    static constexpr float CONTACT_DESTROY_DAMAGE = 3.4028235e38f;

    TarvikBehaviour();
    TarvikBehaviour(const TarvikBehaviour& other) = default;

    void OnContact(uint8_t ownGroup, uint32_t otherEntity, uint8_t otherGroup,
                   const Varn::Math::Vector3<float>& impulse, const Varn::Math::Vector3<float>& point,
                   const Varn::Math::Vector3<float>& normal) override;

    // The health manager asks this when the entity's health runs out.
    virtual bool HandlesOwnDestruction() const;
    virtual void OnShockwave(const Varn::Math::Vector3<float>& position, float power, float radius);
    virtual void OnDestroyEvent(Varn::IdString kind);
};

// The chunk of a destructible building (behaviour/Chunk.h).
class Chunk;

} // namespace Tarvik
