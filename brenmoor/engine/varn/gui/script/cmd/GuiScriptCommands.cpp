#include "varn/gui/script/cmd/GuiScriptCommands.h"

#include "varn/base/Errors.h"
#include "varn/base/Tokenize.h"
#include "varn/gui/GuiGroup.h"
#include "varn/gui/GuiItem.h"
#include "varn/gui/GuiMovie.h"
#include "varn/gui/GuiUtils.h"
#include "varn/gui/animations/GuiAnimationTimelineDef.h"
#include "varn/gui/animations/GuiAnimationsSystem.h"
#include "varn/ogre/video/TheoraVideoClip.h"
#include "varn/sound/SoundLibrary.h"

namespace Varn
{
namespace
{
const IdString PLAY_ANIM("gui_play_anim");
const IdString PLAY_STOP("gui_play_stop");
const IdString WAIT("wait");
const IdString SOUND_PLAY("sound_play");
const IdString SET_VISIBLE("set_visible");
const IdString PLAY_MOVIE("play_movie");

// Every single blank separates: two in a row give an empty word.
Vector<UtfString> Words(const PTree& node)
{
    return Tokenize(node.Value(), " ", false);
}

// Still to play: not stopped, its item there and plays left.
bool IsRunning(const IntrusivePtr<GuiAnimation>& animation)
{
    return animation && !animation->IsStopped() && animation->GetItem() != nullptr &&
           animation->GetParams().m_loops != 0;
}

template <typename Def>
const Def* As(const GuiScriptCommandDef& definition)
{
    return dynamic_cast<const Def*>(&definition);
}
} // namespace

GuiItem* ResolveScriptItemPath(GuiItem* item, const UtfString& path)
{
    if (item == nullptr)
        return nullptr;
    if (path == "this" || path == ".")
        return item;
    GuiItem* current = item;
    for (const UtfString& part : Tokenize(path, "@", true))
    {
        if (part.empty())
            continue;
        if (part == "..")
        {
            current = current->GetParent();
            if (current == nullptr)
                return nullptr;
            continue;
        }
        // A part met at an item that holds no children is passed over.
        if (!current->IsGroup())
            continue;
        GuiItem* child = static_cast<GuiGroup*>(current)->FindChild(IdString(part));
        if (child == nullptr)
        {
            GuiUtils::LogOptional("GUI script error: Child not found - " + part + " in - " +
                                      current->GetPath(nullptr),
                                  VARN_SOURCE, __LINE__);
            return nullptr;
        }
        current = child;
    }
    return current;
}

GuiScriptCommandAnimStart::GuiScriptCommandAnimStart(const GuiScriptCommandAnimStartDef& definition,
                                                     GuiItem* item)
{
    GuiItem* target = ResolveScriptItemPath(item, definition.m_itemPath);
    if (target == nullptr)
        return;
    GuiAnimationPlayParams params;
    params.m_loops = definition.m_times;
    params.m_reverse = definition.m_reverse;
    params.m_hold = definition.m_keepLastFrame;
    params.m_randomStart = definition.m_random;
    params.m_timeScale = definition.m_speed;
    const GuiAnimationTimelineDef* timeline = target->GetAnimations();
    const GuiAnimationDef* transformation =
        timeline != nullptr ? timeline->GetAnimation(definition.m_animationName, false) : nullptr;
    const GuiAnimationDef* texture =
        timeline != nullptr ? timeline->GetAnimation(definition.m_animationName, true) : nullptr;
    if (transformation == nullptr && texture == nullptr)
    {
        GuiUtils::LogOptional("Error: Unable to get animation: " + definition.m_animationName +
                                  " in: " + target->GetName(),
                              VARN_SOURCE, __LINE__);
        return;
    }
    if (transformation != nullptr)
        m_transformation = target->StartAnimation(*transformation, params);
    if (texture != nullptr)
        m_texture = target->StartAnimation(*texture, params);
}

void GuiScriptCommandAnimStart::Finish()
{
    if (IsRunning(m_transformation))
        m_transformation->Finish();
    if (IsRunning(m_texture))
        m_texture->Finish();
}

bool GuiScriptCommandAnimStart::Step(float dt)
{
    (void)dt;
    return !IsRunning(m_transformation) && !IsRunning(m_texture);
}

void GuiScriptCommandAnimStart::Abort()
{
    if (IsRunning(m_transformation))
        m_transformation->Stop();
    if (IsRunning(m_texture))
        m_texture->Stop();
}

GuiScriptCommandAnimStop::GuiScriptCommandAnimStop(const GuiScriptCommandAnimStopDef& definition,
                                                   GuiItem* item)
{
    if (GuiItem* target = ResolveScriptItemPath(item, definition.m_itemPath))
        target->StopAnimation(definition.m_animationName);
}

bool GuiScriptCommandAnimStop::Step(float dt)
{
    (void)dt;
    return true;
}

GuiScriptCommandWait::GuiScriptCommandWait(const GuiScriptCommandWaitDef& definition)
    : m_secondsLeft(definition.m_seconds)
{
}

bool GuiScriptCommandWait::Step(float dt)
{
    m_secondsLeft -= dt;
    // A wait that does not parse to a number (NaN) is over at once.
    return !(m_secondsLeft > 0.0f);
}

GuiScriptCommandSoundPlay::GuiScriptCommandSoundPlay(const GuiScriptCommandSoundPlayDef& definition,
                                                     SoundLibrary* library)
    : m_library(library), m_sound(definition.m_sound)
{
    if (m_library == nullptr)
        GuiUtils::LogOptional("Warning: Unable to play sound. SoundLibrary is undefined.", VARN_SOURCE,
                              __LINE__);
}

bool GuiScriptCommandSoundPlay::Step(float dt)
{
    (void)dt;
    if (!m_started && m_library != nullptr)
    {
        // Queued: the thread that drains the library's queue plays it.
        m_library->QueuePlay(m_sound, AudioBus::SFX);
    }
    m_started = true;
    return true;
}

GuiScriptCommandSetVisible::GuiScriptCommandSetVisible(const GuiScriptCommandSetVisibleDef& definition,
                                                       GuiItem* item)
{
    if (GuiItem* target = ResolveScriptItemPath(item, definition.m_itemPath))
        target->SetVisible(definition.m_visible);
}

bool GuiScriptCommandSetVisible::Step(float dt)
{
    (void)dt;
    return true;
}

GuiScriptCommandPlayMovie::GuiScriptCommandPlayMovie(const GuiScriptCommandPlayMovieDef& definition,
                                                     GuiItem* item)
    : m_scriptItem(item), m_itemPath(definition.m_itemPath)
{
    GuiItem* target = ResolveScriptItemPath(item, m_itemPath);
    if (target == nullptr)
        return;
    if (dynamic_cast<GuiMovie*>(target) == nullptr)
    {
        GuiUtils::LogOptional("Error: item " + target->GetName() + " is not movie type!", VARN_SOURCE,
                              __LINE__);
        return;
    }
    m_hasMovie = true;
}

GuiItem* GuiScriptCommandPlayMovie::Movie() const
{
    return m_hasMovie ? ResolveScriptItemPath(m_scriptItem, m_itemPath) : nullptr;
}

bool GuiScriptCommandPlayMovie::Step(float dt)
{
    (void)dt;
    auto* movie = dynamic_cast<GuiMovie*>(Movie());
    if (movie == nullptr)
        return true;
    TheoraVideoClip* clip = movie->GetClip();
    if (!m_started)
    {
        m_started = true;
        movie->SetVisible(true);
        movie->Play();
        return clip == nullptr || clip->GetAutoRestart();
    }
    if (clip != nullptr && !clip->IsDone())
        return false;
    movie->Pause();
    movie->SetVisible(false);
    return true;
}

GuiScriptCommandAnimStartDef::GuiScriptCommandAnimStartDef() : GuiScriptCommandAnimDef(PLAY_ANIM) {}

bool GuiScriptCommandAnimStartDef::Parse(const PTree& node)
{
    Vector<UtfString> words = Words(node);
    if (words.size() < 2)
        return false;
    m_itemPath = words[0];
    m_animationName = words[1];
    while (words.size() < 6)
        words.emplace_back("1");
    m_times = TextToInt(words[2]);
    m_reverse = words[3] == "1" || words[3] == "reverse";
    m_random = words[4] == "1" || words[4] == "random";
    m_speed = TextToFloat(words[5]);
    if (!(m_speed > 0.0f))
        m_speed = 1.0f;
    return true;
}

void GuiScriptCommandAnimStartDef::Write(PTree& node) const
{
    node.SetValue(m_itemPath + " " + m_animationName + " " + UtfString::FromInt(m_times) + " " +
                  (m_reverse ? "reverse" : "forward") + " " + (m_random ? "random" : "normal") + " " +
                  FloatToText(m_speed));
}

GuiScriptCommandAnimStopDef::GuiScriptCommandAnimStopDef() : GuiScriptCommandAnimDef(PLAY_STOP) {}

bool GuiScriptCommandAnimStopDef::Parse(const PTree& node)
{
    const Vector<UtfString> words = Words(node);
    if (words.size() < 2)
        return false;
    m_itemPath = words[0];
    m_animationName = words[1];
    return true;
}

void GuiScriptCommandAnimStopDef::Write(PTree& node) const
{
    node.SetValue(m_itemPath + " " + m_animationName);
}

GuiScriptCommandWaitDef::GuiScriptCommandWaitDef() : GuiScriptCommandDef(WAIT) {}

bool GuiScriptCommandWaitDef::Parse(const PTree& node)
{
    m_seconds = TextToFloat(node.Value());
    return true;
}

void GuiScriptCommandWaitDef::Write(PTree& node) const
{
    node.SetValue(FloatToText(m_seconds));
}

GuiScriptCommandSoundPlayDef::GuiScriptCommandSoundPlayDef() : GuiScriptCommandDef(SOUND_PLAY) {}

bool GuiScriptCommandSoundPlayDef::Parse(const PTree& node)
{
    m_sound = IdString(node.Value());
    return true;
}

void GuiScriptCommandSoundPlayDef::Write(PTree& node) const
{
    node.SetValue(m_sound.GetString());
}

GuiScriptCommandSetVisibleDef::GuiScriptCommandSetVisibleDef() : GuiScriptCommandDef(SET_VISIBLE) {}

bool GuiScriptCommandSetVisibleDef::Parse(const PTree& node)
{
    const Vector<UtfString> words = Words(node);
    if (words.size() < 2)
        return false;
    m_itemPath = words[0];
    m_visible = words[1] == "1";
    return true;
}

void GuiScriptCommandSetVisibleDef::Write(PTree& node) const
{
    node.SetValue(m_itemPath + (m_visible ? " 1" : " 0"));
}

GuiScriptCommandPlayMovieDef::GuiScriptCommandPlayMovieDef() : GuiScriptCommandDef(PLAY_MOVIE) {}

bool GuiScriptCommandPlayMovieDef::Parse(const PTree& node)
{
    const Vector<UtfString> words = Words(node);
    if (words.empty())
        return false;
    m_itemPath = words[0];
    return true;
}

void GuiScriptCommandPlayMovieDef::Write(PTree& node) const
{
    node.SetValue(m_itemPath);
}

IntrusivePtr<GuiScriptCommandDef> GuiScriptCommandAnimFactory::CreateDef(IdString name) const
{
    if (name == PLAY_ANIM)
        return IntrusivePtr<GuiScriptCommandDef>(new GuiScriptCommandAnimStartDef());
    if (name == PLAY_STOP)
        return IntrusivePtr<GuiScriptCommandDef>(new GuiScriptCommandAnimStopDef());
    return nullptr;
}

IntrusivePtr<GuiScriptCommandDef> GuiScriptCommandWaitFactory::CreateDef(IdString name) const
{
    return name == WAIT ? IntrusivePtr<GuiScriptCommandDef>(new GuiScriptCommandWaitDef()) : nullptr;
}

IntrusivePtr<GuiScriptCommandDef> GuiScriptCommandSoundPlayFactory::CreateDef(IdString name) const
{
    return name == SOUND_PLAY ? IntrusivePtr<GuiScriptCommandDef>(new GuiScriptCommandSoundPlayDef())
                              : nullptr;
}

IntrusivePtr<GuiScriptCommandDef> GuiScriptCommandSetVisibleFactory::CreateDef(IdString name) const
{
    return name == SET_VISIBLE ? IntrusivePtr<GuiScriptCommandDef>(new GuiScriptCommandSetVisibleDef())
                               : nullptr;
}

IntrusivePtr<GuiScriptCommandDef> GuiScriptCommandPlayMovieFactory::CreateDef(IdString name) const
{
    return name == PLAY_MOVIE ? IntrusivePtr<GuiScriptCommandDef>(new GuiScriptCommandPlayMovieDef())
                              : nullptr;
}

std::unique_ptr<GuiScriptCommand>
GuiScriptCommandAnimFactory::CreateCommand(const GuiScriptCommandDef& definition, GuiItem* item) const
{
    if (const auto* start = As<GuiScriptCommandAnimStartDef>(definition))
        return std::unique_ptr<GuiScriptCommand>(new GuiScriptCommandAnimStart(*start, item));
    if (const auto* stop = As<GuiScriptCommandAnimStopDef>(definition))
        return std::unique_ptr<GuiScriptCommand>(new GuiScriptCommandAnimStop(*stop, item));
    return nullptr;
}

std::unique_ptr<GuiScriptCommand>
GuiScriptCommandWaitFactory::CreateCommand(const GuiScriptCommandDef& definition, GuiItem* item) const
{
    (void)item;
    const auto* wait = As<GuiScriptCommandWaitDef>(definition);
    return wait != nullptr ? std::unique_ptr<GuiScriptCommand>(new GuiScriptCommandWait(*wait)) : nullptr;
}

std::unique_ptr<GuiScriptCommand>
GuiScriptCommandSoundPlayFactory::CreateCommand(const GuiScriptCommandDef& definition, GuiItem* item) const
{
    (void)item;
    const auto* play = As<GuiScriptCommandSoundPlayDef>(definition);
    return play != nullptr
               ? std::unique_ptr<GuiScriptCommand>(new GuiScriptCommandSoundPlay(*play, m_library))
               : nullptr;
}

std::unique_ptr<GuiScriptCommand>
GuiScriptCommandSetVisibleFactory::CreateCommand(const GuiScriptCommandDef& definition, GuiItem* item) const
{
    const auto* visible = As<GuiScriptCommandSetVisibleDef>(definition);
    return visible != nullptr
               ? std::unique_ptr<GuiScriptCommand>(new GuiScriptCommandSetVisible(*visible, item))
               : nullptr;
}

std::unique_ptr<GuiScriptCommand>
GuiScriptCommandPlayMovieFactory::CreateCommand(const GuiScriptCommandDef& definition, GuiItem* item) const
{
    const auto* movie = As<GuiScriptCommandPlayMovieDef>(definition);
    return movie != nullptr ? std::unique_ptr<GuiScriptCommand>(new GuiScriptCommandPlayMovie(*movie, item))
                            : nullptr;
}
} // namespace Varn
