#pragma once
// Per-thread scratch vectors of entity ids for query results.
//
// A thread borrows an empty vector with Acquire and gives back the one it
// borrowed last with Release; borrows nest strictly per thread. A thread's
// vectors are reused (they keep their capacity), so once warmed up a borrow
// allocates nothing. Only the map from thread to its vectors is shared; it is
// guarded by a reader/writer spin lock in which readers give way to writers.
#include "varn/container/Vector.h"
#include "varn/entity/Entity.h"

namespace Varn
{
class TempEntityList
{
public:
    TempEntityList() = delete;

    // An empty vector lent to the calling thread until its matching Release.
    static Vector<Entity>& Acquire();
    // Gives back the vector the calling thread borrowed last.
    static void Release();
    // Frees every thread's vectors; called once at shutdown, when no thread
    // borrows any more.
    static void Shutdown();

    // Borrows on construction and gives back on destruction.
    class Scope
    {
    public:
        Scope() : m_list(Acquire()) {}
        ~Scope() { Release(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        Vector<Entity>& Get() const { return m_list; }

    private:
        Vector<Entity>& m_list;
    };
};
} // namespace Varn
