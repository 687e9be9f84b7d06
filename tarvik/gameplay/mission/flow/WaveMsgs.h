#pragma once
// The messages waves send about their units: no further unit will join a
// path, and a unit leaves its wave without being destroyed.
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/entity/Entity.h"

namespace Tarvik
{
// The named path gets no further unit from its wave.
class CheckLastUnitSpawnedMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("CheckLastUnitSpawnedMsg")
    explicit CheckLastUnitSpawnedMsg(const Varn::UtfString& pathName) : m_pathName(pathName) {}

    Varn::UtfString m_pathName;
};

// The unit no longer counts for the running wave that receives this.
class RemoveUnitFromWaveMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("RemoveUnitFromWaveMsg")
    explicit RemoveUnitFromWaveMsg(Varn::Entity unit) : m_unit(unit) {}

    Varn::Entity m_unit;
};
} // namespace Tarvik
