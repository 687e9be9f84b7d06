#pragma once
// The console's completion dictionary: the names of commands and
// configuration keys that the overlay offers while the user types.
#include <mutex>

#include "varn/UtfString.h"
#include "varn/container/Vector.h"

namespace Varn
{
class ConsoleDict
{
public:
    virtual ~ConsoleDict() {}

    // Stores the word unless the same bytes are already there.
    virtual void Add(const UtfString& word) = 0;
    // Removes every copy of the word.
    virtual void Remove(const UtfString& word) = 0;
    // The words that begin with prefix go to matches (emptied first), in
    // dictionary order. One match completes to itself; several complete to
    // their longest common prefix, and completed is left as it was when they
    // share not even their first character. True when anything matched.
    virtual bool Complete(const UtfString& prefix, UtfString& completed,
                          Vector<UtfString>& matches) const = 0;
    // Copies every word, in order.
    virtual void GetWords(Vector<UtfString>& out) const = 0;
};

// The dictionary as a plain list of words in insertion order.
class SimpleDict : public ConsoleDict
{
public:
    SimpleDict();
    ~SimpleDict() override;

    void Add(const UtfString& word) override;
    void Remove(const UtfString& word) override;
    bool Complete(const UtfString& prefix, UtfString& completed, Vector<UtfString>& matches) const override;
    void GetWords(Vector<UtfString>& out) const override;

private:
    // Commands register from any thread (the local server's too) while the
    // overlay completes on its own.
    mutable std::mutex m_lock;
    Vector<UtfString> m_words;
};
} // namespace Varn
