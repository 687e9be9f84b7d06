#pragma once
// The engine's six GUI script commands: their definitions (the arguments of
// one command line), the running commands and the factories that the GUI
// database registers for them.
#include "varn/gui/script/GuiScriptDef.h"

#include <cstdint>

namespace Varn
{
class GuiAnimation;
class SoundLibrary;

// The item a command's path names, walked from the script's item: "this" or
// "." is the item itself; otherwise the parts between "@" go to the parent
// ("..") or to the child of that name. Null (logged) when a child is missing
// or the walk passes the top.
GuiItem* ResolveScriptItemPath(GuiItem* item, const UtfString& path);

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

// "gui_play_anim": starts the transformation and the texture animation of
// that name on the item; done when neither has plays left.
class GuiScriptCommandAnimStart : public GuiScriptCommand
{
public:
    GuiScriptCommandAnimStart(const GuiScriptCommandAnimStartDef& definition, GuiItem* item);
    void Finish() override;
    bool Step(float dt) override;
    void Abort() override;

private:
    IntrusivePtr<GuiAnimation> m_transformation;
    IntrusivePtr<GuiAnimation> m_texture;
};

// "gui_play_stop": every running animation of that name on the item goes
// back to its first frame and is removed.
class GuiScriptCommandAnimStop : public GuiScriptCommand
{
public:
    GuiScriptCommandAnimStop(const GuiScriptCommandAnimStopDef& definition, GuiItem* item);
    bool Step(float dt) override;
};

class GuiScriptCommandWait : public GuiScriptCommand
{
public:
    explicit GuiScriptCommandWait(const GuiScriptCommandWaitDef& definition);
    bool Step(float dt) override;

private:
    float m_secondsLeft;
};

// Plays the sound on its first step.
class GuiScriptCommandSoundPlay : public GuiScriptCommand
{
public:
    GuiScriptCommandSoundPlay(const GuiScriptCommandSoundPlayDef& definition, SoundLibrary* library);
    bool Step(float dt) override;

private:
    bool m_started = false;
    SoundLibrary* m_library;
    IdString m_sound;
};

class GuiScriptCommandSetVisible : public GuiScriptCommand
{
public:
    GuiScriptCommandSetVisible(const GuiScriptCommandSetVisibleDef& definition, GuiItem* item);
    bool Step(float dt) override;
};

// Shows the movie item and plays its clip; a clip without repeat is done at
// its end, when the item is paused and hidden again.
class GuiScriptCommandPlayMovie : public GuiScriptCommand
{
public:
    GuiScriptCommandPlayMovie(const GuiScriptCommandPlayMovieDef& definition, GuiItem* item);
    bool Step(float dt) override;

private:
    // The movie item again, through the path: the item may have gone since.
    GuiItem* Movie() const;

    bool m_started = false;
    GuiItem* m_scriptItem;
    UtfString m_itemPath;
    bool m_hasMovie = false;
};

// Makes both animation commands.
class GuiScriptCommandAnimFactory : public GuiScriptCommandFactory
{
public:
    IntrusivePtr<GuiScriptCommandDef> CreateDef(IdString name) const override;
    std::unique_ptr<GuiScriptCommand> CreateCommand(const GuiScriptCommandDef& definition,
                                                    GuiItem* item) const override;
};

class GuiScriptCommandWaitFactory : public GuiScriptCommandFactory
{
public:
    IntrusivePtr<GuiScriptCommandDef> CreateDef(IdString name) const override;
    std::unique_ptr<GuiScriptCommand> CreateCommand(const GuiScriptCommandDef& definition,
                                                    GuiItem* item) const override;
};

// Without a library (the GUI database's own factory) its commands play
// nothing: the game registers one bound to its library in its place.
class GuiScriptCommandSoundPlayFactory : public GuiScriptCommandFactory
{
public:
    explicit GuiScriptCommandSoundPlayFactory(SoundLibrary* library = nullptr) : m_library(library) {}
    IntrusivePtr<GuiScriptCommandDef> CreateDef(IdString name) const override;
    std::unique_ptr<GuiScriptCommand> CreateCommand(const GuiScriptCommandDef& definition,
                                                    GuiItem* item) const override;
    SoundLibrary* GetLibrary() const { return m_library; }

private:
    SoundLibrary* m_library;
};

class GuiScriptCommandSetVisibleFactory : public GuiScriptCommandFactory
{
public:
    IntrusivePtr<GuiScriptCommandDef> CreateDef(IdString name) const override;
    std::unique_ptr<GuiScriptCommand> CreateCommand(const GuiScriptCommandDef& definition,
                                                    GuiItem* item) const override;
};

class GuiScriptCommandPlayMovieFactory : public GuiScriptCommandFactory
{
public:
    IntrusivePtr<GuiScriptCommandDef> CreateDef(IdString name) const override;
    std::unique_ptr<GuiScriptCommand> CreateCommand(const GuiScriptCommandDef& definition,
                                                    GuiItem* item) const override;
};
} // namespace Varn
