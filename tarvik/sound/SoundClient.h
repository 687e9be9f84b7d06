#pragma once
// The game's sound client: a routed node of the local server state that
// turns sound and music messages into calls on the sound library, the entity
// sound system and the music player, and places the audio listeners (the
// "ears") from the active cameras every frame. Three configuration keys
// steer it: snd_ears_model, snd_ears_optimal_offset and snd_lfe_gain.
//
// Handlers and the listener update run on the local server state's thread;
// the key callbacks run where the configuration store calls them.
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/cms/Node.h"
#include "varn/container/Vector.h"
#include "varn/math/Quaternion.h"
#include "varn/math/Vector.h"
#include "varn/sound/AudioObject3d.h"

#include <atomic>
#include <cstdint>

namespace Varn
{
class AudioBase;
class CameraProxy;
class PlatformMusicPlayerBase;
class SoundLibrary;
class SoundManager;
} // namespace Varn

namespace Tarvik
{
class EarsModeMsg;

class SoundClient : public Varn::Cms::Node
{
public:
    VARN_SELF_AWARE_TYPE("SoundClient")

    // Where the listener of a camera goes.
    enum EarsModel : uint32_t
    {
        // At the optimal offset from the camera, facing its horizontal
        // viewing direction, upright on the world's Z axis.
        EARS_OPTIMAL = 0,
        // At the camera, turned as it is.
        EARS_CAMERA = 1,
        // At the world's origin, unturned.
        EARS_SHIP = 2
    };

    // Plays through the library's back end; the entity sound system may be
    // null (no world): sounds on entities are then dropped.
    SoundClient(Varn::SoundLibrary* library, Varn::SoundManager* sounds);
    // Clears the listeners and removes the key callbacks.
    ~SoundClient() override;

    // The message handlers and the key callbacks; the current ears model and
    // offset are applied (an unset key prints its syntax line).
    void RegisterConsoleCommands();
    // One listener per active camera, rebuilt from scratch.
    void UpdateListeners(float dt, const Varn::Vector<const Varn::CameraProxy*>& cameras);

    // A script's choice of the listener model, by the id of its name.
    void OnEarsModeMsg(const EarsModeMsg& message);

    // The key callbacks: each takes the key's new value.
    void OnEarsModelChanged(const Varn::UtfString& value);
    void OnEarsOptimalOffsetChanged(const Varn::UtfString& value);
    void OnLfeGainChanged(const Varn::UtfString& value);

    uint32_t GetEarsModel() const noexcept { return m_earsModel.load(std::memory_order_relaxed); }
    Varn::Math::Vector3<float> GetOptimalOffset() const;

    // The listener of a camera at position, turned by orientation.
    static Varn::AudioObject3d PlaceListener(uint32_t model, const Varn::Math::Vector3<float>& offset,
                                             const Varn::Math::Vector3<float>& position,
                                             const Varn::Math::Quaternion<float>& orientation);

private:
    Varn::PlatformMusicPlayerBase* GetMusicPlayer() const;

    Varn::IntrusivePtr<Varn::AudioBase> m_audio;
    Varn::SoundLibrary* m_library;
    Varn::SoundManager* m_sounds;
    std::atomic<uint32_t> m_earsModel{EARS_OPTIMAL};
    // Written by the key callback, read by the listener update.
    std::atomic<float> m_offsetX{0.0f};
    std::atomic<float> m_offsetY{0.0f};
    std::atomic<float> m_offsetZ{-50.0f};
    // The watchers of the three keys, removed by their handles.
    uint64_t m_keyCallbacks[3] = {};
};

// Lowers the effects and ducks the music while a dialog (or the mission
// failed screen) shows; Disable restores the configured effects volume.
class BackgroundSoundOverrider
{
public:
    // The application's sound library.
    static void Enable();
    static void Disable();
    static void Enable(Varn::SoundLibrary* library);
    static void Disable(Varn::SoundLibrary* library);
};
} // namespace Tarvik
