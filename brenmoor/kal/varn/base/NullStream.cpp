#include "varn/base/NullStream.h"

namespace Varn
{
namespace
{
// Made at static initialisation (and on first use by an earlier initialiser),
// released at exit.
const IntrusivePtr<NullStream>& Shared()
{
    static const IntrusivePtr<NullStream> instance(new NullStream());
    return instance;
}

const bool s_made = Shared() != nullptr;
} // namespace

NullStream& NullStream::Instance()
{
    return *Shared();
}
} // namespace Varn
