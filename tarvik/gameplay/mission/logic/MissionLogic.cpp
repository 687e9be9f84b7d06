#include "tarvik/gameplay/mission/logic/MissionLogic.h"

#include "tarvik/core/OwnedRecords.h"
#include "tarvik/gameplay/mission/flow/MissionFlowMsgs.h"

namespace Tarvik
{
MissionLogic::MissionLogic(const MissionLogic& other) : Varn::Cms::Node(other)
{
    CopyOwned(m_missionData, other.m_missionData);
}

MissionLogic::~MissionLogic()
{
    DestroyOwned(m_missionData);
}

void MissionLogic::Init()
{
    FormationData* formations = Varn::MakeUnique<FormationData>(Varn::AllocatorCore::Instance()).release();
    PathPlannerData* pathPlanner =
        Varn::MakeUnique<PathPlannerData>(Varn::AllocatorCore::Instance()).release();
    m_missionData.push_back(formations);
    m_missionData.push_back(pathPlanner);
    Post(Varn::Cms::ALL_NODES, Varn::IntrusivePtr<Varn::Cms::Message>(new RegisterFormationsMsg(formations)));
    Post(Varn::GetTypeId<Varn::Cms::Node>(),
         Varn::IntrusivePtr<Varn::Cms::Message>(new RegisterPathPlannerMsg(pathPlanner)));
}

void RegisterMissionLogicTypes()
{
    using Varn::TypeRegistry;
    TypeRegistry::RegisterFields<MissionSingleData>();
    TypeRegistry::RegisterFields<FormationData>();
    TypeRegistry::RegisterFields<PathPlannerData>();
    TypeRegistry::RegisterFields<MissionLogic>();
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::MissionSingleData>()
{
    Get().GetOrRegister<Tarvik::MissionSingleData>()->m_flags |= TYPE_SELF_AWARE;
}

template <>
void TypeRegistry::RegisterFields<Tarvik::FormationData>()
{
    Get().GetOrRegisterDerived<Tarvik::FormationData, Tarvik::MissionSingleData>()->m_flags |=
        TYPE_SELF_AWARE;
}

template <>
void TypeRegistry::RegisterFields<Tarvik::PathPlannerData>()
{
    Get().GetOrRegisterDerived<Tarvik::PathPlannerData, Tarvik::MissionSingleData>()->m_flags |=
        TYPE_SELF_AWARE;
}

template <>
void TypeRegistry::RegisterFields<Tarvik::MissionLogic>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::MissionLogic>();
    type->AddField("MissionData", &Tarvik::MissionLogic::m_missionData).m_function =
        &Tarvik::SerializeOwnedList<Tarvik::MissionSingleData>;
    type->UpdateCompoundFlag();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Tarvik::RegisterMissionLogicTypes)
