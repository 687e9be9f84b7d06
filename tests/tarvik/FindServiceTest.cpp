// labels: unit
// What level scripts find by name, group, unit type and blueprint: the
// nearest to a reference (ties to the lower id), the nearest within a
// distance and beyond a strict minimum, every match, the matches within a
// radius, and the cursor walks with the blueprint and type walks sharing one
// list. Stale references and unusable distances find nothing.
#include <gtest/gtest.h>

#include "tarvik/ServiceScriptSupport.h"

#include "tarvik/gameplay/GameplayServices.h"
#include "tarvik/gameplay/World.h"

#include "varn/entity/BoundsManager.h"
#include "varn/entity/BoundsMemMgr.h"
#include "varn/entity/EntitiesState.h"
#include "varn/entity/EntityManager.h"
#include "varn/entity/EntityOctree.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/game/TypeIds.h"
#include "varn/serialization/TextSplit.h"

#include <string>

namespace
{
using Vec3 = Varn::Math::Vector3<float>;

class FindServiceTest : public VarnTest::ServiceScriptFixture
{
protected:
    void SetUp() override
    {
        ServiceScriptFixture::SetUp();
        Bind<Tarvik::FindService>("FindService");
    }

    struct Placement
    {
        const char* global;
        const char* name;
        const char* group;
        const char* blueprint;
        const char* type;
        Vec3 at;
    };

    // An entity with a node at the place, small bounds the octree finds, and
    // the name, group, blueprint and type given (null: no such component).
    Varn::Entity Make(const Placement& placement)
    {
        Varn::Math::Transform transform;
        transform.position = placement.at;
        const Varn::Entity entity = m_world->CreateRootNodeEntity(transform);
        Varn::EntitiesState& state = *m_world->GetEntitiesState();
        if (placement.name != nullptr || placement.group != nullptr)
        {
            Varn::IdComp* id = state.GetOrAdd<Varn::IdComp>(entity);
            id->m_name = placement.name != nullptr ? placement.name : "";
            id->m_group = placement.group != nullptr ? placement.group : "";
        }
        if (placement.blueprint != nullptr)
            state.GetOrAdd<Varn::BlueprintComp>(entity)->m_blueprint = placement.blueprint;
        if (placement.type != nullptr)
        {
            // A unit of several types names them joined with "|".
            uint64_t mask = 0;
            for (const Varn::UtfString& name : Varn::detail::SplitText(Varn::UtfString(placement.type), '|'))
                mask |= Tarvik::TypeIds::GetMask(name);
            state.GetOrAdd<Tarvik::TypeComp>(entity)->m_types = mask;
        }
                Tarvik::TypeIds::GetMask(Varn::UtfString(placement.type));
        m_world->GetBoundsManager()->GetBoundsMemMgr(0)->GetOrCreateBounds(entity).SetLocalAabb(
            Varn::Math::Aabb<float>(Vec3(0, 0, 0), Vec3(0.05f, 0.05f, 0.05f)));
        SetId(placement.global, entity.id);
        return entity;
    }
    void Settle()
    {
        m_world->GetBoundsManager()->Update();
        m_world->GetEntityOctree()->Update();
    }
    // The ids of a table result, sorted and joined by blanks.
    std::string Sorted(const std::string& call)
    {
        return Text("(function() local t = " + call +
                    " table.sort(t) local s = {} for i, v in ipairs(t) do s[i] = tostring(v) end "
                    "return table.concat(s, ' ') end)()");
    }
    std::string Id(Varn::Entity entity) { return std::to_string(entity.id); }
};

TEST_F(FindServiceTest, TheNearestMatchWinsAndEquallyNearOnesGiveTheLowerId)
{
    const Varn::Entity ref = Make({"ref", "scout", "g", "bp", "air_unit", Vec3(0, 0, 0)});
    // Two alike at 5 (the lower id first), a farther one, one of nothing alike.
    const Varn::Entity east = Make({"east", "tank", "g", "bp_tank", "ground_unit", Vec3(5, 0, 0)});
    const Varn::Entity west = Make({"west", "tank", "g", "bp_tank", "ground_unit", Vec3(-5, 0, 0)});
    Make({"far", "tank", "g", "bp_tank", "ground_unit", Vec3(0, 9, 0)});
    Make({"other", "jeep", "h", "bp_jeep", "wreck", Vec3(1, 0, 0)});
    Settle();
    (void)west;
    const struct
    {
        const char* call;
        Varn::Entity expected;
    } cases[] = {
        {"FindService:FindEntityByName(ref, 'tank')", east},
        {"FindService:FindEntityByBlueprint(ref, 'bp_tank')", east},
        {"FindService:FindEntityByType(ref, 'ground_unit')", east},
        {"FindService:FindEntityByType(ref, 'nothing|ground_unit')", east},
        {"FindService:FindEntityByNameInDistance(ref, 'tank', 20)", east},
        // The reference is a candidate of its own: at distance 0.
        {"FindService:FindEntityByGroup(ref, 'g')", ref},
        {"FindService:FindEntityByNameInDistance(ref, 'scout', 100)", ref},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<double>(c.expected.id), Number(c.call)) << c.call;
    EXPECT_EQ(4294967295.0, Number("FindService:FindEntityByName(ref, 'nobody')"));
    EXPECT_EQ(4294967295.0, Number("FindService:FindEntityByName(ref, nil)"));
}

TEST_F(FindServiceTest, TheDistanceRangeHasAStrictMinimumAndTheOctreesMaximum)
{
    Make({"ref", nullptr, "g", nullptr, nullptr, Vec3(0, 0, 0)});
    Make({"at_ten", nullptr, "g", nullptr, nullptr, Vec3(10, 0, 0)});
    const Varn::Entity beyond = Make({"beyond", nullptr, "g", nullptr, nullptr, Vec3(0, 10.5f, 0)});
    const Varn::Entity outside = Make({"outside", nullptr, "g", nullptr, nullptr, Vec3(0, 0, 80)});
    Settle();
    EXPECT_EQ(beyond.id, Number("FindService:FindEntityByGroupInDistanceRange(ref, 'g', 50, 10)"))
        << "an entity at exactly the minimum is not taken";
    EXPECT_EQ(4294967295.0, Number("FindService:FindEntityByGroupInDistanceRange(ref, 'g', 50, 11)"))
        << "the one at 80 is outside the sphere";
    EXPECT_EQ(outside.id, Number("FindService:FindEntityByGroupInDistanceRange(ref, 'g', 100, 11)"));
    // Distances that are no numbers find nothing.
    for (const char* call : {"FindService:FindEntityByGroupInDistanceRange(ref, 'g', 0/0, 1)",
                             "FindService:FindEntityByGroupInDistance(ref, 'g', 1/0)"})
        EXPECT_EQ(4294967295.0, Number(call)) << call;
    EXPECT_EQ("", Sorted("FindService:FindEntitiesByGroupInRadius(ref, 'g', 0/0)"));
}

TEST_F(FindServiceTest, CursorsWalkTheirListsAndTheBlueprintAndTypeWalksShareOne)
{
    const Varn::Entity a = Make({"a", "unit", nullptr, "bp", "ground_unit", Vec3(0, 0, 0)});
    const Varn::Entity b = Make({"b", "spare", nullptr, "bp", nullptr, Vec3(1, 0, 0)});
    const Varn::Entity jet = Make({"jet", "unit", nullptr, "jet", "air_unit", Vec3(2, 0, 0)});
    const Varn::Entity c = Make({"c", "unit", nullptr, "bp", "ground_unit", Vec3(3, 0, 0)});
    const Varn::Entity d = Make({"d", nullptr, nullptr, "bp", nullptr, Vec3(4, 0, 0)});
    EXPECT_EQ(4294967295.0, Number("FindService:FindNextEntityByBlueprint('bp')")) << "no walk started";

    EXPECT_EQ(a.id, Number("FindService:FindEntityByBlueprint('bp')"));
    EXPECT_EQ(b.id, Number("FindService:FindNextEntityByBlueprint('bp')"));
    EXPECT_EQ(c.id, Number("FindService:FindNextEntityByBlueprint('bp')"));
    EXPECT_EQ(d.id, Number("FindService:FindNextEntityByBlueprint('bp')"));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(4294967295.0, Number("FindService:FindNextEntityByBlueprint('bp')")) << "after the last";

    // A type walk started in between replaces the blueprint walk's list.
    EXPECT_EQ(a.id, Number("FindService:FindEntityByBlueprint('bp')"));
    EXPECT_EQ(jet.id, Number("FindService:FindEntityByType('air_unit')"));
    EXPECT_EQ(c.id, Number("FindService:FindNextEntityByBlueprint('bp')"))
        << "the type candidates (a, jet, c) from the cursor on";
    EXPECT_EQ(4294967295.0, Number("FindService:FindNextEntityByBlueprint('bp')")) << "d has no type";

    // A step with another name goes on from the cursor; a destroyed entity
    // in the list is visited and no longer matches.
    EXPECT_EQ(a.id, Number("FindService:FindEntityByName('unit')"));
    EXPECT_EQ(b.id, Number("FindService:FindNextEntityByName('spare')"));
    m_world->DestroyEntity(jet);
    EXPECT_EQ(c.id, Number("FindService:FindNextEntityByName('unit')"));
    EXPECT_EQ(4294967295.0, Number("FindService:FindEntityByName('nobody')"));
    EXPECT_EQ(4294967295.0, Number("FindService:FindNextEntityByName('unit')")) << "the cursor is at the end";
}

TEST_F(FindServiceTest, AllMatchesComeInIdOrderAndRadiusFormsTakeTheSphere)
{
    const Varn::Entity ref = Make({"ref", nullptr, "crew", "bp", "air_unit", Vec3(0, 0, 0)});
    const Varn::Entity near1 = Make({"near1", nullptr, "crew", "bp", "ground_unit", Vec3(3, 0, 0)});
    const Varn::Entity far1 = Make({"far1", nullptr, "crew", "bp", "ground_unit", Vec3(40, 0, 0)});
    const Varn::Entity named =
        Make({"named", "boss", nullptr, nullptr, "air_unit|ground_unit", Vec3(0, 4, 0)});
    Make({"none", nullptr, "other", "bp2", "wreck", Vec3(1, 1, 0)});
    Settle();
    const std::string crew = Id(ref) + " " + Id(near1) + " " + Id(far1);
    EXPECT_EQ(crew, Text("table.concat(FindService:FindEntitiesByGroup('crew'), ' ')"));
    EXPECT_EQ(crew, Text("table.concat(FindService:FindEntitiesByBlueprint('bp'), ' ')"));
    EXPECT_EQ(Id(named), Text("table.concat(FindService:FindEntitiesByName('boss'), ' ')"));
    EXPECT_EQ(Id(near1) + " " + Id(far1) + " " + Id(named),
              Text("table.concat(FindService:FindEntitiesByType('ground_unit'), ' ')"));
    EXPECT_EQ("", Text("table.concat(FindService:FindEntitiesByName(nil), ' ')"));

    EXPECT_EQ(Id(ref) + " " + Id(near1), Sorted("FindService:FindEntitiesByGroupInRadius(ref, 'crew', 10)"));
    EXPECT_EQ(Id(ref) + " " + Id(near1),
              Sorted("FindService:FindEntitiesByBlueprintInRadius(ref, 'bp', 10)"));
    EXPECT_EQ(Id(ref) + " " + Id(named),
              Sorted("FindService:FindEntitiesByTypeInRadius(ref, 'air_unit', 10)"));

    // A stale or unknown reference, or one without a node, finds nothing.
    const Varn::Entity bare = m_world->GetEntityManager()->CreateEntity();
    SetId("bare", bare.id);
    for (const char* reference : {"ref + 65536", "INVALID_ID", "bare"})
    {
        const std::string r(reference);
        EXPECT_EQ("", Sorted("FindService:FindEntitiesByTypeInRadius(" + r + ", 'air_unit', 10)")) << r;
        EXPECT_EQ(4294967295.0, Number("FindService:FindEntityByGroup(" + r + ", 'crew')")) << r;
        EXPECT_EQ(4294967295.0, Number("FindService:FindEntityByGroupInDistance(" + r + ", 'crew', 10)"))
            << r;
    }
}
} // namespace
