#pragma once
// The common base of the application state machine and its states: both are
// routing nodes, reference counted and held through IntrusivePtr.
#include "varn/cms/Node.h"

namespace Varn
{
class AppStateTask : public Cms::Node
{
};
} // namespace Varn
