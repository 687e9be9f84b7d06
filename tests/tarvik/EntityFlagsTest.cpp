// labels: unit
// The air-defence flag of an entity: the bit of its type mask that the type
// table gives the name with the flag's hash, read from the entity's types.
#include <gtest/gtest.h>

#include "tarvik/gameplay/EntityFlags.h"
#include "varn/HashString.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/component/GameComponents.h"

namespace
{
using Tarvik::EntityFlags;
using Tarvik::TypeIds;

TEST(EntityFlagsTest, OnlyAnEntityWhoseTypesHoldTheFlaggedNameHasTheFlag)
{
    // Our data's name for the flag.
    ASSERT_EQ(221012709u, HashString("aa_tower"));
    const uint64_t flagged = TypeIds::GetMask("aa_tower");
    const uint64_t ground = TypeIds::GetMask("ground_tower");
    ASSERT_NE(0u, flagged);

    Varn::EntitiesState state;
    state.Add<Tarvik::TypeComp>(Varn::Entity(1))->m_types = flagged | ground;
    state.Add<Tarvik::TypeComp>(Varn::Entity(2))->m_types = ground;
    state.Add<Tarvik::TeamComp>(Varn::Entity(3))->m_team = 2;

    EXPECT_TRUE(EntityFlags::HasFlag(state, Varn::Entity(1)));
    EXPECT_FALSE(EntityFlags::HasFlag(state, Varn::Entity(2)));
    EXPECT_FALSE(EntityFlags::HasFlag(state, Varn::Entity(3))) << "no type component";
    EXPECT_FALSE(EntityFlags::HasFlag(state, Varn::Entity(4))) << "no entity";
    EXPECT_TRUE(EntityFlags::HasFlag(flagged));
    EXPECT_FALSE(EntityFlags::HasFlag(~flagged));
}
} // namespace
