#pragma once
// The mission's logic node: it owns the mission's data objects and hands
// them to the systems when the mission starts. It is routed as a plain node.
#include "tarvik/gameplay/mission/logic/FormationData.h"
#include "tarvik/gameplay/mission/logic/MissionSingleData.h"
#include "tarvik/gameplay/mission/logic/PathPlannerData.h"
#include "varn/cms/Message.h"
#include "varn/cms/Node.h"
#include "varn/container/Vector.h"
#include "varn/serialization/TypeRegistry.h"

namespace Tarvik
{
// Hands the mission's path registry to the systems that keep a link to it.
class RegisterPathPlannerMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RegisterPathPlannerMsg")
    explicit RegisterPathPlannerMsg(PathPlannerData* pathPlanner) : m_pathPlanner(pathPlanner) {}

    // Not owned: the mission logic keeps it.
    PathPlannerData* m_pathPlanner;
};

class MissionLogic : public Varn::Cms::Node
{
public:
    // Registered under its own name; as a routing node it answers "Node".
    VARN_TYPE_NAME("MissionLogic")

    MissionLogic() = default;
    // The copy owns copies of the data objects (a shared object would be
    // destroyed twice).
    MissionLogic(const MissionLogic& other);
    MissionLogic& operator=(const MissionLogic&) = delete;
    ~MissionLogic() override;

    // Once, when the level ships no ".data" file: creates the formation
    // store, then the path registry, and posts each to the systems, the
    // store to every node and the registry to the systems' type "Node".
    // The node must be registered with the mission's router.
    void Init();

    const Varn::Vector<MissionSingleData*>& GetMissionData() const noexcept { return m_missionData; }

private:
    friend class Varn::TypeRegistry;

    // Owned, in order of creation; from the default allocator core.
    Varn::Vector<MissionSingleData*> m_missionData;
};

// Registers the data objects and the logic node (static initialisation).
void RegisterMissionLogicTypes();
} // namespace Tarvik

namespace Varn
{
// "MissionSingleData", "FormationData", "PathPlannerData": polymorphic, no keys.
template <>
void TypeRegistry::RegisterFields<Tarvik::MissionSingleData>();
template <>
void TypeRegistry::RegisterFields<Tarvik::FormationData>();
template <>
void TypeRegistry::RegisterFields<Tarvik::PathPlannerData>();
// "MissionLogic": "MissionData", the data objects each under its own type name.
template <>
void TypeRegistry::RegisterFields<Tarvik::MissionLogic>();
} // namespace Varn
