// Temporary: neutral bodies of the declarations whose owners have not
// written them yet, so that everything links meanwhile. Each owner deletes a
// body here when it writes the real one; this file goes when it is empty.
#include "tarvik/gameplay/GameplayManagers.h"
#include "tarvik/gameplay/World.h"
#include "tarvik/gameplay/compound/NodeCompound.h"
#include "tarvik/gameplay/compound/PlayerControllerCompound.h"
#include "tarvik/gameplay/compound/SelectorCompound.h"
#include "tarvik/gameplay/compound/SpaceshipCompound.h"
#include "tarvik/gameplay/compound/SpaceshipStateMachine.h"
#include "tarvik/gameplay/compound/player/PlayerBuildMode.h"
#include "tarvik/gameplay/compound/player/PlayerMode.h"
#include "tarvik/gameplay/weapon/WeaponInstance.h"
#include "varn/entity/component/ArmamentComponents.h"
#include "varn/entity/component/GameComponents.h"
#include "varn/physics/PhysicsQueries.h"

namespace Tarvik
{

} // namespace Tarvik
