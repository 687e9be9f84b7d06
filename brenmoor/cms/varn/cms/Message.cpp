#include "varn/cms/MessageFields.h"

namespace Varn
{
template <>
void TypeRegistry::RegisterFields<Cms::Message>()
{
    Get().GetOrRegister<Cms::Message>()->m_flags |= TYPE_SELF_AWARE;
}

template <>
void TypeRegistry::RegisterFields<Cms::RoutableMessage>()
{
    TypeDesc* type = Get().GetOrRegister<Cms::RoutableMessage>();
    type->AddField("senderId", &Cms::RoutableMessage::m_senderId);
    type->AddField("receiverId", &Cms::RoutableMessage::m_receiverId);
    type->AddField("msg", &Cms::RoutableMessage::m_msg);
    type->AddField("eta", &Cms::RoutableMessage::m_eta);
    type->UpdateCompoundFlag();
}
} // namespace Varn
