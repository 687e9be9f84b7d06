// Level ".water" files on arbitrary bytes: read as the level load reads them,
// a grid made of them over water blocks taken from the input, then splashes,
// steps, queries (inside the grid and far outside it) and an upload of the
// field. Water files come with the data and with downloaded levels: none of
// this may crash, hang, fail a check or leak.
#include "FuzzSupport.h"
#include "tarvik/gameplay/WorldFxManager.h"
#include "tarvik/gameplay/water/ShallowWaterResolver.h"

#include <boost/thread/future.hpp>
#include "varn/graphics/GraphicsCmd.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Varn::MemoryStream input;
    if (!VarnFuzz::Fill(input, data, size))
        return 0;
    Tarvik::SimulationParams params;
    if (!Tarvik::WorldFxManager::ReadWaterFile(input, params, Varn::UtfString("fuzz.water")))
        return 0;
    // What the level load takes has the records its area asks for.
    VarnFuzz::Require(static_cast<int64_t>(params.m_data.size()) >= Tarvik::WaterRecordsNeeded(params));
    // The input's first bytes place up to four water boxes.
    Varn::Vector<Varn::Math::Aabb<float>> boxes;
    for (size_t i = 0; i + 4 <= size && boxes.size() < 4; i += 4)
        boxes.push_back(Varn::Math::Aabb<float>(
            Varn::Math::Vector3<float>(params.m_origin.x + data[i], params.m_origin.y + data[i + 1], 0),
            Varn::Math::Vector3<float>(data[i + 2] * 0.25f, data[i + 3] * 0.25f, 1)));
    Tarvik::ShallowWaterResolver solver;
    if (!solver.Initialise(nullptr, params, boxes))
    {
        VarnFuzz::Require(!solver.IsInitialised());
        return 0;
    }
    const Varn::Math::Vector3<float> far(1e30f, -1e30f, std::nanf(""));
    solver.ApplyImpulse(3.0f, params.m_origin + Varn::Math::Vector3<float>(4, 4, 0), 2.0f);
    solver.ApplyImpulse(1e20f, far, 1e20f);
    for (int32_t i = 0; i < 3; ++i)
        solver.Step(1.0f / 30.0f).get();
    for (const Varn::Math::Vector3<float>& at : {params.m_origin, far})
    {
        const Tarvik::WaterCell cell = solver.WorldToCell(at);
        VarnFuzz::Require(cell.x >= 0 && cell.y >= 0 && cell.x < solver.GetSize().x &&
                          cell.y < solver.GetSize().y);
        (void)solver.HeightAt(cell);
        (void)solver.GetVelocity(cell);
        (void)solver.CellToWorld(cell);
    }
    (void)solver.HeightAt(Tarvik::WaterCell{-5, 1 << 30});
    Varn::GraphicsCommandBuffer commands;
    const Tarvik::SynchronizeWaterDataCmd* upload = solver.SyncTexture(&commands);
    VarnFuzz::Require(upload != nullptr &&
                      upload->GetHeights().size() == size_t(solver.GetSize().x) * size_t(solver.GetSize().y));
    commands.Clear();
    return 0;
}
