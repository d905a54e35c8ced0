/*
 * Checks the text helpers: GBK conversion in both directions, choosing GBK or UTF-8 when decoding
 * local text, cutting a string without splitting a surrogate pair, and reading a leading decimal
 * number the way library texts are read.
 */
#include "platform/AppGlobals.h"
#include "platform/TextCodec.h"

#include <gtest/gtest.h>

TEST(TextCodec, GbkRoundTripAndDetection) {
    const QString zh = QStringLiteral("欢迎你使用 地图");
    const QByteArray gbk = kv::ToGbk(zh);
    // The text holds seven CJK characters at two bytes each plus one blank at one byte: 7 × 2 + 1
    // = 15.
    EXPECT_EQ(gbk.size(), 15); // two bytes per character, one for the blank
    EXPECT_EQ(kv::FromGbk(gbk), zh);
    EXPECT_FALSE(kv::IsValidUtf8(gbk));
    EXPECT_EQ(kv::DecodeLocalText(gbk), zh);
    EXPECT_EQ(kv::DecodeLocalText(zh.toUtf8()), zh);
    // A truncated GBK pair decodes with a replacement character, never fails.
    EXPECT_TRUE(kv::FromGbk(gbk.left(3)).endsWith(QChar(0xFFFD)));
}

TEST(TextCodec, CutNeverSplitsASurrogatePair) {
    const QString s = QStringLiteral("ab") + QString::fromUcs4(U"\U0001F5FA") + "c";
    // The string is a, b, a two-unit map symbol, then c. A cut at 3 would split the pair, so only
    // "ab" is left; a cut at 4 keeps the pair whole.
    EXPECT_EQ(kv::CutChars(s, 3), "ab");
    EXPECT_EQ(kv::CutChars(s, 4).size(), 4);
    EXPECT_EQ(kv::CutChars("abc", 10), "abc");
}

TEST(DecimalValue, ReadsLikeTheLibraryTexts) {
    struct C {
        const char* text;
        long long value;
    };
    // Reading stops at the first non-digit, so "12.9" gives 12, and text with no digits gives 0. A
    // value too large for long long is held at its maximum.
    for (C c : {C{"", 0}, C{"  42", 42}, C{"-17x", -17}, C{"12.9", 12}, C{"abc", 0}, C{"+5", 5},
                C{"99999999999999999999999", 9223372036854775807LL}})
        EXPECT_EQ(kv::DecimalValue(c.text), c.value) << c.text;
}
