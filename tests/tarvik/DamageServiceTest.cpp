// labels: unit
// The damage service as scripts reach it: AddDamage queues one instant
// record (of amount 0 as well) that the next damage step deals; ids of dead
// entities and amounts that are no number queue nothing; a null owner is
// the same as none; a record whose target dies first does nothing; the kind
// constants are the record kinds.
#include <gtest/gtest.h>

#include "tarvik/HealthTestSupport.h"
#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/HealthManager.h"
#include "tarvik/gameplay/LuaApi.h"
#include "tarvik/gameplay/LuaApiServices.h"
#include "tarvik/gameplay/service/DamageService.h"
#include "varn/base/MemoryStream.h"
#include "varn/script/Lua.h"

#include <luabind/luabind.hpp>

#include <string>

namespace
{
using Tarvik::DamageInstance;

class DamageServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Varn::Lua& lua = *w.m_world->GetLua();
        Tarvik::LuaApi::RegisterServiceClasses(lua);
        Tarvik::LuaApi::BindClockAndInvalidId(lua);
        luabind::globals(lua.GetState())["DamageService"] = w.m_world->GetDamageService();
    }
    void Run(const std::string& text)
    {
        Varn::IntrusivePtr<Varn::MemoryStream> stream(new Varn::MemoryStream());
        stream->Write(text.data(), static_cast<int32_t>(text.size()));
        stream->Seek(0, 0);
        ASSERT_EQ(0, w.m_world->GetLua()->Run(*stream, Varn::IdString("tests/damage/driver.lua"))) << text;
    }
    const Varn::Vector<DamageInstance*>& Pending() { return w.m_health->GetHealthMemMgr().GetPendingDamage(); }

    VarnTest::HealthWorld w;
};

TEST_F(DamageServiceTest, ScriptsQueueInstantRecordsThatTheNextDamageStepDeals)
{
    const Varn::Entity unit = w.Unit(VarnTest::HealthWorld::Health(100.0f));
    const std::string id = std::to_string(unit.id);
    Run("DamageService:AddDamage(" + id + ", 10)\nDamageService:AddDamage(" + id + ", 0)\n" +
        "DamageService:AddDamage(" + id + ", 5, 'fire')\nkinds = DAMAGE * 10 + AREA_DAMAGE\n");
    ASSERT_EQ(3u, Pending().size());
    for (const DamageInstance* record : Pending())
    {
        EXPECT_EQ(DamageInstance::KIND_DAMAGE, record->m_kind);
        EXPECT_EQ(0.0f, record->m_duration);
        EXPECT_EQ(0u, record->m_effect.GetValue());
        EXPECT_EQ(nullptr, record->m_owner.get());
        EXPECT_EQ(unit, record->m_target);
    }
    EXPECT_EQ(0u, Pending()[0]->m_type.GetValue());
    EXPECT_EQ(0.0f, Pending()[1]->m_amount) << "a zero amount still reaches the damage step";
    EXPECT_EQ(Varn::IdString("fire"), Pending()[2]->m_type);
    EXPECT_EQ(100.0f, w.HealthOf(unit)) << "nothing is dealt before the step";
    w.m_health->Update(0.1f, 0.1f, 0);
    EXPECT_EQ(85.0f, w.HealthOf(unit));
    EXPECT_EQ(3u, w.PendingBytes(108) / 16) << "the zero hit is reported too";
    Run("assert(kinds == 12)");
}

TEST_F(DamageServiceTest, DeadIdsAndAmountsThatAreNoNumberQueueNothing)
{
    const Varn::Entity unit = w.Unit(VarnTest::HealthWorld::Health(100.0f));
    const std::string id = std::to_string(unit.id);
    const std::string stale = std::to_string(unit.id ^ (1u << 16));
    Run("DamageService:AddDamage(" + stale +
        ", 10)\n"
        "DamageService:AddDamage(INVALID_ID, 10)\n"
        "DamageService:AddDamage(-1, 10)\n"
        "DamageService:AddDamage(" +
        id +
        ", 0/0)\n"
        "DamageService:AddDamage(" +
        id + ", 1/0, 'laser')\n");
    EXPECT_TRUE(Pending().empty());
    w.m_health->Update(0.1f, 0.1f, 0);
    EXPECT_EQ(100.0f, w.HealthOf(unit));
}

TEST_F(DamageServiceTest, ANullOwnerIsNoOwnerAndARecordOutlivingItsTargetDoesNothing)
{
    Tarvik::DamageService& service = *w.m_world->GetDamageService();
    const Varn::Entity unit = w.Unit(VarnTest::HealthWorld::Health(100.0f));
    service.AddDamageWithOwner(unit.id, 10.0f, Varn::IdString("laser"),
                               Varn::IntrusivePtr<Tarvik::DamageOwner>());
    service.AddDamage(unit.id, 10.0f, Varn::UtfString("laser"));
    ASSERT_EQ(2u, Pending().size());
    EXPECT_EQ(Pending()[0]->m_type, Pending()[1]->m_type);
    EXPECT_EQ(Pending()[0]->m_amount, Pending()[1]->m_amount);
    EXPECT_EQ(Pending()[0]->m_owner.get(), Pending()[1]->m_owner.get());

    // The owner's reference is shared, the caller keeps its own.
    const Varn::IntrusivePtr<Tarvik::DamageOwner> owner(
        new Tarvik::DamageOwner(1, Varn::IdString("laser"), 10, Varn::Entity::INVALID_ID));
    const Varn::Entity doomed = w.Unit(VarnTest::HealthWorld::Health(100.0f));
    service.AddDamageWithOwner(doomed.id, 10.0f, Varn::IdString("laser"), owner);
    EXPECT_EQ(2, owner->GetRefCount());
    w.m_world->DestroyEntity(doomed);
    w.m_health->Update(0.1f, 0.1f, 0);
    EXPECT_EQ(80.0f, w.HealthOf(unit));
    EXPECT_TRUE(Pending().empty());
    EXPECT_EQ(1, owner->GetRefCount());
    EXPECT_EQ(2u, w.PendingBytes(108) / 16) << "the doomed entity's record met no health";

    // A service made before its world knows none and queues nothing.
    Varn::IntrusivePtr<Tarvik::DamageService> early(new Tarvik::DamageService());
    early->AddDamage(unit.id, 10.0f);
    EXPECT_TRUE(Pending().empty());
}
} // namespace
