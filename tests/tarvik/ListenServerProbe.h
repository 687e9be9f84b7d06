#pragma once
// Stands in for the server's state in tests: counts the resumes that menus
// and screens ask of it.
#include "tarvik/app/AppStateMsgs.h"
#include "varn/cms/Node.h"

namespace VarnTest
{
class ListenServerProbe : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("ListenServerState")
    ListenServerProbe()
    {
        RegisterHandler(Varn::GetTypeId<Tarvik::ResumeGameMsg>(),
                        [this](Varn::Cms::Message&) { ++m_resumed; });
    }
    int m_resumed = 0;
};
} // namespace VarnTest
