#include "tarvik/client/DeveloperConfigProxy.h"

namespace Tarvik
{
DeveloperConfigProxy::DeveloperConfigProxy(Varn::IOStream& stream)
{
    Varn::Config::Load(m_config, stream);
}

DeveloperConfigProxy::~DeveloperConfigProxy() = default;

bool DeveloperConfigProxy::Get(const Varn::UtfString&, Varn::UtfString& workingKey, Varn::UtfString& outValue)
{
    // Into a local first: a key the file lacks leaves the caller's text alone.
    Varn::UtfString value;
    if (!m_config.GetString(workingKey, value, Varn::UtfString()))
        return false;
    outValue = std::move(value);
    return true;
}
} // namespace Tarvik
