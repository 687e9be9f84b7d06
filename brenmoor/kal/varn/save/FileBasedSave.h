#pragma once
// The file back end of the saves: each package is one directory under the home
// directory, each stream one file in it holding exactly the stream's bytes.
//
// A save writes every stream to a temporary file in the package directory and
// flushes it to the disk; then it writes a manifest naming, for each stream,
// its temporary file and its file, and renames it into the package. That
// rename is the store: a load finds either the old package or the new one
// whole, never a mix, whatever a crash, a power cut or a full disk cut short.
// The manifest is then carried out (each temporary file renamed over its
// stream's file, the older store's files removed) and removed; what a crash
// or a failed rename leaves of that is finished by the package's next
// operation, and a load that cannot finish it reads the streams where the
// manifest says they are. A package without a manifest (every package at
// rest, and those of earlier versions) loads as its files.
//
// At start-up (when the back end is made) every package is put right: a
// manifest left behind is carried out, and temporary files that a crashed
// process left behind are swept. Temporary files are never loaded as streams.
//
// A package is named by one plain name (no separator, no ".."); any other
// name is refused with a log line and a failed result.
//
// The operations on one package run one at a time, in the order they were
// asked for; those on different packages run at once, each package's on a
// thread of its own. The threads are tracked: at process exit (or at
// Shutdown) queued and running operations are waited for, so a save is never
// cut off, and operations asked for afterwards are refused.
#include "varn/RefCounter.h"
#include "varn/save/SaveInterface.h"

namespace Varn
{
class FileBasedSave : public SaveInterface, public RefCounter
{
public:
    // Temporary files are named TEMPORARY_FILE_PREFIX + "<process id>.<number>".
    static constexpr const char* TEMPORARY_FILE_PREFIX = ".varn_save_tmp.";
    // The manifest of a store that is not carried out yet; never a stream.
    static constexpr const char* MANIFEST_FILE_NAME = ".varn_save_manifest";

    // Takes a copy of the home directory and queues RecoverFiles for every
    // package in it.
    FileBasedSave();

    // The mode and the user are accepted and not used.
    boost::future<SaveResult> Load(const UtfString& packageName, int32_t mode,
                                   const UserWithAttributes& user) override;
    boost::future<SaveResult> Save(const UtfString& packageName, const StreamList& streams, int32_t mode,
                                   const UserWithAttributes& user) override;
    boost::future<SaveResult> Remove(const UtfString& packageName, const UserWithAttributes& user) override;
    boost::future<SaveResult> SetAside(const UtfString& packageName, const UserWithAttributes& user) override;

    // The operation bodies, run on the operation's thread.
    //
    // Writes each stream (from position 0 to its end; the position is left at
    // the end) to its file in the package directory, creating that directory
    // (not its parents), and removes the package's files that no stream
    // names: the package then holds exactly these streams. Success only when
    // every stream reached the disk; after a failure the package loads as it
    // did before. An empty list removes the package (as RemoveFiles).
    static SaveResult SaveFiles(const UtfString& packageDirectory, const StreamList& streams);
    // One stream per file of the package directory (sub-directories are
    // ignored), named after the file and at position 0, in name order. A
    // missing package loads as success with no streams. A file that cannot be
    // opened or read in full ends the load with failure; its stream is then
    // the last one of the result and empty.
    static SaveResult LoadFiles(const UtfString& packageDirectory);
    // Deletes the package directory with everything in it. Success when
    // nothing is left at the package's path (also when there was nothing).
    static SaveResult RemoveFiles(const UtfString& packageDirectory);
    // Renames the package directory to the first free name of
    // "<directory>.unreadable", "<directory>.unreadable.2", ... and logs both
    // names. Success when nothing is left at the package's path.
    static SaveResult SetAsideFiles(const UtfString& packageDirectory);
    // Carries out a manifest the package holds, then deletes the temporary
    // files of processes that are gone. Failure (logged) when the manifest
    // cannot be carried out; its temporary files are kept then.
    static SaveResult RecoverFiles(const UtfString& packageDirectory);

    // How the package files are renamed: std::rename unless another function
    // is put in (nullptr puts std::rename back). Tests make renames fail.
    using RenameFunction = int (*)(const char* from, const char* to);
    static void SetRename(RenameFunction rename);

    // Waits for every running operation and refuses (with a failed result)
    // every operation asked for afterwards. The application calls it on its
    // way out; process exit does the same for whatever is still running.
    static void Shutdown();

    // True for a name that stays one directory below the home directory:
    // not empty, without "/", "\\" and "..".
    static bool IsPackageName(const UtfString& packageName);
    // True for the names of the back end's own files (temporary files, the
    // manifest): a package's files so named are never its streams, and a
    // stream so named is refused.
    static bool IsBackEndFileName(const UtfString& name);

private:
    // The package's directory; false (logged) for a name that is refused.
    bool MakePackageDirectory(const UtfString& packageName, UtfString& directory) const;

    UtfString m_homeDirectory;
};
} // namespace Varn
