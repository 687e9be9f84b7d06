#pragma once
// The process-wide registry of the GUI's static data: GUI definitions by
// name (the screens read from "*.gui" and "*.gvd" resources), the named text
// styles of "gui/styles.kvp", and the script command factories. It hands
// definitions out and never removes one.
//
// Every operation takes the database's lock: the resource system may parse
// several GUI files at once, and their registrations must not overlap.
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/base/Streams.h"
#include "varn/container/Map.h"
#include "varn/gui/GuiTextStyleDef.h"
#include "varn/gui/script/GuiScriptDef.h"

#include <mutex>

namespace Varn
{
class GuiDef;
class GuiRootGroupDef;

class GuiDatabase
{
public:
    // The result of a stream that holds no GUI block.
    static const UtfString INVALID_STREAM;

    static void CreateInstance();
    static void DestroyInstance();
    static GuiDatabase* Instance();

    GuiDatabase();
    ~GuiDatabase();
    GuiDatabase(const GuiDatabase&) = delete;
    GuiDatabase& operator=(const GuiDatabase&) = delete;

    // Reads a "*.gui" or "*.gvd" stream and registers the definition it
    // holds. Returns its name (also when the name was taken and nothing was
    // registered), the empty text when the block was refused, or
    // INVALID_STREAM.
    UtfString LoadFromStream(SeekableStream& stream);
    UtfString ParseDefinitions(const PTree& tree);
    // A new empty root definition, registered when the name is free; else
    // (logged) an unregistered one named "error".
    SharedPtr<GuiRootGroupDef> CreateRootDefinition(const UtfString& name);
    // A new empty definition of the type, registered when the name is free;
    // null for an unknown type.
    SharedPtr<GuiDef> CreateDefinition(const UtfString& name, const UtfString& type);
    // Never null: an unregistered name is a failed check of the caller.
    GuiDef* GetDefinition(const UtfString& name);
    bool HasDefinition(const UtfString& name) const;

    IntrusivePtr<GuiTextStyleDef> GetTextStyle(const UtfString& name) const;
    IntrusivePtr<GuiTextStyleDef> CopyTextStyle(const UtfString& name) const;
    IntrusivePtr<GuiTextStyleDef> CreateTextStyle(const UtfString& name) const;
    void SetTextStyle(const UtfString& name, const IntrusivePtr<GuiTextStyleDef>& style);
    // One style per top-level block of the stream, under the block's key.
    void LoadStylesFromStream(SeekableStream& stream);

    SharedPtr<GuiScriptCommandFactories> GetScriptCommandRegistry() const;

private:
    UtfString ParseGuiBlock(const PTree& block);
    UtfString ParseInstanceBlock(const PTree& block);
    // Loads a "GUI" block into a new registered root; the empty text when
    // the block lacks a required field.
    UtfString RegisterRoot(const PTree& block, const UtfString& prototypeName);
    void LogMissingStyle(const UtfString& name) const;

    Map<UtfString, SharedPtr<GuiDef>> m_definitions;
    Map<UtfString, IntrusivePtr<GuiTextStyleDef>> m_styles;
    SharedPtr<GuiScriptCommandFactories> m_commandRegistry;
    mutable std::recursive_mutex m_lock;
};
} // namespace Varn
