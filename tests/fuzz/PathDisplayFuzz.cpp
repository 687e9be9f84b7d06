// Path announcements and display records on arbitrary bytes: each input is
// a script of path descriptions (any kind, sizes and movement flags, points
// with NaN, infinite and huge coordinates among them), show, hide and remove
// records on channel 111, unit records on channel 112, last-unit and
// intermission messages, run through the path renderables for 50 ticks.
// Nothing may crash or hang, and every update keeps within the dynamic
// renderable's capacities: regions inside the buffers, indices inside their
// region's vertices. The same announcements build a path graph that the
// HUD's minimap draws (forks, loops, finished and excluded paths) after
// each change, with its line templates in a small HUD design.
#include "FuzzBlueprints.h"
#include "FuzzSupport.h"
#include "FuzzWorld.h"
#include "tarvik/core/PlayerInfo.h"
#include "tarvik/gameplay/HudManager.h"

#include "tarvik/core/Player.h"
#include "tarvik/gameplay/PathPlannerMsgs.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/hud/HudMinimap.h"
#include "tarvik/gameplay/system/PathEventRecords.h"
#include "tarvik/gameplay/system/path/PathGraph.h"
#include "tarvik/gameplay/system/path/PathRenderableSystem.h"

#include "varn/base/MemoryStream.h"
#include "varn/entity/EventManager.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/graphics/DynamicGeometryTarget.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiManager.h"
#include "varn/gui/GuiScene.h"
#include "varn/gui/GuiSceneState.h"

#include <OgreHardwareVertexBuffer.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using Tarvik::PathVec3;

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Done() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t Word()
    {
        uint32_t value = 0;
        for (int32_t i = 0; i < 4; ++i)
            value = (value << 8) | Byte();
        return value;
    }
    // Mostly ordinary coordinates, sometimes the hard ones.
    float Coordinate()
    {
        const uint8_t kind = Byte();
        switch (kind % 16)
        {
        case 0:
            return std::nanf("");
        case 1:
            return INFINITY;
        case 2:
            return -INFINITY;
        case 3:
            return 3.0e38f;
        case 4:
            return -0.0f;
        case 5:
        {
            const uint32_t bits = Word();
            float value;
            std::memcpy(&value, &bits, sizeof(value));
            return value;
        }
        default:
            return static_cast<float>(static_cast<int8_t>(Byte())) * 2.0f;
        }
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

class Target : public Varn::DynamicGeometryTarget
{
public:
    Target()
        : m_vertices(Tarvik::PathRenderableSystem::MAX_VERTICES * Tarvik::PATH_VERTEX_FLOATS),
          m_indices(Tarvik::PathRenderableSystem::MAX_INDICES)
    {
    }
    uint64_t GetVertexCount() const override { return Tarvik::PathRenderableSystem::MAX_VERTICES; }
    uint64_t GetIndexCount() const override { return Tarvik::PathRenderableSystem::MAX_INDICES; }
    Ogre::HardwareIndexBuffer::IndexType GetIndexType() const override
    {
        return Ogre::HardwareIndexBuffer::IT_32BIT;
    }
    const Ogre::VertexDeclaration& GetVertexDeclaration() const override { return m_declaration; }
    void Clear() override { m_regions.clear(); }
    bool GetWriteBuffers(void*& vertices, void*& indices) override
    {
        vertices = m_vertices.data();
        indices = m_indices.data();
        return true;
    }
    void Unlock() override {}
    void AddRegion(const Varn::DynamicRenderableRegion& region) override { m_regions.push_back(region); }

    std::vector<float> m_vertices;
    std::vector<uint32_t> m_indices;
    std::vector<Varn::DynamicRenderableRegion> m_regions;
    Ogre::VertexDeclaration m_declaration;
};

// A scene with a camera that sees everything, a live core and units where
// their ids put them.
class FuzzSystem : public Tarvik::PathRenderableSystem
{
public:
    explicit FuzzSystem(Varn::DynamicGeometryTarget* target) : Tarvik::PathRenderableSystem(nullptr, target) {}
    bool m_coreAlive = true;

protected:
    void CollectFrustums(Varn::Vector<Tarvik::PathFrustum>& out) const override
    {
        Tarvik::PathFrustum all{};
        for (auto& plane : all.planes)
            plane[3] = 1.0f;
        out.push_back(all);
    }
    bool FindCore(bool& hasNode, PathVec3& position) const override
    {
        hasNode = true;
        position = PathVec3(50.0f, 50.0f, 0.0f);
        return m_coreAlive;
    }
    bool GetUnitPosition(uint32_t unit, PathVec3& position) const override
    {
        if (unit % 7 == 0)
            return false;
        position = PathVec3(static_cast<float>(unit % 200), static_cast<float>((unit / 200) % 200), 0.0f);
        if (unit % 11 == 0)
            position.x = std::nanf("");
        return true;
    }
    float NearestEnemy(const PathVec3& centre, float radius) const override
    {
        const PathVec3 enemy(20.0f, 20.0f, 0.0f);
        const PathVec3 d = enemy - centre;
        const float d2 = d.Dot(d);
        return d2 < radius * radius ? d2 : FLT_MAX;
    }
};

// The HUD design's minimap: the map group and the path templates.
const char* const MINIMAP_HUD = R"(GUI
{
	id "gui/hud/hud"
	width "1920"
	height "1080"
	layout
	{
		singleplayer
		{
			type "group"
			width "1920"
			height "1080"
			minimap_small
			{
				type "group"
				width "256"
				height "256"
				offset_x "1640"
				minimap_group
				{
					type "group"
					width "256"
					height "256"
					group
					{
						type "group"
						width "256"
						height "256"
						minimap_map { type "image" material "hud/minimaps/story_default" alignment "center" }
					}
				}
				marker_path_ground { type "polyline_no_texture" width "2" color "255,80,50" }
				marker_path_air { type "polyline_no_texture" width "1" color "130,180,255" }
				marker_path_custom { type "polyline_no_texture" width "2" color "255,150,50" }
				marker_path_start { type "image" material "hud/minimap_path_start" alignment "center" }
			}
		}
	}
}
)";

// A world of one player whose level spans 256 x 256 around the origin, and
// its minimap on a HUD root of the design's size; kept for the process.
struct MinimapRig
{
    VarnFuzz::BlueprintSlot blueprints;
    Tarvik::World* world = nullptr;
    Varn::GuiScene* scene = nullptr;
    Varn::IntrusivePtr<Tarvik::HudMinimap> minimap;

    MinimapRig()
    {
        world = VarnFuzz::MakeKeptWorld(blueprints);
        Varn::User user;
        user.id = "anna";
        user.name = "anna";
        world->CreatePlayer(Tarvik::PlayerInfo(user, true));
        world->GetSceneParams().m_currentCameraLimits = Varn::Math::Aabb<float>(
            Varn::Math::Vector3<float>(0.0f, 0.0f, 0.0f), Varn::Math::Vector3<float>(128.0f, 128.0f, 50.0f));
        Varn::GuiManager::CreateInstance();
        Varn::MemoryStream stream;
        VarnFuzz::Require(VarnFuzz::Fill(stream, reinterpret_cast<const uint8_t*>(MINIMAP_HUD),
                                         std::strlen(MINIMAP_HUD)));
        Varn::GuiDatabase::Instance()->LoadFromStream(stream);
        scene = new Varn::GuiScene(true);
        scene->SetScreenSize(Varn::Math::Vector2<float>(1920.0f, 1080.0f));
        Varn::GuiGroup* root =
            scene->CreateEmptyInstance("hud", Varn::Math::Vector2<float>(1920.0f, 1080.0f), 10.0f);
        Tarvik::HudManager* hud = world->GetHudManager();
        hud->SetWorld(world);
        minimap = new Tarvik::HudMinimap(hud, root, world);
        VarnFuzz::Require(minimap->GetMinimapGroup() != nullptr);
    }
};

MinimapRig& Minimap()
{
    static MinimapRig* const rig = new MinimapRig();
    return *rig;
}

const char* const NAMES[] = {"p#1", "p#12", "p#1@TRANSPORT", "air", "boss", "ghost", "x"};
constexpr uint32_t NAME_COUNT = sizeof(NAMES) / sizeof(NAMES[0]);

void CheckSubmission(const Target& target, const FuzzSystem& system)
{
    VarnFuzz::Require(system.GetSubmittedVertices() <= Tarvik::PathRenderableSystem::MAX_VERTICES);
    VarnFuzz::Require(system.GetSubmittedIndices() <= Tarvik::PathRenderableSystem::MAX_INDICES);
    for (const Varn::DynamicRenderableRegion& region : target.m_regions)
    {
        VarnFuzz::Require(region.vertexStart + region.vertexCount <= Tarvik::PathRenderableSystem::MAX_VERTICES);
        VarnFuzz::Require(region.indexStart + region.indexCount <= Tarvik::PathRenderableSystem::MAX_INDICES);
        VarnFuzz::Require(region.indexCount % 6 == 0 && region.vertexCount > 0);
        for (uint64_t i = region.indexStart; i < region.indexStart + region.indexCount; ++i)
        {
            const uint32_t index = target.m_indices[i];
            VarnFuzz::Require(index >= region.vertexStart && index < region.vertexStart + region.vertexCount);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    Varn::RegisterEntityTypes();
    Minimap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Target target;
    Reader in(data, size);
    FuzzSystem system(&target);
    Varn::IntrusivePtr<Varn::EventManager> events(new Varn::EventManager());
    MinimapRig& rig = Minimap();
    Tarvik::PathGraph graph;
    // The graph's owner hands it to the minimap again after each change.
    bool graphChanged = false;
    Varn::GuiSceneState state(0, Varn::AllocatorCore::Instance());
    int32_t ticks = 0;
    while (ticks < 50)
    {
        const uint8_t op = in.Byte();
        const char* name = NAMES[in.Byte() % NAME_COUNT];
        switch (in.Done() ? 7 : op % 8)
        {
        case 0:
        case 1:
        {
            Varn::Vector<int32_t> widths;
            for (uint8_t count = in.Byte() % 4; count > 0; --count)
                widths.push_back(static_cast<int8_t>(in.Byte()));
            const int32_t type = static_cast<int32_t>(in.Byte() % 6);
            const uint32_t movement = (in.Byte() & 1) != 0 ? Tarvik::PathInfoDataMsg::MOVEMENT_JUMPS : 0u;
            Varn::IntrusivePtr<Tarvik::PathInfoDataMsg> message(new Tarvik::PathInfoDataMsg(
                Varn::UtfString(name), type, movement, widths,
                Varn::UtfString((in.Byte() & 1) != 0 ? "INVALID_SPLINE_NAME" : "missing_spline"),
                Varn::IdString("effects/path_boss")));
            const uint32_t points = in.Byte() % 64 + ((op & 0x80) != 0 ? 300u : 0u);
            for (uint32_t i = 0; i < points && !in.Done(); ++i)
            {
                Tarvik::PointInfo point;
                point.m_point = PathVec3(in.Coordinate(), in.Coordinate(), in.Coordinate());
                static const int32_t TYPES[] = {1, 1, 1, 2, 4, 8, 16, 32, 128, 256};
                point.m_type = TYPES[in.Byte() % 10];
                point.m_edgeSize = static_cast<int8_t>(in.Byte());
                point.m_predicted = false;
                message->m_pathPoints.push_back(point);
            }
            system.OnPathInfoDataMsg(message);
            graph.AddPath(*message);
            graphChanged = true;
            break;
        }
        case 2:
        {
            const uint32_t record[2] = {Varn::IdString(name).GetValue(), in.Byte() % 5u};
            std::memcpy(events->BeginWrite(Tarvik::PATH_DISPLAY_CHANNEL, sizeof(record)), record, sizeof(record));
            events->EndWrite(Tarvik::PATH_DISPLAY_CHANNEL);
            // Shown and hidden paths are the graph's included and excluded.
            if (record[1] % 2 == 0)
                graph.IncludePath(Varn::IdString(name));
            else
                graph.ExcludePath(Varn::IdString(name));
            graphChanged = true;
            break;
        }
        case 3:
        {
            const uint32_t record[3] = {Varn::IdString(name).GetValue(), in.Byte() % 5u, in.Byte() * 13u};
            events->Write12(Tarvik::PATH_UNIT_CHANNEL, record, 1);
            break;
        }
        case 4:
            system.OnLastUnitSpawnedMsg(Tarvik::LastUnitSpawnedMsg(Varn::UtfString(name)));
            graph.MarkPathFinished(Varn::UtfString(name));
            graphChanged = true;
            break;
        case 5:
            if ((in.Byte() & 1) != 0)
                system.OnIntermissionStartMsg();
            else
                system.OnIntermissionEndMsg();
            break;
        case 6:
            system.m_coreAlive = (in.Byte() % 8) != 0;
            break;
        default:
            system.ProcessEvents(*events);
            events->Clear(Tarvik::PATH_DISPLAY_CHANNEL);
            VarnFuzz::Require(events->GetSize(Tarvik::PATH_UNIT_CHANNEL) == 0);
            system.Update(in.Done() ? 0.3f : static_cast<float>(in.Byte()) / 100.0f, 0.0f, 0);
            CheckSubmission(target, system);
            if (graphChanged)
                rig.minimap->SetPathGraph(&graph);
            graphChanged = false;
            rig.minimap->Update(0.033f, 0.033f);
            state.Reset();
            rig.scene->Update(0.033f, state);
            ++ticks;
            break;
        }
    }
    // The graph goes with this input: the minimap lets go of it first.
    rig.minimap->SetPathGraph(nullptr);
    return 0;
}
