#include "varn/ogre/ContentArchive.h"

#include "varn/UtfString.h"
#include "varn/base/Errors.h"

#include <OgreDataStream.h>
#include <OgreString.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace Varn
{
namespace
{
const int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
const int FILE_FLAGS = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

void SplitName(const Ogre::String& name, Ogre::String& path, Ogre::String& base)
{
    const size_t slash = name.rfind('/');
    path = slash == Ogre::String::npos ? Ogre::String() : name.substr(0, slash + 1);
    base = slash == Ogre::String::npos ? name : name.substr(slash + 1);
}
} // namespace

const char* const ContentArchive::TYPE_NAME = "ContentFileSystem";

ContentArchive::ContentArchive(const Ogre::String& directory, const ContentPolicy& policy)
    : Ogre::Archive(directory, TYPE_NAME), m_policy(policy), m_rootFd(-1)
{
    mReadOnly = true;
}

ContentArchive::~ContentArchive()
{
    ContentArchive::unload();
}

bool ContentArchive::IsPlainName(const Ogre::String& name)
{
    if (name.empty() || name[0] == '/' || name.find('\\') != Ogre::String::npos)
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find('/', start);
        if (end == Ogre::String::npos)
            end = name.size();
        const Ogre::String component = name.substr(start, end - start);
        if (component.empty() || component == "." || component == "..")
            return false;
        start = end + 1;
    }
    return true;
}

void ContentArchive::Refuse(const Ogre::String& name, const char* reason) const
{
    Log((UtfString("Content file refused (") + reason + "): " + mName.c_str() + " : " + name.c_str()).c_str(),
        VARN_SOURCE, __LINE__);
}

void ContentArchive::load()
{
    unload();
    m_rootFd = ::open(mName.c_str(), DIRECTORY_FLAGS);
    if (m_rootFd < 0)
    {
        // A missing directory supplies no files, as a missing loose
        // directory of the game's own data does; a link is refused.
        struct stat info;
        if (lstat(mName.c_str(), &info) == 0)
            Refuse(Ogre::String(), S_ISLNK(info.st_mode) ? "the directory is a link" : "not a directory");
        return;
    }
    ListDirectory(m_rootFd, Ogre::String(), 0);
}

void ContentArchive::unload()
{
    if (m_rootFd >= 0)
        ::close(m_rootFd);
    m_rootFd = -1;
    m_entries.clear();
}

void ContentArchive::ListDirectory(int fd, const Ogre::String& prefix, int32_t depth)
{
    const int listed = dup(fd);
    DIR* directory = listed >= 0 ? fdopendir(listed) : nullptr;
    if (directory == nullptr)
    {
        if (listed >= 0)
            ::close(listed);
        Refuse(prefix, "directory cannot be read");
        return;
    }
    while (const dirent* item = readdir(directory))
    {
        const Ogre::String base(item->d_name);
        // Hidden entries are no data, as for Ogre's own directories.
        if (base.empty() || base[0] == '.')
            continue;
        const Ogre::String name = prefix + base;
        struct stat info;
        if (fstatat(fd, base.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            Refuse(name, "cannot be read");
            continue;
        }
        if (S_ISLNK(info.st_mode))
        {
            Refuse(name, "a link");
            continue;
        }
        if (!IsPlainName(name))
        {
            Refuse(name, "not a plain name");
            continue;
        }
        Entry entry;
        entry.info.archive = this;
        entry.info.filename = name;
        SplitName(name, entry.info.path, entry.info.basename);
        entry.info.compressedSize = 0;
        entry.info.uncompressedSize = 0;
        entry.modified = info.st_mtime;
        if (S_ISDIR(info.st_mode))
        {
            if (depth + 1 >= MAX_DEPTH)
            {
                Refuse(name, "too deep");
                continue;
            }
            const int child = openat(fd, base.c_str(), DIRECTORY_FLAGS);
            if (child < 0)
            {
                Refuse(name, "directory cannot be opened");
                continue;
            }
            entry.directory = true;
            m_entries[name] = entry;
            ListDirectory(child, name + "/", depth + 1);
            ::close(child);
            continue;
        }
        if (!S_ISREG(info.st_mode))
        {
            Refuse(name, "not a regular file");
            continue;
        }
        if (info.st_size > m_policy.m_maxFileSize)
        {
            Refuse(name, "too large");
            continue;
        }
        Ogre::String reason;
        if (m_policy.m_refuse && m_policy.m_refuse(name, reason))
        {
            Refuse(name, reason.c_str());
            continue;
        }
        entry.directory = false;
        entry.info.compressedSize = static_cast<size_t>(info.st_size);
        entry.info.uncompressedSize = static_cast<size_t>(info.st_size);
        m_entries[name] = entry;
    }
    closedir(directory);
}

int ContentArchive::OpenPlain(const Ogre::String& name) const
{
    if (m_rootFd < 0)
        return -1;
    int fd = dup(m_rootFd);
    size_t start = 0;
    while (fd >= 0)
    {
        const size_t slash = name.find('/', start);
        const bool last = slash == Ogre::String::npos;
        const Ogre::String component = name.substr(start, last ? Ogre::String::npos : slash - start);
        const int next = openat(fd, component.c_str(), last ? FILE_FLAGS : DIRECTORY_FLAGS);
        ::close(fd);
        fd = next;
        if (last)
            break;
        start = slash + 1;
    }
    return fd;
}

Ogre::DataStreamPtr ContentArchive::open(const Ogre::String& filename, bool /*readOnly*/) const
{
    if (!IsPlainName(filename))
    {
        Refuse(filename, "not a plain name");
        return Ogre::DataStreamPtr();
    }
    const auto found = m_entries.find(filename);
    if (found == m_entries.end() || found->second.directory)
        return Ogre::DataStreamPtr();
    const int fd = OpenPlain(filename);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        if (fd >= 0)
            ::close(fd);
        Refuse(filename, "no longer a regular file of the directory");
        return Ogre::DataStreamPtr();
    }
    if (info.st_size > m_policy.m_maxFileSize)
    {
        ::close(fd);
        Refuse(filename, "too large");
        return Ogre::DataStreamPtr();
    }
    // Reads block again: the file is known to be a regular one.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr)
    {
        ::close(fd);
        return Ogre::DataStreamPtr();
    }
    return std::make_shared<Ogre::FileHandleDataStream>(filename, file, Ogre::DataStream::READ);
}

bool ContentArchive::exists(const Ogre::String& filename) const
{
    const auto found = m_entries.find(filename);
    return found != m_entries.end() && !found->second.directory;
}

time_t ContentArchive::getModifiedTime(const Ogre::String& filename) const
{
    const auto found = m_entries.find(filename);
    return found != m_entries.end() ? found->second.modified : 0;
}

Ogre::FileInfoListPtr ContentArchive::Collect(const Ogre::String* pattern, bool recursive, bool dirs) const
{
    Ogre::String patternPath;
    Ogre::String patternBase;
    if (pattern != nullptr)
        SplitName(*pattern, patternPath, patternBase);
    const bool withPath = !patternPath.empty();
    Ogre::FileInfoListPtr result = std::make_shared<Ogre::FileInfoList>();
    for (const auto& record : m_entries)
    {
        const Entry& entry = record.second;
        if (entry.directory != dirs)
            continue;
        if (!recursive && entry.info.path != patternPath)
            continue;
        if (pattern != nullptr &&
            !Ogre::StringUtil::match(withPath ? entry.info.filename : entry.info.basename, *pattern, true))
            continue;
        result->push_back(entry.info);
    }
    return result;
}

Ogre::StringVectorPtr ContentArchive::list(bool recursive, bool dirs) const
{
    return find("*", recursive, dirs);
}

Ogre::FileInfoListPtr ContentArchive::listFileInfo(bool recursive, bool dirs) const
{
    return Collect(nullptr, recursive, dirs);
}

Ogre::StringVectorPtr ContentArchive::find(const Ogre::String& pattern, bool recursive, bool dirs) const
{
    Ogre::StringVectorPtr names = std::make_shared<Ogre::StringVector>();
    const Ogre::FileInfoListPtr found = Collect(&pattern, recursive, dirs);
    for (const Ogre::FileInfo& info : *found)
        names->push_back(info.filename);
    return names;
}

Ogre::FileInfoListPtr ContentArchive::findFileInfo(const Ogre::String& pattern, bool recursive,
                                                   bool dirs) const
{
    return Collect(&pattern, recursive, dirs);
}

ContentArchiveFactory& ContentArchiveFactory::Instance()
{
    static ContentArchiveFactory factory;
    return factory;
}

void ContentArchiveFactory::SetPolicy(const ContentPolicy& policy)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_policy = policy;
}

const Ogre::String& ContentArchiveFactory::getType() const
{
    static const Ogre::String type(ContentArchive::TYPE_NAME);
    return type;
}

Ogre::Archive* ContentArchiveFactory::createInstance(const Ogre::String& name, bool /*readOnly*/)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return new ContentArchive(name, m_policy);
}

void ContentArchiveFactory::destroyInstance(Ogre::Archive* archive)
{
    delete archive;
}
} // namespace Varn
