// The sound library's reading of the definition scripts and its precache.
#include <climits>
#include <cstdlib>

#include "varn/base/Errors.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/sound/AudioManager.h"
#include "varn/sound/SoundDb.h"
#include "varn/sound/SoundLibrary.h"

namespace Varn
{
namespace
{
// The library's lines carry the library's name.
constexpr const char* LIBRARY_SOURCE = "kal/varn/sound/SoundLibrary";

// The C library's atoi without its undefined overflow: out-of-range text
// gives the nearest int.
int32_t TextToInt(const char* text)
{
    const long value = std::strtol(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

float TextToFloat(const char* text)
{
    return std::strtof(text, nullptr);
}

PlatformMusicPlayerBase* MusicPlayerOf(const SoundLibrary& library)
{
    AudioManager* manager = library.GetAudioManager();
    AudioBase* audio = manager != nullptr ? manager->GetAudio() : nullptr;
    return audio != nullptr ? audio->GetMusicPlayer().get() : nullptr;
}
} // namespace

bool SoundLibrary::ParseDefinitionScript(SoundLibrary& library, SeekableStream& stream)
{
    PTree tree;
    const bool clean = PTreeReaderKvp(tree).Read(stream);
    SoundDb* db = SoundDb::Instance();
    if (db == nullptr)
    {
        Log("Error: sound definitions read before the sound database exists", VARN_SOURCE, __LINE__);
        return false;
    }
    for (const PTree::Child& entry : tree)
    {
        if (entry.first == "sound")
            ParseSoundBlock(*db, entry.second.Value(), entry.second);
        else if (entry.first == "playlist")
            ParsePlaylistBlock(library, entry.second.Value(), entry.second);
        else if (entry.first == "group")
            ParseGroupBlock(*db, entry.second.Value(), entry.second);
    }
    return clean;
}

void SoundLibrary::ParseSoundBlock(SoundDb& db, const UtfString& name, const PTree& block)
{
    SoundDef* def = db.AddSoundDef(IdString(name));
    if (def == nullptr)
        return;
    for (const PTree::Child& entry : block)
    {
        const UtfString& key = entry.first;
        const char* value = entry.second.Value().c_str();
        if (key == "audio_file")
            def->AddFile(entry.second.Value());
        else if (key == "random_file")
        {
            for (const PTree::Child& file : entry.second)
                def->AddFile(file.second.Value());
        }
        else if (key == "looping")
            def->m_looping = StringToBool(value);
        else if (key == "streaming")
            def->m_streaming = StringToBool(value);
        else if (key == "gain")
            def->m_gain = TextToFloat(value);
        else if (key == "bufferSizeMultiplier")
            def->m_bufferSizeMultiplier = static_cast<uint16_t>(TextToInt(value));
        else if (key == "rolloffFactor")
            def->m_rolloffFactor = TextToFloat(value);
        else if (key == "referenceDistance")
            def->m_referenceDistance = TextToFloat(value);
        else if (key == "group")
            def->m_group = IdString(entry.second.Value());
        else if (key == "description")
            def->m_description = entry.second.Value();
        else if (key == "notes")
            def->m_notes = entry.second.Value();
        else if (key == "status")
            def->m_status = SoundDef::ParseStatus(value);
        else if (key == "freq_ratio")
            def->m_freqRatio = TextToFloat(value);
        else if (key == "freq_ratio_runtime_control")
            def->m_freqRatioRuntimeControl = StringToBool(value);
        else if (key == "instance_limit")
            def->m_instanceLimit = static_cast<uint16_t>(TextToInt(value));
    }
}

void SoundLibrary::ParsePlaylistBlock(SoundLibrary& library, const UtfString& name, const PTree& block)
{
    PlatformMusicPlayerBase* player = MusicPlayerOf(library);
    if (player == nullptr)
        return;
    player->AddPlaylist(name);
    for (const PTree::Child& entry : block)
    {
        if (entry.first == "add_file")
            player->AddFile(name, entry.second.Value());
        else if (entry.first == "gain")
            player->SetPlaylistGain(name, TextToFloat(entry.second.Value().c_str()));
    }
}

void SoundLibrary::ParseGroupBlock(SoundDb& db, const UtfString& name, const PTree& block)
{
    SoundGroupDef* group = db.AddGroupDef(IdString(name));
    if (group == nullptr)
        return;
    for (const PTree::Child& entry : block)
    {
        const UtfString& key = entry.first;
        const PTree& value = entry.second;
        if (key == "type")
        {
            if (value.Value() == "virtual")
            {
                group->m_type = SoundGroupType::VIRTUAL;
                const int32_t voices = value.GetInt("voices", 0);
                if (voices > 0)
                    group->m_voices = voices;
                if (!value.GetValue("pattern", "").empty())
                {
                    const float range = value.GetFloat("pattern.range", 0.0f);
                    if (range > 0.0f)
                        group->m_patternRange = range;
                }
            }
            else if (value.Value() == "direct")
                group->m_type = SoundGroupType::DIRECT;
        }
        else if (key == "max_count")
            group->m_maxCount = static_cast<uint32_t>(TextToInt(value.Value().c_str()));
    }
}

void SoundLibrary::Precache()
{
    if (PlatformMusicPlayerBase* player = MusicPlayerOf(*this))
        player->Attach(this);
    if (enable_logs)
        Log("Audio precache...", LIBRARY_SOURCE, __LINE__);
    if (m_manager != nullptr)
        m_manager->PrecacheAll();
}

void SoundLibrary::LoadMetadataPrecache(const char* path)
{
    if (enable_logs)
        Log("Audio metadata precache...", LIBRARY_SOURCE, __LINE__);
    AudioBase* audio = m_manager != nullptr ? m_manager->GetAudio() : nullptr;
    IntrusivePtr<SeekableStream> stream;
    if (audio != nullptr && audio->GetFileSystem())
        stream = audio->GetFileSystem()->Open(UtfString(path));
    if (!stream)
    {
        if (enable_logs)
            Log((UtfString("Missing audio metadata precache file: ") + path).c_str(), LIBRARY_SOURCE,
                __LINE__);
        return;
    }
    PTree tree;
    PTreeReaderKvp(tree).Read(*stream);
    if (AudioLoader* loader = audio->GetLoader())
        loader->ImportMetadata(tree);
    if (enable_logs)
        Log("Audio metadata precache end.", LIBRARY_SOURCE, __LINE__);
}
} // namespace Varn
