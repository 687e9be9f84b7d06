#include "tarvik/gameplay/water/ShallowWaterResolver.h"

#include "varn/app/console/Console.h"
#include "varn/base/Errors.h"
#include "varn/graphics/DebugPrimitiveRenderer.h"
#include "varn/entity/component/ComponentRecords.h"
#include "varn/math/Random.h"
#include "varn/serialization/BinarySerializer.h"
#include "varn/serialization/MathTypeNames.h"
#include "varn/serialization/TypeRegistry.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace Tarvik
{
namespace
{
using WaterVec3 = Varn::Math::Vector3<float>;
using WaterVec4 = Varn::Math::Vector4<float>;

constexpr float WATER_PI = 3.14159265358979f;

void LogWater(const std::string& text, int32_t line)
{
    if (Varn::enable_logs)
        Varn::Log(text.c_str(), VARN_SOURCE, line);
}

int32_t ClampCell(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

// The grid's cell counts for the parameters: size / resolution, rounded.
void WaterGridSize(const SimulationParams& params, int64_t& width, int64_t& height)
{
    const float resolution = params.m_gridResolution;
    const double w = std::round(static_cast<double>(params.m_size.x) / resolution);
    const double h = std::round(static_cast<double>(params.m_size.y) / resolution);
    // NaN and silly sizes come out as 0: refused by the caller.
    width = w >= 0.0 && w < 1e9 ? static_cast<int64_t>(w) : 0;
    height = h >= 0.0 && h < 1e9 ? static_cast<int64_t>(h) : 0;
}

// The number of data records the displayed heights of that grid read.
int64_t WaterDataNeeded(const SimulationParams& params, int64_t width, int64_t height)
{
    const int64_t row = static_cast<int64_t>(params.m_size.x);
    const int64_t step = static_cast<int64_t>(params.m_gridResolution);
    const int64_t whole = row * static_cast<int64_t>(params.m_size.y);
    const int64_t last = row * ((height - 1) * step) + (width - 1) * step + 1;
    return std::max(whole, last);
}

float Bilinear(const Varn::Vector<float>& field, int32_t width, float x, float y)
{
    const int32_t ix = static_cast<int32_t>(std::floor(x));
    const int32_t iy = static_cast<int32_t>(std::floor(y));
    const float fx = x - static_cast<float>(ix);
    const float fy = y - static_cast<float>(iy);
    const size_t i = static_cast<size_t>(ix) + static_cast<size_t>(iy) * static_cast<size_t>(width);
    const float bottom = field[i] * (1.0f - fx) + field[i + 1] * fx;
    const float top = field[i + width] * (1.0f - fx) + field[i + width + 1] * fx;
    return bottom * (1.0f - fy) + top * fy;
}

float NoNaN(float value)
{
    return std::isnan(value) ? 0.0f : value;
}
} // namespace

bool ReadSimulationParams(Varn::IOStream& stream, SimulationParams& params)
{
    // The vectors' fields: registered with the entity types, which a reader
    // of ".water" files alone (a tool, a fuzz target) may not have done.
    Varn::TypeRegistry::RegisterFields<Varn::MathTypesRegistrar>();
    Varn::BinarySerializer serializer(Varn::Serializer::MODE_READ, stream);
    return serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<SimulationParams>(), &params);
}

int64_t WaterRecordsNeeded(const SimulationParams& params)
{
    const auto whole = [](float v) -> int64_t
    {
        if (!(v >= 1.0f))
            return 0;
        return v > 1.0e9f ? int64_t(1000000000) : static_cast<int64_t>(v);
    };
    return whole(params.m_size.x) * whole(params.m_size.y);
}

ShallowWaterResolver::ShallowWaterResolver()
{
    m_boundsCommand.reset(new Varn::ConsoleCommandHandle(
        "r_debug_water_bounds", [this](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>&)
        { m_debugBounds.store(m_debugBounds.load() != 0 ? 0 : 1); }));
    m_regionsCommand.reset(new Varn::ConsoleCommandHandle(
        "r_debug_water_regions", [this](const Varn::Cmd*, const Varn::Vector<Varn::UtfString>&)
        { m_debugRegions.store(m_debugRegions.load() != 0 ? 0 : 1); }));
}

ShallowWaterResolver::~ShallowWaterResolver()
{
    // The stages hold this solver: a step still running must end first.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stepDone.wait(lock, [this] { return !m_stepRunning; });
    lock.unlock();
    ReleaseTexture();
    if (m_boundsCommand)
        m_boundsCommand->Unregister();
    if (m_regionsCommand)
        m_regionsCommand->Unregister();
}

Varn::UtfString ShallowWaterResolver::CheckParams(const SimulationParams& params)
{
    int64_t width = 0;
    int64_t height = 0;
    WaterGridSize(params, width, height);
    if (width < 3 || height < 3)
        return Varn::UtfString(("the grid of " + std::to_string(width) + " x " + std::to_string(height) +
                                " cells is under 3 cells a side")
                                   .c_str());
    if (width * height > MAX_CELLS)
        return Varn::UtfString(
            ("the grid of " + std::to_string(width) + " x " + std::to_string(height) + " cells is too large")
                .c_str());
    const int64_t needed = WaterDataNeeded(params, width, height);
    if (static_cast<int64_t>(params.m_data.size()) < needed)
        return Varn::UtfString(("\"data\" holds " + std::to_string(params.m_data.size()) +
                                " records where \"size\" needs " + std::to_string(needed))
                                   .c_str());
    return Varn::UtfString();
}

bool ShallowWaterResolver::Initialise(World* world, const SimulationParams& params,
                                      const Varn::Vector<Varn::Math::Aabb<float>>& boxes)
{
    SimulationParams checked = params;
    if (!(checked.m_gridResolution > 1.0f))
        checked.m_gridResolution = 1.0f;
    const Varn::UtfString refusal = CheckParams(checked);
    if (!refusal.empty())
    {
        LogWater(std::string("Error: the water simulation is off: ") + refusal.c_str(), __LINE__);
        return false;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stepDone.wait(lock, [this] { return !m_stepRunning; });
    m_initialised = 1;
    m_world = world;
    m_params = std::move(checked);
    int64_t width = 0;
    int64_t height = 0;
    WaterGridSize(m_params, width, height);
    m_size = WaterCell{static_cast<int32_t>(width), static_cast<int32_t>(height)};
    const size_t cells = static_cast<size_t>(width * height);
    m_height.assign(cells, m_params.m_level);
    m_heightNext.assign(cells, m_params.m_level);
    m_velocityX.assign(cells, 0.0f);
    m_velocityY.assign(cells, 0.0f);
    m_velocityXNext.assign(cells, 0.0f);
    m_velocityYNext.assign(cells, 0.0f);
    m_waterMask.assign(cells, 0);
    m_pendingSplashes.clear();
    lock.unlock();

    BuildRegions(boxes);
    CollectBoundaries();
    QueueTextureCreation();
    SyncTexture();
    LogWater("Water simulation initialised: " + std::to_string(m_size.x) + " x " + std::to_string(m_size.y) +
                 " cells, " + std::to_string(m_regions.size()) + " regions, " +
                 std::to_string(m_boundaries.size()) + " shore segments",
             __LINE__);
    return true;
}

void ShallowWaterResolver::BuildRegions(const Varn::Vector<Varn::Math::Aabb<float>>& boxes)
{
    m_regions.clear();
    for (const Varn::Math::Aabb<float>& box : boxes)
    {
        const WaterCell first = WorldToCell(box.GetMin());
        const WaterCell end = WorldToCell(box.GetMax());
        if (first.x >= end.x || first.y >= end.y)
            continue;
        for (int32_t y = first.y; y < end.y; ++y)
            for (int32_t x = first.x; x < end.x; ++x)
                m_waterMask[static_cast<size_t>(x + y * m_size.x)] = 1;
        m_regions.push_back(SimulationRegion{first.x, first.y, end.x, end.y});
    }
}

bool ShallowWaterResolver::IsWater(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_size.x || y >= m_size.y)
        return false;
    return m_waterMask[static_cast<size_t>(x + y * m_size.x)] != 0;
}

void ShallowWaterResolver::CollectBoundaries()
{
    m_boundaries.clear();
    for (const SimulationRegion& region : m_regions)
    {
        // Sides 1 and 0 run along x below and above the region; 2 and 3 along y
        // left and right of it.
        const struct
        {
            int32_t side;
            bool alongX;
            int32_t tested;
            int32_t fixed;
        } sides[4] = {{1, true, region.y0 - 1, region.y0},
                      {0, true, region.y1 + 1, region.y1},
                      {2, false, region.x0 - 1, region.x0},
                      {3, false, region.x1 + 1, region.x1}};
        for (const auto& side : sides)
        {
            const int32_t from = side.alongX ? region.x0 : region.y0;
            const int32_t to = side.alongX ? region.x1 : region.y1;
            int32_t at = from;
            while (at < to)
            {
                const bool dry = side.alongX ? !IsWater(at, side.tested) : !IsWater(side.tested, at);
                if (!dry)
                {
                    ++at;
                    continue;
                }
                const int32_t start = at;
                while (at < to && (side.alongX ? !IsWater(at, side.tested) : !IsWater(side.tested, at)))
                    ++at;
                Boundary boundary;
                boundary.side = side.side;
                if (side.alongX)
                {
                    boundary.startX = start;
                    boundary.endX = at;
                    boundary.startY = boundary.endY = side.fixed;
                }
                else
                {
                    boundary.startY = start;
                    boundary.endY = at;
                    boundary.startX = boundary.endX = side.fixed;
                }
                m_boundaries.push_back(boundary);
            }
        }
    }
}

WaterCell ShallowWaterResolver::WorldToCell(const Varn::Math::Vector3<float>& position) const
{
    const float resolution = m_params.m_gridResolution;
    const float fx = (position.x - m_params.m_origin.x) / resolution;
    const float fy = (position.y - m_params.m_origin.y) / resolution;
    // Outside the int range (or NaN) the cast is undefined: clamp first.
    const auto toInt = [](float v) -> int32_t
    {
        if (!(v > -1e9f))
            return -1000000000;
        if (v > 1e9f)
            return 1000000000;
        return static_cast<int32_t>(v);
    };
    return WaterCell{ClampCell(toInt(fx), 1, std::max(1, m_size.x - 2)),
                     ClampCell(toInt(fy), 1, std::max(1, m_size.y - 2))};
}

float ShallowWaterResolver::HeightAt(WaterCell cell) const
{
    if (m_height.empty() || m_size.x <= 0 || m_size.y <= 0)
        return 0.0f;
    cell.x = ClampCell(cell.x, 0, m_size.x - 1);
    cell.y = ClampCell(cell.y, 0, m_size.y - 1);
    const int64_t step = static_cast<int64_t>(m_params.m_gridResolution);
    int64_t at = static_cast<int64_t>(m_params.m_size.x) * (cell.y * step) + cell.x * step;
    at = std::min<int64_t>(std::max<int64_t>(at, 0), static_cast<int64_t>(m_params.m_data.size()) - 1);
    const float offset = at >= 0 ? m_params.m_data[static_cast<size_t>(at)].z : 0.0f;
    return m_height[static_cast<size_t>(cell.x + cell.y * m_size.x)] - m_params.m_level + offset;
}

Varn::Math::Vector3<float> ShallowWaterResolver::CellToWorld(WaterCell cell) const
{
    return WaterVec3(m_params.m_origin.x + cell.x * m_params.m_gridResolution,
                     m_params.m_origin.y + cell.y * m_params.m_gridResolution, HeightAt(cell));
}

Varn::Math::Vector2<float> ShallowWaterResolver::GetVelocity(WaterCell cell) const
{
    if (m_velocityX.empty() || m_size.x <= 0 || m_size.y <= 0)
        return Varn::Math::Vector2<float>();
    cell.x = ClampCell(cell.x, 0, m_size.x - 1);
    cell.y = ClampCell(cell.y, 0, m_size.y - 1);
    const size_t i = static_cast<size_t>(cell.x + cell.y * m_size.x);
    return Varn::Math::Vector2<float>(m_velocityX[i], m_velocityY[i]);
}

// ---- Splashes ----

void ShallowWaterResolver::ApplyImpulse(float radius, const Varn::Math::Vector3<float>& centre, float power)
{
    if (!IsInitialised() || !(radius > 0.0f))
        return;
    const WaterCell low = WorldToCell(centre - WaterVec3(radius, radius, radius));
    const WaterCell high = WorldToCell(centre + WaterVec3(radius, radius, radius));
    if (!IsWater(low.x, low.y) && !IsWater(high.x, low.y) && !IsWater(low.x, high.y) &&
        !IsWater(high.x, high.y))
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    const Splash splash{radius, centre, power};
    if (m_stepRunning)
    {
        m_pendingSplashes.push_back(splash);
        return;
    }
    ApplySplash(splash);
}

size_t ShallowWaterResolver::GetPendingSplashCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pendingSplashes.size();
}

void ShallowWaterResolver::ApplySplash(const Splash& splash)
{
    const WaterVec3 reach(splash.radius, splash.radius, splash.radius);
    const WaterCell low = WorldToCell(splash.centre - reach);
    const WaterCell high = WorldToCell(splash.centre + reach);
    const double half = static_cast<double>(m_params.m_amplitude) / 2.0;
    const double bottom = static_cast<double>(m_params.m_level) - half;
    const double top = static_cast<double>(m_params.m_level) + half;
    for (int32_t y = low.y; y <= high.y; ++y)
    {
        for (int32_t x = low.x; x <= high.x; ++x)
        {
            if (!IsWater(x, y))
                continue;
            const WaterVec3 p(m_params.m_origin.x + x * m_params.m_gridResolution,
                              m_params.m_origin.y + y * m_params.m_gridResolution, splash.centre.z);
            const float d = (p - splash.centre).Length() / splash.radius;
            if (!(d <= 1.0f))
                continue;
            const double value = m_params.m_level + splash.power * std::cos(WATER_PI * d + WATER_PI);
            m_height[static_cast<size_t>(x + y * m_size.x)] =
                static_cast<float>(std::min(std::max(value, bottom), top));
        }
    }
}

// ---- The step ----

Varn::Vector<float>& ShallowWaterResolver::FieldBuffer(Field field)
{
    return field == FIELD_HEIGHT ? m_height : (field == FIELD_VELOCITY_X ? m_velocityX : m_velocityY);
}

Varn::Vector<float>& ShallowWaterResolver::NextBuffer(Field field)
{
    return field == FIELD_HEIGHT ? m_heightNext
                                 : (field == FIELD_VELOCITY_X ? m_velocityXNext : m_velocityYNext);
}

void ShallowWaterResolver::SwapField(Field field)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FieldBuffer(field).swap(NextBuffer(field));
}

void ShallowWaterResolver::Advect(Field field, const SimulationRegion& region, float dt)
{
    if (!(region.x0 >= 0 && region.x0 < m_size.x))
    {
        Varn::ReportFailedCheck("start.x >= 0 && start.x < m_size.x", VARN_SOURCE, __LINE__);
        return;
    }
    if (!(region.y0 >= 0 && region.y0 < m_size.y))
    {
        Varn::ReportFailedCheck("start.y >= 0 && start.y < m_size.y", VARN_SOURCE, __LINE__);
        return;
    }
    const int32_t w = m_size.x;
    const float resolution = m_params.m_gridResolution;
    const float maxX = static_cast<float>(w - 2);
    const float maxY = static_cast<float>(m_size.y - 2);
    const Varn::Vector<float>& source = FieldBuffer(field);
    Varn::Vector<float>& target = NextBuffer(field);
    const Varn::Vector<float>& vx = m_velocityX;
    const Varn::Vector<float>& vy = m_velocityY;
    for (int32_t y = region.y0; y < region.y1; ++y)
    {
        for (int32_t x = region.x0; x < region.x1; ++x)
        {
            const size_t i = static_cast<size_t>(x + y * w);
            float u = 0.0f;
            float v = 0.0f;
            if (field == FIELD_HEIGHT)
            {
                u = (vx[i] + vx[i + 1]) * 0.5f;
                v = (vy[i] + vy[i + w]) * 0.5f;
            }
            else if (field == FIELD_VELOCITY_X)
            {
                u = vx[i];
                v = (vy[i] + vy[i + 1] + vy[i + w] + vy[i + w + 1]) * 0.25f;
            }
            else
            {
                v = vy[i];
                u = (vx[i] + vx[i + 1] + vx[i + w] + vx[i + w + 1]) * 0.25f;
            }
            const float bx = NoNaN(std::min(std::max(x - dt * u / resolution, 0.0f), maxX));
            const float by = NoNaN(std::min(std::max(y - dt * v / resolution, 0.0f), maxY));
            target[i] = Bilinear(source, w, bx, by);
        }
    }
}

void ShallowWaterResolver::UpdateHeight(const SimulationRegion& region, float dt)
{
    const int32_t w = m_size.x;
    const float resolution = m_params.m_gridResolution;
    const float low = m_params.m_level - m_params.m_amplitude / 2.0f;
    const float high = m_params.m_level + m_params.m_amplitude / 2.0f;
    for (int32_t y = region.y0; y < region.y1; ++y)
    {
        for (int32_t x = region.x0; x < region.x1; ++x)
        {
            const size_t i = static_cast<size_t>(x + y * w);
            const float h = m_height[i];
            const float div = (m_velocityY[i + w] - m_velocityY[i]) / resolution +
                              (m_velocityX[i + 1] - m_velocityX[i]) / resolution;
            m_height[i] = std::min(std::max(h - 0.5f * h * dt * div, low), high);
        }
    }
}

void ShallowWaterResolver::UpdateVelocity(const SimulationRegion& region, float dt)
{
    const int32_t w = m_size.x;
    const float factor = m_params.m_gravity * dt / m_params.m_gridResolution;
    for (int32_t y = region.y0; y < region.y1; ++y)
    {
        for (int32_t x = region.x0; x < region.x1; ++x)
        {
            const size_t i = static_cast<size_t>(x + y * w);
            m_velocityX[i] += factor * (m_height[i] - m_height[i - 1]);
            m_velocityY[i] += factor * (m_height[i] - m_height[i - w]);
        }
    }
}

void ShallowWaterResolver::ApplyBoundaries(size_t first, size_t end)
{
    static const WaterVec4 SIDE_COLOURS[4] = {WaterVec4(0, 1, 0, 1), WaterVec4(0, 1, 1, 1),
                                              WaterVec4(1, 0, 0, 1), WaterVec4(0, 0, 1, 1)};
    const int32_t w = m_size.x;
    end = std::min(end, m_boundaries.size());
    for (size_t b = first; b < end; ++b)
    {
        const Boundary& segment = m_boundaries[b];
        const bool alongX = segment.side == 0 || segment.side == 1;
        const int32_t from = alongX ? segment.startX : segment.startY;
        const int32_t to = alongX ? segment.endX : segment.endY;
        for (int32_t at = from; at <= to; ++at)
        {
            const int32_t c = alongX ? at : segment.startX;
            const int32_t r = alongX ? segment.startY : at;
            int32_t gx = c;
            int32_t gy = r;
            if (segment.side == 0)
                ++gy;
            else if (segment.side == 1)
                --gy;
            else if (segment.side == 2)
                --gx;
            else
                ++gx;
            if (gx < 0 || gy < 0 || gx >= w || gy >= m_size.y || c >= w || r >= m_size.y)
                continue;
            const size_t ghost = static_cast<size_t>(gx + gy * w);
            m_height[ghost] = m_height[static_cast<size_t>(c + r * w)];
            m_velocityX[ghost] = 0.0f;
            m_velocityY[ghost] = 0.0f;
        }
        if (m_debugBounds != 0 && segment.side >= 0 && segment.side < 4)
            Varn::DebugPrimitiveRenderer::GetInstance().AddLine(
                CellToWorld(WaterCell{segment.startX, segment.startY}),
                CellToWorld(WaterCell{segment.endX, segment.endY}), SIDE_COLOURS[segment.side], 0);
    }
}

void ShallowWaterResolver::DrawRegions()
{
    Varn::Random::Engine& engine = Varn::Random::GetEngine();
    for (const SimulationRegion& region : m_regions)
    {
        const WaterVec4 colour(Varn::Math::RandomUnitFloat(engine), Varn::Math::RandomUnitFloat(engine),
                               Varn::Math::RandomUnitFloat(engine), 1.0f);
        const WaterVec3 a = CellToWorld(WaterCell{region.x0, region.y0});
        const WaterVec3 b = CellToWorld(WaterCell{region.x1, region.y0});
        const WaterVec3 c = CellToWorld(WaterCell{region.x1, region.y1});
        const WaterVec3 d = CellToWorld(WaterCell{region.x0, region.y1});
        Varn::DebugPrimitiveRenderer& lines = Varn::DebugPrimitiveRenderer::GetInstance();
        lines.AddLine(a, b, colour, 0);
        lines.AddLine(b, c, colour, 0);
        lines.AddLine(c, d, colour, 0);
        lines.AddLine(d, a, colour, 0);
    }
}

Varn::Vector<Varn::Math::Vector4<float>>& ShallowWaterResolver::GetStagingBuffer()
{
    static Varn::Vector<Varn::Math::Vector4<float>> staging;
    return staging;
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::SimulationParams>()
{
    TypeDesc* type = Get().GetOrRegister<Tarvik::SimulationParams>();
    type->AddField("origin", &Tarvik::SimulationParams::m_origin);
    type->AddField("size", &Tarvik::SimulationParams::m_size);
    type->AddField("texture", &Tarvik::SimulationParams::m_texture);
    type->AddField("data", &Tarvik::SimulationParams::m_data);
    type->UpdateCompoundFlag();
}

void RegisterWaterTypes()
{
    TypeRegistry::RegisterFields<Tarvik::SimulationParams>();
}
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterWaterTypes)
