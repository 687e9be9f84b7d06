// labels: unit
// The game type-name table: names numbered in first-use order, masks written
// back as text in number order, a full table, and type lists read as sets and
// as orders of priority. The table is process-wide, so every test uses names
// of its own.
#include <gtest/gtest.h>

#include "varn/UtfString.h"
#include "varn/base/Errors.h"
#include "varn/entity/game/TargetMask.h"
#include "varn/entity/game/TypeIds.h"

#include <cstdlib>
#include <string>

using Tarvik::TypeIds;

namespace
{
// Reads a "|"-joined text into a mask, as the readers of type texts do.
uint64_t TextToMask(const std::string& text)
{
    uint64_t mask = 0;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('|', start);
        if (end == std::string::npos)
            end = text.size();
        mask |= TypeIds::GetMask(Varn::UtfString(text.substr(start, end - start).c_str()));
        start = end + 1;
    }
    return mask;
}

std::string Text(const Varn::UtfString& text)
{
    return std::string(text.c_str());
}

TEST(TypeIdsTest, NamesAreNumberedOnFirstUseAndMasksAreWrittenInNumberOrder)
{
    const uint32_t first = TypeIds::GetId("tid_alpha");
    EXPECT_EQ(first + 1, TypeIds::GetId("tid_beta"));
    EXPECT_EQ(first, TypeIds::GetId("tid_alpha")) << "a known name registers nothing";
    EXPECT_EQ(first + 2, TypeIds::GetTypeCount());
    EXPECT_EQ("tid_alpha", Text(TypeIds::GetName(first)));

    // "b" registered before "a": the text comes back in number order.
    TypeIds::GetId("tid_late");
    TypeIds::GetId("tid_early");
    EXPECT_EQ("tid_alpha|tid_beta", Text(TypeIds::MaskToText(TextToMask("tid_alpha|tid_beta"))));
    EXPECT_EQ("tid_alpha|tid_beta", Text(TypeIds::MaskToText(TextToMask("tid_beta|tid_alpha"))));
    EXPECT_EQ("tid_late|tid_early", Text(TypeIds::MaskToText(TextToMask("tid_early|tid_late"))));
    EXPECT_EQ("", Text(TypeIds::MaskToText(0)));
    // Bits 0 and 2.
    EXPECT_EQ(Text(TypeIds::GetName(0)) + "|" + Text(TypeIds::GetName(2)), Text(TypeIds::MaskToText(5)));

    Varn::Vector<uint32_t> list;
    list.push_back(TypeIds::GetId("tid_beta"));
    list.push_back(first);
    EXPECT_EQ("tid_beta|tid_alpha", Text(TypeIds::ListToText(list))) << "lists keep their own order";
    EXPECT_EQ("", Text(TypeIds::ListToText(Varn::Vector<uint32_t>())));
}

TEST(TypeIdsDeathTest, A65thNameAndAnUnknownNumberAreLoggedNotChecked)
{
    EXPECT_EXIT(
        {
            Varn::enable_logs = true;
            const uint32_t first = TypeIds::GetTypeCount();
            for (uint32_t i = first; i < TypeIds::MAX_TYPES; ++i)
                TypeIds::GetId(Varn::UtfString::Format("tid_filler_%u", i));
            const uint32_t id = TypeIds::GetId("tid_one_too_many");
            const uint64_t mask = TextToMask("tid_one_too_many|tid_another_one");
            const bool named = TypeIds::GetName(TypeIds::MAX_TYPES + 3).empty() && TypeIds::GetName(id).empty();
            // Nothing aliases type 0, and the table still answers its names.
            const bool ok = id == TypeIds::INVALID_ID && mask == 0 && named &&
                            TypeIds::GetTypeCount() == TypeIds::MAX_TYPES && TypeIds::GetId(Varn::UtfString::Format("tid_filler_%u", first)) == first &&
                            !TypeIds::IsRegistered("tid_one_too_many");
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "ms_typeCount < 64.*tid_one_too_many(.|\n)*it != ms_typeNames.end\\(\\)");
}

TEST(TypeIdsTest, TypeListsIntersectAndRankMasks)
{
    Tarvik::TypeList list;
    list.m_ids.push_back(3);
    list.m_ids.push_back(5);
    const uint64_t three = uint64_t(1) << 3;
    const uint64_t five = uint64_t(1) << 5;
    const uint64_t seven = uint64_t(1) << 7;

    EXPECT_TRUE(list.Intersects(five | seven));
    EXPECT_FALSE(list.Intersects(seven));
    EXPECT_FALSE(Tarvik::TypeList().Intersects(~uint64_t(0)));

    const struct
    {
        uint64_t candidate;
        uint64_t current;
        bool prefers;
    } cases[] = {
        {five, 0, true},       {three, five, true},   {five, three, false},
        {three, three, false}, {seven, 0, false},     {three | five, five, true},
        {five, three | five, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.prefers, list.Prefers(c.candidate, c.current)) << c.candidate << " over " << c.current;
}
} // namespace
