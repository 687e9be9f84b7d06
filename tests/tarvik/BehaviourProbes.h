#pragma once
// Behaviours of the behaviour tests: a probe that writes every call it
// receives into one log ("<what> <entity>"), a second class to order
// updates by type, and a definition whose behaviour class does not exist.
#include "tarvik/gameplay/behaviour/Behaviour.h"
#include "tarvik/gameplay/behaviour/BehaviourEvents.h"
#include "varn/serialization/TypeRegistry.h"

#include <string>
#include <vector>

namespace VarnTest
{
inline std::vector<std::string>& ProbeLog()
{
    static std::vector<std::string> log;
    return log;
}

class BehaviourTestProbeDef : public Tarvik::BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("BehaviourTestProbeDef")
    void OnResolve() override { ++m_resolves; }

    int32_t m_tag = 0;
    bool m_handlesOwnDestruction = false;
    int32_t m_resolves = 0;
};

class BehaviourTestProbe : public Tarvik::TarvikBehaviour
{
public:
    VARN_SELF_AWARE_TYPE("BehaviourTestProbe")

    BehaviourTestProbe()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::DamageEvent>(),
                        [this](Varn::Cms::Message& message)
                        {
                            const auto& event = static_cast<Tarvik::DamageEvent&>(message);
                            Log("damage " + std::to_string(event.m_amount) + " " +
                                std::to_string(event.m_type.GetValue()) + " " + std::to_string(event.m_kind));
                        });
        RegisterHandler(Varn::GetTypeId<Tarvik::WindEvent>(),
                        [this](Varn::Cms::Message& message)
                        { Log("wind " + std::to_string(static_cast<Tarvik::WindEvent&>(message).m_entity)); });
    }
    BehaviourTestProbe(const BehaviourTestProbe& other) = default;

    void Update(float) override { Log("update"); }
    void OnStart() override { Log("start"); }
    void OnRestore() override { Log("restore"); }
    void OnEntityDestroyed() override { Log("destroyed"); }
    void OnJointBroken(uint32_t other) override { Log("joint " + std::to_string(other)); }
    void OnWake(Varn::PhysicsObject*) override { Log("wake"); }
    void OnSleep(Varn::PhysicsObject*) override { Log("sleep"); }
    void OnShockwave(const Varn::Math::Vector3<float>& at, float power, float radius) override
    {
        Log("shockwave " + std::to_string(at.x) + " " + std::to_string(power) + " " + std::to_string(radius));
    }
    void OnDestroyEvent(Varn::IdString kind) override { Log("destroy " + std::to_string(kind.GetValue())); }
    bool HandlesOwnDestruction() const override
    {
        // The second class is made from a definition of its own, without the flag.
        const auto* definition = dynamic_cast<const BehaviourTestProbeDef*>(GetDefinition());
        return definition != nullptr && definition->m_handlesOwnDestruction;
    }

protected:
    void Log(const std::string& what) const
    {
        ProbeLog().push_back(std::string(GetTypeName()) + " " + what + " " + std::to_string(GetEntity()));
    }
};

class BehaviourTestOtherDef : public Tarvik::BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("BehaviourTestOtherDef")
};

class BehaviourTestOther : public BehaviourTestProbe
{
public:
    VARN_SELF_AWARE_TYPE("BehaviourTestOther")
};

class BehaviourTestOrphanDef : public Tarvik::BehaviourDef
{
public:
    VARN_SELF_AWARE_TYPE("BehaviourTestOrphanDef")
};

// Idempotent: the first registration of each type and field wins.
inline void RegisterBehaviourProbes()
{
    Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();
    Varn::TypeDesc* probeDef = registry.GetOrRegisterDerived<BehaviourTestProbeDef, Tarvik::BehaviourDef>();
    probeDef->AddField("tag", &BehaviourTestProbeDef::m_tag);
    probeDef->AddField("handles_own_destruction", &BehaviourTestProbeDef::m_handlesOwnDestruction);
    probeDef->UpdateCompoundFlag();
    registry.GetOrRegisterDerived<BehaviourTestProbe, Tarvik::TarvikBehaviour>();
    registry.GetOrRegisterDerived<BehaviourTestOtherDef, Tarvik::BehaviourDef>();
    registry.GetOrRegisterDerived<BehaviourTestOther, BehaviourTestProbe>();
    registry.GetOrRegisterDerived<BehaviourTestOrphanDef, Tarvik::BehaviourDef>();
    ProbeLog().clear();
}
} // namespace VarnTest
