#pragma once
// The GUI's dictionary: localised texts and text variables. For now it is
// only the singleton that the GUI manager creates and destroys with the GUI
// database; its tables and variables come with the text items.
namespace Varn
{
class Dictionary
{
public:
    static void CreateInstance();
    static void DestroyInstance();
    // Null before CreateInstance and after DestroyInstance.
    static Dictionary* Instance();

    Dictionary() = default;
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;
};
} // namespace Varn
