// The world effects manager's water: the level's ".water" file read into the
// solver's parameters, the solver started and stepped each frame, and the
// splashes of entities that touch the water.
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/water/ShallowWaterResolver.h"

#include <boost/thread/future.hpp>
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/graphics/GraphicsProxyManager.h"

#include <cmath>
#include <string>

namespace Tarvik
{
// The future of the step that runs while the game goes on.
struct WaterStepHold
{
    boost::future<void> step;
};

namespace
{
void LogWaterFx(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

// The splash an entity makes where it enters the water.
constexpr float WATER_CONTACT_SPLASH_RADIUS = 3.0f;
constexpr float WATER_CONTACT_SPLASH_POWER = 1.0f;
} // namespace

WorldFxManager::WorldFxManager(World* world)
    : GameplayManager(world, "WorldFxManager"), m_waterStep(new WaterStepHold())
{
}

WorldFxManager::~WorldFxManager()
{
    WaitForWater();
}

bool WorldFxManager::ReadWaterFile(Varn::IOStream& stream, SimulationParams& params,
                                   const Varn::UtfString& source)
{
    SimulationParams read;
    if (!ReadSimulationParams(stream, read))
    {
        LogWaterFx(std::string("Error: the water file ") + source.c_str() + " could not be read", __LINE__);
        return false;
    }
    float resolution = 2.0f;
    float level = 10.0f;
    float amplitude = 6.0f;
    if (const Varn::Config* config = Varn::Config::Instance())
    {
        config->GetValue<float>("water_grid_resolution", resolution, 2.0f);
        config->GetValue<float>("water_simulation_level", level, 10.0f);
        config->GetValue<float>("water_wave_amplitude", amplitude, 6.0f);
    }
    read.m_gridResolution = resolution > 1.0f ? resolution : 1.0f;
    read.m_level = level;
    read.m_amplitude = amplitude;
    // The physics scene's gravity along z; the scene keeps the standard one.
    read.m_gravity = -9.81f;
    params = std::move(read);
    return true;
}

bool WorldFxManager::ApplyWater(const SimulationParams& params)
{
    WaitForWater();
    m_water.reset();
    std::unique_ptr<ShallowWaterResolver> solver(new ShallowWaterResolver());
    if (!solver->Initialise(m_world, params))
        return false;
    m_water = std::move(solver);
    m_water->QueueRenderSetup();
    return true;
}

bool WorldFxManager::IsWaterOn() const noexcept
{
    return m_water && m_water->IsInitialised();
}

void WorldFxManager::WaitForWater()
{
    if (m_waterStep && m_waterStep->step.valid())
    {
        m_waterStep->step.wait();
        m_waterStep->step = boost::future<void>();
    }
}

void WorldFxManager::UpdateWater(float dt)
{
    WaitForWater();
    if (!IsWaterOn())
        return;
    // Floating objects read the field here, once they exist.
    const SimulationParams& params = m_water->GetParams();
    Varn::GraphicsProxyManager* proxies = m_world != nullptr ? m_world->GetGraphicsProxyManager() : nullptr;
    if (proxies != nullptr)
    {
        const Varn::Math::Vector3<float> half(params.m_size.x * 0.5f, params.m_size.y * 0.5f,
                                              params.m_amplitude);
        const Varn::Math::Vector3<float> centre(params.m_origin.x + half.x, params.m_origin.y + half.y,
                                                params.m_origin.z + params.m_level);
        if (proxies->IsSphereInAnyCamera(centre, half.Length()))
            m_water->SyncTexture();
    }
    m_waterStep->step = m_water->Step(dt);
}

const Varn::Math::Vector3<float>* WorldFxManager::FindWaterContact(uint32_t entity) const
{
    const auto found = m_waterContacts.find(entity);
    return found != m_waterContacts.end() ? &found->second : nullptr;
}

void WorldFxManager::OnWaterContact(uint32_t entity, const Varn::Math::Vector3<float>& surfacePoint)
{
    m_waterContacts[entity] = surfacePoint;
    if (IsWaterOn())
        m_water->ApplyImpulse(WATER_CONTACT_SPLASH_RADIUS, surfacePoint, WATER_CONTACT_SPLASH_POWER);
}
} // namespace Tarvik
