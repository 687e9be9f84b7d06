#include "varn/StringStream.h"

namespace Varn
{
UtfString StringStream::Str() const
{
    const auto text = str();
    return UtfString(text.data(), text.size());
}
} // namespace Varn
