#pragma once
// The key binder: a name for every key, pad button and mouse button code, and
// a table of console lines bound to codes, run when the button is released.
//
// The one binder lives inside the console and is fed by the input context;
// bindings come from configuration files and the "bind" command and are
// written back as "bind" lines.
#include <atomic>
#include <mutex>

#include "varn/UtfString.h"
#include "varn/container/Vector.h"
#include "varn/input/InputListener.h"

namespace Varn
{
class Binder : public InputListener
{
public:
    Binder();
    ~Binder() override;

    // The code of the name (lower case, compared exactly); KEY_UNKNOWN when
    // there is none.
    KeyCode GetKeyCode(const UtfString& name) const;
    // The first name of the code in name order; the shared text "KEY_UNKNOWN"
    // when the code has none.
    const UtfString& GetKeyName(KeyCode code) const;

    // Creates the code's binding or replaces its command. The command may
    // hold several console commands separated by ";". A command holding a
    // line break is refused (logged; the code keeps what it had): it could
    // not be written back as one bind line.
    void Bind(KeyCode code, const UtfString& command);
    // The command bound to the code; false when there is none.
    bool GetBinding(KeyCode code, UtfString& command) const;
    void ClearBindings();

    void SetBindingsEnabled(bool enabled) { m_bindingsEnabled.store(enabled, std::memory_order_release); }
    bool AreBindingsEnabled() const { return m_bindingsEnabled.load(std::memory_order_acquire); }

    // Appends one line `bind <name> "<command>"` per binding, in ascending
    // code order. Quotes inside the command are doubled, as configuration
    // files write them, so the line reads back to the same command.
    void WriteBindLines(Vector<UtfString>& lines) const;

    // Runs the bound command of the code through the console, whichever
    // keyboard, mouse or pad released it.
    void OnButtonUp(const ControllerId& id, KeyCode code) override;

private:
    struct Binding
    {
        KeyCode m_code;
        UtfString m_command;
    };
    struct KeyName
    {
        UtfString m_name;
        KeyCode m_code;
    };

    void InitKeyNames();

    // Sorted by code, one entry per code. The console changes it on the
    // threads that run lines while a state thread dispatches releases.
    Vector<Binding> m_bindings;
    mutable std::mutex m_bindingsLock;
    // Sorted by name (byte-wise); never changed after construction.
    Vector<KeyName> m_keyNames;
    // Cleared while the console overlay has the keyboard.
    std::atomic<bool> m_bindingsEnabled;
};
} // namespace Varn
