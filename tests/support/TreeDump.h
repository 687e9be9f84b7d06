#pragma once
// A property tree as one line: key="value" per child, a {...} group for
// children, children separated by one space.
#include <string>

#include "varn/data/PTree.h"

namespace VarnTest
{
inline std::string DumpTree(const Varn::PTree& node)
{
    std::string out;
    for (const Varn::PTree::Child& entry : node)
    {
        if (!out.empty())
            out += ' ';
        out += entry.first.c_str();
        out += "=\"";
        out += entry.second.Value().c_str();
        out += '"';
        if (!entry.second.Empty())
            out += "{" + DumpTree(entry.second) + "}";
    }
    return out;
}
} // namespace VarnTest
