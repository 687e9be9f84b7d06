#include "varn/graphics/RenderableTypeRegistry.h"

namespace Varn
{
RenderableTypeRegistry& RenderableTypeRegistry::Instance()
{
    static RenderableTypeRegistry registry;
    return registry;
}
} // namespace Varn
