#include "varn/sound/AudioFile.h"

#include "varn/base/Errors.h"

namespace Varn
{
void AudioFile::MarkInvalid()
{
    if (enable_logs)
        Log("Audio file is not valid", VARN_SOURCE, __LINE__);
    m_metadata = nullptr;
}
} // namespace Varn
