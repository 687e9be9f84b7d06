#include "tarvik/menu/screen/StoryMovieScreen.h"

#include "tarvik/app/TarvikApp.h"
#include "tarvik/core/GameConstants.h"
#include "tarvik/core/PlayerInfo.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiMovie.h"
#include "varn/gui/GuiTextLine.h"
#include "varn/ogre/video/TheoraVideoClip.h"
#include "varn/sound/AudioSource.h"
#include "varn/sound/PlatformMusicPlayerBase.h"
#include "varn/sound/SoundLibrary.h"

namespace Tarvik
{
namespace
{
const MovieVariant INTRO_DLC_1{"menu/movies/intro_dlc_1", "gui/menu/intro_dlc_1.srt", "video/intro_dlc_1"};
const MovieVariant INTRO_DLC_3{"menu/movies/intro_dlc_3", "gui/menu/intro_dlc_3.srt", "video/intro_dlc_3"};
const MovieVariant OUTRO_DLC_1{"menu/movies/outro_dlc_1", "gui/menu/outro_dlc_1.srt", "video/outro_dlc_1"};
const MovieVariant OUTRO_DLC_3{"menu/movies/outro_dlc_3", "gui/menu/outro_dlc_3.srt", "video/outro_dlc_3"};

const MovieVariant* FindVariant(const Varn::UtfString& campaign, const MovieVariant& first,
                                const MovieVariant& third)
{
    if (campaign == EXTRA_CAMPAIGN_1 || campaign == EXTRA_CAMPAIGN_1_MULTIPLAYER)
        return &first;
    if (campaign == EXTRA_CAMPAIGN_3 || campaign == EXTRA_CAMPAIGN_3_MULTIPLAYER)
        return &third;
    return nullptr;
}
} // namespace

const MovieVariant* FindIntroVariant(const Varn::UtfString& campaign)
{
    return FindVariant(campaign, INTRO_DLC_1, INTRO_DLC_3);
}

const MovieVariant* FindOutroVariant(const Varn::UtfString& campaign)
{
    return FindVariant(campaign, OUTRO_DLC_1, OUTRO_DLC_3);
}

Varn::UtfString LeadingCampaign(PlayerInfoCollection& players)
{
    players.Lock();
    const PlayerInfo* leading = players.GetLeadingPlayer();
    Varn::UtfString campaign = leading != nullptr ? leading->GetCurrentCampaignName() : Varn::UtfString();
    players.Unlock();
    return campaign;
}

StoryMovieScreen::StoryMovieScreen(const char* name, const char* movieItem, const char* subtitleFile,
                                   const char* sound, PlayerInfoCollection& players, Varn::SoundLibrary* sounds)
    : Varn::MenuScreen(name), Varn::InputListener(512), m_players(players), m_movieItem(movieItem),
      m_defaultSubtitles(subtitleFile), m_defaultSound(sound), m_sounds(sounds)
{
    SetShowCursor(false);
    LoadSubtitles(subtitleFile);
}

StoryMovieScreen::~StoryMovieScreen()
{
    StopListening();
}

Varn::SoundLibrary* StoryMovieScreen::Sounds() const
{
    return m_sounds != nullptr ? m_sounds : TarvikApp::GetSoundLibrary();
}

void StoryMovieScreen::LoadSubtitles(const char* file)
{
    m_subtitles.Load(Varn::UtfString(file));
    m_subtitleFile = file;
}

bool StoryMovieScreen::StartMovie(const MovieVariant* (*findVariant)(const Varn::UtfString& campaign))
{
    Varn::GuiGroup* root = GetRoot();
    m_movie = root != nullptr ? dynamic_cast<Varn::GuiMovie*>(root->FindChild(Varn::IdString(m_movieItem)))
                              : nullptr;
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->AddInputListener(this);

    const MovieVariant* variant = findVariant(LeadingCampaign(m_players));
    const char* sound = m_defaultSound;
    if (variant != nullptr)
    {
        if (m_movie != nullptr)
            m_movie->SetMaterial(Varn::IdString(variant->material));
        LoadSubtitles(variant->subtitles);
        sound = variant->sound;
    }
    else if (!(m_subtitleFile == m_defaultSubtitles))
    {
        // After a downloadable campaign's movie the main story's own text
        // comes back: its movie would otherwise run under the other's lines.
        LoadSubtitles(m_defaultSubtitles);
    }
    if (Varn::SoundLibrary* sounds = Sounds())
    {
        if (m_sound)
            sounds->Stop(m_sound);
        m_sound = sounds->Play(Varn::IdString(sound), Varn::AudioBus::SFX);
        if (Varn::PlatformMusicPlayerBase* music = sounds->GetMusicPlayer())
            music->Pause();
    }
    Varn::GuiTextLine* text =
        root != nullptr ? dynamic_cast<Varn::GuiTextLine*>(root->FindChild(Varn::IdString(SUBTITLE_ITEM))) : nullptr;
    m_subtitles.Start(text);
    // Nothing shows before the first line's time.
    if (text != nullptr)
        text->SetVisible(false);
    return variant != nullptr;
}

void StoryMovieScreen::StopSoundTrack()
{
    Varn::SoundLibrary* sounds = Sounds();
    if (sounds == nullptr)
        return;
    if (m_sound)
        sounds->Stop(m_sound);
    m_sound = Varn::IntrusivePtr<Varn::AudioSource>();
    if (Varn::PlatformMusicPlayerBase* music = sounds->GetMusicPlayer())
        music->Resume();
}

void StoryMovieScreen::StopListening()
{
    if (Varn::ApplicationAbstract* application = Varn::ApplicationAbstract::GetCurrent())
        application->RemoveInputListener(this);
}

bool StoryMovieScreen::IsMovieDone() const
{
    TheoraVideoClip* clip = m_movie != nullptr ? m_movie->GetClip() : nullptr;
    return clip != nullptr && clip->IsDone();
}
} // namespace Tarvik
