#pragma once
// GUI script definitions as data: the scripts that item, root and navigation
// node definitions attach to named events, parsed from and written back to
// their "scripts" blocks. A script is a tree of commands: each command's
// children start when it has finished. Commands are made by the factories
// registered by name in the GUI database; running them belongs to the GUI
// script runner.
#include "varn/IdString.h"
#include "varn/RefCounter.h"
#include "varn/SharedPtr.h"
#include "varn/UtfString.h"
#include "varn/container/Map.h"
#include "varn/container/Vector.h"
#include "varn/data/PTreeValues.h"

#include <memory>
#include <utility>

namespace Varn
{
class GuiItem;

// The arguments of one command, immutable after parsing and shared by every
// copy of a script.
class GuiScriptCommandDef : public RefCounter
{
public:
    explicit GuiScriptCommandDef(IdString name) : m_name(name) {}
    // Reads the argument line (the node's value).
    virtual bool Parse(const PTree& node) = 0;
    // Writes the argument line as the node's value.
    virtual void Write(PTree& node) const = 0;

    IdString GetName() const { return m_name; }

private:
    IdString m_name;
};

struct GuiScriptNodeDef
{
    Vector<SharedPtr<GuiScriptNodeDef>> m_children;
    // Null for the root of a script.
    IntrusivePtr<GuiScriptCommandDef> m_command;
};

// One command of a running script. Commands do their immediate work when
// they are made; Step then tells when they are done.
class GuiScriptCommand
{
public:
    virtual ~GuiScriptCommand() = default;
    // Jumps to the end at once.
    virtual void Finish() {}
    // True once the command has finished.
    virtual bool Step(float dt) = 0;
    // Stops without completing.
    virtual void Abort() {}
};

class GuiScriptCommandFactory
{
public:
    virtual ~GuiScriptCommandFactory() = default;
    // A new empty definition of that command, or null when this factory does
    // not make it.
    virtual IntrusivePtr<GuiScriptCommandDef> CreateDef(IdString name) const = 0;
    // The running command of a definition this factory made, on the item the
    // script runs on; null for a definition of another kind.
    virtual std::unique_ptr<GuiScriptCommand> CreateCommand(const GuiScriptCommandDef& definition,
                                                            GuiItem* item) const = 0;
};

// Command name -> factory; registering a name again replaces its factory.
class GuiScriptCommandFactories
{
public:
    void Register(IdString name, const SharedPtr<GuiScriptCommandFactory>& factory);
    // Null when no factory has that name.
    GuiScriptCommandFactory* Find(IdString name) const;
    size_t Size() const { return m_factories.size(); }

private:
    Map<uint32_t, SharedPtr<GuiScriptCommandFactory>> m_factories;
};

class GuiScriptDef : public RefCounter
{
public:
    explicit GuiScriptDef(IdString event) : m_event(event) {}
    // A new script over the same command nodes (shared, not cloned).
    GuiScriptDef(const GuiScriptDef& other) = default;

    // Parses the commands below node; commands without a factory are logged
    // and their children take their place.
    void Parse(const PTree& node, const GuiScriptCommandFactories* factories);
    // Writes the commands as children of node.
    void Write(PTree& node) const;

    IdString GetEvent() const { return m_event; }
    const GuiScriptNodeDef& GetRoot() const { return m_root; }
    GuiScriptNodeDef& GetRoot() { return m_root; }

private:
    GuiScriptNodeDef m_root;
    IdString m_event;
};

// The scripts of one definition by event id, kept sorted by id.
class GuiScriptDefMap : public RefCounter
{
public:
    GuiScriptDefMap() = default;
    // Every script copied into a new script over the same command nodes.
    GuiScriptDefMap(const GuiScriptDefMap& other);

    GuiScriptDef* Find(IdString id) const;
    GuiScriptDef* GetOrCreate(IdString id);
    void Remove(IdString id);
    bool Empty() const { return m_scripts.empty(); }
    size_t Size() const { return m_scripts.size(); }

    // Reads every child of the "scripts" block, through the GUI database's
    // command factories.
    void Load(const PTree& scripts);
    void Load(const PTree& scripts, const GuiScriptCommandFactories* factories);
    // Appends "scripts" to node unless the map is empty.
    void Save(PTree& node) const;

private:
    Vector<std::pair<uint32_t, IntrusivePtr<GuiScriptDef>>> m_scripts;
};
} // namespace Varn
