#pragma once
// The field lists of the message records, which the engine's type
// registration runs at start-up.
#include "varn/cms/Message.h"
#include "varn/serialization/TypeRegistry.h"

namespace Varn
{
// "Message": no fields; its values carry their dynamic type.
template <>
void TypeRegistry::RegisterFields<Cms::Message>();
// "RoutableMessage": "senderId", "receiverId", "msg" (held by IntrusivePtr), "eta".
template <>
void TypeRegistry::RegisterFields<Cms::RoutableMessage>();
} // namespace Varn
