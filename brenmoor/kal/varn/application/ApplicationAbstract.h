#pragma once
// The current application: its description and its quit request.
//
// There is one application per process. The platform application registers
// itself as the current one before any game code runs; the home directory is
// named after its name and the developer box shows its revision.
#include <atomic>
#include <cstdint>

#include "varn/UtfString.h"

namespace Varn
{
// Set before the application is initialised and never changed afterwards.
struct ApplicationDescription
{
    UtfString name;
    UtfString revision;
};

class ApplicationAbstract
{
public:
    explicit ApplicationAbstract(const ApplicationDescription& description);
    // Stops being the current application when it was.
    virtual ~ApplicationAbstract();

    ApplicationAbstract(const ApplicationAbstract&) = delete;
    ApplicationAbstract& operator=(const ApplicationAbstract&) = delete;

    const ApplicationDescription& GetDescription() const { return m_description; }

    // Asks the run loop to end. The argument is not used. Safe from any
    // thread, any number of times.
    virtual void RequestQuit(bool force);
    bool IsQuitRequested() const;

    // The process-wide current application, or null before one is registered.
    static ApplicationAbstract* GetCurrent();
    static void SetCurrent(ApplicationAbstract* application);

protected:
    ApplicationDescription m_description;
    std::atomic<int32_t> m_quitRequested;
};
} // namespace Varn
