#pragma once
// Lenient lookups in property trees for readers of data files whose keys are
// all optional.
#include "varn/data/PTree.h"

namespace Varn
{
// The child at path when it exists, otherwise one process-wide empty tree
// (no children) whose value is "PTree::GetChild error - incorrect path".
// Never logs.
const PTree& GetChildOrEmpty(const PTree& tree, const UtfString& path);

// The value of the direct child key, else of the attribute key (XML files
// may write a key either way), else the empty text.
const UtfString& GetKeyValue(const PTree& tree, const UtfString& key);
} // namespace Varn
