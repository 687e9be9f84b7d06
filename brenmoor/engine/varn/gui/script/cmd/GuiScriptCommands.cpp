#include "varn/gui/script/cmd/GuiScriptCommands.h"

#include "varn/base/Tokenize.h"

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
} // namespace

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
} // namespace Varn
