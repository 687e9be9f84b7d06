#pragma once
// A game world with its HUD on a router and the path graph manager, a flat
// camera that puts world (x, y) at screen (x, y) / 100, and announcements
// of paths made from lists of points.
#include <gtest/gtest.h>

#include "tarvik/WorldTestSupport.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/core/Player.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/HudManager.h"
#include "tarvik/gameplay/hud/HudElements.h"
#include "tarvik/gameplay/hud/HudPathUnits.h"
#include "tarvik/gameplay/system/PathEventRecords.h"
#include "tarvik/gameplay/system/path/PathGraphManager.h"
#include "tarvik/gameplay/system/path/PathInfo.h"
#include "varn/cms/Router.h"

#include <memory>
#include <string>
#include <vector>

namespace PathGraphRig
{
using Vec2 = Varn::Math::Vector2<float>;
using Vec3 = Varn::Math::Vector3<float>;

// Screen = (x - offset.x, y - offset.y) / 100; every point projects.
class FlatCamera : public Tarvik::PathScreenProjector
{
public:
    explicit FlatCamera(Vec2 offset = Vec2(0.0f, 0.0f)) : m_offset(offset) {}
    bool WorldToScreen(Vec2& screen, const Vec3& world) const override
    {
        screen = Vec2((world.x - m_offset.x) / 100.0f, (world.y - m_offset.y) / 100.0f);
        return true;
    }

private:
    Vec2 m_offset;
};

// Planes that hold every point inside.
inline Varn::Math::Frustum<float> OpenFrustum()
{
    Varn::Math::Frustum<float> frustum;
    for (Varn::Math::Plane<float>& plane : frustum.planes)
    {
        plane.normal = Vec3(0.0f, 0.0f, 0.0f);
        plane.d = 1.0f;
    }
    return frustum;
}

inline Varn::IntrusivePtr<Tarvik::PathInfoDataMsg>
Announcement(const std::string& name, const std::vector<Vec3>& points, int32_t pathType = 2,
             const Varn::UtfString& spline = Tarvik::INVALID_SPLINE_NAME)
{
    Varn::Vector<int32_t> widths;
    Varn::IntrusivePtr<Tarvik::PathInfoDataMsg> message(
        new Tarvik::PathInfoDataMsg(Varn::UtfString(name.c_str()), pathType, 0, widths, spline));
    for (const Vec3& point : points)
    {
        Tarvik::PointInfo info{};
        info.m_point = point;
        message->m_pathPoints.push_back(info);
    }
    return message;
}

// A manager whose players are set by the test.
class ViewedManager : public Tarvik::PathGraphManager
{
public:
    using Tarvik::PathGraphManager::PathGraphManager;
    struct Player
    {
        uint64_t id;
        Varn::Math::Frustum<float> planes;
        std::shared_ptr<const Tarvik::PathScreenProjector> camera;
    };
    std::vector<Player> players;

protected:
    void GetPlayerViews(Varn::Vector<PlayerView>& views) override
    {
        for (const Player& player : players)
            views.push_back(PlayerView{player.id, player.planes, player.camera});
    }
};

class Rig
{
public:
    Rig()
    {
        EXPECT_TRUE(VarnTest::LoadBlueprintText(*m_game.GetBlueprints(),
                                                "EntityBlueprint\n{\n\tname \"misc/cube\"\n}\n"));
        m_world = m_game.Make();
        Varn::User user;
        user.id = "anna";
        m_player = m_world->CreatePlayer(Tarvik::PlayerInfo(user, true));
        m_world->GetHudManager()->SetWorld(m_world.get());
        m_world->GetHudManager()->Init(nullptr, nullptr);
        m_router->RegisterNode(m_world->GetHudManager());
        m_world->GetHudManager()->RegisterElements();
        m_manager = new ViewedManager(m_world.get(), m_world->GetHudManager());
        m_router->RegisterNode(m_manager.get());
    }
    ~Rig()
    {
        m_router->UnregisterNode(m_manager.get());
        m_world->GetHudManager()->Shutdown();
        m_router->UnregisterNode(m_world->GetHudManager());
    }

    void Send(Varn::Cms::Message& message)
    {
        m_router->Route(m_world->GetHudManager()->GetId(), Varn::GetTypeId<Tarvik::PathGraphManager>(),
                        message);
    }
    void Announce(const std::string& name, const std::vector<Vec3>& points, int32_t pathType = 2)
    {
        Send(*Announcement(name, points, pathType));
    }
    // A display record on channel 111, read at the next Events.
    void Display(const std::string& name, uint32_t request)
    {
        const uint32_t record[2] = {Varn::IdString(name.c_str()).GetValue(), request};
        Tarvik::WritePathEventRecord(m_world.get(), Tarvik::PATH_DISPLAY_CHANNEL, record, 2);
    }
    // One tick: display events, the update, then the router's deliveries.
    void Tick()
    {
        m_manager->Events(0);
        m_manager->Update(0.033f, 0.033f, 0);
        m_router->Update(0.033f);
    }
    Tarvik::HudMinimap& Minimap() const { return *m_world->GetHudManager()->GetMinimap(); }
    Tarvik::HudPathUnits& PathUnits() const
    {
        return static_cast<Tarvik::HudPathUnits&>(*m_world->GetHudManager()->GetPlayerElement(
            Tarvik::HudPathUnits::ELEMENT_ID, m_player->GetInfo().id));
    }
    // The names of the minimap's path lines, in order.
    std::vector<std::string> MinimapPaths() const
    {
        std::vector<std::string> names;
        for (const Tarvik::HudMinimap::PathLine& line : Minimap().GetPathLines())
            names.push_back(line.pathId.GetString());
        return names;
    }

    VarnTest::GameWorld m_game;
    Varn::IntrusivePtr<Tarvik::World> m_world;
    Tarvik::Player* m_player = nullptr;
    Varn::IntrusivePtr<Varn::Cms::Router> m_router{new Varn::Cms::Router()};
    Varn::IntrusivePtr<ViewedManager> m_manager;
};
} // namespace PathGraphRig
