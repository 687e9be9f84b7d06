#include "tarvik/core/StatisticValue.h"

#include <cstdio>

namespace Tarvik
{
void AddStatisticValue(Varn::PTree& node, const Varn::UtfString& name, const float* value)
{
    Varn::PTree& entry = node.AddChild("statisticValue", Varn::UtfString());
    // Room for the widest float in "%f" (39 integer digits, the point, six
    // decimals and a sign).
    char text[64];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(*value));
    entry.PutAttribute("key", name);
    entry.PutAttribute("value", Varn::UtfString(text));
}

void AddStatisticValue(Varn::PTree& node, const Varn::UtfString& name, uint32_t value)
{
    Varn::PTree& entry = node.AddChild("statisticValue", Varn::UtfString());
    char text[16];
    std::snprintf(text, sizeof(text), "%u", static_cast<unsigned>(value));
    entry.PutAttribute("key", name);
    entry.PutAttribute("value", Varn::UtfString(text));
}
} // namespace Tarvik
