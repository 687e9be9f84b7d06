// labels: unit
// The light accessors over a world's light proxies, alone and driven by
// affectors made from a light's affector descriptors.
#include <gtest/gtest.h>

#include "WorldTestSupport.h"

#include <cmath>
#include <limits>

#include "varn/entity/AffectorManager.h"
#include "varn/entity/LightAccessors.h"
#include "varn/entity/World.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/entity/component/LightComp.h"
#include "varn/graphics/GraphicsProxyManager.h"

namespace
{
using Varn::AccessorMode;
using Varn::Entity;
using Varn::LightProxy;
using Vector4 = Varn::Math::Vector4<float>;

class LightAccessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = WorldTest::MakeWorld();
        lit = world->CreateRootNodeEntity(Varn::Math::Transform());
        dark = world->CreateRootNodeEntity(Varn::Math::Transform());
        Varn::LightComp comp;
        comp.m_type = 0;
        comp.m_isActive = true;
        light = world->GetGraphicsProxyManager()->CreateLightProxy(lit, comp);
        ASSERT_NE(nullptr, light);
    }

    Varn::IntrusivePtr<Varn::World> world;
    Entity lit;
    Entity dark;
    LightProxy* light = nullptr;
};

TEST_F(LightAccessorTest, ActivityFollowsTheCombinedValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        AccessorMode mode;
        bool before;
        float value;
        bool after;
    };
    const Case cases[] = {
        {AccessorMode::SET, true, 0.0f, false},       {AccessorMode::SET, false, 0.3f, true},
        {AccessorMode::SET, false, nan, true},        {AccessorMode::SET, true, -0.0f, false},
        {AccessorMode::MULTIPLY, false, 5.0f, false}, {AccessorMode::MULTIPLY, true, 5.0f, true},
        {AccessorMode::MULTIPLY, true, 0.0f, false},  {AccessorMode::MULTIPLY, false, nan, true},
        {AccessorMode::ADD, true, -1.0f, false},      {AccessorMode::ADD, false, 0.0f, false},
        {AccessorMode::SUBTRACT, true, 1.0f, false},  {AccessorMode::SUBTRACT, true, 0.0f, true},
        {AccessorMode::SUBTRACT, false, -1.0f, true}, {static_cast<AccessorMode>(9), true, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        Varn::LightActivityAccessor accessor;
        accessor.m_mode = c.mode;
        light->SetActive(c.before);
        accessor.Set(lit, c.value, *world);
        EXPECT_EQ(c.after, light->IsActive())
            << static_cast<int>(c.mode) << " " << c.before << " " << c.value;
    }
}

TEST_F(LightAccessorTest, ColoursCombineComponentByComponent)
{
    Varn::LightDiffuseColorAccessor diffuse;
    diffuse.m_mode = AccessorMode::ADD;
    light->SetDiffuseColor(Vector4(0.1f, 0.2f, 0.3f, 1));
    diffuse.Set(lit, Vector4(0.1f, 0.1f, 0.1f, 0), *world);
    EXPECT_EQ(Vector4(0.1f + 0.1f, 0.2f + 0.1f, 0.3f + 0.1f, 1), light->GetDiffuseColor());

    // The value is taken away from the current colour.
    Varn::LightSpecularColorAccessor specular;
    specular.m_mode = AccessorMode::SUBTRACT;
    light->SetSpecularColor(Vector4(1, 1, 1, 1));
    specular.Set(lit, Vector4(0.5f, 0.5f, 0.5f, 1), *world);
    EXPECT_EQ(Vector4(0.5f, 0.5f, 0.5f, 0), light->GetSpecularColor());

    specular.m_mode = AccessorMode::MULTIPLY;
    specular.Set(lit, Vector4(2, 0, 4, 1), *world);
    EXPECT_EQ(Vector4(1, 0, 2, 0), light->GetSpecularColor());
    // Each accessor writes its own colour only.
    EXPECT_EQ(Vector4(0.1f + 0.1f, 0.2f + 0.1f, 0.3f + 0.1f, 1), light->GetDiffuseColor());
}

TEST_F(LightAccessorTest, EntityWithoutALightIsLeftAlone)
{
    Varn::LightActivityAccessor activity;
    Varn::LightDiffuseColorAccessor diffuse;
    activity.Set(dark, 0.0f, *world);
    diffuse.Set(dark, Vector4(1, 1, 1, 1), *world);
    diffuse.Set(Entity(), Vector4(1, 1, 1, 1), *world);
    EXPECT_EQ(nullptr, world->GetGraphicsProxyManager()->GetLightProxy(dark));
    EXPECT_TRUE(light->IsActive());
}

TEST_F(LightAccessorTest, AccessorsAreRegisteredWithTheirValueTypes)
{
    Varn::TypeRegistry& registry = Varn::TypeRegistry::Get();
    struct Case
    {
        const char* name;
        const char* valueType;
    };
    const Case cases[] = {
        {"LightActivityAccessor", "float"},
        {"LightDiffuseColorAccessor", "Vector4"},
        {"LightSpecularColorAccessor", "Vector4"},
    };
    for (const Case& c : cases)
    {
        const Varn::TypeDesc* type = registry.Find(Varn::HashString(c.name));
        ASSERT_NE(nullptr, type) << c.name;
        ASSERT_NE(nullptr, type->m_base) << c.name;
        EXPECT_STREQ("Accessor", type->m_base->m_name);
        alignas(16) unsigned char storage[64];
        ASSERT_LE(type->m_size, sizeof(storage));
        type->m_construct(storage);
        Varn::Accessor* accessor = reinterpret_cast<Varn::Accessor*>(storage);
        EXPECT_EQ(Varn::HashString(c.valueType), accessor->GetValueType()) << c.name;
        type->m_destroy(storage);
    }
}

TEST_F(LightAccessorTest, DescribedFadeRunsItsCourseAndKeepsTheLastColour)
{
    Varn::AffectorComp comp;
    Varn::AffectorDesc fade;
    fade.m_accessor = Varn::IdString("LightDiffuseColorAccessor");
    fade.m_function = Varn::IdString("linear");
    fade.m_startValue = Vector4(1, 1, 1, 1);
    fade.m_endValue = Vector4(0, 0, 0, 1);
    fade.m_duration = 2;
    comp.m_affectorDescVec.push_back(fade);
    Varn::AffectorDesc blink;
    blink.m_accessor = Varn::IdString("LightActivityAccessor");
    blink.m_function = Varn::IdString("const");
    blink.m_duration = 0.75f;
    comp.m_affectorDescVec.push_back(blink);
    Varn::AffectorManager* affectors = world->GetAffectorManager();
    affectors->CreateAffectors(lit, &comp);
    ASSERT_EQ(2u, affectors->GetAffectorCount());

    affectors->Update(0.5f, *world);
    EXPECT_EQ(Vector4(0.75f, 0.75f, 0.75f, 1), light->GetDiffuseColor());
    EXPECT_FALSE(light->IsActive());
    affectors->Update(0.5f, *world);
    // The blink ended and went; the light stays as it left it.
    EXPECT_EQ(1u, affectors->GetAffectorCount());
    light->SetActive(true);
    for (int i = 0; i < 3; ++i)
        affectors->Update(0.5f, *world);
    EXPECT_EQ(Vector4(0, 0, 0, 1), light->GetDiffuseColor());
    EXPECT_EQ(0u, affectors->GetAffectorCount());
    EXPECT_TRUE(light->IsActive());
}
} // namespace
