#pragma once
// The definitions of the engine's six GUI script commands and the factories
// that the GUI database registers for them. A definition holds the arguments
// of one command line; the running commands come with the script runner.
#include "varn/gui/script/GuiScriptDef.h"

#include <cstdint>

namespace Varn
{
// The item path and the animation name shared by the two animation commands.
class GuiScriptCommandAnimDef : public GuiScriptCommandDef
{
public:
    using GuiScriptCommandDef::GuiScriptCommandDef;

    UtfString m_itemPath;
    UtfString m_animationName;
};

// "gui_play_anim item animation [times] [reverse] [random] [speed]"
class GuiScriptCommandAnimStartDef : public GuiScriptCommandAnimDef
{
public:
    GuiScriptCommandAnimStartDef();
    bool Parse(const PTree& node) override;
    void Write(PTree& node) const override;

    int32_t m_times = -1;
    bool m_reverse = false;
    bool m_keepLastFrame = true;
    bool m_random = false;
    float m_speed = 1.0f;
};

// "gui_play_stop item animation"
class GuiScriptCommandAnimStopDef : public GuiScriptCommandAnimDef
{
public:
    GuiScriptCommandAnimStopDef();
    bool Parse(const PTree& node) override;
    void Write(PTree& node) const override;
};

// "wait seconds"
class GuiScriptCommandWaitDef : public GuiScriptCommandDef
{
public:
    GuiScriptCommandWaitDef();
    bool Parse(const PTree& node) override;
    void Write(PTree& node) const override;

    float m_seconds = 0.0f;
};

// "sound_play name"
class GuiScriptCommandSoundPlayDef : public GuiScriptCommandDef
{
public:
    GuiScriptCommandSoundPlayDef();
    bool Parse(const PTree& node) override;
    void Write(PTree& node) const override;

    IdString m_sound;
};

// "set_visible item 1|0"
class GuiScriptCommandSetVisibleDef : public GuiScriptCommandDef
{
public:
    GuiScriptCommandSetVisibleDef();
    bool Parse(const PTree& node) override;
    void Write(PTree& node) const override;

    bool m_visible = false;
    UtfString m_itemPath;
};

// "play_movie item"
class GuiScriptCommandPlayMovieDef : public GuiScriptCommandDef
{
public:
    GuiScriptCommandPlayMovieDef();
    bool Parse(const PTree& node) override;
    void Write(PTree& node) const override;

    UtfString m_itemPath;
};

// Makes both animation commands.
class GuiScriptCommandAnimFactory : public GuiScriptCommandFactory
{
public:
    IntrusivePtr<GuiScriptCommandDef> CreateDef(IdString name) const override;
};

class GuiScriptCommandWaitFactory : public GuiScriptCommandFactory
{
public:
    IntrusivePtr<GuiScriptCommandDef> CreateDef(IdString name) const override;
};

class GuiScriptCommandSoundPlayFactory : public GuiScriptCommandFactory
{
public:
    IntrusivePtr<GuiScriptCommandDef> CreateDef(IdString name) const override;
};

class GuiScriptCommandSetVisibleFactory : public GuiScriptCommandFactory
{
public:
    IntrusivePtr<GuiScriptCommandDef> CreateDef(IdString name) const override;
};

class GuiScriptCommandPlayMovieFactory : public GuiScriptCommandFactory
{
public:
    IntrusivePtr<GuiScriptCommandDef> CreateDef(IdString name) const override;
};
} // namespace Varn
