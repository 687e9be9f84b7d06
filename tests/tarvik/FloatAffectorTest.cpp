// Float affectors as behaviours make them: through the world's affector
// manager, ticked by the world's affector pass.
#include <gtest/gtest.h>

#include "tarvik/GameWorldSupport.h"
#include "varn/entity/AffectorManager.h"
#include "varn/math/Transform.h"

#include <utility>
#include <vector>

namespace
{
class FloatAffectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_world = m_maker.Make();
        m_entity = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    }

    // A curve that counts its calls and reports done from call doneAt on.
    Varn::TemplatedAffector<float>* Add(int doneAt, bool removeWhenFinished)
    {
        auto setter = [this](Varn::Entity entity, float value, Varn::World&)
        {
            EXPECT_EQ(m_entity, entity);
            m_applied.push_back(value);
        };
        auto curve = [this, doneAt](float dt)
        {
            ++m_calls;
            return std::make_pair(dt * static_cast<float>(m_calls), m_calls >= doneAt);
        };
        return m_world->GetAffectorManager()->CreateAffector<float>(m_entity, setter, curve, removeWhenFinished);
    }

    void Tick() { m_world->RunEnginePass(Tarvik::World::EnginePass::AFFECTOR, 0.5f); }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::Entity m_entity;
    std::vector<float> m_applied;
    int m_calls = 0;
};

TEST_F(FloatAffectorTest, ACurveDoneOnItsFirstCallStillHasItsValueAppliedOnce)
{
    Varn::TemplatedAffector<float>* affector = Add(1, true);
    ASSERT_NE(nullptr, affector);
    EXPECT_EQ(Varn::Affector::REMOVE_WHEN_FINISHED, affector->m_flags);
    EXPECT_FALSE(affector->m_finished);
    Tick();
    EXPECT_EQ(std::vector<float>{0.5f}, m_applied);
    EXPECT_EQ(0u, m_world->GetAffectorManager()->GetAffectorCount());
    Tick();
    EXPECT_EQ(std::vector<float>{0.5f}, m_applied);
}

TEST_F(FloatAffectorTest, WithoutTheRemoveFlagAFinishedAffectorKeepsSettingValues)
{
    Varn::TemplatedAffector<float>* affector = Add(2, false);
    ASSERT_NE(nullptr, affector);
    EXPECT_EQ(0u, affector->m_flags);
    Tick();
    EXPECT_FALSE(affector->m_finished);
    Tick();
    Tick();
    EXPECT_TRUE(affector->m_finished);
    EXPECT_EQ((std::vector<float>{0.5f, 1.0f, 1.5f}), m_applied);
    EXPECT_EQ(1u, m_world->GetAffectorManager()->GetAffectorCount());
}
} // namespace
