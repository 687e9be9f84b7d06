#pragma once
// The audio back end: the one object through which the engine plays sound.
// The application holds exactly one; the silent back end stands in whenever
// no device can be used.
#include <cstdint>

#include "varn/RefCounter.h"
#include "varn/base/FileSystemAbstract.h"
#include "varn/sound/SoundSettings.h"

namespace Varn
{
class AudioBase : public RefCounter
{
public:
    // Sound files are read through the file system; at most voiceLimit voices play at once.
    AudioBase(const IntrusivePtr<FileSystemAbstract>& fileSystem, uint16_t voiceLimit);
    ~AudioBase() override;
    AudioBase(const AudioBase&) = delete;
    AudioBase& operator=(const AudioBase&) = delete;

    // 0 on success, non-zero when the back end cannot play.
    virtual int32_t Init(const SoundSettings& settings);
    // Once per platform update, with the seconds since the previous one.
    virtual void Update(float dt);
    virtual void Shutdown();

    const IntrusivePtr<FileSystemAbstract>& GetFileSystem() const { return m_fileSystem; }
    uint16_t GetVoiceLimit() const { return m_voiceLimit; }

private:
    IntrusivePtr<FileSystemAbstract> m_fileSystem;
    uint16_t m_voiceLimit;
};
} // namespace Varn
