#pragma once
// What the intro and the outro do alike: a campaign's movie with its sound
// track and timed subtitles, the music paused meanwhile, every key and
// button heard through an input listener of the application's. A
// downloadable campaign's variant replaces the definition's movie, the
// subtitles and the sound; the default ones come back for the main story.
#include "tarvik/menu/screen/Subtitles.h"
#include "varn/RefCounter.h"
#include "varn/UtfString.h"
#include "varn/menu/Menu.h"
#include "varn/input/InputListener.h"

namespace Varn
{
class AudioSource;
class GuiMovie;
class SoundLibrary;
namespace Cms
{
class Node;
} // namespace Cms
} // namespace Varn

namespace Tarvik
{
class PlayerInfoCollection;

// What a campaign's intro or outro shows instead of the default one.
struct MovieVariant
{
    const char* material;
    const char* subtitles;
    const char* sound;
};

// The variant of the campaign, or null for the default movie.
const MovieVariant* FindIntroVariant(const Varn::UtfString& campaign);
const MovieVariant* FindOutroVariant(const Varn::UtfString& campaign);

// The leading player's current campaign, read under the collection's lock;
// empty without a leading player.
Varn::UtfString LeadingCampaign(PlayerInfoCollection& players);

class StoryMovieScreen : public Varn::MenuScreen, public Varn::InputListener
{
public:
    static constexpr const char* SUBTITLE_ITEM = "subtitle";

    const Subtitles& GetSubtitles() const { return m_subtitles; }

protected:
    // sounds: the library of the sound track (the game's when null).
    StoryMovieScreen(const char* name, const char* movieItem, const char* subtitleFile, const char* sound,
                     PlayerInfoCollection& players, Varn::SoundLibrary* sounds);
    ~StoryMovieScreen() override;

    // Starts listening and the movie of the leading player's campaign: the
    // variant's material on the movie item, its subtitles and sound track
    // (the defaults without one), the music paused, the subtitles started on
    // "subtitle". True when a variant was played.
    bool StartMovie(const MovieVariant* (*findVariant)(const Varn::UtfString& campaign));
    // Stops the sound track (when one plays) and resumes the music.
    void StopSoundTrack();
    void StopListening();
    // Whether the movie item's clip has played to its end.
    virtual bool IsMovieDone() const;

    PlayerInfoCollection& m_players;
    Subtitles m_subtitles;
    Varn::GuiMovie* m_movie = nullptr;

private:
    void LoadSubtitles(const char* file);
    Varn::SoundLibrary* Sounds() const;

    const char* m_movieItem;
    const char* m_defaultSubtitles;
    const char* m_defaultSound;
    Varn::SoundLibrary* m_sounds;
    Varn::IntrusivePtr<Varn::AudioSource> m_sound;
    // The file the subtitles were read from last.
    Varn::UtfString m_subtitleFile;
};
} // namespace Tarvik
