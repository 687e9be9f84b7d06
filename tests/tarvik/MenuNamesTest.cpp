// labels: unit
// The menu's own names: the keys of the texture units the globe's
// techniques look for, the shop's link table read from its text, and the
// three menu messages under their registered names.
#include <gtest/gtest.h>

#include "tarvik/MenuHarness.h"
#include "tarvik/app/AppStateMsgs.h"
#include "tarvik/menu/MenuNames.h"
#include "tarvik/menu/ShopLinks.h"
#include "varn/serialization/TextSerializer.h"
#include "varn/serialization/TypeRegistry.h"

#include <string>

namespace
{
TEST(MenuNamesTest, TextureUnitKeysAreTheLowHalfOfTheNames64BitFnv1a)
{
    // Worked out by hand from the 64-bit FNV-1a of each name.
    const struct
    {
        uint32_t key;
        const char* name;
        uint32_t expected;
    } CASES[] = {
        {Tarvik::DIFFUSE_UNIT_KEY, "diffuse", 0x15C0FBBDu},
        {Tarvik::DISSOLVE_UNIT_KEY, "dissolve", 0x52246C2Au},
        {Tarvik::NORMAL_UNIT_KEY, "normal", 0x3EBBD272u},
        {Tarvik::SPECULAR_UNIT_KEY, "specular", 0xFB09CFA0u},
    };
    for (const auto& c : CASES)
    {
        EXPECT_EQ(c.key, c.expected) << c.name;
        EXPECT_EQ(Tarvik::TextureUnitKey(c.name), c.expected) << c.name;
    }
    // Bytes above 0x7F count unsigned; the empty name keeps the basis.
    EXPECT_EQ(Tarvik::TextureUnitKey("\xE9"), static_cast<uint32_t>((0xCBF29CE484222325ull ^ 0xE9u) * 0x100000001B3ull));
    EXPECT_EQ(Tarvik::TextureUnitKey(""), 0x84222325u);
}

TEST(MenuNamesTest, ShopLinksReadFromTheirTextAndCopyWhole)
{
    const std::string text = "ShopRewardLinks\n{\n\tShopLinks\n\t{\n"
                             "\t\tShopLink\n\t\t{\n\t\t\tbutton_name \"button_gun\"\n\t\t\tupgrade_name \"gun_2\"\n"
                             "\t\t\tinfo_name \"info_gun\"\n\t\t\tconnection_name \"line_gun\"\n"
                             "\t\t\tunsellable \"1\"\n\t\t}\n"
                             "\t\tShopLink\n\t\t{\n\t\t\tbutton_name \"button_shield\"\n\t\t}\n\t}\n}\n";
    Varn::MemoryStream stream;
    VarnTest::FillMenuStream(stream, text);
    Tarvik::ShopRewardLinks links;
    {
        Varn::TextSerializer serializer(stream, Varn::Serializer::MODE_READ, false);
        ASSERT_TRUE(serializer.Serialize(Varn::TypeRegistry::Get().GetOrRegister<Tarvik::ShopRewardLinks>(), &links));
    }
    ASSERT_EQ(links.ShopLinks.size(), 2u);
    const Tarvik::ShopLink& gun = *links.ShopLinks[0];
    EXPECT_EQ(gun.button_name, "button_gun");
    EXPECT_EQ(gun.upgrade_name, "gun_2");
    EXPECT_EQ(gun.info_name, "info_gun");
    EXPECT_EQ(gun.connection_name, "line_gun");
    EXPECT_TRUE(gun.unsellable);
    EXPECT_EQ(links.ShopLinks[1]->button_name, "button_shield");
    EXPECT_FALSE(links.ShopLinks[1]->unsellable);

    const Tarvik::ShopRewardLinks copy(links);
    ASSERT_EQ(copy.ShopLinks.size(), 2u);
    EXPECT_NE(copy.ShopLinks[0], links.ShopLinks[0]);
    EXPECT_EQ(copy.ShopLinks[0]->upgrade_name, "gun_2");
    EXPECT_NE(Varn::TypeRegistry::Get().Find(::HashString("Vector_ShopLink1")), nullptr);
}

TEST(MenuNamesTest, MenuMessagesCarryTheirFieldsUnderTheirNames)
{
    const Tarvik::SwitchScreenMsg to("gui/menu/shop", true);
    EXPECT_STREQ(to.GetTypeName(), "SwitchScreenMsg");
    EXPECT_EQ(to.GetTypeId(), ::HashString("SwitchScreenMsg"));
    EXPECT_EQ(to.m_screen, "gui/menu/shop");
    EXPECT_TRUE(to.m_reset);
    const Tarvik::PopulateScreenMsg populate;
    EXPECT_STREQ(populate.GetTypeName(), "PopulateScreenMsg");
    const Tarvik::ServerCloseMsg close(true, "gui/menu/outro");
    EXPECT_EQ(close.GetTypeId(), ::HashString("ServerCloseMsg"));
    EXPECT_TRUE(close.m_finished);
    EXPECT_EQ(close.m_screen, "gui/menu/outro");

}
} // namespace
