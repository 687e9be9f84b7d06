// The world effects manager's water: its settings and splash classes, the
// level's ".water" file read into the solver's parameters, and the solver
// started and stepped each frame.
#include "tarvik/gameplay/GameplayManager.h"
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

void WaterGroups(const Varn::UtfString& text, Varn::Vector<uint32_t>& out)
{
    const std::string all(text.c_str());
    size_t start = 0;
    while (start <= all.size())
    {
        const size_t comma = all.find(',', start);
        const std::string part = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!part.empty())
            out.push_back(Varn::IdString(part.c_str()).GetValue());
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

} // namespace

WorldFxManager::WorldFxManager(World* world)
    : GameplayManager(world, "WorldFxManager"), m_waterStep(new WaterStepHold())
{
    m_lava = world != nullptr && world->GetSceneParams().GetWaterParams().m_isLava;
    const char* effectKeys[3][2] = {{"water_splash_small_effect", "lava_splash_small_effect"},
                                    {"water_splash_medium_effect", "lava_splash_medium_effect"},
                                    {"water_splash_big_effect", "lava_splash_big_effect"}};
    const char* effects[3] = {"effects/destructibles/water_splash_small",
                              "effects/destructibles/water_splash_medium",
                              "effects/destructibles/water_splash_big"};
    const char* radiusKeys[3] = {"water_splash_small_radius", "water_splash_medium_radius",
                                 "water_splash_big_radius"};
    const float radii[3] = {2.0f, 3.0f, 8.0f};
    const char* powerKeys[3] = {"water_splash_small_power", "water_splash_medium_power", "water_splash_big_power"};
    const float powers[3] = {3.0f, 4.0f, 6.0f};
    const char* groupKeys[3] = {nullptr, "water_splash_medium_groups", "water_splash_big_groups"};
    const char* groups[3] = {"", "tree", "chunk,wreck,wreck_ground_unit,air_unit,ground_unit"};
    Varn::Config* config = Varn::Config::Instance();
    for (int32_t i = 0; i < 3; ++i)
    {
        SplashClass& splash = m_splashClasses[i];
        Varn::UtfString effect(effects[i]);
        Varn::UtfString groupText(groups[i]);
        splash.radius = radii[i];
        splash.power = powers[i];
        if (config != nullptr)
        {
            config->GetString(effectKeys[i][m_lava ? 1 : 0], effect, Varn::UtfString(effects[i]));
            config->GetValue<float>(radiusKeys[i], splash.radius, radii[i]);
            config->GetValue<float>(powerKeys[i], splash.power, powers[i]);
            if (groupKeys[i] != nullptr)
                config->GetString(groupKeys[i], groupText, Varn::UtfString(groups[i]));
        }
        splash.effect = Varn::IdString(effect);
        WaterGroups(groupText, splash.groups);
    }
    if (config == nullptr)
        return;
    config->GetValue<float>("shockwave_limit_radius", m_shockwaveLimitRadius, 25.0f);
    config->GetValue<float>("shockwave_limit_time", m_shockwaveLimitTime, 0.5f);
    config->GetValue<bool>("shockwave_debug", m_shockwaveDebug, false);
    config->GetValue<float>("physx_linear_damping", m_normalLinearDamping, 0.0f);
    config->GetValue<float>("physx_angular_damping", m_normalAngularDamping, 0.0f);
    config->GetValue<float>("water_object_velocity_damping", m_waterVelocityDamping, 30.0f);
    config->GetValue<float>("water_object_inertia_scale", m_floatInertia, 0.3f);
    config->GetValue<float>("water_object_height_change", m_floatHeightChange, 0.5f);
    config->GetValue<float>("water_object_height_change_speed", m_floatHeightChangeSpeed, 1.0f);
    config->GetValue<float>("water_shockwave_power", m_shockwaveWaterPower, 0.001f);
    config->GetValue<float>("water_shockwave_radius", m_shockwaveWaterRadius, 4.0f);
    config->GetValue<float>("water_linear_drag", m_waterDrag, 50000.0f);
    config->GetValue<bool>("g_water_simulation", m_simulationEnabled, true);
    m_simulationCallback = config->RegisterCallback(
        "g_water_simulation",
        [this](const Varn::UtfString& value)
        {
            const std::string text(value.c_str());
            m_simulationEnabled = !(text.empty() || text == "0" || text == "false" || text == "False");
        });
}

WorldFxManager::~WorldFxManager()
{
    WaitForWater();
    if (m_simulationCallback != 0)
        if (Varn::Config* config = Varn::Config::Instance())
            config->UnregisterCallback(m_simulationCallback);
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
    // A "data" list shorter than the area would leave the height look-ups
    // without records for part of the grid: such a file does not read.
    const int64_t needed = WaterRecordsNeeded(read);
    if (static_cast<int64_t>(read.m_data.size()) < needed)
    {
        LogWaterFx(std::string("Error: the water file ") + source.c_str() + " holds " +
                       std::to_string(read.m_data.size()) + " \"data\" records where \"size\" needs " +
                       std::to_string(needed),
                   __LINE__);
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
    UpdateFloatingObjects(dt);
    // Switched on after a failed load, the simulation has no grid: it stays idle.
    if (!m_simulationEnabled || !IsWaterOn())
        return;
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

} // namespace Tarvik
