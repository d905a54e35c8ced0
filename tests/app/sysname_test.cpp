/*
 * Checks how ParseSysName splits raw bytes into bracketed fields. It covers the byte limit, the
 * cap on field count, and GBK or UTF-8 decoding. It also checks that ReadSysNameFile clears the
 * fields and returns -1 when KVLib/SysName.TXT is absent, and returns 0 and fills them once the
 * file exists.
 */
#include "app/SysNameFile.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kv::ParseSysName;

namespace {

// One parse input with the leading fields expected from it; the result is checked slot by slot, so
// any slot past `expected` must be empty.
struct Case {
    const char* name;
    QByteArray bytes;
    std::vector<QString> expected; // leading fields; the rest must be empty
};

// Builds n fields "[f0][f1]...", so a 20-field input can show that only the first fifteen are
// kept.
QByteArray pairs(int n) {
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += "[f" + QByteArray::number(i) + "]";
    return b;
}

} // namespace

TEST(SysName, FieldsFollowTheBracketRules) {
    const QByteArray gbk = kv::ToGbk(QStringLiteral("地图"));
    // "[" is byte 1 and the x's fill up to byte N-3, so "]" is byte N-2 and "[A]" starts at byte
    // N-1. Its "]" lands at N+1, past the limit, so only the long field survives.
    QByteArray longFirst = "[" + QByteArray(kv::kSysNameBytes - 4, 'x') + "][A][B]";
    QByteArray justInside = QByteArray(kv::kSysNameBytes - 3, ' ') + "[Z]"; // "]" is byte 1 096
    // One more space than justInside shifts the "]" of "[Z]" to byte N+1, just past the limit, so
    // no field is found.
    QByteArray justOutside = QByteArray(kv::kSysNameBytes - 2, ' ') + "[Z]";
    std::vector<Case> cases = {
        {"plain", "[A][B][C]", {"A", "B", "C"}},
        {"text outside brackets ignored", "xx[A] yy [B]zz", {"A", "B"}},
        {"empty file", "", {}},
        {"no brackets", "just some text", {}},
        {"unterminated bracket ends the fields", "[A][B", {"A"}},
        {"a [ inside a field belongs to it", "[a[b][c]", {"a[b", "c"}},
        {"empty field", "[][B]", {"", "B"}},
        {"fifteen pairs at most", pairs(20), {}},
        {"bytes beyond 1096 ignored", longFirst, {QString(kv::kSysNameFieldChars, 'x')}},
        {"closing bracket at the last byte", justInside, {"Z"}},
        {"closing bracket past the last byte", justOutside, {}},
        {"GBK bytes", "[" + gbk + "][B]", {QStringLiteral("地图"), "B"}},
        {"UTF-8 bytes", "[" + QStringLiteral("地图").toUtf8() + "]", {QStringLiteral("地图")}},
    };
    // cases[7] is the twenty-field case; its expected fields f0 to f14 are added here because only
    // fifteen are kept.
    for (int i = 0; i < 15; ++i)
        cases[7].expected.push_back("f" + QString::number(i));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto f = ParseSysName(c.bytes);
        // Every slot of the fixed-size result is checked, so a parser that kept extra fields fails
        // here.
        for (size_t k = 0; k < f.size(); ++k) {
            const QString want = k < c.expected.size() ? c.expected[k] : QString();
            EXPECT_EQ(f[k], want) << "field " << k;
        }
    }
}

TEST(SysName, GarbledBytesNeverFail) {
    // Bytes that are neither UTF-8 nor GBK still give a field, with replacement characters.
    const auto f = ParseSysName(QByteArray("[\xff\xfe\x80][ok]", 9));
    EXPECT_FALSE(f[0].isEmpty());
    EXPECT_EQ(f[1], "ok");
}

TEST(SysName, MissingFileGivesEmptyFieldsAndMinusOne) {
    QTemporaryDir dir;
    kv::SysNameFields f;
    // A stale value shows that a failed read still clears every field.
    f[0] = "stale";
    EXPECT_EQ(kv::ReadSysNameFile(dir.path(), f), -1);
    for (const auto& s : f)
        EXPECT_TRUE(s.isEmpty());

    QDir(dir.path()).mkpath("KVLib");
    QFile file(kv::KvLibPath(dir.path(), "SysName.TXT"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Short][Name][Sub]");
    file.close();
    EXPECT_EQ(kv::ReadSysNameFile(dir.path(), f), 0);
    EXPECT_EQ(f[1], "Name");
}
