// The local store's files on arbitrary bytes: statistics, leaderboards, the
// workshop state and workshop item descriptions (other players' content).
// The first byte picks the file; the rest is its text. Read directly, a file
// well formed must write and read back to the same; the same bytes are then
// placed in a store directory and read through the store (statistics,
// board, item details, a search) and the workshop folder check. None of it
// may crash, fail a check or leak.
#include "FuzzSupport.h"
#include "varn/compat/store/LocalStore.h"
#include "varn/compat/store/StoreFiles.h"
#include "varn/compat/store/WorkshopFolder.h"

#include <string>

namespace
{
std::string g_store;

// Reads the text as a file of its kind; when it is well formed, what is
// written from it must read back, and write the same bytes again.
template <class Target>
void RoundTrip(Varn::MemoryStream& text, bool (*read)(Varn::SeekableStream&, const Varn::UtfString&, Target&),
               bool (*write)(const Target&, Varn::IOStream&))
{
    Target first;
    if (!read(text, "fuzz", first))
        return;
    Varn::MemoryStream written;
    VarnFuzz::Require(write(first, written));
    written.Seek(0, 0);
    Target second;
    VarnFuzz::Require(read(written, "fuzz", second));
    Varn::MemoryStream again;
    VarnFuzz::Require(write(second, again));
    VarnFuzz::Require(
        again.GetSize() == written.GetSize() &&
        std::memcmp(again.GetData(), written.GetData(), static_cast<size_t>(written.GetSize())) == 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VarnFuzz::Quiet();
    g_store = VarnFuzz::TempDirectory("fuzz_store") + "/store";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t kind = data[0] % 4;
    Varn::MemoryStream text;
    if (!VarnFuzz::Fill(text, data + 1, size - 1))
        return 0;
    switch (kind)
    {
    case 0:
        RoundTrip<Varn::StoreStatValues>(text, &Varn::StoreFiles::ReadStats, &Varn::StoreFiles::WriteStats);
        break;
    case 1:
        RoundTrip<Varn::StoreBoard>(text, &Varn::StoreFiles::ReadBoard, &Varn::StoreFiles::WriteBoard);
        break;
    case 2:
        RoundTrip<Varn::StoreWorkshopState>(text, &Varn::StoreFiles::ReadWorkshopState,
                                            &Varn::StoreFiles::WriteWorkshopState);
        break;
    default:
        RoundTrip<Varn::StoreItemDescription>(text, &Varn::StoreFiles::ReadItemDescription,
                                              &Varn::StoreFiles::WriteItemDescription);
        break;
    }

    // The same bytes as the store's files.
    std::error_code ignored;
    std::filesystem::remove_all(g_store, ignored);
    std::filesystem::create_directories(g_store + "/leaderboards");
    std::filesystem::create_directories(g_store + "/workshop/7");
    const char* const names[] = {"/stats.kvp", "/leaderboards/b.kvp", "/workshop.kvp",
                                 "/workshop/7/item.kvp"};
    VarnFuzz::WriteFile(g_store + names[kind], data + 1, size - 1);
    Varn::LocalStore store(1, g_store.c_str());
    Varn::StoreClient::Install(&store);
    store.RequestCurrentStats();
    store.FindOrCreateLeaderboard("b", 2, 1);
    store.DownloadLeaderboardEntries(1, 0, 0, 10);
    store.RequestItemDetails(7, 60);
    const uint64_t query = store.CreateQueryAllRequest(0, 0xFFFFFFFFu, 1, 1, 1);
    store.AddRequiredTag(query, "Maps");
    store.SendQueryRequest(query);
    store.GetNumSubscribedItems();
    store.GetItemState(7);
    store.DownloadPreview(7, 0);
    store.RunCallbacks();
    Varn::StoreClient::Install(nullptr);
    Varn::UtfString reason;
    Varn::WorkshopFolder::Check((g_store + "/workshop/7").c_str(), reason, nullptr);
    return 0;
}
