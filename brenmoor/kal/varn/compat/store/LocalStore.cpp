#include "varn/compat/store/LocalStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "varn/base/Errors.h"
#include "varn/base/posix/NativeFileUtils.h"
#include "varn/compat/store/WorkshopFolder.h"
#include "varn/save/win32/HomeDir.h"

namespace Varn
{
namespace
{
const char* const STATS_FILE = "stats.kvp";
const char* const WORKSHOP_STATE_FILE = "workshop.kvp";
const char* const LEADERBOARD_DIRECTORY = "leaderboards";
const char* const WORKSHOP_DIRECTORY = "workshop";
// Complete copies of subscribed items; a copy in progress has the suffix.
const char* const INSTALLED_DIRECTORY = "installed";
const char* const PARTIAL_SUFFIX = ".part";
// Local user ids: this base with the account's user id in the low 32 bits.
constexpr uint64_t LOCAL_USER_ID_BASE = 0x5641524E00000000ull;
// Downloads whose entries are kept for reading.
constexpr size_t KEPT_DOWNLOADS = 16;

LocalStore* g_started = nullptr;
std::mutex g_startMutex;

UtfString SystemUserName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    Vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != 0)
        return UtfString(found->pw_name);
    const char* user = std::getenv("USER");
    return user != nullptr && user[0] != 0 ? UtfString(user) : UtfString("player");
}

uint64_t GameId(uint32_t appId)
{
    return appId & 0xFFFFFFu;
}

bool ParseItemId(const char* name, uint64_t& id)
{
    if (name[0] < '1' || name[0] > '9' || std::strlen(name) > 20)
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(name, &end, 10);
    if (errno != 0 || *end != 0)
        return false;
    id = parsed;
    return true;
}

// Reads a file of the store into target: true when it is missing (target
// emptied) or well formed; a file that is there but cannot be read or is
// malformed leaves target as it was.
template <class Target>
bool LoadOptionalFile(const UtfString& path, bool (*reader)(SeekableStream&, const UtfString&, Target&),
                      Target& target)
{
    MemoryStream contents;
    const int32_t loaded = StoreFiles::LoadFile(path, contents);
    Target read;
    if (loaded < 0 || (loaded == 1 && !reader(contents, path, read)))
        return false;
    target = std::move(read);
    return true;
}

void LogLine(const UtfString& line, int32_t number)
{
    if (enable_logs)
        Log(line.c_str(), VARN_SOURCE, number);
}
} // namespace

LocalStore::LocalStore(uint32_t appId, const UtfString& directory)
    : m_appId(appId), m_directory(directory), m_userId(LOCAL_USER_ID_BASE | getuid()),
      m_userName(SystemUserName()), m_statsLoaded(false), m_statsDirty(false), m_lastDownload(0),
      m_workshopLoaded(false), m_lastQuery(0)
{
}

LocalStore::~LocalStore() = default;

bool LocalStore::Start(uint32_t appId)
{
    std::lock_guard<std::mutex> lock(g_startMutex);
    if (g_started != nullptr)
        return false;
    UtfString directory = GetHomeDirectory();
    NativeFileUtils::AppendPath(directory, "store");
    g_started = new LocalStore(appId, directory);
    StoreClient::Install(g_started);
    LogLine(UtfString::Format("Local store for application id %u: user \"%s\" (%llu) signed in", appId,
                              g_started->m_userName.c_str(),
                              static_cast<unsigned long long>(g_started->m_userId)),
            __LINE__);
    return true;
}

void LocalStore::Shutdown()
{
    std::lock_guard<std::mutex> lock(g_startMutex);
    if (g_started == nullptr)
        return;
    if (StoreClient::Get() == g_started)
        StoreClient::Install(nullptr);
    delete g_started;
    g_started = nullptr;
}

UtfString LocalStore::LanguageFromLocale(const char* locale)
{
    static const struct
    {
        const char* code;
        const char* language;
    } LANGUAGES[] = {{"de", "german"},    {"fr", "french"},   {"es", "spanish"},    {"it", "italian"},
                     {"pl", "polish"},    {"ru", "russian"},  {"pt", "portuguese"}, {"nl", "dutch"},
                     {"sv", "swedish"},   {"da", "danish"},   {"fi", "finnish"},    {"no", "norwegian"},
                     {"nb", "norwegian"}, {"cs", "czech"},    {"hu", "hungarian"},  {"tr", "turkish"},
                     {"uk", "ukrainian"}, {"ja", "japanese"}, {"ko", "korean"},     {"zh", "chinese"},
                     {"en", "english"}};
    if (locale == nullptr)
        return UtfString("english");
    size_t length = 0;
    while (locale[length] >= 'a' && locale[length] <= 'z')
        ++length;
    if (length == 2)
    {
        for (const auto& entry : LANGUAGES)
        {
            if (std::strncmp(locale, entry.code, 2) == 0)
                return UtfString(entry.language);
        }
    }
    return UtfString("english");
}

uint64_t LocalStore::GetUserId()
{
    return m_userId;
}

UtfString LocalStore::GetPersonaName(uint64_t userId)
{
    if (userId == m_userId)
        return m_userName;
    std::lock_guard<std::mutex> lock(m_stateMutex);
    for (const Board& board : m_boards)
    {
        for (const StoreBoardEntry& entry : board.data.entries)
        {
            if (entry.userId == userId)
                return entry.name;
        }
    }
    // The authors of workshop items are known by the items they published.
    for (uint64_t id : ListItemIds())
    {
        Item item;
        if (ReadItem(id, item) && item.description.ownerId == userId && !item.description.author.empty())
            return item.description.author;
    }
    return UtfString();
}

bool LocalStore::RequestUserInformation(uint64_t /*userId*/, bool /*nameOnly*/)
{
    // Every name the store knows is known at once.
    return false;
}

UtfString LocalStore::GetUiLanguage()
{
    return LanguageFromLocale(std::getenv("LANG"));
}

bool LocalStore::RequestCurrentStats()
{
    StoreStatsReceived received;
    received.gameId = GameId(m_appId);
    received.userId = m_userId;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (!m_statsLoaded)
        {
            // A file that cannot be read is kept as it is: the statistics stay
            // unavailable rather than being written over with nothing.
            m_statsLoaded = LoadOptionalFile(m_directory + "/" + STATS_FILE, &StoreFiles::ReadStats, m_stats);
        }
        received.result = m_statsLoaded ? STORE_RESULT_OK : STORE_RESULT_FAIL;
    }
    PostNotification(received);
    return true;
}

bool LocalStore::GetAchievement(const UtfString& name, bool& achieved)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!m_statsLoaded)
        return false;
    auto found = m_stats.achievements.find(name);
    achieved = found != m_stats.achievements.end() && found->second;
    return true;
}

bool LocalStore::SetAchievement(const UtfString& name)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!m_statsLoaded || !StoreFiles::IsStatName(name))
        return false;
    bool& achieved = m_stats.achievements[name];
    if (!achieved)
    {
        achieved = true;
        m_statsDirty = true;
        m_newlyAchieved.push_back(name);
    }
    return true;
}

bool LocalStore::IndicateAchievementProgress(const UtfString& name, uint32_t current, uint32_t maximum)
{
    LogLine(UtfString::Format("Achievement progress %s: %u / %u", name.c_str(), current, maximum), __LINE__);
    return true;
}

bool LocalStore::GetStat(const UtfString& name, int32_t& value)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!m_statsLoaded)
        return false;
    auto found = m_stats.stats.find(name);
    value = found != m_stats.stats.end() ? found->second : 0;
    return true;
}

bool LocalStore::SetStat(const UtfString& name, int32_t value)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!m_statsLoaded || !StoreFiles::IsStatName(name))
        return false;
    auto found = m_stats.stats.find(name);
    if (found == m_stats.stats.end() || found->second != value)
    {
        m_stats.stats[name] = value;
        m_statsDirty = true;
    }
    return true;
}

bool LocalStore::StoreStats()
{
    StoreStatsStored stored;
    stored.gameId = GameId(m_appId);
    Vector<UtfString> achieved;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (!m_statsLoaded)
            return false;
        bool written = true;
        if (m_statsDirty)
        {
            MemoryStream contents;
            written = StoreFiles::WriteStats(m_stats, contents) &&
                      StoreFiles::StoreFile(m_directory, STATS_FILE, contents);
            // Kept dirty after a failure: the next store writes again.
            m_statsDirty = !written;
            if (written)
                achieved.swap(m_newlyAchieved);
        }
        stored.result = written ? STORE_RESULT_OK : STORE_RESULT_FAIL;
    }
    PostNotification(stored);
    for (const UtfString& name : achieved)
    {
        StoreAchievementStored record;
        record.gameId = GameId(m_appId);
        record.name = name;
        PostNotification(record);
    }
    return true;
}

StoreCallHandle LocalStore::FindOrCreateLeaderboard(const UtfString& name, int32_t sortMethod,
                                                    int32_t /*displayType*/)
{
    StoreLeaderboardFound found;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        size_t index = 0;
        while (index < m_boards.size() && m_boards[index].data.name != name)
            ++index;
        if (index == m_boards.size() && !name.empty())
        {
            Board board;
            board.data.name = name;
            board.data.descending = sortMethod != 1;
            MemoryStream contents;
            const UtfString path =
                m_directory + "/" + LEADERBOARD_DIRECTORY + "/" + StoreFiles::BoardFileName(name);
            const int32_t loaded = StoreFiles::LoadFile(path, contents);
            StoreBoard stored;
            if (loaded == 1 && StoreFiles::ReadBoard(contents, path, stored) && stored.name == name)
            {
                // The board keeps the order it was made with.
                board.data = std::move(stored);
            }
            else if (loaded != 0)
            {
                board.unreadable = true;
                LogLine("Leaderboard " + name + ": its file cannot be used; the board is not found",
                        __LINE__);
            }
            m_boards.push_back(std::move(board));
        }
        found.found = index < m_boards.size() && !m_boards[index].unreadable;
        found.board = found.found ? index + 1 : 0;
    }
    const StoreCallHandle handle = NewCallHandle();
    PostResult(handle, found, false);
    return handle;
}

UtfString LocalStore::GetLeaderboardName(uint64_t board)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return board >= 1 && board <= m_boards.size() ? m_boards[board - 1].data.name : UtfString();
}

int32_t LocalStore::GetLeaderboardEntryCount(uint64_t board)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return board >= 1 && board <= m_boards.size()
               ? static_cast<int32_t>(m_boards[board - 1].data.entries.size())
               : 0;
}

Vector<StoreBoardEntry> LocalStore::Ranked(const Board& board) const
{
    Vector<StoreBoardEntry> ranked(board.data.entries);
    const bool descending = board.data.descending;
    std::stable_sort(ranked.begin(), ranked.end(),
                     [descending](const StoreBoardEntry& a, const StoreBoardEntry& b)
                     {
                         if (a.score != b.score)
                             return descending ? a.score > b.score : a.score < b.score;
                         return a.userId < b.userId;
                     });
    return ranked;
}

StoreCallHandle LocalStore::DownloadLeaderboardEntries(uint64_t board, int32_t requestType,
                                                       int32_t rangeStart, int32_t rangeEnd)
{
    StoreScoresDownloaded downloaded;
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (board < 1 || board > m_boards.size() || m_boards[board - 1].unreadable)
            failed = true;
        else
        {
            const Vector<StoreBoardEntry> ranked = Ranked(m_boards[board - 1]);
            const int64_t count = static_cast<int64_t>(ranked.size());
            int64_t userRank = 0;
            for (int64_t i = 0; i < count; ++i)
            {
                if (ranked[static_cast<size_t>(i)].userId == m_userId)
                    userRank = i + 1;
            }
            int64_t first = 1;
            int64_t last = 0;
            if (requestType == 0)
            {
                first = std::max<int64_t>(rangeStart, 1);
                last = rangeEnd;
            }
            else if (userRank != 0)
            {
                // Around the user: offsets from its rank; the friends of the
                // local user are the user alone.
                first = requestType == 1 ? std::max<int64_t>(userRank + rangeStart, 1) : userRank;
                last = requestType == 1 ? userRank + rangeEnd : userRank;
            }
            Vector<std::pair<StoreLeaderboardEntry, int64_t>> entries;
            for (int64_t rank = first; rank <= last && rank <= count; ++rank)
            {
                const StoreBoardEntry& source = ranked[static_cast<size_t>(rank - 1)];
                StoreLeaderboardEntry entry;
                entry.userId = source.userId;
                entry.globalRank = static_cast<int32_t>(rank);
                entry.score = source.score;
                entry.detailCount = 1;
                entries.emplace_back(entry, source.detail);
            }
            downloaded.board = board;
            downloaded.entries = ++m_lastDownload;
            downloaded.count = static_cast<int32_t>(entries.size());
            m_downloads[downloaded.entries] = std::move(entries);
            while (m_downloads.size() > KEPT_DOWNLOADS)
                m_downloads.erase(m_downloads.begin());
        }
    }
    const StoreCallHandle handle = NewCallHandle();
    PostResult(handle, downloaded, failed);
    return handle;
}

bool LocalStore::GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, StoreLeaderboardEntry& entry,
                                               int64_t* details, int32_t maxDetails)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    auto found = m_downloads.find(entries);
    if (found == m_downloads.end() || index < 0 || static_cast<size_t>(index) >= found->second.size())
        return false;
    entry = found->second[static_cast<size_t>(index)].first;
    if (details != nullptr && maxDetails > 0)
        details[0] = found->second[static_cast<size_t>(index)].second;
    return true;
}

bool LocalStore::SaveBoard(const StoreBoard& board)
{
    MemoryStream contents;
    return StoreFiles::WriteBoard(board, contents) &&
           StoreFiles::StoreFile(m_directory + "/" + LEADERBOARD_DIRECTORY,
                                 StoreFiles::BoardFileName(board.name), contents);
}

StoreCallHandle LocalStore::UploadLeaderboardScore(uint64_t board, int32_t /*method*/, int64_t score,
                                                   const int64_t* details, int32_t detailCount)
{
    StoreScoreUploaded uploaded;
    uploaded.board = board;
    uploaded.score = score;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (board >= 1 && board <= m_boards.size() && !m_boards[board - 1].unreadable)
        {
            Board& target = m_boards[board - 1];
            StoreBoard changed = target.data;
            auto entry = std::find_if(changed.entries.begin(), changed.entries.end(),
                                      [this](const StoreBoardEntry& e) { return e.userId == m_userId; });
            const bool better = entry == changed.entries.end() ||
                                (changed.descending ? score > entry->score : score < entry->score);
            uploaded.success = true;
            if (better)
            {
                if (entry == changed.entries.end())
                {
                    changed.entries.push_back(StoreBoardEntry());
                    entry = changed.entries.end() - 1;
                }
                entry->userId = m_userId;
                entry->name = m_userName;
                entry->score = score;
                entry->detail = details != nullptr && detailCount > 0 ? details[0] : 0;
                // The board changes only once its file has.
                uploaded.success = SaveBoard(changed);
                if (uploaded.success)
                    target.data = std::move(changed);
                uploaded.changed = uploaded.success;
            }
            if (uploaded.success)
            {
                const Vector<StoreBoardEntry> ranked = Ranked(target);
                for (size_t i = 0; i < ranked.size(); ++i)
                {
                    if (ranked[i].userId == m_userId)
                        uploaded.globalRank = static_cast<int32_t>(i + 1);
                }
            }
        }
    }
    const StoreCallHandle handle = NewCallHandle();
    PostResult(handle, uploaded, false);
    return handle;
}

UtfString LocalStore::ItemFolder(uint64_t itemId) const
{
    return UtfString::Format("%s/%s/%llu", m_directory.c_str(), WORKSHOP_DIRECTORY,
                             static_cast<unsigned long long>(itemId));
}

UtfString LocalStore::InstalledFolder(uint64_t itemId) const
{
    return UtfString::Format("%s/%s/%llu", m_directory.c_str(), INSTALLED_DIRECTORY,
                             static_cast<unsigned long long>(itemId));
}

bool LocalStore::LoadWorkshopState()
{
    if (m_workshopLoaded)
        return true;
    m_workshopLoaded =
        LoadOptionalFile(m_directory + "/" + WORKSHOP_STATE_FILE, &StoreFiles::ReadWorkshopState, m_workshop);
    // Subscribed items not copied yet (or whose copy was cut short) are copied now.
    if (m_workshopLoaded)
        for (uint64_t id : m_workshop.subscribed)
            if (!IsInstalled(id))
                StartCopy(id);
    return m_workshopLoaded;
}

bool LocalStore::StartCopy(uint64_t itemId)
{
    if (m_copies.count(itemId) != 0)
        return true;
    Copy copy;
    UtfString reason;
    if (!WorkshopFolder::List(ItemFolder(itemId), reason, copy.entries, &copy.total))
    {
        LogLine(UtfString::Format("Workshop item %llu is not copied (", static_cast<unsigned long long>(itemId)) +
                    reason + ")",
                __LINE__);
        return false;
    }
    const std::string partial = std::string(InstalledFolder(itemId).c_str()) + PARTIAL_SUFFIX;
    std::error_code error;
    std::filesystem::remove_all(partial, error);
    std::filesystem::create_directories(partial, error);
    if (error)
    {
        LogLine(UtfString("Cannot make the folder ") + partial.c_str(), __LINE__);
        return false;
    }
    m_copies[itemId] = std::move(copy);
    return true;
}

void LocalStore::DropCopy(uint64_t itemId)
{
    if (m_copies.erase(itemId) == 0)
        return;
    std::error_code error;
    std::filesystem::remove_all(std::string(InstalledFolder(itemId).c_str()) + PARTIAL_SUFFIX, error);
}

bool LocalStore::AdvanceCopy(uint64_t itemId, Copy& copy, int64_t& budget, bool& failed)
{
    const UtfString source = ItemFolder(itemId);
    const UtfString target = InstalledFolder(itemId) + PARTIAL_SUFFIX;
    failed = false;
    while (copy.next < copy.entries.size() && budget > 0)
    {
        const WorkshopFolder::Entry& entry = copy.entries[copy.next];
        const UtfString to = target + "/" + entry.path;
        if (entry.directory)
        {
            if (mkdir(to.c_str(), 0755) != 0 && errno != EEXIST)
            {
                failed = true;
                return true;
            }
            ++copy.next;
            continue;
        }
        // The folder passed the check when the copy started; nothing it holds
        // now is followed through a link.
        const int in = open((source + "/" + entry.path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (copy.offset == 0 ? O_TRUNC : 0),
                             0644);
        struct stat info;
        bool ok = in >= 0 && out >= 0 && fstat(in, &info) == 0 && S_ISREG(info.st_mode);
        char buffer[16 * 1024];
        while (ok && copy.offset < entry.size && budget > 0)
        {
            const int64_t want = std::min<int64_t>({static_cast<int64_t>(sizeof(buffer)), entry.size - copy.offset, budget});
            const ssize_t got = pread(in, buffer, static_cast<size_t>(want), copy.offset);
            ok = got > 0 && pwrite(out, buffer, static_cast<size_t>(got), copy.offset) == got;
            if (ok)
            {
                copy.offset += got;
                copy.copied += got;
                budget -= got;
            }
        }
        if (in >= 0)
            close(in);
        if (out >= 0)
            close(out);
        if (!ok)
        {
            failed = true;
            return true;
        }
        if (copy.offset == entry.size)
        {
            ++copy.next;
            copy.offset = 0;
        }
    }
    if (copy.next < copy.entries.size())
        return false;
    failed = rename(target.c_str(), InstalledFolder(itemId).c_str()) != 0;
    return true;
}

void LocalStore::AdvanceWork()
{
    Vector<uint64_t> installed;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        for (auto it = m_copies.begin(); it != m_copies.end();)
        {
            int64_t budget = COPY_BYTES_PER_UPDATE;
            bool failed = false;
            if (!AdvanceCopy(it->first, it->second, budget, failed))
            {
                ++it;
                continue;
            }
            const uint64_t id = it->first;
            ++it;
            if (failed)
            {
                LogLine(UtfString::Format("Workshop item %llu could not be copied", static_cast<unsigned long long>(id)),
                        __LINE__);
                DropCopy(id);
                continue;
            }
            m_copies.erase(id);
            installed.push_back(id);
        }
    }
    for (uint64_t id : installed)
    {
        StoreItemInstalled notification;
        notification.appId = m_appId;
        notification.itemId = id;
        PostNotification(notification);
    }
}

bool LocalStore::SaveWorkshopState()
{
    MemoryStream contents;
    return StoreFiles::WriteWorkshopState(m_workshop, contents) &&
           StoreFiles::StoreFile(m_directory, WORKSHOP_STATE_FILE, contents);
}

bool LocalStore::ReadItem(uint64_t itemId, Item& item)
{
    const UtfString folder = ItemFolder(itemId);
    const UtfString path = folder + "/" + StoreFiles::ITEM_DESCRIPTION_FILE;
    MemoryStream contents;
    if (StoreFiles::LoadFile(path, contents) != 1 ||
        !StoreFiles::ReadItemDescription(contents, path, item.description))
        return false;
    StoreItemDetails& details = item.details;
    details.itemId = itemId;
    details.result = STORE_RESULT_OK;
    details.title = item.description.title;
    details.description = item.description.description;
    details.ownerId = item.description.ownerId;
    details.timeCreated = item.description.timeCreated;
    details.timeUpdated = item.description.timeUpdated;
    details.previewFile = item.description.preview.empty() ? 0 : itemId;
    details.score = item.description.score;
    UtfString reason;
    int64_t size = 0;
    details.fileSize = WorkshopFolder::Check(folder, reason, &size)
                           ? static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX))
                           : 0;
    return true;
}

Vector<uint64_t> LocalStore::ListItemIds()
{
    Vector<uint64_t> ids;
    const UtfString directory = m_directory + "/" + WORKSHOP_DIRECTORY;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr)
        return ids;
    while (const dirent* entry = readdir(dir))
    {
        uint64_t id = 0;
        if (ParseItemId(entry->d_name, id))
            ids.push_back(id);
    }
    closedir(dir);
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool LocalStore::IsInstalled(uint64_t itemId)
{
    return LoadWorkshopState() && m_workshop.subscribed.count(itemId) != 0 && m_copies.count(itemId) == 0 &&
           NativeFileUtils::IsDirectory(InstalledFolder(itemId));
}

StoreCallHandle LocalStore::CreateItem(uint32_t /*appId*/, int32_t /*fileType*/)
{
    StoreItemCreated created;
    created.result = STORE_RESULT_FAIL;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        const Vector<uint64_t> ids = ListItemIds();
        const uint64_t id = ids.empty() ? 1 : ids.back() + 1;
        StoreItemDescription description;
        description.author = m_userName;
        description.ownerId = m_userId;
        description.timeCreated = static_cast<uint32_t>(std::time(nullptr));
        description.timeUpdated = description.timeCreated;
        MemoryStream contents;
        if (id != 0 && StoreFiles::WriteItemDescription(description, contents) &&
            StoreFiles::StoreFile(ItemFolder(id), StoreFiles::ITEM_DESCRIPTION_FILE, contents))
        {
            created.result = STORE_RESULT_OK;
            created.itemId = id;
        }
    }
    const StoreCallHandle handle = NewCallHandle();
    PostResult(handle, created, false);
    return handle;
}

uint32_t LocalStore::GetNumSubscribedItems()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return LoadWorkshopState() ? static_cast<uint32_t>(m_workshop.subscribed.size()) : 0;
}

uint32_t LocalStore::GetSubscribedItems(uint64_t* ids, uint32_t maxEntries)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!LoadWorkshopState() || ids == nullptr)
        return 0;
    uint32_t written = 0;
    for (uint64_t id : m_workshop.subscribed)
    {
        if (written == maxEntries)
            break;
        ids[written++] = id;
    }
    return written;
}

uint32_t LocalStore::GetItemState(uint64_t itemId)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!LoadWorkshopState() || m_workshop.subscribed.count(itemId) == 0)
        return 0;
    if (m_copies.count(itemId) != 0)
        return STORE_ITEM_SUBSCRIBED | STORE_ITEM_DOWNLOADING;
    return STORE_ITEM_SUBSCRIBED | (IsInstalled(itemId) ? uint32_t(STORE_ITEM_INSTALLED) : 0u);
}

bool LocalStore::GetItemInstallInfo(uint64_t itemId, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                    uint32_t* timeStamp)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    Item item;
    if (!IsInstalled(itemId) || !ReadItem(itemId, item))
        return false;
    const UtfString path = InstalledFolder(itemId);
    if (folder == nullptr || path.size() + 1 > folderSize)
        return false;
    std::memcpy(folder, path.c_str(), path.size() + 1);
    if (sizeOnDisk != nullptr)
        *sizeOnDisk = static_cast<uint64_t>(item.details.fileSize);
    if (timeStamp != nullptr)
        *timeStamp = item.details.timeUpdated;
    return true;
}

uint64_t LocalStore::CreateQueryAllRequest(uint32_t queryKind, uint32_t /*matchingType*/,
                                           uint32_t /*creatorAppId*/, uint32_t /*consumerAppId*/,
                                           uint32_t page)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    Query& query = m_queries[++m_lastQuery];
    query.all = true;
    query.kind = queryKind;
    query.page = page == 0 ? 1 : page;
    return m_lastQuery;
}

uint64_t LocalStore::CreateQueryDetailsRequest(const uint64_t* ids, uint32_t count)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    Query& query = m_queries[++m_lastQuery];
    if (ids != nullptr)
        query.ids.assign(ids, ids + std::min<uint32_t>(count, SEARCH_PAGE_SIZE));
    return m_lastQuery;
}

bool LocalStore::AddRequiredTag(uint64_t query, const UtfString& tag)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    auto found = m_queries.find(query);
    if (found == m_queries.end())
        return false;
    found->second.tags.push_back(tag);
    return true;
}

StoreCallHandle LocalStore::SendQueryRequest(uint64_t queryHandle)
{
    StoreQueryCompleted completed;
    completed.query = queryHandle;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        auto found = m_queries.find(queryHandle);
        if (found == m_queries.end())
            return 0;
        Query& query = found->second;
        LoadWorkshopState();
        query.results.clear();
        query.subscriptions.clear();
        Vector<Item> matching;
        for (uint64_t id : query.all ? ListItemIds() : query.ids)
        {
            Item item;
            if (!ReadItem(id, item))
                continue;
            const Vector<UtfString>& tags = item.description.tags;
            const bool tagged = std::all_of(query.tags.begin(), query.tags.end(),
                                            [&tags](const UtfString& tag) {
                                                return std::find(tags.begin(), tags.end(), tag) != tags.end();
                                            });
            if (tagged)
                matching.push_back(std::move(item));
        }
        if (query.all)
        {
            const uint32_t kind = query.kind;
            std::stable_sort(matching.begin(), matching.end(),
                             [kind](const Item& a, const Item& b) {
                                 return kind == 1 ? a.details.timeCreated > b.details.timeCreated
                                                  : a.details.score > b.details.score;
                             });
        }
        const size_t first = static_cast<size_t>(query.page - 1) * SEARCH_PAGE_SIZE;
        for (size_t i = first; i < matching.size() && i < first + SEARCH_PAGE_SIZE; ++i)
        {
            query.results.push_back(matching[i].details);
            const uint64_t id = matching[i].details.itemId;
            query.subscriptions.push_back(matching[i].description.subscriptions +
                                          (m_workshop.subscribed.count(id) != 0 ? 1 : 0));
        }
        completed.result = STORE_RESULT_OK;
        completed.matching = static_cast<uint32_t>(matching.size());
        completed.returned = static_cast<uint32_t>(query.results.size());
    }
    const StoreCallHandle handle = NewCallHandle();
    PostResult(handle, completed, false);
    return handle;
}

bool LocalStore::GetQueryResult(uint64_t query, uint32_t index, StoreItemDetails& details)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    auto found = m_queries.find(query);
    if (found == m_queries.end() || index >= found->second.results.size())
        return false;
    details = found->second.results[index];
    return true;
}

bool LocalStore::GetQueryStatistic(uint64_t query, uint32_t index, uint32_t statistic, uint64_t& value)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    auto found = m_queries.find(query);
    if (found == m_queries.end() || index >= found->second.subscriptions.size() ||
        statistic != STORE_STATISTIC_UNIQUE_SUBSCRIPTIONS)
        return false;
    value = found->second.subscriptions[index];
    return true;
}

bool LocalStore::ReleaseQueryRequest(uint64_t query)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_queries.erase(query) != 0;
}

StoreCallHandle LocalStore::RequestItemDetails(uint64_t itemId, uint32_t /*maxAgeSeconds*/)
{
    StoreItemDetailsResult result;
    bool read = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        Item item;
        read = ReadItem(itemId, item);
        result.details = read ? item.details : StoreItemDetails();
        result.details.itemId = itemId;
        result.details.result = read ? STORE_RESULT_OK : STORE_RESULT_FILE_NOT_FOUND;
    }
    const StoreCallHandle handle = NewCallHandle();
    PostResult(handle, result, !read);
    return handle;
}

StoreCallHandle LocalStore::SubscribeItem(uint64_t itemId)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        Item item;
        if (!LoadWorkshopState() || !ReadItem(itemId, item))
            return 0;
        const bool added = m_workshop.subscribed.insert(itemId).second;
        // An item is subscribed only with a folder that may be copied.
        if (!IsInstalled(itemId) && !StartCopy(itemId))
        {
            if (added)
                m_workshop.subscribed.erase(itemId);
            return 0;
        }
        if (added && !SaveWorkshopState())
        {
            m_workshop.subscribed.erase(itemId);
            DropCopy(itemId);
            return 0;
        }
        if (!IsInstalled(itemId))
            return NewCallHandle();
    }
    // A copy made before is installed at once.
    StoreItemInstalled installed;
    installed.appId = m_appId;
    installed.itemId = itemId;
    PostNotification(installed);
    return NewCallHandle();
}

StoreCallHandle LocalStore::UnsubscribeItem(uint64_t itemId)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!LoadWorkshopState() || m_workshop.subscribed.erase(itemId) == 0)
        return 0;
    if (!SaveWorkshopState())
    {
        m_workshop.subscribed.insert(itemId);
        return 0;
    }
    // A copy cut short is thrown away; a complete one stays for the next subscription.
    DropCopy(itemId);
    return NewCallHandle();
}

bool LocalStore::DownloadItem(uint64_t itemId, bool /*highPriority*/)
{
    // A subscribed item that is not installed is being copied, or starts now.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return LoadWorkshopState() && m_workshop.subscribed.count(itemId) != 0 && !IsInstalled(itemId) &&
           StartCopy(itemId);
}

bool LocalStore::GetItemDownloadInfo(uint64_t itemId, uint64_t* downloaded, uint64_t* total)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    auto copying = m_copies.find(itemId);
    if (copying != m_copies.end())
    {
        // Still copying: the bytes so far, and not finished.
        if (downloaded != nullptr)
            *downloaded = static_cast<uint64_t>(copying->second.copied);
        if (total != nullptr)
            *total = static_cast<uint64_t>(copying->second.total);
        return false;
    }
    Item item;
    if (!IsInstalled(itemId) || !ReadItem(itemId, item))
        return false;
    if (downloaded != nullptr)
        *downloaded = static_cast<uint64_t>(item.details.fileSize);
    if (total != nullptr)
        *total = static_cast<uint64_t>(item.details.fileSize);
    return true;
}

StoreCallHandle LocalStore::SetUserItemVote(uint64_t itemId, bool voteUp)
{
    StoreVoteSet set;
    set.itemId = itemId;
    set.voteUp = voteUp;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        Item item;
        set.result = STORE_RESULT_FAIL;
        if (LoadWorkshopState() && ReadItem(itemId, item))
        {
            const StoreWorkshopState before = m_workshop;
            m_workshop.votes[itemId] = voteUp ? 1 : 2;
            if (SaveWorkshopState())
                set.result = STORE_RESULT_OK;
            else
                m_workshop = before;
        }
    }
    const StoreCallHandle handle = NewCallHandle();
    PostResult(handle, set, false);
    return handle;
}

StoreCallHandle LocalStore::GetUserItemVote(uint64_t itemId)
{
    StoreUserVote vote;
    vote.itemId = itemId;
    bool failed = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        failed = !LoadWorkshopState();
        auto found = m_workshop.votes.find(itemId);
        const int32_t value = found != m_workshop.votes.end() ? found->second : 0;
        vote.result = failed ? STORE_RESULT_FAIL : STORE_RESULT_OK;
        vote.votedUp = value == 1;
        vote.votedDown = value == 2;
        vote.skipped = value == 3;
    }
    const StoreCallHandle handle = NewCallHandle();
    PostResult(handle, vote, failed);
    return handle;
}

StoreCallHandle LocalStore::DownloadPreview(uint64_t file, uint32_t /*priority*/)
{
    StorePreviewDownloaded downloaded;
    downloaded.file = file;
    bool read = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        Item item;
        MemoryStream contents;
        // The preview handle of an item is the item's id.
        if (ReadItem(file, item) && !item.description.preview.empty() &&
            StoreFiles::LoadFile(ItemFolder(file) + "/" + item.description.preview, contents) == 1 &&
            contents.GetSize() <= MAX_PREVIEW_SIZE)
        {
            const uint8_t* bytes = contents.GetData();
            m_previews[file].assign(bytes, bytes + contents.GetSize());
            downloaded.size = contents.GetSize();
            downloaded.result = STORE_RESULT_OK;
            read = true;
        }
        else
            downloaded.result = STORE_RESULT_FILE_NOT_FOUND;
    }
    const StoreCallHandle handle = NewCallHandle();
    PostResult(handle, downloaded, !read);
    return handle;
}

int32_t LocalStore::ReadPreview(uint64_t file, void* buffer, int32_t size, uint32_t offset,
                                int32_t /*action*/)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    auto found = m_previews.find(file);
    if (found == m_previews.end() || buffer == nullptr || size <= 0 || offset >= found->second.size())
        return 0;
    const size_t count = std::min<size_t>(static_cast<size_t>(size), found->second.size() - offset);
    std::memcpy(buffer, found->second.data() + offset, count);
    // Read once, as the preview is handed over.
    if (offset + count == found->second.size())
        m_previews.erase(found);
    return static_cast<int32_t>(count);
}
} // namespace Varn
