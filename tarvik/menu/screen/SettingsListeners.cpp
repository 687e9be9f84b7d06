#include "tarvik/menu/screen/SettingsListeners.h"

#include "tarvik/menu/screen/SettingsMenuScreen.h"
#include "varn/app/config/Config.h"
#include "varn/base/Errors.h"
#include "varn/gui/Dictionary.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiScene.h"
#include "varn/sound/AudioSource.h"
#include "varn/sound/SoundLibrary.h"

#include <cmath>
#include <cstdlib>

namespace Tarvik
{
namespace
{
const char* const LISTENER_TAB_HEADER = "settings_group";
const char* const LISTENER_ADVANCED_TAB = "advance_graphics";

// The row of an option: option, the row's content group, its mask, the row.
Varn::UtfString SettingsRowKey(const Varn::GuiItem& option)
{
    const Varn::GuiItem* item = &option;
    for (int up = 0; up < 3 && item != nullptr; ++up)
        item = item->GetParent();
    return item != nullptr ? item->GetName() : Varn::UtfString();
}

struct SettingsVolumeKey
{
    const char* key;
    void (Varn::AudioBase::*setBus)(float);
};
const SettingsVolumeKey LISTENER_VOLUME_KEYS[] = {{"volume_music", &Varn::AudioBase::SetMusicVolume},
                                                  {"volume_sfx", &Varn::AudioBase::SetSfxVolume},
                                                  {"volume_dialog", &Varn::AudioBase::SetDialogVolume}};

// The sample each volume slider plays at its new volume, and its bus.
struct SettingsVolumePreview
{
    const char* key;
    const char* sound;
    Varn::AudioBus bus;
};
const SettingsVolumePreview LISTENER_VOLUME_PREVIEWS[] = {
    {"volume_music", nullptr, Varn::AudioBus::MUSIC},
    {"volume_sfx", "machines/tower_build", Varn::AudioBus::SFX},
    {"volume_dialog", "voice_over/generic/dialog_pilot_air_support_ready", Varn::AudioBus::DIALOG}};

const SettingsVolumePreview* FindVolumePreview(const Varn::UtfString& key)
{
    for (const SettingsVolumePreview& preview : LISTENER_VOLUME_PREVIEWS)
        if (key == preview.key)
            return &preview;
    return nullptr;
}

Varn::Config::CallbackHandle g_settingsVolumeCallbacks[3] = {
    Varn::Config::INVALID_CALLBACK, Varn::Config::INVALID_CALLBACK, Varn::Config::INVALID_CALLBACK};
} // namespace

void GuiSettingsScrolllistEventListener::OnSelected(Varn::GuiNavNode& node, bool selected)
{
    const Varn::UtfString value = node.GetItem().GetName();
    const Varn::UtfString key = SettingsRowKey(node.GetItem());
    if (!selected || key.empty() || key == LISTENER_TAB_HEADER)
        return;
    // A row's machine selects its chosen option again whenever the row
    // takes the focus: that is no new choice.
    if (m_screen->GetPendingValue(key) == value)
        return;
    if (key == "languages")
    {
        if (Varn::Dictionary* dictionary = Varn::Dictionary::Instance())
            dictionary->SetLanguage(value);
        m_scene->RefreshTextItems();
    }
    else if (key == "graphic_preset")
        m_screen->ApplyGraphicPreset(value);
    else if (key == "difficulty" && m_screen->IsInMission())
    {
        SettingsListEntry entry;
        m_screen->SetDifficultyPopup(FindSettingsListEntry(key, entry) && value != entry.m_defaultValue);
    }
    if (m_screen->GetCurrentTab() == LISTENER_ADVANCED_TAB)
        m_screen->SetPresetCustom();
    m_screen->SetPendingValue(key, value);
}

bool GuiSettingsScrolllistEventListener::OnAccept(Varn::GuiNavNode& node, int32_t targetState,
                                                  const Varn::GuiInputDevice& device)
{
    (void)targetState;
    (void)device;
    if (SettingsRowKey(node.GetItem()) != LISTENER_TAB_HEADER)
        return false;
    m_screen->SelectTab(&node);
    m_screen->RequestListFocus();
    return true;
}

GuiSettingsSliderEventListener::GuiSettingsSliderEventListener(SettingsMenuScreen& screen,
                                                               Varn::SoundLibrary* sounds)
    : m_screen(&screen), m_soundLibrary(sounds), m_previewSound()
{
}

GuiSettingsSliderEventListener::~GuiSettingsSliderEventListener()
{
    m_previewSound = Varn::IntrusivePtr<Varn::AudioSource>();
}

void GuiSettingsSliderEventListener::StopPreview()
{
    if (m_previewSound && m_soundLibrary != nullptr)
        m_soundLibrary->Stop(m_previewSound);
    m_previewSound = Varn::IntrusivePtr<Varn::AudioSource>();
}

void GuiSettingsSliderEventListener::OnSelected(Varn::GuiNavNode& node, bool selected)
{
    (void)selected;
    if (FindVolumePreview(node.GetName()) != nullptr)
        StopPreview();
}

void GuiSettingsSliderEventListener::OnValueChanged(Varn::GuiSliderNode& slider)
{
    const Varn::UtfString& key = slider.GetName();
    // Steps add up the floats' rounding (1 - 0.1 - 0.1 is 0.79999995): kept
    // to six decimals, two steps down from 1 are the 0.8 the player sees.
    const float value = static_cast<float>(std::round(static_cast<double>(slider.GetValue()) * 1e6) / 1e6);
    if (key == "mouse_sensitivity")
    {
        // Felt at once; back writes the value of the screen's entry again.
        if (Varn::Config* config = Varn::Config::Instance())
            config->SetFloat(key, value);
        return;
    }
    const SettingsVolumePreview* preview = FindVolumePreview(key);
    if (preview != nullptr && m_soundLibrary != nullptr)
    {
        const Varn::IntrusivePtr<Varn::AudioBase> audio = m_soundLibrary->GetAudio();
        if (audio)
        {
            for (const SettingsVolumeKey& volume : LISTENER_VOLUME_KEYS)
                if (key == volume.key)
                    (audio.get()->*volume.setBus)(value);
        }
        // Every step starts the sample again from its beginning.
        StopPreview();
        if (preview->sound != nullptr)
            m_previewSound = m_soundLibrary->Play(Varn::IdString(preview->sound), preview->bus);
    }
    m_screen->SetPendingSliderValue(key, value);
}

bool GuiSettingsEventListener::OnAccept(Varn::GuiNavNode& node, int32_t targetState,
                                        const Varn::GuiInputDevice& device)
{
    (void)targetState;
    (void)device;
    const Varn::UtfString& name = node.GetName();
    if (name == "button_confirm")
        return m_screen->Confirm();
    if (name == "button_back")
        return m_screen->GoBack();
    m_screen->OpenSubScreen(name);
    return true;
}

void ApplyVolumeSettings(Varn::SoundLibrary& library)
{
    const Varn::IntrusivePtr<Varn::AudioBase> audio = library.GetAudio();
    const Varn::Config* config = Varn::Config::Instance();
    if (!audio || config == nullptr)
        return;
    for (const SettingsVolumeKey& volume : LISTENER_VOLUME_KEYS)
    {
        float value = 1.0f;
        config->GetValue<float>(volume.key, value, 1.0f);
        (audio.get()->*volume.setBus)(value);
    }
}

void BindVolumeSettings(std::atomic<Varn::SoundLibrary*>& holder, Varn::SoundLibrary* library)
{
    holder.store(library, std::memory_order_release);
    Varn::Config* config = Varn::Config::Instance();
    if (config == nullptr)
        return;
    if (library != nullptr)
    {
        ApplyVolumeSettings(*library);
        if (Varn::enable_logs && library->GetAudio())
            Varn::Log(Varn::UtfString::Format("Volumes: music %g, effects %g, speech %g",
                                              static_cast<double>(library->GetAudio()->GetMusicVolume()),
                                              static_cast<double>(library->GetAudio()->GetSfxVolume()),
                                              static_cast<double>(library->GetAudio()->GetDialogVolume()))
                          .c_str(),
                      VARN_SOURCE, __LINE__);
    }
    for (size_t index = 0; index < 3; ++index)
    {
        const SettingsVolumeKey volume = LISTENER_VOLUME_KEYS[index];
        std::atomic<Varn::SoundLibrary*>* slot = &holder;
        config->UnregisterCallback(g_settingsVolumeCallbacks[index]);
        g_settingsVolumeCallbacks[index] = config->RegisterCallback(
            volume.key,
            [slot, volume](const Varn::UtfString& text)
            {
                Varn::SoundLibrary* current = slot->load(std::memory_order_acquire);
                if (current == nullptr || !current->GetAudio())
                    return;
                (current->GetAudio().get()->*volume.setBus)(static_cast<float>(std::atof(text.c_str())));
            });
    }
}

void UnbindVolumeSettings()
{
    Varn::Config* config = Varn::Config::Instance();
    for (Varn::Config::CallbackHandle& handle : g_settingsVolumeCallbacks)
    {
        if (config != nullptr && handle != Varn::Config::INVALID_CALLBACK)
            config->UnregisterCallback(handle);
        handle = Varn::Config::INVALID_CALLBACK;
    }
}
} // namespace Tarvik
