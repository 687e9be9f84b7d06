#pragma once
// The downloadable-content service: it tells the game where each installed
// item of downloadable content lives. The game hands in one callback; the
// platform reports every installed item's content directory through it, from
// whichever thread the platform delivers on, at any time.
#include "varn/UtfString.h"

#include <functional>
#include <mutex>

namespace Varn
{
class DownloadableContent
{
public:
    using ContentInstalledCallback = std::function<void(const UtfString& directory)>;

    DownloadableContent() = default;
    virtual ~DownloadableContent() = default;
    DownloadableContent(const DownloadableContent&) = delete;
    DownloadableContent& operator=(const DownloadableContent&) = delete;

    // Keeps the callback (replacing an earlier one); reports nothing itself.
    void SetContentCallback(ContentInstalledCallback callback);
    // The platform's report of an installed item: the callback gets the
    // directory; without a callback the report is dropped.
    void ReportInstalled(const UtfString& directory);

private:
    std::mutex m_mutex;
    ContentInstalledCallback m_callback;
};
} // namespace Varn
