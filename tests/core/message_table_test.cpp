/*
 * Walks the message table once, checking each record for a unique eleven-character key and a
 * default text shorter than its stated maximum.
 */
#include "core/message_table.h"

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
        // A null text must stop the test here, before strlen reads it.
        ASSERT_NE(record.defaultText, nullptr);
        EXPECT_LT(std::strlen(record.defaultText), record.maxLength) << record.key;
    }
}

} // namespace
} // namespace qv
