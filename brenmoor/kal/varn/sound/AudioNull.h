#pragma once
// The silent back end: accepts everything, plays nothing, never fails.
#include "varn/sound/AudioBase.h"

namespace Varn
{
class AudioNull : public AudioBase
{
public:
    explicit AudioNull(const IntrusivePtr<FileSystemAbstract>& fileSystem);
};
} // namespace Varn
