#include "varn/gui/overlay/SoundGui.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "varn/IdString.h"
#include "varn/gui/GuiDatabase.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/gui/definition/GuiGroupDef.h"
#include "varn/sound/AudioBase.h"
#include "varn/sound/AudioEmitter.h"
#include "varn/sound/PlatformMusicPlayerBase.h"
#include "varn/sound/SoundDef.h"

namespace Varn
{
namespace
{
UtfString Printf(const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return UtfString(text);
}

const char* SoundName(const AudioSource* source)
{
    if (source == nullptr || source->GetDef() == nullptr)
        return "";
    return IdString::GetString(source->GetDef()->m_name.GetValue());
}

UtfString GainText(float gain)
{
    return Printf(" * %.2f (%.1fdB)", double(gain), double(20.0f * std::log10(gain)));
}

GuiTextLine* FindText(GuiItem* parent, const char* name)
{
    auto* group = dynamic_cast<GuiGroup*>(parent);
    return group != nullptr ? dynamic_cast<GuiTextLine*>(group->FindChild(IdString(name))) : nullptr;
}
} // namespace

SoundGui::SoundGui(AudioBase* audio) : m_audio(audio), m_emitterDef(nullptr) {}

SoundGui::~SoundGui() = default;

GuiGroup* SoundGui::CreateGui(GuiScene& scene)
{
    return CreateInstance(scene, GUI_NAME, GUI_NAME);
}

void SoundGui::OnSceneChange(GuiScene*)
{
    if (m_emitterDef == nullptr)
    {
        GuiDatabase* database = GuiDatabase::Instance();
        if (database != nullptr && database->HasDefinition(GUI_NAME))
        {
            if (const auto* root = dynamic_cast<const GuiGroupDef*>(database->GetDefinition(GUI_NAME)))
                m_emitterDef = root->GetChildDef("prefab.emitter");
        }
    }
    // The markers belong to the scene being left.
    m_markers.clear();
}

void SoundGui::OnHide()
{
    m_sources.clear();
    m_positions.clear();
}

UtfString SoundGui::ComposeText()
{
    AudioBase& audio = *m_audio;
    UtfString text =
        Printf("Master|SFX,Music,Dialog  %.2f| %.2f, %.2f, %.2f\n", double(audio.GetMasterVolume()),
               double(audio.GetSfxVolume()), double(audio.GetMusicVolume()), double(audio.GetDialogVolume()));
    if (const IntrusivePtr<PlatformMusicPlayerBase>& player = audio.GetMusicPlayer())
        text += player->GetDebugText();
    text += "\n";

    std::lock_guard<std::recursive_mutex> lock(audio.GetLock());
    if (audio.GetListenerCount() == 0)
    {
        const auto list = [&text](const char* heading, const Vector<IntrusivePtr<AudioSource>>& sources)
        {
            if (sources.empty())
                return;
            text += heading;
            for (const IntrusivePtr<AudioSource>& source : sources)
                text += SoundName(source.get()) + GainText(source->GetVolume()) + "\n";
        };
        list("STREAMS:\n", audio.GetStreamedSources());
        list("PRELOADED:\n", audio.GetBufferSources());
    }

    const uint32_t channels = audio.GetOutputChannelCount();
    for (const auto& entry : audio.GetEmitters())
    {
        const AudioEmitter& emitter = *entry.second;
        const Math::Vector3<float>& at = emitter.position;
        if (emitter.GetSourceCount() == 0)
        {
            m_sources.push_back(nullptr);
            m_positions.push_back(at);
            continue;
        }
        for (uint64_t i = 0; i < emitter.GetSourceCount(); ++i)
        {
            AudioSource* source = emitter.GetSource(i);
            m_sources.push_back(source);
            m_positions.push_back(at);
            text += Printf("%32s (%6.1f;%6.1f;%5.1f)", SoundName(source), double(at.x), double(at.y),
                           double(at.z));
            text += Printf(" dist=%.1f", double(emitter.distance));
            text += Printf(" FreqR=%.1f",
                           double(source->GetBaseFrequencyRatio() * source->GetRuntimeFrequencyRatio()));
            text += " mtx{";
            // A one-channel source: entry c of its level matrix feeds output c.
            const AudioVoice* voice = source->GetVoice().get();
            float sum = 0.0f;
            for (uint32_t c = 0; c < channels; ++c)
            {
                const float coefficient =
                    voice != nullptr && c < AudioVoice::LEVEL_MATRIX_SIZE ? voice->levelMatrix[c] : 0.0f;
                sum += coefficient;
                text += Printf(" %.3f", double(coefficient));
            }
            text += " } mtx.sum=" + Printf("%.2f", double(sum)) + GainText(source->GetVolume()) + "\n";
        }
    }
    return Printf("Emitters: %d, spacial sources: %d\n", int(audio.GetEmitterCount()),
                  int(m_sources.size())) +
           text;
}

void SoundGui::PlaceMarkers(const GuiMatrix4& view, const GuiMatrix4& projection)
{
    GuiGroup* group = GetGroup();
    if (m_emitterDef != nullptr)
    {
        while (m_markers.size() < m_sources.size())
        {
            GuiItem* marker = group->CreateItem(*m_emitterDef, Printf("m%d", int(m_markers.size())), nullptr);
            if (marker == nullptr)
                break;
            m_markers.push_back(marker);
        }
    }
    for (size_t i = 0; i < m_markers.size(); ++i)
    {
        GuiItem* marker = m_markers[i];
        if (i >= m_sources.size())
        {
            if (marker->IsVisible())
                marker->SetVisible(false);
            continue;
        }
        const Math::Vector2<float> screen = GuiUtils::ProjectToScreen(m_positions[i], view, projection);
        marker->SetRelativePosition(
            Math::Vector2<float>((screen.x + 1.0f) / 2.0f, 1.0f - (screen.y + 1.0f) / 2.0f));
        if (GuiTextLine* name = FindText(marker, "sound_id"))
            name->SetText(SoundName(m_sources[i]));
        if (GuiTextLine* gain = FindText(marker, "gain"))
            gain->SetText(UtfString());
        if (!marker->IsVisible())
            marker->SetVisible(true);
    }
}

void SoundGui::ShowListeners()
{
    GuiGroup* group = GetGroup();
    const uint32_t count = m_audio->GetListenerCount();
    for (uint32_t i = 0; i < 2 && i < count; ++i)
    {
        const AudioObject3d& listener = m_audio->GetListener(i);
        const UtfString line =
            Printf("Listener#%u: (%.1f; %.1f; %.1f) Rot#%u: (%.3f; %.3f; %.3f; %.3f)", i,
                   double(listener.position.x), double(listener.position.y), double(listener.position.z), i,
                   double(listener.orientation.w), double(listener.orientation.x),
                   double(listener.orientation.y), double(listener.orientation.z));
        if (GuiTextLine* text = FindText(group, i == 0 ? "listener0" : "listener1"))
            text->SetText(line);
    }
}

void SoundGui::Update(float, const GuiMatrix4& view, const GuiMatrix4& projection)
{
    if (!IsShown() || m_audio == nullptr)
        return;
    m_sources.clear();
    m_positions.clear();
    const UtfString text = ComposeText();
    if (GetGroup() == nullptr)
        return;
    PlaceMarkers(view, projection);
    if (GuiTextLine* panel = FindText(GetGroup(), "text"))
        panel->SetText(text);
    std::lock_guard<std::recursive_mutex> lock(m_audio->GetLock());
    ShowListeners();
}
} // namespace Varn
