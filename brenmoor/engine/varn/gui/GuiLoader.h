#pragma once
// The two script loaders that hand a resource group's GUI files to the GUI
// database and its localisation tables to the dictionary: GuiLoader takes
// "*.gui" and "*localizations.csv" (loading order 90), GuiInstanceLoader
// "*.gvd" (200), so that within a group every template and table is read
// before any instance made from a template. The loaders keep no state;
// malformed content is reported by the database and the dictionary.
#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/container/Vector.h"
#include "varn/gui/GuiLocalization.h"
#include "varn/resource/ScriptLoader.h"

namespace Varn
{
class GuiLoader : public ScriptLoader
{
public:
    explicit GuiLoader(float loadingOrder);
    // Tables go nowhere until a target is set; the target must outlive the
    // loader's use.
    void SetLocalizationTarget(GuiLocalizationTarget* target) { m_localization = target; }

    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName) override;

private:
    GuiLocalizationTarget* m_localization;
};

class GuiInstanceLoader : public ScriptLoader
{
public:
    explicit GuiInstanceLoader(float loadingOrder);
    void parseScript(Ogre::DataStreamPtr& stream, const Ogre::String& groupName) override;
};
} // namespace Varn
