// The operation tables of the engine's own component types: placement,
// bounds, camera, lights and bookkeeping. ComponentTypes.cpp registers them
// by address.
#include "varn/entity/CompOps.h"
#include "varn/entity/component/AffectorComp.h"
#include "varn/entity/component/BlueprintComp.h"
#include "varn/entity/component/CameraComp.h"
#include "varn/entity/component/IdComp.h"
#include "varn/entity/component/LightComp.h"
#include "varn/entity/component/LocalAabbComp.h"
#include "varn/entity/component/NetRepComp.h"
#include "varn/entity/component/NoSaveComp.h"
#include "varn/entity/component/NodeAnimationComp.h"
#include "varn/entity/component/NodeCullerComp.h"
#include "varn/entity/component/OrientComp.h"
#include "varn/entity/component/OwnershipComp.h"
#include "varn/entity/component/ParentComp.h"
#include "varn/entity/component/PositionComp.h"
#include "varn/entity/component/ScaleComp.h"
#include "varn/entity/component/WorldAabbComp.h"

namespace Varn
{
template struct Component<LightComp>;
template struct Component<NodeCullerComp>;
template struct Component<IdComp>;
template struct Component<BlueprintComp>;
template struct Component<PositionComp>;
template struct Component<OrientComp>;
template struct Component<ScaleComp>;
template struct Component<LocalAabbComp>;
template struct Component<CameraComp>;
template struct Component<AffectorComp>;
template struct Component<OwnershipComp>;
template struct Component<NoSaveComp>;
template struct Component<ParentComp>;
template struct Component<NodeAnimationComp>;
template struct Component<WorldAabbComp>;
template struct Component<NetRepComp>;
} // namespace Varn
