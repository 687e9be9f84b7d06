#include "tarvik/gameplay/system/path/PathInfo.h"

#include "tarvik/core/GameConstants.h"
#include "tarvik/gameplay/hud/HudMsgs.h"

#include "varn/serialization/TypeRegistry.h"

#include <utility>

namespace Tarvik
{
const char* const UNNAMED_PATH_NAME = "error___this_path_has_no_name";

PathInfoDataMsg::PathInfoDataMsg() : m_pathName(UNNAMED_PATH_NAME), m_splineName(INVALID_SPLINE_NAME) {}

PathInfoDataMsg::PathInfoDataMsg(const Varn::UtfString& pathName, int32_t pathType, uint32_t movementTypes,
                                 Varn::Vector<int32_t>& widths, const Varn::UtfString& splineName)
    : PathInfoDataMsg(pathName, pathType, movementTypes, widths, splineName, Varn::IdString())
{
}

PathInfoDataMsg::PathInfoDataMsg(const Varn::UtfString& pathName, int32_t pathType, uint32_t movementTypes,
                                 Varn::Vector<int32_t>& widths, const Varn::UtfString& splineName,
                                 Varn::IdString materialName)
    : m_pathName(pathName), m_splineName(splineName), m_materialName(materialName), m_pathType(pathType),
      m_movementTypes(movementTypes), m_pathWidth(std::move(widths))
{
    // A moved-from vector is empty by the container's guarantee; say so anyway,
    // since callers rely on it.
    widths.clear();
}

PathInfoDataMsg::PathInfoDataMsg(const Varn::UtfString& pathName, int32_t pathType, uint32_t movementTypes,
                                 Varn::Vector<int32_t>& widths)
    : PathInfoDataMsg(pathName, pathType, movementTypes, widths, Varn::UtfString(INVALID_SPLINE_NAME))
{
}
} // namespace Tarvik

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Tarvik::PathInfoDataMsg>()
{
    using Tarvik::PathInfoDataMsg;
    TypeDesc* type = Get().GetOrRegister<PathInfoDataMsg>();
    type->AddField("path_name", &PathInfoDataMsg::m_pathName);
    type->AddField("path_type", &PathInfoDataMsg::m_pathType);
    type->AddField("path_width", &PathInfoDataMsg::m_pathWidth);
    type->AddField("path_points", &PathInfoDataMsg::m_pathPoints);
    type->AddField("spline_name", &PathInfoDataMsg::m_splineName);
    type->AddField("material_name", &PathInfoDataMsg::m_materialName);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::PointInfo>()
{
    using Tarvik::PointInfo;
    TypeDesc* type = Get().GetOrRegister<PointInfo>();
    type->AddField("point", &PointInfo::m_point);
    type->AddField("type", &PointInfo::m_type);
    type->AddField("edge_size", &PointInfo::m_edgeSize);
    type->AddField("predicted", &PointInfo::m_predicted);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::WaveInfo>()
{
    using Tarvik::WaveInfo;
    TypeDesc* type = Get().GetOrRegister<WaveInfo>();
    type->AddField("wave_name", &WaveInfo::m_waveName);
    type->AddField("units_info", &WaveInfo::m_unitsInfo);
    type->UpdateCompoundFlag();
}

template <>
void TypeRegistry::RegisterFields<Tarvik::WavesInfoMsg>()
{
    using Tarvik::WavesInfoMsg;
    TypeDesc* type = Get().GetOrRegister<WavesInfoMsg>();
    type->AddField("waves_info", &WavesInfoMsg::m_wavesInfo);
    type->UpdateCompoundFlag();
}

namespace
{
void RegisterPathInfoRecords()
{
    TypeRegistry::RegisterFields<Tarvik::PathInfoDataMsg>();
    TypeRegistry::RegisterFields<Tarvik::PointInfo>();
    TypeRegistry::RegisterFields<Tarvik::WaveInfo>();
    TypeRegistry::RegisterFields<Tarvik::WavesInfoMsg>();
}
} // namespace
} // namespace Varn

VARN_STARTUP_REGISTRATION(Varn::RegisterPathInfoRecords)
