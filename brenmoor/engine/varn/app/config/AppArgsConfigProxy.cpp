#include "varn/app/config/AppArgsConfigProxy.h"

namespace Varn
{
AppArgsConfigProxy::AppArgsConfigProxy(const Vector<UtfString>& words)
{
    for (const UtfString& word : words)
    {
        const size_t equals = word.find('=');
        if (equals == UtfString::npos || equals == 0)
            m_values.emplace(word, UtfString());
        else
            m_values.emplace(word.substr(0, equals), word.substr(equals + 1));
    }
}

AppArgsConfigProxy::AppArgsConfigProxy(const ValueMap& values) : m_values(values) {}

AppArgsConfigProxy::~AppArgsConfigProxy() = default;

bool AppArgsConfigProxy::FilterSet(const UtfString& key, const UtfString& value, UtfString& outKey,
                                   UtfString& outValue)
{
    outKey = key;
    outValue = value;
    return false;
}

bool AppArgsConfigProxy::Get(const UtfString&, UtfString& workingKey, UtfString& outValue)
{
    const auto it = m_values.find(workingKey);
    if (it == m_values.end())
        return false;
    outValue = it->second;
    return true;
}
} // namespace Varn
