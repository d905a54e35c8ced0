// Server library entries of the system-name file: what they name, what they refuse, and the data
// source a server library gets (the service and schema only, never a host, user or password).
#include "db/ConnectionLoss.h"
#include "db/Libraries.h"
#include "db/ServerLibrary.h"
#include "db/ServerNames.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <map>

namespace {

std::array<QString, 15> Fields(const QString& server, const QString& mapField,
                               const QString& extField) {
    std::array<QString, 15> f;
    for (int i = 3; i <= 9; ++i)
        f[size_t(i)] = server;
    f[4] = mapField;
    f[10] = extField;
    f[13] = "KV";
    return f;
}

TEST(ServerLibraryFields, NameAServiceAndASchemaPerLibrary) {
    const kv::LibraryPlan p = kv::PlanLibraries(
        Fields("postgresql:team", "postgresql:team/Maps3", "PostgreSQL:team"), "/app", u'/');
    struct Expect {
        int entry;
        const char* dataSource;
        const char* schema;
    };
    const Expect expected[] = {
        {0, "KVKVSymbolLib", "dbsymbo"}, {2, "KVKVDiagramLib", "dbdiagr"},
        {3, "KVKVPhotoLib", "dbphot"},   {4, "KVKVObjDiagLib", "dbobjdg"},
        {5, "KVKVObjectLib", "dbobj"},   {6, "KVKVUnitManagingLib", "kviumdb"},
        {7, "KVKVMapExLib", "dbmapex"},  {8, "KVKVMapLib0", "maps0"},
        {10, "KVKVMapLib2", "maps2"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.entry);
        const kv::LibraryPlanEntry& entry = p[size_t(e.entry)];
        EXPECT_EQ(entry.DataSourceName, e.dataSource);
        ASSERT_TRUE(entry.Server.has_value()) << entry.Problem.toStdString();
        EXPECT_EQ(entry.Server->Service, "team");
        EXPECT_EQ(entry.Server->Schema, e.schema);
        EXPECT_TRUE(entry.Folder.isEmpty());
        EXPECT_TRUE(entry.Register);
    }
    EXPECT_FALSE(p[1].Register); // numbered: entry 1 keeps the prefix only
    EXPECT_TRUE(p[11].DataSourceName.isEmpty());
}

TEST(ServerLibraryFields, FolderFieldsStayFolders) {
    const kv::LibraryPlan p = kv::PlanLibraries(Fields("Symbol", "Map", "0"), "/app", u'/');
    EXPECT_FALSE(p[0].Server.has_value());
    EXPECT_EQ(p[0].Folder, "/app/Symbol");
    EXPECT_EQ(p[1].Folder, "/app/Map");
}

TEST(ServerLibraryFields, RefuseNamesThatCouldChangeTheSettings) {
    const char* const refused[] = {
        "postgresql:",
        "postgresql:team options=-cx=1",
        "postgresql:team;Pqopt=x",
        "postgresql:-team",
        "postgresql:team/",
        "postgresql:team/my schema",
        "postgresql:team/1abc",
        "postgresql:team/a'b",
        "postgresql:te\u00e4m",
        "postgresql-pooled:team dbname=x",
        "postgresql-pooled:team/a b",
        "postgresql-pooled:",
    };
    for (const char* field : refused) {
        SCOPED_TRACE(field);
        QString why;
        EXPECT_FALSE(
            kv::ParseServerFolderField(QString::fromUtf8(field), "dbmap", {}, &why).has_value());
        EXPECT_FALSE(why.isEmpty());
        const kv::LibraryPlan p =
            kv::PlanLibraries(Fields("Symbol", QString::fromUtf8(field), "0"), "/app", u'/');
        EXPECT_FALSE(p[1].Problem.isEmpty());
    }
    const auto ok =
        kv::ParseServerFolderField("postgresql:team-1.office/Atlas_2", "x", "", nullptr);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->Service, "team-1.office");
    EXPECT_EQ(ok->Schema, "atlas_2");
}

TEST(ServerLibraryFields, TheDataSourceNamesTheServiceOnly) {
    const auto keys = kv::ServerDataSourceKeys({"team", "dbmap"}, "Korvane map library", true);
    QString text;
    for (const auto& [key, value] : keys)
        text += key + '=' + value + '\n';
    EXPECT_TRUE(text.contains("Pqopt=service=team options='-csearch_path=dbmap "
                              "-cstandard_conforming_strings=on'\n"));
    EXPECT_TRUE(text.contains("ReadOnly=1\n"));
    EXPECT_TRUE(text.contains("ByteaAsLongVarBinary=1\n"));
    for (const char* never : {"Password", "Servername", "Username", "Port", "host", "user="})
        EXPECT_FALSE(text.contains(QLatin1String(never), Qt::CaseInsensitive)) << never;
    const auto writable = kv::ServerDataSourceKeys({"team", "dbmap"}, "d", false);
    EXPECT_TRUE(
        std::count(writable.begin(), writable.end(), std::pair<QString, QString>{"ReadOnly", "0"}));
}

// Through a pooler in transaction mode a session keeps nothing: the pooler's database of the
// schema instead of startup options, and no statement prepared on the server.
TEST(ServerLibraryFields, APooledLibraryKeepsNothingInASession) {
    const auto direct = kv::ParseServerFolderField("postgresql:team/Atlas", "x", "3", nullptr);
    ASSERT_TRUE(direct.has_value());
    EXPECT_FALSE(direct->Pooled);
    const auto pooled =
        kv::ParseServerFolderField("POSTGRESQL-POOLED:team-pool/Atlas", "x", "3", nullptr);
    ASSERT_TRUE(pooled.has_value());
    EXPECT_TRUE(pooled->Pooled);
    EXPECT_EQ(pooled->Service, "team-pool");
    EXPECT_EQ(pooled->Schema, "atlas3");
    EXPECT_TRUE(kv::IsServerFolderField("postgresql-pooled:team"));
    const auto keys = kv::ServerDataSourceKeys(*pooled, "d", true);
    const std::map<QString, QString> k(keys.begin(), keys.end());
    EXPECT_EQ(k.at("Pqopt"), "service=team-pool dbname=atlas3");
    EXPECT_EQ(k.at("UseServerSidePrepare"), "0");
    EXPECT_EQ(k.at("ReadOnly"), "1");
    const auto d = kv::ServerDataSourceKeys(*direct, "d", true);
    const std::map<QString, QString> directKeys(d.begin(), d.end());
    EXPECT_EQ(directKeys.at("UseServerSidePrepare"), "1");
    // The plan registers the pooled entry as a server entry.
    const kv::LibraryPlan p = kv::PlanLibraries(
        Fields("Symbol", QStringLiteral("postgresql-pooled:team-pool"), "0"), "/app", u'/');
    ASSERT_TRUE(p[1].Server.has_value());
    EXPECT_TRUE(p[1].Server->Pooled);
    EXPECT_TRUE(p[1].Problem.isEmpty());
}

// The recorded spelling of a name is taken only when it is the same name in other letter case;
// a column spelled differently by two tables keeps its per-table spelling only.
TEST(ServerNames, RecordedSpellingsOnlyWhenTheyAreTheSameName) {
    const kv::ServerNameMap m = kv::MakeServerNameMap({
        {"geogmaph", "", "GeogMapH"},
        {"netdev", "", "the items of every map"}, // a comment of another purpose
        {"netdev", "kind", "Kind"},
        {"netdev", "keyword", "KeyWord"},
        {"location", "keyword", "Keyword"},
        {"location", "areaname", "AreaName"},
        {"location", "x", "x"},    // no capitals: the same spelling
        {"location", "y", "Ypos"}, // not the same name
    });
    struct Case {
        const char *table, *column, *shown;
    };
    const Case cases[] = {
        {"netdev", "kind", "Kind"},       {"NETDEV", "KIND", "Kind"},
        {"netdev", "keyword", "KeyWord"}, {"location", "keyword", "Keyword"},
        {"", "keyword", "keyword"},       {"", "areaname", "AreaName"},
        {"location", "y", "y"},           {"other", "kind", "Kind"},
        {"netdev", "web", "web"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m.column(c.table, c.column), c.shown) << c.table << "." << c.column;
    EXPECT_EQ(m.table("geogmaph"), "GeogMapH");
    EXPECT_EQ(m.table("netdev"), "netdev");
    // A library written without recorded names shows the server's own names.
    const kv::ServerNameMap none = kv::MakeServerNameMap({});
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.column("netdev", "kind"), "kind");
}

// The driver states that mean the server is gone or refuses connections; other errors (a
// missing table, no rights, a syntax error) are shown as the driver words them.
TEST(ConnectionLoss, StatesOfAServerGone) {
    for (const char* gone : {"08001", "08S01", "08003", "08006", "57P01", "57P02", "57P03"})
        EXPECT_TRUE(kv::IsConnectionLossState(gone)) << gone;
    for (const char* other : {"42P01", "42501", "42601", "HY000", "57014", "", "0"})
        EXPECT_FALSE(kv::IsConnectionLossState(other)) << other;
    // No library table entry names this data source: not a server library.
    EXPECT_EQ(kv::ServerLibraryEntryOf("NoSuchSource"), -1);
    EXPECT_FALSE(kv::ReportConnectionLoss("NoSuchSource", "08S01", "08S01: gone", false));
}

} // namespace
