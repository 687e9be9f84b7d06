#include "varn/gui/Dictionary.h"

namespace Varn
{
namespace
{
Dictionary* g_dictionary = nullptr;
}

void Dictionary::CreateInstance()
{
    if (g_dictionary == nullptr)
        g_dictionary = new Dictionary();
}

void Dictionary::DestroyInstance()
{
    delete g_dictionary;
    g_dictionary = nullptr;
}

Dictionary* Dictionary::Instance()
{
    return g_dictionary;
}
} // namespace Varn
