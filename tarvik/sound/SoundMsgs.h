#pragma once
// Routed messages between the game's sound server (the logic's side) and
// the sound client, which plays sounds, drives the music player and asks the
// entity sound system for sounds on entities.
#include "varn/UtfString.h"
#include "varn/cms/Message.h"
#include "varn/entity/Entity.h"
#include "varn/serialization/TypeRegistry.h"

#include <cstdint>

namespace Tarvik
{
// Plays or stops a sound by name: on an entity, or without a position when
// the entity is all ones.
class SoundMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("SoundMsg")

    static constexpr uint8_t PLAY = 0;
    static constexpr uint8_t STOP = 1;

    SoundMsg() = default;
    SoundMsg(uint8_t action, uint32_t entity, const Varn::UtfString& sound, const Varn::UtfString& bone)
        : m_entity(entity), m_sound(sound), m_bone(bone), m_action(action)
    {
    }

    uint32_t m_entity = Varn::Entity::INVALID_ID;
    Varn::UtfString m_sound;
    // Carried along; the client plays the sound at the entity's node.
    Varn::UtfString m_bone;
    // PLAY or STOP; the client drops a message with any other value.
    uint8_t m_action = PLAY;
};

// The music switches to the playlist.
class MusicPlaylistChangeMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("MusicPlaylistChangeMsg")

    MusicPlaylistChangeMsg() = default;
    explicit MusicPlaylistChangeMsg(const Varn::UtfString& playlist) : m_playlist(playlist) {}

    Varn::UtfString m_playlist;
};

// The music player's volume.
class MusicVolumeMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("MusicVolumeMsg")

    MusicVolumeMsg() = default;
    explicit MusicVolumeMsg(float volume) : m_volume(volume) {}

    float m_volume = 1.0f;
};

// The music is to pause.
class MusicPauseMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("MusicPauseMsg")
};

// The music plays on.
class MusicResumeMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("MusicResumeMsg")
};

// The listener model of the sound clients: the id of "optimal", "camera"
// or "ship".
class EarsModeMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("EarsModeMsg")

    EarsModeMsg() = default;
    explicit EarsModeMsg(uint32_t mode) : m_mode(mode) {}

    uint32_t m_mode = 0;
};

// Handled by the sound server: the entity gets the sound in its sound
// component, which the entity sound system plays.
class PlayMsg : public Varn::Cms::Message
{
public:
    VARN_SELF_AWARE_TYPE("PlayMsg")

    PlayMsg() = default;
    PlayMsg(uint32_t entity, const Varn::UtfString& sound) : m_entity(entity), m_sound(sound) {}

    uint32_t m_entity = Varn::Entity::INVALID_ID;
    Varn::UtfString m_sound;
};
} // namespace Tarvik

namespace Varn
{
// The sound and music messages are plain records: no base link, no self-aware
// flag, so the serializers write no type id for them.
// "SoundMsg": "ent", "sndName", "bone", "cmd".
template <>
void TypeRegistry::RegisterFields<Tarvik::SoundMsg>();
// "MusicPlaylistChangeMsg": "playlist".
template <>
void TypeRegistry::RegisterFields<Tarvik::MusicPlaylistChangeMsg>();
// "MusicVolumeMsg": "Volume".
template <>
void TypeRegistry::RegisterFields<Tarvik::MusicVolumeMsg>();
// "MusicPauseMsg" and "MusicResumeMsg": no fields.
template <>
void TypeRegistry::RegisterFields<Tarvik::MusicPauseMsg>();
template <>
void TypeRegistry::RegisterFields<Tarvik::MusicResumeMsg>();
} // namespace Varn
