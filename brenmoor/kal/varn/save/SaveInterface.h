#pragma once
// The save back end: stores, loads and removes save packages without blocking
// the caller. A package is a set of named byte streams under one package name.
// Every operation returns at once a future of its SaveResult; the file work
// runs on a thread of its own.
#include <cstdint>

#include "varn/base/MemoryStream.h"
#include "varn/concurrent/FutureFwd.h"
#include "varn/user/UserWithAttributes.h"

namespace Varn
{
// A save package: its named streams.
using SavePackage = StreamRegistry::StreamList;

struct SaveResult
{
    static constexpr int32_t STATUS_SUCCESS = 0;
    static constexpr int32_t STATUS_FAILURE = 2;
    // The code every result of the file back end carries.
    static constexpr int32_t CODE_FILE_BACK_END = 3;

    // STATUS_SUCCESS or STATUS_FAILURE.
    int32_t status = STATUS_SUCCESS;
    int32_t code = CODE_FILE_BACK_END;
    // After a load: the streams read, each at position 0 (after a failed load,
    // those read before the failure). Empty after a save or a removal.
    StreamRegistry::StreamList streams;
};

class SaveInterface
{
public:
    using StreamList = StreamRegistry::StreamList;

    virtual ~SaveInterface() = default;

    // mode: how the caller wants the package handled (the game passes 2); a
    // back end may ignore it, as it may ignore the user record.
    virtual boost::future<SaveResult> Load(const UtfString& packageName, int32_t mode,
                                           const UserWithAttributes& user) = 0;
    // The streams are read on the operation's thread: the caller leaves them
    // alone until the future is ready.
    virtual boost::future<SaveResult> Save(const UtfString& packageName, const StreamList& streams,
                                           int32_t mode, const UserWithAttributes& user) = 0;
    virtual boost::future<SaveResult> Remove(const UtfString& packageName,
                                             const UserWithAttributes& user) = 0;
    // Moves a package that could not be read out of the way, under a name of
    // the back end's choice that no other package has, so that what it held
    // stays on disk when a fresh package takes its name. Success also when
    // there was nothing to move.
    virtual boost::future<SaveResult> SetAside(const UtfString& packageName,
                                               const UserWithAttributes& user) = 0;

    // The process-wide back end, built on first use.
    static SaveInterface& Instance();

    // The same operations on Instance().
    static boost::future<SaveResult> LoadPackage(const UtfString& packageName, int32_t mode,
                                                 const UserWithAttributes& user);
    static boost::future<SaveResult> StorePackage(const UtfString& packageName, const StreamList& streams,
                                                  int32_t mode, const UserWithAttributes& user);
    static boost::future<SaveResult> RemovePackage(const UtfString& packageName,
                                                   const UserWithAttributes& user);
    static boost::future<SaveResult> SetAsidePackage(const UtfString& packageName,
                                                     const UserWithAttributes& user);
};
} // namespace Varn
