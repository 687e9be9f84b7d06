// labels: unit
// Hit entities flash: the highlight overlay a hit puts over a unit's mesh
// and the constants it is driven with tick by tick (the sine curve, strong,
// zero and weak hits, hits closer than the gap, overlapping flashes, the
// colours by health), shield hits on the unit's own proxy, what ends a
// flash, and the HUD damage intensity of each player's ship.
#include <gtest/gtest.h>

#include "tarvik/GameWorldSupport.h"
#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/HudManager.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/BridgeMsgs.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/hud/HudStatus.h"
#include "tarvik/gameplay/system/DamageRenderableSystem.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/PlayerControllerComp.h"
#include "varn/graphics/GraphicsProxyManager.h"
#include "varn/graphics/RenderableProxy.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace DamageFlashTestLocal
{
using Tarvik::DamageFlash;
using Tarvik::DamageFlashEvent;
using Tarvik::DamageRenderableSystem;

constexpr float PI = 3.14159265358979f;

class DamageFlashWorld : public testing::Test
{
protected:
    void SetUp() override
    {
        m_world = m_maker.Make();
        m_system = new DamageRenderableSystem(m_world.get());
        m_unit = Unit();
    }
    void TearDown() override { m_system = nullptr; }

    Varn::GraphicsProxyManager& Proxies() { return *m_world->GetGraphicsProxyManager(); }
    uint32_t Unit()
    {
        const Varn::Entity entity = m_world->CreateRootNodeEntity(Varn::Math::Transform());
        EXPECT_NE(nullptr, Proxies().CreateMeshProxy(entity, Varn::IdString("meshes/unit.mesh")));
        return entity.id;
    }
    void Hit(uint32_t entity, float health, bool weak, float damage)
    {
        const DamageFlashEvent event{entity, health, weak ? 1u : 0u, damage};
        Varn::EventManager& events = *m_world->GetEventManager();
        std::memcpy(events.BeginWrite(DamageRenderableSystem::DAMAGE_CHANNEL, sizeof(event)), &event,
                    sizeof(event));
        events.EndWrite(DamageRenderableSystem::DAMAGE_CHANNEL);
        m_system->ProcessEvents(events);
        events.Clear(DamageRenderableSystem::DAMAGE_CHANNEL);
    }
    Varn::RenderableProxy* Overlay(uint32_t entity)
    {
        Varn::RenderableProxy* first = Proxies().GetRenderableProxy(Varn::Entity(entity));
        return first != nullptr ? first->GetNext() : nullptr;
    }
    static std::vector<float> Constant(const Varn::RenderableProxy& proxy, const char* name)
    {
        uint32_t count = 0;
        const float* values = proxy.GetCustomParams().Find(0xFF, Varn::IdString(name).GetValue(), count);
        return values != nullptr ? std::vector<float>(values, values + count) : std::vector<float>();
    }

    VarnTest::GameWorld m_maker;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Varn::IntrusivePtr<DamageRenderableSystem> m_system;
    uint32_t m_unit = 0;
};

TEST(DamageFlashCurve, StartsAtOneFallsOnASineAndEndsAtTheDuration)
{
    EXPECT_FLOAT_EQ(1.0f, DamageRenderableSystem::FlashCurve(0.0f, 0.25f));
    const float half = 1.0f - std::sin(PI / 4.0f);
    EXPECT_NEAR(half * half, DamageRenderableSystem::FlashCurve(0.125f, 0.25f), 1e-6f);
    EXPECT_NEAR(0.0f, DamageRenderableSystem::FlashCurve(0.2499f, 0.25f), 1e-6f);
    EXPECT_EQ(0.0f, DamageRenderableSystem::FlashCurve(0.25f, 0.25f));
    float previous = 2.0f;
    for (float t = 0.0f; t < 0.25f; t += 0.01f)
    {
        const float f = DamageRenderableSystem::FlashCurve(t, 0.25f);
        EXPECT_LT(f, previous) << t;
        previous = f;
    }
}

TEST(DamageFlashColours, GoFromWhiteToRedAsHealthFalls)
{
    struct Row
    {
        float health;
        float colour1[3];
        float colour2[4];
    };
    const Row rows[] = {{1.0f, {2, 2, 2}, {0, 0, 0, 3.5f}},         {0.76f, {2, 2, 2}, {0, 0, 0, 3.5f}},
                        {0.75f, {1, 0.75f, 0}, {2, 2, 0.5f, 4.5f}}, {0.5f, {1, 0.3f, 0}, {6, 1, 0, 4.5f}},
                        {0.26f, {1, 0.3f, 0}, {6, 1, 0, 4.5f}},     {0.25f, {1, 0, 0}, {6, 0.6f, 0, 4.5f}},
                        {0.0f, {1, 0, 0}, {6, 0.6f, 0, 4.5f}}};
    for (const Row& row : rows)
    {
        float colour1[3];
        float colour2[4];
        DamageRenderableSystem::BlendColours(row.health, colour1, colour2);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(row.colour1[i], colour1[i]) << row.health;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row.colour2[i], colour2[i]) << row.health;
    }
}

TEST_F(DamageFlashWorld, AStrongHitPutsAnOverlayThatFlashesFiveTimesLongerAndBrighter)
{
    EXPECT_EQ(0.05f, m_system->GetFlashTime());
    Hit(m_unit, 0.6f, false, 400.0f);
    Varn::RenderableProxy* overlay = Overlay(m_unit);
    ASSERT_NE(nullptr, overlay);
    EXPECT_EQ(Varn::RenderableProxy::TYPE_MESH, overlay->GetRenderableType());
    EXPECT_EQ(Varn::IdString("meshes/unit.mesh"),
              static_cast<Varn::MeshRenderableProxy*>(overlay)->GetMesh());
    EXPECT_EQ(Varn::IdString(DamageRenderableSystem::HIGHLIGHT),
              overlay->GetMaterialParam(Varn::RenderableProxy::MATERIAL_PARAM));
    EXPECT_FALSE(overlay->GetAltFlag());
    const DamageFlash* flash = m_system->FindFlash(m_unit);
    ASSERT_NE(nullptr, flash);
    EXPECT_FLOAT_EQ(0.25f, flash->duration);
    EXPECT_FLOAT_EQ(5.0f, flash->scale);

    m_system->Update(0.1f, 0.1f, 0);
    const float f = DamageRenderableSystem::FlashCurve(0.1f, 0.25f);
    EXPECT_FLOAT_EQ(f, flash->intensity);
    EXPECT_EQ(std::vector<float>{0.0f}, Constant(*overlay, "cFresnelBias"));
    EXPECT_EQ(std::vector<float>{4.0f - 2.0f * f}, Constant(*overlay, "cFresnelPower"));
    EXPECT_EQ(std::vector<float>{f}, Constant(*overlay, "cFresnelScale"));
    // Health 0.6: the yellow row; a scale other than 1 sets cBlendColor2's w to 2.
    EXPECT_EQ((std::vector<float>{1.0f, 0.75f, 0.0f, 5.0f * f * 0.1f}), Constant(*overlay, "cBlendColor1"));
    EXPECT_EQ((std::vector<float>{2.0f, 2.0f, 0.5f, 2.0f}), Constant(*overlay, "cBlendColor2"));

    // Still running at 0.24 s; over at 0.26 s, and the next update finds
    // no flash left: the record and its overlay go.
    m_system->Update(0.14f, 0.14f, 0);
    EXPECT_NE(nullptr, m_system->FindFlash(m_unit));
    m_system->Update(0.02f, 0.02f, 0);
    ASSERT_NE(nullptr, m_system->FindFlash(m_unit));
    EXPECT_EQ(0.0f, flash->intensity);
    EXPECT_NE(nullptr, Overlay(m_unit));
    m_system->Update(0.01f, 0.01f, 0);
    EXPECT_EQ(nullptr, m_system->FindFlash(m_unit));
    EXPECT_EQ(nullptr, Overlay(m_unit));
    EXPECT_EQ(1u, m_system->GetPoolSize());

    // The next hit takes the pooled record again.
    Hit(m_unit, 0.9f, false, 0.0f);
    ASSERT_NE(nullptr, m_system->FindFlash(m_unit));
    EXPECT_EQ(1u, m_system->GetPoolSize());
    EXPECT_FLOAT_EQ(0.05f, m_system->FindFlash(m_unit)->duration) << "a hit of 0 flashes once as long";
    EXPECT_FLOAT_EQ(1.0f, m_system->FindFlash(m_unit)->scale);
    m_system->Update(0.01f, 0.01f, 0);
    EXPECT_EQ(3.5f, Constant(*Overlay(m_unit), "cBlendColor2").at(3)) << "scale 1 keeps the row's w";
}

TEST_F(DamageFlashWorld, WeakHitsFlashWithATenthOfTheAlpha)
{
    const uint32_t strong = Unit();
    Hit(m_unit, 1.0f, true, 137.5f);
    Hit(strong, 1.0f, false, 137.5f);
    EXPECT_FLOAT_EQ(0.3f, m_system->FindFlash(m_unit)->scale);
    EXPECT_FLOAT_EQ(3.0f, m_system->FindFlash(strong)->scale);
    EXPECT_FLOAT_EQ(0.15f, m_system->FindFlash(m_unit)->duration) << "as long as a strong one";
    m_system->Update(0.05f, 0.05f, 0);
    const float weakAlpha = Constant(*Overlay(m_unit), "cBlendColor1").at(3);
    const float strongAlpha = Constant(*Overlay(strong), "cBlendColor1").at(3);
    EXPECT_GT(weakAlpha, 0.0f);
    EXPECT_FLOAT_EQ(strongAlpha * 0.1f, weakAlpha);
}

TEST_F(DamageFlashWorld, HitsInsideTheGapStartOneFlashAndOverlappingFlashesTakeTheMaximum)
{
    Hit(m_unit, 1.0f, false, 275.0f);
    m_system->Update(0.03f, 0.03f, 0);
    Hit(m_unit, 0.4f, false, 0.0f);
    const DamageFlash* flash = m_system->FindFlash(m_unit);
    EXPECT_EQ(1u, flash->flashes.size()) << "0.03 s after the first";
    EXPECT_FLOAT_EQ(0.4f, flash->health);
    EXPECT_FLOAT_EQ(1.0f, flash->scale) << "the newer hit's strength sets the scale";
    EXPECT_FLOAT_EQ(0.25f, flash->duration);

    m_system->Update(0.03f, 0.03f, 0);
    Hit(m_unit, 0.4f, false, 275.0f);
    ASSERT_EQ(2u, flash->flashes.size());
    EXPECT_FLOAT_EQ(0.06f, flash->flashes[1]);
    m_system->Update(0.01f, 0.01f, 0);
    // The newer flash is at 0.01 s, the older at 0.07 s: the newer is brighter.
    EXPECT_FLOAT_EQ(DamageRenderableSystem::FlashCurve(0.01f, 0.25f), flash->intensity);
    EXPECT_LT(flash->intensity, 1.0f);
}

TEST_F(DamageFlashWorld, ShieldHitsDriveTheUnitsOwnProxy)
{
    Tarvik::ShieldDamageMsg shield(m_unit);
    m_system->HandleMessage(shield);
    EXPECT_EQ(nullptr, Overlay(m_unit)) << "no overlay for a shield";
    Varn::RenderableProxy* own = Proxies().GetRenderableProxy(Varn::Entity(m_unit));
    m_system->Update(0.02f, 0.02f, 0);
    EXPECT_EQ(std::vector<float>{DamageRenderableSystem::FlashCurve(0.02f, 0.05f)},
              Constant(*own, "cShield"));
    m_system->Update(0.05f, 0.05f, 0);
    m_system->Update(0.01f, 0.01f, 0);
    EXPECT_EQ(std::vector<float>{0.0f}, Constant(*own, "cShield"));
    EXPECT_EQ(nullptr, m_system->FindFlash(m_unit));
    EXPECT_EQ(own, Proxies().GetRenderableProxy(Varn::Entity(m_unit))) << "the unit keeps its proxy";
}

TEST_F(DamageFlashWorld, EntitiesWithoutAProxyNeverFlashAndDestroyedOnesStop)
{
    const Varn::Entity bare = m_world->CreateRootNodeEntity(Varn::Math::Transform());
    Hit(bare.id, 0.5f, false, 100.0f);
    Tarvik::ShieldDamageMsg shield(bare.id);
    m_system->HandleMessage(shield);
    EXPECT_EQ(0u, m_system->GetFlashCount());

    Hit(m_unit, 0.5f, false, 100.0f);
    ASSERT_EQ(1u, m_system->GetFlashCount());
    Varn::EventManager& events = *m_world->GetEventManager();
    std::memcpy(events.BeginWrite(0, 4), &m_unit, 4);
    events.EndWrite(0);
    m_system->ProcessEvents(events);
    EXPECT_EQ(0u, m_system->GetFlashCount());
}

TEST_F(DamageFlashWorld, EachPlayersHudShowsHowStronglyItsShipFlashes)
{
    std::vector<Tarvik::Player*> players;
    for (const char* id : {"first", "second"})
    {
        Varn::User user;
        user.id = id;
        Tarvik::Player* player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, players.empty()));
        player->GetGameController()->BindEntity(Varn::Entity());
        player->GetGameController()->GetPlayerControllerComp()->m_controlledEnt = Varn::Entity(Unit());
        players.push_back(player);
    }
    Tarvik::HudManager& hud = *m_world->GetHudManager();
    hud.SetWorld(m_world.get());
    hud.Init(nullptr, nullptr);
    const auto element = [&](Tarvik::Player* player)
    {
        return dynamic_cast<Tarvik::HudDamage*>(
            hud.GetPlayerElement(Tarvik::HudDamage::ELEMENT_ID, player->GetInfo().id).get());
    };
    ASSERT_NE(nullptr, element(players[0]));
    ASSERT_NE(element(players[0]), element(players[1]));
    element(players[1])->SetIntensity(0.7f);

    Hit(players[0]->GetGameController()->GetControlledEntity().id, 0.2f, false, 275.0f);
    m_system->Update(0.05f, 0.05f, 0);
    EXPECT_FLOAT_EQ(DamageRenderableSystem::FlashCurve(0.05f, 0.25f), element(players[0])->GetIntensity());
    EXPECT_EQ(0.0f, element(players[1])->GetIntensity()) << "a ship that does not flash";
}
} // namespace DamageFlashTestLocal
