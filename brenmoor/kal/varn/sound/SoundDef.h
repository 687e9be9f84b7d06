#pragma once
// The records of the sound definition scripts: what a sound name plays and
// how (SoundDef), and the groups sounds belong to (SoundGroupDef).
#include <cstdint>

#include "varn/IdString.h"
#include "varn/UtfString.h"
#include "varn/container/Vector.h"

namespace Varn
{
// The production status of a sound; the authors' bookkeeping only.
enum class SoundDefStatus : int32_t
{
    MISSING = 0,
    PLACEHOLDER = 1,
    BETA = 2,
    RC = 3
};

// True exactly for "1", "yes", "true" and "on" (case-sensitive).
bool StringToBool(const char* text);

class SoundDef
{
public:
    SoundDef() = default;
    explicit SoundDef(IdString name) : m_name(name) {}

    // Appends the file unless the list holds it already; a duplicate is
    // logged as a warning and gives false.
    bool AddFile(const UtfString& file);
    // The index of the status text ("missing", "placeholder", "beta", "rc");
    // MISSING for any other text.
    static int32_t ParseStatus(const char* text);
    // The status texts, in value order.
    static const char* GetStatusText(int32_t status);

    IdString m_name;
    // The group the sound belongs to; the empty id for none.
    IdString m_group;
    float m_gain = 1.0f;
    bool m_looping = false;
    bool m_streaming = true;
    float m_freqRatio = 1.0f;
    // Whether frequency changes made while the sound plays reach its voice.
    bool m_freqRatioRuntimeControl = true;
    // With the rolloff, chooses the sound's distance curve.
    float m_referenceDistance = 1.0f;
    float m_rolloffFactor = 1.0f;
    uint16_t m_bufferSizeMultiplier = 1;
    // Live sources of this definition allowed in its group; 0 for no limit.
    uint16_t m_instanceLimit = 0;
    // The files to choose from, in the order first met, each once.
    Vector<UtfString> m_files;
    UtfString m_description;
    UtfString m_notes;
    int32_t m_status = static_cast<int32_t>(SoundDefStatus::MISSING);
};

enum class SoundGroupType : int32_t
{
    // Each sound of the group plays on its own emitter.
    DIRECT = 0,
    // Near instances of one sound share an emitter of the virtual scene.
    VIRTUAL = 1
};

class SoundGroupDef
{
public:
    // Kept for the callers that name the kinds through the record.
    static constexpr SoundGroupType DIRECT = SoundGroupType::DIRECT;
    static constexpr SoundGroupType VIRTUAL = SoundGroupType::VIRTUAL;

    SoundGroupDef() = default;
    explicit SoundGroupDef(IdString name) : m_name(name) {}
    SoundGroupDef(IdString name, SoundGroupType type) : m_name(name), m_type(type) {}

    IdString m_name;
    SoundGroupType m_type = SoundGroupType::DIRECT;
    // Live sources the group allows; 0 for no limit.
    uint32_t m_maxCount = 0;
    // Read from virtual groups; nothing plays by it.
    int32_t m_voices = 0;
    // Virtual groups: the radius within which instances share an emitter;
    // -1 when not given.
    float m_patternRange = -1.0f;
};
} // namespace Varn
