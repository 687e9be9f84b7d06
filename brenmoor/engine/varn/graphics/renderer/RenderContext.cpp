#include "varn/graphics/renderer/RenderContext.h"

namespace Varn
{
RenderContext::NamedTexture RenderContext::FindNamedTexture(const std::string& name) const
{
    const auto found = m_namedTextures.find(name);
    return found != m_namedTextures.end() ? found->second : NamedTexture();
}
} // namespace Varn
