#include "tarvik/app/TarvikApp.h"

#include "varn/base/Errors.h"

#include <mutex>

namespace Tarvik
{
namespace
{
std::mutex g_dataVersionMutex;
Varn::UtfString g_dataVersion;
} // namespace

void TarvikApp::SetDataVersion(const Varn::UtfString& version)
{
    std::lock_guard<std::mutex> lock(g_dataVersionMutex);
    g_dataVersion = version;
}

Varn::UtfString TarvikApp::GetDataVersion()
{
    std::lock_guard<std::mutex> lock(g_dataVersionMutex);
    VARN_CHECK_TEXT(!g_dataVersion.empty(), "`startup` group was not yet initialized!!!", __LINE__);
    return g_dataVersion;
}
} // namespace Tarvik
