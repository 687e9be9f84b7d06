#pragma once
// A game world with a move system on a router, a stand-in for the Lua
// manager that writes down what the move system tells unit scripts, and
// units made by hand: a scene node, a movement component and a unit type.
#include "tarvik/WorldTestSupport.h"

#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/system/MoveSystem.h"
#include "varn/cms/Router.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/NodeMemMgr.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/math/Transform.h"

#include <functional>
#include <string>
#include <vector>

namespace MoveRig
{
using Vec3 = Varn::Math::Vector3<float>;
using Tarvik::MovementComp;

// Takes the messages meant for the unit scripts: "<Name> <entity>" each, in
// the order they arrive; a hook may act on one as a script would.
class ScriptProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("LuaManager")

    ScriptProbe()
    {
        Record<Tarvik::ArrivedMsg>("Arrived");
        Record<Tarvik::JumpReadyMsg>("JumpReady");
        Record<Tarvik::JumpLandedMsg>("JumpLanded");
        Record<Tarvik::CrawlStartMsg>("CrawlStart");
        Record<Tarvik::CrawlEndMsg>("CrawlEnd");
        Record<Tarvik::ImpactMsg>("Impact");
        Record<Tarvik::RotateToTargetEndMsg>("RotateToTargetEnd");
    }

    std::vector<std::string> calls;
    std::function<void(const std::string& name, uint32_t entity)> hook;

private:
    template <class Msg>
    void Record(const char* name)
    {
        RegisterHandler(Varn::GetTypeId<Msg>(),
                        [this, name](Varn::Cms::Message& message)
                        {
                            const uint32_t entity = static_cast<Msg&>(message).m_entityId;
                            calls.push_back(std::string(name) + " " + std::to_string(entity));
                            if (hook)
                                hook(name, entity);
                        });
    }
};

class Rig
{
public:
    Rig()
    {
        world = maker.Make();
        moves = new Tarvik::MoveSystem(world->GetEntitiesState().get(), world.get());
        world->SetMoveSystem(moves.get());
        router->RegisterNode(moves.get());
        router->RegisterNode(scripts.get());
    }
    ~Rig()
    {
        router->UnregisterNode(scripts.get());
        router->UnregisterNode(moves.get());
        world->SetMoveSystem(nullptr);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // A unit of the type ("ground_unit", "air_unit" or none) at the position.
    uint32_t Unit(const Vec3& position, const char* type = "ground_unit")
    {
        Varn::Math::Transform transform;
        transform.position = position;
        const Varn::Entity entity = world->CreateRootNodeEntity(transform);
        Varn::EntitiesState& state = *world->GetEntitiesState();
        state.GetOrAdd<MovementComp>(entity);
        if (type != nullptr)
            state.GetOrAdd<Tarvik::TypeComp>(entity)->m_types =
                uint64_t(1) << Tarvik::TypeIds::GetId(Varn::UtfString(type));
        return entity.id;
    }
    MovementComp& Movement(uint32_t entity)
    {
        return *world->GetEntitiesState()->Get<MovementComp>(Varn::Entity(entity));
    }
    Varn::Node* NodeOf(uint32_t entity) const { return world->GetNode(Varn::Entity(entity)); }
    // The unit's frame as the move system makes it, for running one behaviour.
    Tarvik::MoveSystem::UnitFrame Frame(uint32_t entity, float dt = 0.1f)
    {
        Varn::Node* node = NodeOf(entity);
        return Tarvik::MoveSystem::UnitFrame{entity, Movement(entity), node->GetTransform(), dt, node};
    }
    // Delivers what was posted; the calls made since the last Take.
    std::vector<std::string> Take()
    {
        router->Update(0.0f);
        std::vector<std::string> taken;
        taken.swap(scripts->calls);
        return taken;
    }
    void Send(Varn::Cms::Message* message)
    {
        scripts->Send(Varn::GetTypeId<Varn::Cms::Node>(), Varn::IntrusivePtr<Varn::Cms::Message>(message));
        router->Update(0.0f);
    }

    VarnTest::GameWorld maker;
    Varn::IntrusivePtr<Tarvik::World> world;
    Varn::IntrusivePtr<Tarvik::MoveSystem> moves;
    Varn::IntrusivePtr<Varn::Cms::Router> router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<ScriptProbe> scripts{new ScriptProbe()};
};

inline std::string Call(const char* name, uint32_t entity)
{
    return std::string(name) + " " + std::to_string(entity);
}
} // namespace MoveRig
