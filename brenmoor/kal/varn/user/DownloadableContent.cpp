#include "varn/user/DownloadableContent.h"

#include <utility>

namespace Varn
{
void DownloadableContent::SetContentCallback(ContentInstalledCallback callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callback = std::move(callback);
}

void DownloadableContent::ReportInstalled(const UtfString& directory)
{
    ContentInstalledCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        callback = m_callback;
    }
    // Called outside the lock: the callback may take locks of its own.
    if (callback)
        callback(directory);
}
} // namespace Varn
