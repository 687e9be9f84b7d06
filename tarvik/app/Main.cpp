// Entry point of the game process.
//
// For now the game's application only describes itself: it registers as the
// current application, reports its name and revision, sets up the home
// directory and the crash information, and ends.
#include "tarvik/app/Revision.h"

#include "varn/UtfString.h"
#include "varn/application/ApplicationAbstract.h"
#include "varn/base/CrashInfo.h"
#include "varn/base/Errors.h"
#include "varn/save/win32/HomeDir.h"

namespace Tarvik
{
class TarvikApp : public Varn::ApplicationAbstract
{
public:
    using Varn::ApplicationAbstract::ApplicationAbstract;
};

Varn::ApplicationDescription MakeAppDesc()
{
    return Varn::ApplicationDescription{Varn::UtfString("Zentaph"), Varn::UtfString(TARVIK_REVISION)};
}
} // namespace Tarvik

int main()
{
    Tarvik::TarvikApp app(Tarvik::MakeAppDesc());
    Varn::ApplicationAbstract::SetCurrent(&app);
    const Varn::ApplicationDescription& desc = app.GetDescription();
    if (Varn::enable_logs)
    {
        const Varn::UtfString line = desc.name + ": " + desc.revision;
        Varn::Log(line.c_str(), VARN_SOURCE, __LINE__);
    }

    // Crash reports are named after the application and its revision.
    Varn::UtfString crashName = desc.name;
    if (!desc.revision.empty())
    {
        crashName += "_";
        crashName += desc.revision;
    }
    Varn::CrashInfo::Get().applicationName = crashName;
    Varn::CrashInfo::Get().homeDirectory = Varn::GetHomeDirectory();

    Varn::ApplicationAbstract::SetCurrent(nullptr);
    return 0;
}
