// The renderable descriptor's setters mark the record changed only for a new
// id; a player controller compound points back at its player without owning it.
#include <gtest/gtest.h>

#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/entity/Player.h"
#include "varn/entity/PlayerControllerCompound.h"
#include "varn/entity/component/RenderableDescComp.h"

#include <cstdint>

namespace
{
using Varn::IdString;
using Varn::RenderableDescComp;

TEST(RenderableDescSettersTest, ANewIdSetsTheChangedBitAndKeepsTheOthers)
{
    struct Case
    {
        const char* what;
        void (RenderableDescComp::*set)(IdString);
        IdString RenderableDescComp::*field;
        uint32_t flagsBefore;
        IdString idBefore;
        IdString idSet;
        uint32_t flagsAfter;
    };
    const IdString rock("meshes/rock.mesh");
    const IdString moss("materials/moss");
    const Case cases[] = {
        // A new record has flags 14: the changed bit is already set.
        {"material, new record", &RenderableDescComp::SetMaterial, &RenderableDescComp::m_material, 14,
         IdString(), moss, 14},
        {"material, other id", &RenderableDescComp::SetMaterial, &RenderableDescComp::m_material, 0xF0, moss,
         IdString("materials/ice"), 0xF2},
        {"material, same id", &RenderableDescComp::SetMaterial, &RenderableDescComp::m_material, 0xF0, moss,
         moss, 0xF0},
        {"material, back to none", &RenderableDescComp::SetMaterial, &RenderableDescComp::m_material, 0, moss,
         IdString(), 2},
        {"mesh, other id", &RenderableDescComp::SetMesh, &RenderableDescComp::m_mesh, 0x1, IdString(), rock,
         0x3},
        {"mesh, same id", &RenderableDescComp::SetMesh, &RenderableDescComp::m_mesh, 0x8, rock, rock, 0x8},
        {"mesh, same empty id", &RenderableDescComp::SetMesh, &RenderableDescComp::m_mesh, 0, IdString(),
         IdString(), 0},
    };
    for (const Case& c : cases)
    {
        RenderableDescComp record;
        record.m_flags = c.flagsBefore;
        record.*c.field = c.idBefore;
        const IdString otherMaterial = record.m_material;
        const IdString otherMesh = record.m_mesh;
        (record.*c.set)(c.idSet);
        EXPECT_EQ(c.flagsAfter, record.m_flags) << c.what;
        EXPECT_EQ(c.idSet, record.*c.field) << c.what;
        // The setter touches only its own id.
        if (c.field == &RenderableDescComp::m_material)
            EXPECT_EQ(otherMesh, record.m_mesh) << c.what;
        else
            EXPECT_EQ(otherMaterial, record.m_material) << c.what;
    }
    EXPECT_EQ(14u, RenderableDescComp().m_flags);
    EXPECT_EQ(IdString(), RenderableDescComp().m_material);
    EXPECT_EQ(IdString(), RenderableDescComp().m_mesh);
}

TEST(PlayerControllerCompoundRecordTest, ThePlayerRegistersItselfWithoutBeingReferenced)
{
    Varn::IntrusivePtr<Varn::PlayerControllerCompound> compound(new Varn::PlayerControllerCompound(nullptr));
    EXPECT_EQ(nullptr, compound->GetPlayer());
    EXPECT_EQ(Varn::Entity::INVALID_ID, compound->GetEntity().id);
    EXPECT_EQ(Varn::Entity::INVALID_ID, compound->GetCameraEntity().id);
    EXPECT_STREQ("Node", compound->GetTypeName());
    ASSERT_EQ(1, compound->GetRefCount());

    Varn::IntrusivePtr<Varn::Player> player(new Varn::Player(compound, "pilot"));
    // The player holds the compound; the compound's back-pointer holds nothing.
    EXPECT_EQ(player.get(), compound->GetPlayer());
    EXPECT_EQ(2, compound->GetRefCount());
    EXPECT_EQ(1, player->GetRefCount());
    EXPECT_EQ(compound.get(), player->GetController().get());

    // The back-pointer is a plain store: another player takes it over.
    compound->SetPlayer(nullptr);
    EXPECT_EQ(nullptr, compound->GetPlayer());
    compound->SetPlayer(player.get());
    EXPECT_EQ(1, player->GetRefCount());

    // A compound that outlives its player no longer points at it.
    player = nullptr;
    EXPECT_EQ(1, compound->GetRefCount());
    EXPECT_EQ(nullptr, compound->GetPlayer());
}

TEST(PlayerControllerCompoundRecordTest, TheLastPlayerReleaseDestroysTheCompound)
{
    struct CountingCompound : Varn::PlayerControllerCompound
    {
        explicit CountingCompound(int& destroyed) : PlayerControllerCompound(nullptr), m_destroyed(destroyed)
        {
        }
        ~CountingCompound() override { ++m_destroyed; }
        int& m_destroyed;
    };
    int destroyed = 0;
    {
        Varn::IntrusivePtr<Varn::Player> player;
        {
            Varn::IntrusivePtr<Varn::PlayerControllerCompound> compound(new CountingCompound(destroyed));
            player = new Varn::Player(compound, "pilot");
        }
        EXPECT_EQ(0, destroyed);
        EXPECT_EQ(player.get(), player->GetController()->GetPlayer());
    }
    EXPECT_EQ(1, destroyed);
}
} // namespace
