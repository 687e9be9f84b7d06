#pragma once
// A contact damage dealer: physical contacts of its entity become melee
// damage to the entity touched, a fixed amount or one that grows with the
// speed of the impact. Groups of colliders can be ignored, ignored only while
// the dealer stands, or make the dealer die when it hits one of them and the
// other survives. The dealer finishes its own destruction by handing it to
// the entity's script.
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "varn/IdString.h"

#include <cstdint>

namespace Tarvik
{
class ContactDamageDealerDef : public BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("ContactDamageDealerDef")

    // "contact_damage_type"
    static constexpr uint32_t DAMAGE_CONST = 0;
    static constexpr uint32_t DAMAGE_VELOCITY_LINEAR = 1;

    // Velocity-linear damage between two equal thresholds has no slope: such
    // a definition is refused.
    Varn::SerializeResult Validate() const override;
    // Null, with the reason logged, for a definition that does not validate.
    Behaviour* CreateBehaviour() override;

    uint32_t m_contactDamageType = DAMAGE_CONST;
    float m_constDamage = 100.0f;
    float m_minDamage = 0.0f;
    float m_maxDamage = 100.0f;
    // Units per second.
    float m_minVelocityThreshold = 0.0f;
    float m_maxVelocityThreshold = 100.0f;
    // Collision group masks (bit 1 << group id).
    uint32_t m_filterOutCollisionMask = 0;
    uint32_t m_filterOutCollisionMaskIfStanding = 0;
    uint32_t m_oneDiesCollisionMask = 0;
};

class ContactDamageDealer : public TarvikBehaviour
{
public:
    VARN_SELF_AWARE_TYPE("ContactDamageDealer")

    // The percentage the destruction notice hands to the script.
    static constexpr float DESTROY_NOTICE_PERCENTAGE = 100.0f;

    ContactDamageDealer() = default;
    ContactDamageDealer(const ContactDamageDealer& other) = default;

    void OnContact(uint8_t ownGroup, uint32_t otherEntity, uint8_t otherGroup,
                   const Varn::Math::Vector3<float>& impulse, const Varn::Math::Vector3<float>& point,
                   const Varn::Math::Vector3<float>& normal) override;
    bool HandlesOwnDestruction() const override { return true; }
    // A dead dealer with a script asks the script to destroy it ("OnDestroy").
    void OnDestroyEvent(Varn::IdString kind) override;

    // The damage of a contact at the relative speed (the speed is at least
    // the minimum threshold).
    static float ComputeDamage(const ContactDamageDealerDef& definition, float relativeSpeed);

    // Set once the dealer killed itself on a one-dies contact; it deals no
    // damage after that.
    bool m_destroyRequested = false;
};
} // namespace Tarvik
