#pragma once
// Entities carried by others at the points of their skeletons (bones and
// attachments, such as a transport's hook), as the entity service and the
// transport waves make and hang them.
#include "varn/UtfString.h"
#include "varn/entity/Entity.h"

#include <cstdint>

namespace Tarvik
{
class World;

// The blueprint's entity made where the carrier's attachment is now, given
// the named team (and its descendants, TeamFromName). A carrier
// without skeleton or without that attachment is reported and the entity
// made at the origin; a missing blueprint is reported and nothing made.
Varn::Entity SpawnAtAttachment(World& world, const Varn::UtfString& blueprint, Varn::Entity carrier,
                               const Varn::UtfString& attachment, const Varn::UtfString& team);
// The entity hangs right at the carrier's bone or attachment of that name:
// its node's own offset and turn are dropped, its scale kept. Reported and
// nothing done without skeleton, point or node.
void HangOnAttachment(World& world, Varn::Entity entity, Varn::Entity carrier, const Varn::UtfString& name);
// The state the entity's script starts in; nothing without a script.
void SetInitialScriptState(World& world, Varn::Entity entity, const Varn::UtfString& state);
} // namespace Tarvik
