#pragma once
// The path planner: owns the ground paths of a mission. Waves register named
// path descriptions; the planner turns each into a region path over the
// navigation graph, rebuilds it into the point list units walk, and tells the
// units, the renderers and scripts about it.
#include "tarvik/gameplay/GameplaySystems.h"
#include "tarvik/gameplay/system/PathPlannerHelperLogic.h"

#include <cstdint>

namespace Tarvik
{
class CreateAirPathMsg;
class FormationData;
class PathPlannerData;

class PathPlannerSystem : public WorldSystem
{
public:
    explicit PathPlannerSystem(World* world);
    ~PathPlannerSystem() override;

    void Update(float dt, float realDt, uint32_t pass) override;

    PathPlannerHelperLogic& GetHelperLogic() noexcept { return m_logic; }
    const PathPlannerHelperLogic& GetHelperLogic() const noexcept { return m_logic; }
    PathPlannerData* GetPathPlannerData() const noexcept { return m_logic.GetPathPlannerData(); }
    FormationData* GetFormations() const noexcept { return m_formations; }
    bool GetShowPathChanges() const noexcept { return m_showPathChanges; }

private:
    // An air wave's path from its spline; a name already registered keeps
    // its path.
    void RegisterAirPathHandler();
    void CreateAirPath(const CreateAirPathMsg& message);

    PathPlannerHelperLogic m_logic;
    FormationData* m_formations = nullptr;
    bool m_showPathChanges = false;
};
} // namespace Tarvik
