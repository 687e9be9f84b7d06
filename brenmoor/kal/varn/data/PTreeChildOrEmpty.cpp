#include "varn/data/PTreeChildOrEmpty.h"

namespace Varn
{
const PTree& GetChildOrEmpty(const PTree& tree, const UtfString& path)
{
    if (const PTree* child = tree.FindChild(path))
        return *child;
    static const PTree empty(UtfString("PTree::GetChild error - incorrect path"));
    return empty;
}

const UtfString& GetKeyValue(const PTree& tree, const UtfString& key)
{
    for (const PTree::Child& child : tree)
    {
        if (child.first == key)
            return child.second.Value();
    }
    if (tree.HasAttribute(key))
        return tree.GetAttribute(key);
    return PTree::SharedEmptyString();
}
} // namespace Varn
