// The component registry: the fixed indices and masks of the program's
// component types, lookups by type id and index, and the operation tables.
#include <gtest/gtest.h>

#include "varn/HashString.h"
#include "varn/entity/CompOps.h"
#include "varn/entity/ComponentRegistry.h"
#include "varn/entity/ComponentTypes.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/BehaviourComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/component/LightComp.h"
#include "varn/entity/component/NetRepComp.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/game/DestroyPattern.h"

#include <cstdint>

namespace
{
using Varn::ComponentRegistry;

// The component types in index order.
const char* const COMPONENT_NAMES[] = {
    "LightComp",
    "PhysicsDescComp",
    "PlayerControllerComp",
    "MarkerComp",
    "AnimatedCollisionComp",
    "WeaponComp",
    "DecalDescComp",
    "TurretComp",
    "NodeCullerComp",
    "AnimationComp",
    "ParticleDescComp",
    "SkeletonDescComp",
    "SoundComp",
    "IdComp",
    "BlueprintComp",
    "HealthComp",
    "AmmoComp",
    "TypeComp",
    "PositionComp",
    "OrientComp",
    "ScaleComp",
    "LocalAabbComp",
    "CameraComp",
    "LifeTimeComp",
    "MovementComp",
    "ShockWaveComp",
    "TimeWarpComp",
    "BehaviourComp",
    "DestroyComp",
    "RenderableDescComp",
    "ChildDescComp",
    "DecalComp",
    "EffectComp",
    "EffectDescComp",
    "BeamComp",
    "FlameComp",
    "AIComp",
    "LuaDescComp",
    "TowerComp",
    "LaserFenceComp",
    "CameraShakeComp",
    "AffectorComp",
    "OwnershipComp",
    "RandomBlueprintComp",
    "VibrateComp",
    "NoSaveComp",
    "TeamComp",
    "SpaceshipDescComp",
    "DamageHandicapComp",
    "CreepCreatorComp",
    "BossPathInfoComp",
    "ParentComp",
    "TriggerComp",
    "NodeAnimationComp",
    "WorldAabbComp",
    "NetRepComp",
};
static_assert(sizeof(COMPONENT_NAMES) / sizeof(COMPONENT_NAMES[0]) == Varn::COMPONENT_TYPE_COUNT, "56 types");

TEST(ComponentRegistryTest, EveryTypeHasItsFixedIndexIdAndOps)
{
    for (uint32_t i = 0; i < Varn::COMPONENT_TYPE_COUNT; ++i)
    {
        SCOPED_TRACE(COMPONENT_NAMES[i]);
        const uint32_t id = HashString(COMPONENT_NAMES[i]);
        EXPECT_EQ(i, ComponentRegistry::FindIndex(id));
        EXPECT_EQ(id, ComponentRegistry::GetTypeId(i));
        EXPECT_NE(nullptr, ComponentRegistry::GetOps(i));
    }
    // The slots past the registered types are empty.
    for (uint32_t i = Varn::COMPONENT_TYPE_COUNT; i < ComponentRegistry::CAPACITY; ++i)
    {
        EXPECT_EQ(0u, ComponentRegistry::GetTypeId(i));
        EXPECT_EQ(nullptr, ComponentRegistry::GetOps(i));
    }
}

TEST(ComponentRegistryTest, RecordsHoldIndexMaskAndTheirOwnOps)
{
    EXPECT_EQ(0, Varn::Component<Varn::LightComp>::s_type.index);
    EXPECT_EQ(1u, Varn::Component<Varn::LightComp>::s_type.mask);
    EXPECT_EQ(8, Varn::Component<Varn::NodeCullerComp>::s_type.index);
    EXPECT_EQ(uint64_t(1) << 8, Varn::Component<Varn::NodeCullerComp>::s_type.mask);
    EXPECT_EQ(47, Varn::Component<Tarvik::SpaceshipDescComp>::s_type.index);
    EXPECT_EQ(55, Varn::Component<Varn::NetRepComp>::s_type.index);
    EXPECT_EQ(0x0080000000000000u, Varn::Component<Varn::NetRepComp>::s_type.mask);
    EXPECT_EQ(&Varn::Component<Varn::NetRepComp>::s_ops, ComponentRegistry::GetOps(55));
    EXPECT_EQ(&Varn::Component<Varn::IdComp>::s_ops, ComponentRegistry::GetOps(13));
}

TEST(ComponentRegistryTest, UnknownIdsFindNoIndex)
{
    EXPECT_EQ(ComponentRegistry::INVALID_INDEX, ComponentRegistry::FindIndex(HashString("NoSuchComp")));
    // The id of slots nobody registered never matches.
    EXPECT_EQ(ComponentRegistry::INVALID_INDEX, ComponentRegistry::FindIndex(0));
    // A registered type that is no component.
    EXPECT_EQ(ComponentRegistry::INVALID_INDEX, ComponentRegistry::FindIndex(HashString("Entity")));
}

struct ExtraComp
{
    int32_t value = 7;
};

TEST(ComponentRegistryTest, RegisterGivesTheNextIndexAndTheLowerIndexWinsForADuplicateId)
{
    static const Varn::Component<ExtraComp>::Ops ops;
    Varn::ComponentType first{-1, 0};
    Varn::ComponentType second{-1, 0};
    const uint32_t id = HashString("ExtraComp");
    EXPECT_EQ(&first, &ComponentRegistry::Register(first, &ops, id));
    EXPECT_EQ(56, first.index);
    EXPECT_EQ(uint64_t(1) << 56, first.mask);
    EXPECT_EQ(id, ComponentRegistry::GetTypeId(56));
    EXPECT_EQ(&ops, ComponentRegistry::GetOps(56));

    ComponentRegistry::Register(second, &ops, id);
    EXPECT_EQ(57, second.index);
    EXPECT_EQ(56u, ComponentRegistry::FindIndex(id));
}

TEST(ComponentRegistryDeathTest, ASixtyFifthTypeIsAFailedCheck)
{
    static const Varn::Component<ExtraComp>::Ops ops;
    EXPECT_DEATH(
        {
            static Varn::ComponentType records[ComponentRegistry::CAPACITY];
            for (uint32_t i = Varn::COMPONENT_TYPE_COUNT; i <= ComponentRegistry::CAPACITY; ++i)
                ComponentRegistry::Register(records[i - Varn::COMPONENT_TYPE_COUNT], &ops, 1000 + i);
        },
        "index < CAPACITY");
}

TEST(ComponentRegistryTest, OpsBuildResetCopyAndCloneLists)
{
    const Varn::CompOps* ops = ComponentRegistry::GetOps(13); // IdComp
    Varn::CompListPtr list = ops->CreateList();
    ASSERT_NE(nullptr, list.get());
    EXPECT_EQ(0u, ops->GetCount(list));
    EXPECT_EQ(nullptr, ops->GetAt(list, 0));

    static_cast<Varn::IdComp*>(ops->EnsureAt(list, 0))->m_name = "scout";
    // Appending may move the elements: addresses are taken after it.
    auto* second = static_cast<Varn::IdComp*>(ops->EnsureAt(list, 1));
    auto* first = static_cast<Varn::IdComp*>(ops->GetAt(list, 0));
    EXPECT_EQ(first, ops->EnsureAt(list, 0));
    EXPECT_EQ("scout", first->m_name);
    EXPECT_EQ(2u, ops->GetCount(list));
    ops->CopyElement(second, first);
    EXPECT_EQ("scout", second->m_name);

    Varn::CompListPtr clone = ops->CloneList(list);
    ops->ResetAt(0, list.get());
    EXPECT_TRUE(static_cast<Varn::IdComp*>(ops->GetAt(list, 0))->m_name.empty());
    EXPECT_EQ(2u, ops->GetCount(clone));
    EXPECT_EQ("scout", static_cast<Varn::IdComp*>(ops->GetAt(clone, 0))->m_name);
    EXPECT_EQ(nullptr, ops->GetAt(clone, 2));
}

TEST(ComponentRegistryTest, NewAndResetNetRepAndNodeCullerSlotsHoldTheirDefaults)
{
    const Varn::CompOps* netRep = ComponentRegistry::GetOps(55);
    Varn::CompListPtr list = netRep->CreateList();
    auto* flags = static_cast<Varn::NetRepComp*>(netRep->EnsureAt(list, 0));
    EXPECT_EQ(0, flags->m_flags);
    flags->m_flags = 0x0F;
    netRep->ResetAt(0, list.get());
    EXPECT_EQ(0, flags->m_flags);

    const Varn::CompOps* culler = ComponentRegistry::GetOps(8);
    Varn::CompListPtr cullers = culler->CreateList();
    auto* component = static_cast<Varn::NodeCullerComp*>(culler->EnsureAt(cullers, 0));
    ASSERT_EQ(100u, component->m_nodes.size());
    EXPECT_EQ(-1, component->m_nodes[99]);
    EXPECT_FLOAT_EQ(1.0f, component->m_multiplayer);
}
} // namespace
