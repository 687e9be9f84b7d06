#pragma once
// The command line as a configuration source: every word "key=value"
// overrides the configuration files for that key.
#include "varn/UtfString.h"
#include "varn/app/config/Config.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"

namespace Varn
{
class AppArgsConfigProxy : public ConfigProxyInterface
{
public:
    using ValueMap = Map<UtfString, UtfString>;

    // Each word splits at its first "=" into key and value (later "=" belong
    // to the value). A word without "=", or one that starts with "=", is a
    // key with the empty value. The first occurrence of a key wins.
    explicit AppArgsConfigProxy(const Vector<UtfString>& words);
    // Takes a copy of the map.
    explicit AppArgsConfigProxy(const ValueMap& values);
    ~AppArgsConfigProxy() override;

    // Passes key and value on unchanged; answers false.
    bool FilterSet(const UtfString& key, const UtfString& value, UtfString& outKey,
                   UtfString& outValue) override;
    // Answers the stored value of the key (exact, case matters).
    bool Get(const UtfString& key, UtfString& workingKey, UtfString& outValue) override;

    const ValueMap& GetValues() const { return m_values; }

private:
    // Never changes after construction, so reads need no lock.
    ValueMap m_values;
};
} // namespace Varn
