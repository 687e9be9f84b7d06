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

const char* ProfileSectionName(const Varn::ProfileSection& section)
{
    // The profiler keys a section by the address of its name text.
    const char* name = reinterpret_cast<const char*>(section.id);
    return name != nullptr ? name : "";
}

namespace
{
void AddReal(Varn::PTree& tree, const Varn::UtfString& key, float value)
{
    AddStatisticValue(tree, key, &value);
}
} // namespace

void BenchmarkSectionWriter::operator()(const Varn::ProfileSection& section) const
{
    if (!(section.calls > 0.0f))
        return;
    const Varn::UtfString key = m_prefix + "_" + ProfileSectionName(section);
    if (section.type == Varn::ProfileSection::TYPE_SECTION)
    {
        AddReal(m_tree, key + "_ft_avg", section.frameAverage * 1000000.0f);
        AddReal(m_tree, key + "_ft_max", section.frameMaximum * 1000000.0f);
        if (section.frameAllocationsMaximum != 0)
        {
            AddStatisticValue(m_tree, key + "_memory_min", section.frameAllocationsMinimum);
            AddStatisticValue(m_tree, key + "_memory_avg", section.frameAllocationsAverage);
            AddStatisticValue(m_tree, key + "_memory_max", section.frameAllocationsMaximum);
        }
        AddReal(m_tree, key + "_samples_caught", section.calls);
    }
    else
    {
        AddReal(m_tree, key + "_min", section.frameMinimum);
        AddReal(m_tree, key + "_sample_avg", section.callAverage);
        AddReal(m_tree, key + "_avg", section.frameAverage);
        AddReal(m_tree, key + "_max", section.frameMaximum);
    }
}

void LoadingProfileSectionWriter::operator()(const Varn::ProfileSection& section) const
{
    if (!(section.calls > 0.0f) || section.type != Varn::ProfileSection::TYPE_SECTION)
        return;
    const Varn::UtfString key = m_prefix + "_" + ProfileSectionName(section);
    AddReal(m_tree, key + "_ft_sum", section.total * 1000.0f);
    AddReal(m_tree, key + "_samples_caught", section.calls);
}
} // namespace Tarvik
