#pragma once
// The entries of the profiling files: one "statisticValue" child per
// measurement, with the attributes "key" (the statistic's name) and "value";
// and the writers that turn a profiler section into such entries, for the
// benchmark results and for the loading profile.
#include "varn/UtfString.h"
#include "varn/data/PTree.h"
#include "varn/perf/Profiler.h"

#include <cstdint>

namespace Tarvik
{
// Appends one entry to node, after the entries already there; the value is
// written with six decimals ("2.500000").
void AddStatisticValue(Varn::PTree& node, const Varn::UtfString& name, const float* value);
// The same for a count, written as an unsigned decimal ("300").
void AddStatisticValue(Varn::PTree& node, const Varn::UtfString& name, uint32_t value);

// The name a profiler section was reported under ("" without one).
const char* ProfileSectionName(const Varn::ProfileSection& section);

// Given to the collector's ForEachSample: the entries of each section with
// samples, keyed prefix + "_" + the section's name + a suffix. A timed
// section gives "_ft_avg" and "_ft_max" in microseconds, "_memory_min",
// "_memory_avg" and "_memory_max" when it recorded memory, then
// "_samples_caught"; a value section "_min", "_sample_avg", "_avg" and
// "_max" as recorded.
class BenchmarkSectionWriter
{
public:
    BenchmarkSectionWriter(const Varn::UtfString& prefix, Varn::PTree& tree) : m_prefix(prefix), m_tree(tree)
    {
    }
    void operator()(const Varn::ProfileSection& section) const;

private:
    Varn::UtfString m_prefix;
    Varn::PTree& m_tree;
};

// The same for the loading profile: a timed section with samples gives its
// total in milliseconds ("_ft_sum") and "_samples_caught"; value sections
// give nothing.
class LoadingProfileSectionWriter
{
public:
    LoadingProfileSectionWriter(const Varn::UtfString& prefix, Varn::PTree& tree)
        : m_prefix(prefix), m_tree(tree)
    {
    }
    void operator()(const Varn::ProfileSection& section) const;

private:
    Varn::UtfString m_prefix;
    Varn::PTree& m_tree;
};
} // namespace Tarvik
