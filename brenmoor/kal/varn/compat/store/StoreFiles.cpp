#include "varn/compat/store/StoreFiles.h"
#include "varn/container/Map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/data/PTree.h"
#include "varn/data/PTreeReaderKvp.h"
#include "varn/data/PTreeWriterKvp.h"
#include "varn/save/FileBasedSave.h"

namespace Varn
{
namespace
{
void LogMalformed(const UtfString& what, const char* problem, int32_t line)
{
    if (enable_logs)
        Log(("Store file " + what + ": " + problem).c_str(), VARN_SOURCE, line);
}

bool ParseInt64(const UtfString& text, int64_t minimum, int64_t maximum, int64_t& value)
{
    const char* begin = text.c_str();
    if (text.empty() || text.size() > 24 || !(begin[0] == '-' || (begin[0] >= '0' && begin[0] <= '9')))
        return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(begin, &end, 10);
    if (errno != 0 || end != begin + text.size() || parsed < minimum || parsed > maximum)
        return false;
    value = parsed;
    return true;
}

bool ParseUint64(const UtfString& text, uint64_t& value)
{
    const char* begin = text.c_str();
    if (text.empty() || text.size() > 24 || begin[0] < '0' || begin[0] > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(begin, &end, 10);
    if (errno != 0 || end != begin + text.size())
        return false;
    value = parsed;
    return true;
}

bool ParseUint32(const UtfString& text, uint32_t& value)
{
    uint64_t parsed = 0;
    if (!ParseUint64(text, parsed) || parsed > 0xFFFFFFFFull)
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool ParseScore(const UtfString& text, float& value)
{
    const char* begin = text.c_str();
    if (text.empty() || text.size() > 32)
        return false;
    char* end = nullptr;
    errno = 0;
    const float parsed = std::strtof(begin, &end);
    if (errno != 0 || end != begin + text.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// A text of a description: bounded and free of zero bytes.
bool IsAcceptableText(const UtfString& text)
{
    return text.size() <= StoreFiles::MAX_TEXT_SIZE && std::memchr(text.data(), 0, text.size()) == nullptr;
}

// A plain file name: no separator, not "." or "..", no zero byte, and no
// double quote, which would end the quoted value it is written back as.
bool IsPlainFileName(const UtfString& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == UtfString::npos &&
           name.find('\\') == UtfString::npos && name.find('"') == UtfString::npos &&
           std::memchr(name.data(), 0, name.size()) == nullptr && name.size() <= 255;
}

bool ReadTree(SeekableStream& stream, const UtfString& what, PTree& tree)
{
    PTreeReaderKvp reader(tree);
    if (!reader.Read(stream))
    {
        LogMalformed(what, "not a well-formed KVP text", __LINE__);
        return false;
    }
    return true;
}

// A text as the KVP form can hold it: a quoted value ends at the next double
// quote and knows no escape, so each one is written as a single quote.
UtfString Writable(const UtfString& text)
{
    UtfString writable = text;
    for (char& c : writable)
    {
        if (c == '"')
            c = '\'';
    }
    return writable;
}

bool WriteTree(const PTree& tree, IOStream& stream)
{
    PTreeWriterKvp writer(tree, 1);
    return writer.Write(stream);
}

const char* VoteName(int32_t vote)
{
    switch (vote)
    {
    case 1:
        return "up";
    case 2:
        return "down";
    default:
        return "skip";
    }
}
} // namespace

namespace StoreFiles
{
bool IsStatName(const UtfString& name)
{
    return !name.empty() && name.find_first_of(" \t\r\n\"") == UtfString::npos &&
           name.find("//") == UtfString::npos && name[0] != '{' && name[0] != '}' && name[0] != '#';
}

bool ReadStats(SeekableStream& stream, const UtfString& what, StoreStatValues& stats)
{
    PTree tree;
    if (!ReadTree(stream, what, tree))
        return false;
    StoreStatValues read;
    for (const PTree::Child& section : tree)
    {
        if (section.first == "achievements")
        {
            for (const PTree::Child& entry : section.second)
            {
                if (!IsStatName(entry.first) || (entry.second.Value() != "0" && entry.second.Value() != "1") ||
                    !entry.second.Empty())
                {
                    LogMalformed(what, "an achievement's name is not one, or it is neither \"0\" nor \"1\"",
                                 __LINE__);
                    return false;
                }
                read.achievements[entry.first] = entry.second.Value() == "1";
            }
        }
        else if (section.first == "stats")
        {
            for (const PTree::Child& entry : section.second)
            {
                int64_t value = 0;
                if (!IsStatName(entry.first) || !entry.second.Empty() ||
                    !ParseInt64(entry.second.Value(), INT32_MIN, INT32_MAX, value))
                {
                    LogMalformed(what, "a statistic's name is not one, or it is not a 32-bit whole number",
                                 __LINE__);
                    return false;
                }
                read.stats[entry.first] = static_cast<int32_t>(value);
            }
        }
        else
        {
            LogMalformed(what, "unknown section", __LINE__);
            return false;
        }
    }
    stats = std::move(read);
    return true;
}

bool ReadBoard(SeekableStream& stream, const UtfString& what, StoreBoard& board)
{
    PTree tree;
    if (!ReadTree(stream, what, tree))
        return false;
    StoreBoard read;
    Set<uint64_t> users;
    for (const PTree::Child& child : tree)
    {
        if (child.first == "name")
            read.name = child.second.Value();
        else if (child.first == "sort")
        {
            if (child.second.Value() != "ascending" && child.second.Value() != "descending")
            {
                LogMalformed(what, "the sort is neither \"ascending\" nor \"descending\"", __LINE__);
                return false;
            }
            read.descending = child.second.Value() == "descending";
        }
        else if (child.first == "entry")
        {
            StoreBoardEntry entry;
            const PTree& node = child.second;
            const PTree* user = node.FindChild("user");
            const PTree* score = node.FindChild("score");
            const PTree* detail = node.FindChild("detail");
            if (user == nullptr || score == nullptr || !ParseUint64(user->Value(), entry.userId) ||
                entry.userId == 0 || !ParseInt64(score->Value(), INT64_MIN, INT64_MAX, entry.score) ||
                (detail != nullptr && !ParseInt64(detail->Value(), INT64_MIN, INT64_MAX, entry.detail)))
            {
                LogMalformed(what, "an entry lacks a user or a score, or a number is malformed", __LINE__);
                return false;
            }
            entry.name = node.GetValue("name", "");
            if (!IsAcceptableText(entry.name) || !users.insert(entry.userId).second ||
                read.entries.size() >= MAX_BOARD_ENTRIES)
            {
                LogMalformed(what, "an entry repeats a user, or its name or the board is too large",
                             __LINE__);
                return false;
            }
            read.entries.push_back(std::move(entry));
        }
        else
        {
            LogMalformed(what, "unknown key", __LINE__);
            return false;
        }
    }
    board = std::move(read);
    return true;
}

bool ReadWorkshopState(SeekableStream& stream, const UtfString& what, StoreWorkshopState& state)
{
    PTree tree;
    if (!ReadTree(stream, what, tree))
        return false;
    StoreWorkshopState read;
    for (const PTree::Child& section : tree)
    {
        const bool subscribed = section.first == "subscribed";
        if (!subscribed && section.first != "votes")
        {
            LogMalformed(what, "unknown section", __LINE__);
            return false;
        }
        for (const PTree::Child& entry : section.second)
        {
            uint64_t id = 0;
            if (!ParseUint64(entry.first, id) || id == 0)
            {
                LogMalformed(what, "an item id is malformed", __LINE__);
                return false;
            }
            const UtfString& value = entry.second.Value();
            if (subscribed)
                read.subscribed.insert(id);
            else if (value == "up" || value == "down" || value == "skip")
                read.votes[id] = value == "up" ? 1 : value == "down" ? 2 : 3;
            else
            {
                LogMalformed(what, "a vote is none of \"up\", \"down\", \"skip\"", __LINE__);
                return false;
            }
        }
    }
    state = std::move(read);
    return true;
}

bool ReadItemDescription(SeekableStream& stream, const UtfString& what, StoreItemDescription& item)
{
    PTree tree;
    if (!ReadTree(stream, what, tree))
        return false;
    StoreItemDescription read;
    bool numbers = true;
    for (const PTree::Child& child : tree)
    {
        const UtfString& key = child.first;
        const UtfString& value = child.second.Value();
        if (key == "tags")
        {
            for (const PTree::Child& tag : child.second)
            {
                if (tag.first != "tag" || !IsAcceptableText(tag.second.Value()) ||
                    tag.second.Value().size() > 255 || read.tags.size() >= MAX_TAGS)
                {
                    LogMalformed(what, "a tag is malformed, or there are too many", __LINE__);
                    return false;
                }
                read.tags.push_back(tag.second.Value());
            }
            continue;
        }
        if (!child.second.Empty() || !IsAcceptableText(value))
        {
            LogMalformed(what, "a value is a block, too long or holds a zero byte", __LINE__);
            return false;
        }
        if (key == "title")
            read.title = value;
        else if (key == "description")
            read.description = value;
        else if (key == "author")
            read.author = value;
        else if (key == "owner")
            numbers = numbers && ParseUint64(value, read.ownerId);
        else if (key == "time_created")
            numbers = numbers && ParseUint32(value, read.timeCreated);
        else if (key == "time_updated")
            numbers = numbers && ParseUint32(value, read.timeUpdated);
        else if (key == "score")
            numbers = numbers && ParseScore(value, read.score);
        else if (key == "subscriptions")
            numbers = numbers && ParseUint64(value, read.subscriptions);
        else if (key == "preview")
        {
            if (!value.empty() && !IsPlainFileName(value))
            {
                LogMalformed(what, "the preview is not a file name of the item's folder", __LINE__);
                return false;
            }
            read.preview = value;
        }
        else
        {
            LogMalformed(what, "unknown key", __LINE__);
            return false;
        }
        if (!numbers)
        {
            LogMalformed(what, "a number is malformed or out of range", __LINE__);
            return false;
        }
    }
    item = std::move(read);
    return true;
}

bool WriteStats(const StoreStatValues& stats, IOStream& stream)
{
    PTree tree;
    PTree& achievements = tree.AddChild("achievements", "");
    for (const auto& entry : stats.achievements)
    {
        // A name the file cannot hold would read back as another.
        if (!IsStatName(entry.first))
            return false;
        achievements.AddChild(entry.first, entry.second ? "1" : "0");
    }
    PTree& values = tree.AddChild("stats", "");
    for (const auto& entry : stats.stats)
    {
        if (!IsStatName(entry.first))
            return false;
        values.AddChild(entry.first, UtfString::Format("%d", static_cast<int>(entry.second)));
    }
    return WriteTree(tree, stream);
}

bool WriteBoard(const StoreBoard& board, IOStream& stream)
{
    PTree tree;
    tree.AddChild("name", Writable(board.name));
    tree.AddChild("sort", board.descending ? "descending" : "ascending");
    for (const StoreBoardEntry& entry : board.entries)
    {
        PTree& node = tree.AddChild("entry", "");
        node.AddChild("user", UtfString::Format("%llu", static_cast<unsigned long long>(entry.userId)));
        node.AddChild("name", Writable(entry.name));
        node.AddChild("score", UtfString::Format("%lld", static_cast<long long>(entry.score)));
        node.AddChild("detail", UtfString::Format("%lld", static_cast<long long>(entry.detail)));
    }
    return WriteTree(tree, stream);
}

bool WriteWorkshopState(const StoreWorkshopState& state, IOStream& stream)
{
    PTree tree;
    PTree& subscribed = tree.AddChild("subscribed", "");
    for (uint64_t id : state.subscribed)
        subscribed.AddChild(UtfString::Format("%llu", static_cast<unsigned long long>(id)), "1");
    PTree& votes = tree.AddChild("votes", "");
    for (const auto& vote : state.votes)
        votes.AddChild(UtfString::Format("%llu", static_cast<unsigned long long>(vote.first)),
                       VoteName(vote.second));
    return WriteTree(tree, stream);
}

bool WriteItemDescription(const StoreItemDescription& item, IOStream& stream)
{
    PTree tree;
    tree.AddChild("title", Writable(item.title));
    tree.AddChild("description", Writable(item.description));
    tree.AddChild("author", Writable(item.author));
    tree.AddChild("owner", UtfString::Format("%llu", static_cast<unsigned long long>(item.ownerId)));
    tree.AddChild("time_created", UtfString::Format("%u", item.timeCreated));
    tree.AddChild("time_updated", UtfString::Format("%u", item.timeUpdated));
    tree.AddChild("score", UtfString::Format("%.9g", static_cast<double>(item.score)));
    tree.AddChild("subscriptions",
                  UtfString::Format("%llu", static_cast<unsigned long long>(item.subscriptions)));
    tree.AddChild("preview", item.preview);
    PTree& tags = tree.AddChild("tags", "");
    for (const UtfString& tag : item.tags)
        tags.AddChild("tag", Writable(tag));
    return WriteTree(tree, stream);
}

int32_t LoadFile(const UtfString& path, MemoryStream& contents)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
    {
        if (errno == ENOENT)
            return 0;
        LogMalformed(path, "cannot be opened (or is a symbolic link)", __LINE__);
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MAX_FILE_SIZE)
    {
        close(fd);
        LogMalformed(path, "is not a regular file, or is too large", __LINE__);
        return -1;
    }
    contents.Clear();
    char buffer[4096];
    bool complete = true;
    for (;;)
    {
        const ssize_t count = read(fd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
        {
            complete = count == 0;
            break;
        }
        if (contents.GetSize() + count > MAX_FILE_SIZE ||
            contents.Write(buffer, static_cast<int32_t>(count)) != static_cast<int32_t>(count))
        {
            complete = false;
            break;
        }
    }
    close(fd);
    contents.Seek(0, 0);
    if (!complete)
    {
        LogMalformed(path, "cannot be read in full", __LINE__);
        return -1;
    }
    return 1;
}

bool StoreFile(const UtfString& directory, const UtfString& name, MemoryStream& contents)
{
    // Every missing parent first; the save back end makes only the last one.
    UtfString partial;
    size_t start = 0;
    while (start <= directory.size())
    {
        size_t end = directory.find('/', start);
        if (end == UtfString::npos)
            end = directory.size();
        partial = UtfString(directory.data(), end);
        if (!partial.empty() && !NativeFileUtils::IsDirectory(partial))
            NativeFileUtils::CreateDirectory(partial);
        start = end + 1;
    }
    StreamRegistry::StreamList streams;
    NamedMemoryStream* stream = StreamRegistry::GetOrCreate(streams, name);
    if (stream == nullptr)
        return false;
    contents.Seek(0, 0);
    char buffer[4096];
    for (;;)
    {
        const int32_t count = contents.Read(buffer, sizeof(buffer));
        if (count <= 0)
            break;
        if (stream->Write(buffer, count) != count)
            return false;
    }
    const bool written = FileBasedSave::SaveFiles(directory, streams).status == SaveResult::STATUS_SUCCESS;
    if (!written && enable_logs)
        Log(("Store file " + directory + "/" + name + " could not be written").c_str(), VARN_SOURCE,
            __LINE__);
    return written;
}

UtfString BoardFileName(const UtfString& boardName)
{
    UtfString name;
    for (char byte : boardName)
    {
        const unsigned char c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
            c == '-')
            name.push_back(byte);
        else
            name += UtfString::Format("%%%02X", c);
    }
    if (name.empty())
        name = "%";
    return name + ".kvp";
}
} // namespace StoreFiles
} // namespace Varn
