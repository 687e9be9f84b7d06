#include "varn/graphics/compositor/CompositorScriptParser.h"

namespace Varn
{
void CompositorScriptParser::AddListener(Listener* listener)
{
    if (listener != nullptr)
        m_listeners.insert(listener);
}
} // namespace Varn
