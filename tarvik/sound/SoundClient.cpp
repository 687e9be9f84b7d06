#include "tarvik/sound/SoundClient.h"

#include "tarvik/app/TarvikApp.h"
#include "tarvik/app/cmd/CmdArgs.h"
#include "tarvik/sound/SoundMsgs.h"
#include "varn/app/config/Config.h"
#include "varn/app/console/Console.h"
#include "varn/base/Errors.h"
#include "varn/entity/SoundManager.h"
#include "varn/graphics/CameraProxy.h"
#include "varn/serialization/TypeId.h"
#include "varn/sound/AudioBase.h"
#include "varn/sound/PlatformMusicPlayerBase.h"
#include "varn/sound/SoundLibrary.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace Tarvik
{
namespace
{
constexpr float EPSILON = 1.1920929e-7f;
constexpr const char* EARS_MODEL_KEY = "snd_ears_model";
constexpr const char* OPTIMAL_OFFSET_KEY = "snd_ears_optimal_offset";
constexpr const char* LFE_GAIN_KEY = "snd_lfe_gain";

void PrintLine(const char* line)
{
    Varn::Console::Instance().Print(Varn::UtfString(line));
}

// The rotation that takes the unit axes X, Y and Z to x, y and z (an
// orthonormal right-handed basis).
Varn::Math::Quaternion<float> FromAxes(const Varn::Math::Vector3<float>& x,
                                       const Varn::Math::Vector3<float>& y,
                                       const Varn::Math::Vector3<float>& z)
{
    // Matrix columns x, y, z: m[row][column].
    const float m00 = x.x, m01 = y.x, m02 = z.x;
    const float m10 = x.y, m11 = y.y, m12 = z.y;
    const float m20 = x.z, m21 = y.z, m22 = z.z;
    const float trace = m00 + m11 + m22;
    Varn::Math::Quaternion<float> q;
    if (trace > 0.0f)
    {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = Varn::Math::Quaternion<float>(0.25f * s, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s);
    }
    else if (m00 > m11 && m00 > m22)
    {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = Varn::Math::Quaternion<float>((m21 - m12) / s, 0.25f * s, (m01 + m10) / s, (m02 + m20) / s);
    }
    else if (m11 > m22)
    {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = Varn::Math::Quaternion<float>((m02 - m20) / s, (m01 + m10) / s, 0.25f * s, (m12 + m21) / s);
    }
    else
    {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = Varn::Math::Quaternion<float>((m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, 0.25f * s);
    }
    return q;
}

void NormaliseIfLong(Varn::Math::Vector3<float>& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > EPSILON)
        v = Varn::Math::Vector3<float>(v.x / length, v.y / length, v.z / length);
}
} // namespace

SoundClient::SoundClient(Varn::SoundLibrary* library, Varn::SoundManager* sounds)
    : m_audio(library != nullptr ? library->GetAudio() : Varn::IntrusivePtr<Varn::AudioBase>()),
      m_library(library), m_sounds(sounds)
{
}

SoundClient::~SoundClient()
{
    if (m_audio)
        m_audio->ClearListeners();
    if (Varn::Config* config = Varn::Config::Instance())
    {
        for (uint64_t handle : m_keyCallbacks)
            config->UnregisterCallback(handle);
    }
}

Varn::PlatformMusicPlayerBase* SoundClient::GetMusicPlayer() const
{
    return m_library != nullptr ? m_library->GetMusicPlayer() : nullptr;
}

void SoundClient::RegisterConsoleCommands()
{
    RegisterHandler(Varn::GetTypeId<SoundMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        const SoundMsg& sound = static_cast<const SoundMsg&>(message);
                        const Varn::IdString id(sound.m_sound.c_str());
                        const Varn::Entity entity(sound.m_entity);
                        if (sound.m_action == SoundMsg::PLAY)
                        {
                            if (!entity.IsValid())
                            {
                                if (m_library != nullptr)
                                    m_library->QueuePlay(id, Varn::AudioBus::SFX);
                            }
                            else if (m_sounds != nullptr)
                                m_sounds->QueueSound(id, entity, Varn::IdString(), Varn::IdString());
                        }
                        else if (sound.m_action == SoundMsg::STOP)
                        {
                            if (!entity.IsValid())
                            {
                                if (m_library != nullptr)
                                    m_library->StopAllInstances(id);
                            }
                            else if (m_sounds != nullptr)
                                m_sounds->StopSound(id, entity, Varn::IdString(), Varn::IdString());
                        }
                    });
    RegisterHandler(Varn::GetTypeId<MusicVolumeMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        if (Varn::PlatformMusicPlayerBase* player = GetMusicPlayer())
                            player->SetVolume(static_cast<const MusicVolumeMsg&>(message).m_volume);
                    });
    RegisterHandler(Varn::GetTypeId<MusicPlaylistChangeMsg>(),
                    [this](Varn::Cms::Message& message)
                    {
                        if (Varn::PlatformMusicPlayerBase* player = GetMusicPlayer())
                        {
                            player->SelectPlaylist(
                                static_cast<const MusicPlaylistChangeMsg&>(message).m_playlist, 2.0f);
                            player->Resume();
                        }
                    });
    RegisterHandler(Varn::GetTypeId<MusicPauseMsg>(),
                    [this](Varn::Cms::Message&)
                    {
                        if (Varn::PlatformMusicPlayerBase* player = GetMusicPlayer())
                            player->Pause();
                    });
    RegisterHandler(Varn::GetTypeId<MusicResumeMsg>(),
                    [this](Varn::Cms::Message&)
                    {
                        if (Varn::PlatformMusicPlayerBase* player = GetMusicPlayer())
                            player->Resume();
                    });

    RegisterHandler(Varn::GetTypeId<EarsModeMsg>(), [this](Varn::Cms::Message& message)
                    { OnEarsModeMsg(static_cast<const EarsModeMsg&>(message)); });

    Varn::Config* config = Varn::Config::Instance();
    if (config == nullptr)
        return;
    for (uint64_t& handle : m_keyCallbacks)
        config->UnregisterCallback(handle);
    m_keyCallbacks[0] = config->RegisterCallback(EARS_MODEL_KEY, [this](const Varn::UtfString& value)
                                                 { OnEarsModelChanged(value); });
    m_keyCallbacks[1] = config->RegisterCallback(OPTIMAL_OFFSET_KEY, [this](const Varn::UtfString& value)
                                                 { OnEarsOptimalOffsetChanged(value); });
    m_keyCallbacks[2] = config->RegisterCallback(LFE_GAIN_KEY, [this](const Varn::UtfString& value)
                                                 { OnLfeGainChanged(value); });

    Varn::UtfString value;
    config->GetString(EARS_MODEL_KEY, value, Varn::UtfString("error"));
    OnEarsModelChanged(value);
    config->GetString(OPTIMAL_OFFSET_KEY, value, Varn::UtfString("error"));
    OnEarsOptimalOffsetChanged(value);
}

void SoundClient::OnEarsModeMsg(const EarsModeMsg& message)
{
    const Varn::IdString mode(message.m_mode);
    if (mode == Varn::IdString("optimal"))
        m_earsModel.store(EARS_OPTIMAL, std::memory_order_relaxed);
    else if (mode == Varn::IdString("camera"))
        m_earsModel.store(EARS_CAMERA, std::memory_order_relaxed);
    else if (mode == Varn::IdString("ship"))
        m_earsModel.store(EARS_SHIP, std::memory_order_relaxed);
    else
        Varn::Log((Varn::UtfString("SoundClient: unknown listener mode \"") + mode.GetString() + "\"").c_str(),
                  VARN_SOURCE, __LINE__);
}

void SoundClient::OnEarsModelChanged(const Varn::UtfString& value)
{
    const std::string text(value.c_str());
    if (text == "optimal")
        m_earsModel.store(EARS_OPTIMAL, std::memory_order_relaxed);
    else if (text == "camera")
        m_earsModel.store(EARS_CAMERA, std::memory_order_relaxed);
    else if (text == "ship")
        m_earsModel.store(EARS_SHIP, std::memory_order_relaxed);
    else
        PrintLine("Syntax: snd_ears_model <optimal|camera|ship>");
}

void SoundClient::OnEarsOptimalOffsetChanged(const Varn::UtfString& value)
{
    // Every blank separates a part: two blanks in a row make an empty one.
    std::vector<std::string> parts(1);
    for (const char c : std::string(value.c_str()))
    {
        if (c == ' ')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    float xyz[3];
    if (parts.size() != 3 || !ParseFloatWord(Varn::UtfString(parts[0].c_str()), xyz[0]) ||
        !ParseFloatWord(Varn::UtfString(parts[1].c_str()), xyz[1]) ||
        !ParseFloatWord(Varn::UtfString(parts[2].c_str()), xyz[2]))
    {
        PrintLine("Syntax: snd_ears_optimal_offset X Y Z");
        return;
    }
    m_offsetX.store(xyz[0], std::memory_order_relaxed);
    m_offsetY.store(xyz[1], std::memory_order_relaxed);
    m_offsetZ.store(xyz[2], std::memory_order_relaxed);
}

void SoundClient::OnLfeGainChanged(const Varn::UtfString& value)
{
    float gain = 0.0f;
    if (!ParseFloatWord(value, gain))
    {
        PrintLine("Syntax: snd_lfe_gain <value>");
        return;
    }
    if (m_audio)
        m_audio->SetLowFrequencyGain(gain);
}

Varn::Math::Vector3<float> SoundClient::GetOptimalOffset() const
{
    return Varn::Math::Vector3<float>(m_offsetX.load(std::memory_order_relaxed),
                                      m_offsetY.load(std::memory_order_relaxed),
                                      m_offsetZ.load(std::memory_order_relaxed));
}

Varn::AudioObject3d SoundClient::PlaceListener(uint32_t model, const Varn::Math::Vector3<float>& offset,
                                               const Varn::Math::Vector3<float>& position,
                                               const Varn::Math::Quaternion<float>& orientation)
{
    Varn::AudioObject3d listener;
    if (model == EARS_CAMERA)
    {
        listener.position = position;
        listener.orientation = orientation;
        return listener;
    }
    if (model != EARS_OPTIMAL)
        return listener;

    const Varn::Math::Vector3<float> back = orientation * Varn::Math::Vector3<float>(0.0f, 0.0f, 1.0f);
    Varn::Math::Vector3<float> heading(back.x, back.y, 0.0f);
    if (std::fabs(heading.x) <= EPSILON && std::fabs(heading.y) <= EPSILON)
        heading = Varn::Math::Vector3<float>(1.0f, 0.0f, 0.0f);
    else
        NormaliseIfLong(heading);
    Varn::Math::Vector3<float> side(-heading.y, heading.x, 0.0f);
    NormaliseIfLong(side);
    listener.orientation = FromAxes(side, Varn::Math::Vector3<float>(0.0f, 0.0f, 1.0f), heading);
    const Varn::Math::Vector3<float> shifted = orientation * offset;
    listener.position =
        Varn::Math::Vector3<float>(position.x + shifted.x, position.y + shifted.y, position.z + shifted.z);
    return listener;
}

void SoundClient::UpdateListeners(float /*dt*/, const Varn::Vector<const Varn::CameraProxy*>& cameras)
{
    if (!m_audio)
        return;
    m_audio->ClearListeners();
    const uint32_t model = GetEarsModel();
    const Varn::Math::Vector3<float> offset = GetOptimalOffset();
    for (const Varn::CameraProxy* camera : cameras)
    {
        if (camera == nullptr || !camera->IsActive())
            continue;
        m_audio->AddListener(
            PlaceListener(model, offset, camera->GetDerivedPosition(), camera->GetDerivedOrientation()));
    }
}

void BackgroundSoundOverrider::Enable()
{
    Enable(TarvikApp::GetSoundLibrary());
}

void BackgroundSoundOverrider::Disable()
{
    Disable(TarvikApp::GetSoundLibrary());
}

void BackgroundSoundOverrider::Enable(Varn::SoundLibrary* library)
{
    if (Varn::enable_logs)
        Varn::Log("BackgroundSoundOverrider::Enable", VARN_SOURCE, __LINE__);
    float sfx = 1.0f;
    float dialogSfx = 0.8f;
    if (Varn::Config* config = Varn::Config::Instance())
    {
        config->GetFloat("volume_sfx", sfx, 1.0f);
        config->GetFloat("dialog_max_volume_sfx", dialogSfx, 0.8f);
    }
    if (library == nullptr)
        return;
    if (Varn::PlatformMusicPlayerBase* player = library->GetMusicPlayer())
        player->BeginDialog();
    if (dialogSfx < sfx && library->GetAudio())
        library->GetAudio()->SetSfxVolume(dialogSfx);
}

void BackgroundSoundOverrider::Disable(Varn::SoundLibrary* library)
{
    if (Varn::enable_logs)
        Varn::Log("BackgroundSoundOverrider::Disable", VARN_SOURCE, __LINE__);
    float sfx = 1.0f;
    if (Varn::Config* config = Varn::Config::Instance())
        config->GetFloat("volume_sfx", sfx, 1.0f);
    if (library == nullptr)
        return;
    if (Varn::PlatformMusicPlayerBase* player = library->GetMusicPlayer())
        player->EndDialog();
    if (library->GetAudio())
        library->GetAudio()->SetSfxVolume(sfx);
}
} // namespace Tarvik
