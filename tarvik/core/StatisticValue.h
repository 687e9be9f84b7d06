#pragma once
// The entries of the profiling files: one "statisticValue" child per
// measurement, with the attributes "key" (the statistic's name) and "value".
#include "varn/UtfString.h"
#include "varn/data/PTree.h"

#include <cstdint>

namespace Tarvik
{
// Appends one entry to node, after the entries already there; the value is
// written with six decimals ("2.500000").
void AddStatisticValue(Varn::PTree& node, const Varn::UtfString& name, const float* value);
// The same for a count, written as an unsigned decimal ("300").
void AddStatisticValue(Varn::PTree& node, const Varn::UtfString& name, uint32_t value);
} // namespace Tarvik
