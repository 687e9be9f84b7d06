#include "varn/sound/AudioNull.h"

namespace Varn
{
// No voice is ever created, so the limit is 0.
AudioNull::AudioNull(const IntrusivePtr<FileSystemAbstract>& fileSystem) : AudioBase(fileSystem, 0) {}
} // namespace Varn
