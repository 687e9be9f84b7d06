#pragma once
// The developer file as a configuration source: the keys it sets override the
// user's and the initial configuration (the command line still beats them).
#include "varn/UtfString.h"
#include "varn/app/config/Config.h"
#include "varn/base/Streams.h"

namespace Tarvik
{
class DeveloperConfigProxy : public Varn::ConfigProxyInterface
{
public:
    // Loads the private configuration from the stream (set lines; bind lines
    // go to the console's binder as from any configuration file).
    explicit DeveloperConfigProxy(Varn::IOStream& stream);
    ~DeveloperConfigProxy() override;

    // Writes pass the interface's filter unchanged, as through the command
    // line's: the developer file is never written.
    // Answers the key's value when the developer file set it.
    bool Get(const Varn::UtfString& key, Varn::UtfString& workingKey, Varn::UtfString& outValue) override;

private:
    Varn::Config m_config;
};
} // namespace Tarvik
