/*
 * Checks the shape of the message table: unique keys of one length, default texts within their
 * limits, three language descriptors first and the numbered messages last, in number order. The
 * track table is then matched against it by the address of each text variable, so a configuration
 * name with equal wording stored elsewhere would fail.
 */
#include "core/message_table.h"
#include "world/track_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace qv {
namespace {

TEST(MessageTable, KeysAreElevenCharactersAndUnique) {
    std::set<std::string> keys;
    for (const MessageRecord& record : MessageTable()) {
        EXPECT_EQ(std::strlen(record.key), 11u) << record.key;
        EXPECT_TRUE(keys.insert(record.key).second) << "duplicate key " << record.key;
        ASSERT_NE(record.defaultText, nullptr);
        // The limit must leave room for the terminator, so a default text may have at most
        // maxLength - 1 characters.
        EXPECT_LT(std::strlen(record.defaultText), record.maxLength) << record.key;
    }
}

TEST(MessageTable, LanguageDescriptorsOpenAndNumberedMessagesCloseTheTable) {
    const auto table = MessageTable();
    ASSERT_GT(table.size(), 3u + kNumberedMessageCount);
    EXPECT_STREQ(table[0].key, "tx_codepage");
    EXPECT_STREQ(table[1].key, "tx_langname");
    EXPECT_STREQ(table[2].key, "tx_noun_adj");
    const auto numbered = table.last(kNumberedMessageCount);
    for (int32_t n = 0; n < kNumberedMessageCount; ++n) {
        EXPECT_EQ(numbered[n].number, n);
        EXPECT_EQ(numbered[n].maxLength, kNumberedMessageMaxLength);
        // Both sides are char pointers, so this compares addresses: the lookup has to return the
        // very text the record's variable points to.
        EXPECT_EQ(*numbered[n].text, GetNumberedText(n));
    }
    EXPECT_STREQ(numbered[MSGNUM_COULD_NOT_LOAD].key, "3e_kbnoload");
}

// The built-in tracks' configuration names are messages of the program's table.
TEST(TrackTable, ConfigurationNamesAreTranslatableMessages) {
    std::set<const char* const*> variables;
    for (const MessageRecord& record : MessageTable()) variables.insert(record.text);
    for (const TrackTableEntry& track : TrackTable()) {
        for (int c = 0; c < track.configCount; ++c) {
            EXPECT_TRUE(variables.count(track.configNames[c])) << track.name << " configuration " << c + 1;
        }
    }
}

} // namespace
} // namespace qv
