#include "varn/container/Hash.h"

#include "varn/HashString.h"
#include "varn/IdString.h"
#include "varn/UtfString.h"

namespace Varn
{
std::size_t StlHash<IdString>::operator()(const IdString& id) const noexcept
{
    return static_cast<std::size_t>(static_cast<uint32_t>(id.GetValue()));
}

std::size_t StlHash<UtfString>::operator()(const UtfString& text) const noexcept
{
    // HashString stops at the first zero byte.
    return static_cast<std::size_t>(::HashString(text.c_str()));
}
} // namespace Varn
