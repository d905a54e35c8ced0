// A library on a PostgreSQL server, read the way every library is read: the tools and the
// program answer and draw from it exactly as from the same library in files, several processes
// read it while another adds a map, the read role cannot write, and broken settings or a maker
// that fails half-way leave a clear message and nothing half-visible.
#include "ServerFixture.h"
#include "ServerProgram.h"
#include "tools/ToolFixtures.h"

#include "app/Frame.h"
#include "app/Startup.h"
#include "catalogue/FindDialog.h"
#include "catalogue/OpenMapDialog.h"
#include "db/Libraries.h"
#include "db/ServerTileRows.h"
#include "db/SqlText.h"
#include "db/TileRows.h"
#include "geo/ItemInfo.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "tables/SqlStatement.h"
#include "tables/SqlWizard.h"
#include "tables/TableBrowser.h"
#include "tables/TableData.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using kvtest::CloseMap;
using kvtest::OpenEntry;
using kvtest::OpenNamed;
using kvtest::WithProgram;

// Places the probe answers for on several maps: tiles of every picture form, colour-coded
// data, a list-coded map and the terrain's layers.
const std::vector<std::pair<QString, QStringList>> kProbes = {
    {"Picture-Forms",
     {"--pixel", "0", "10", "20", "--pixel", "0", "130", "20", "--pixel", "0", "250", "140",
      "--pixel", "0", "370", "260"}},
    {"Kestrel-Terrain",
     {"--pixel", "0", "40", "40", "--pixel", "1", "200", "90", "--pixel", "2", "300", "250"}},
    {"Kestrel-Rainfall", {"--pixel", "0", "60", "60", "--pixel", "0", "150", "100"}},
    {"Kestrel-Moisture", {"--pixel", "0", "60", "60", "--pixel", "0", "100", "150"}},
};

// Start-up and Open map on every catalogue entry of the library: each window's back buffer,
// keyed by map name.
std::map<std::string, QImage> OpenEveryEntry(const QString& library) {
    std::map<std::string, QImage> shown;
    WithProgram(library, [&](kv::AccessG& frame, kv::MessageRecorder&) {
        std::vector<std::pair<int, int>> pairs;
        if (kv::GetTablesName(2) == 0 && kv::GetTableStructure(2) == 0) {
            kv::OpenMapModel model;
            model.open();
            for (int m = 0; m < model.MainItems.size(); ++m) {
                model.selectMain(m);
                for (int s = 0; s < model.SubItems.size(); ++s)
                    pairs.push_back({m, s});
            }
        }
        EXPECT_GE(pairs.size(), 5u);
        for (auto [m, s] : pairs) {
            kv::DrawDiagram* w = OpenEntry(frame, m, s);
            if (!w) {
                ADD_FAILURE() << "entry " << m << "/" << s << " opened no window";
                continue;
            }
            // Keyed by map name: a map another test adds to the server moves the
            // category and entry positions.
            std::string key = w->data().MapName.toStdString();
            while (shown.count(key))
                key += "+";
            shown[key] = w->backBuffer().copy();
            CloseMap(frame);
        }
    });
    return shown;
}

// Find on the Networks map: the categories, the area names under every letter in every
// category, and the objects under every letter.
std::vector<std::string> FindEverything(const QString& library) {
    std::vector<std::string> lines;
    WithProgram(library, [&](kv::AccessG& frame, kv::MessageRecorder&) {
        kv::DrawDiagram* w = OpenNamed(frame, "Networks", "Water supply");
        ASSERT_NE(w, nullptr);
        kv::ScriptedDialogs dialogs;
        auto list = [&](kv::FindModel& m, const QString& what) {
            for (int l = 0; l < m.Letters.size(); ++l) {
                m.chooseLetter(l);
                EXPECT_EQ(m.Count, m.Results.size());
                if (!m.Results.isEmpty())
                    lines.push_back(QStringLiteral("%1 %2: %3")
                                        .arg(what, m.Letters[l], m.Results.join(" | "))
                                        .toStdString());
            }
        };
        dialogs.answers.insert(
            {kv::kFindTemplate, kv::DialogAnswer{false, [&](void* p) {
                                                     auto& m = *static_cast<kv::FindModel*>(p);
                                                     lines.push_back(
                                                         "categories: " +
                                                         m.Categories.join(" | ").toStdString());
                                                     const QStringList categories = m.Categories;
                                                     for (int c = 0; c < categories.size(); ++c) {
                                                         m.chooseCategory(c);
                                                         list(m, "area in " + categories[c]);
                                                     }
                                                     m.chooseKind(kv::FindKind::Object);
                                                     list(m, "object");
                                                 }}});
        EXPECT_EQ(w->find(), 1); // cancelled
        CloseMap(frame);
    });
    return lines;
}

// Item information on the Networks map: the record of every item the window shows and the
// item behind every line it shows.
std::map<std::string, std::string> ReadItemRecords(const QString& library) {
    std::map<std::string, std::string> records;
    WithProgram(library, [&](kv::AccessG& frame, kv::MessageRecorder&) {
        kv::DrawDiagram* w = OpenNamed(frame, "Networks", "Water supply");
        ASSERT_NE(w, nullptr);
        kv::MapData& d = w->data();
        for (const kv::ItemEntry& it : d.Overlay->Items) {
            if (it.State == kv::kStateFree) continue;
            QString text, web;
            EXPECT_EQ(
                kv::ItemRecordText(d.Conn, kv::SlotItems,
                                   {it.Name, it.Key, it.Code[0], it.Code[1], it.Code[2], it.Name},
                                   text, web),
                0)
                << text.toStdString();
            // "column: value" lines, the column names spelled as in the files.
            records["item " + it.Name.toStdString()] =
                text.split(QStringLiteral("\r\n")).join(u'|').toStdString() + " web " +
                web.toStdString();
        }
        for (const kv::LineEntry& line : d.Overlay->Lines) {
            if (line.State == kv::kStateFree) continue;
            kv::ItemIdentity item;
            const int found = kv::ReadItemIdentity(
                d.Conn.Slots[kv::SlotDiagram].handles, d.TableName[kv::SlotItems],
                d.Columns[kv::SlotItems][1].Name, line.Name, item);
            records["line " + line.Name.toStdString()] =
                std::to_string(found) + " " +
                (item.TileKey + " " + item.Table + " " + item.KeyColumn + " " + item.KeyValue)
                    .toStdString();
        }
        kv::DisconnectSlot(d.Conn, kv::SlotItems);
        CloseMap(frame);
    });
    return records;
}

class ServerLibrary : public ::testing::Test {
protected:
    void SetUp() override { KV_REQUIRE_SERVER(); }
    kvtest::OdbcSandbox sandbox;

    static kvtest::ToolRun probe(const QString& library, const QString& map,
                                 const QStringList& places) {
        return kvtest::RunTool(KORVANE_PROBE_EXE, QStringList{"--json", library, map} + places);
    }
    // A copy of the server library's KVLib whose system-name fields are replaced.
    QString libraryWith(const QString& name, const std::map<int, QString>& fields) {
        const QString folder = sandbox.file(name);
        QDir().mkpath(folder + "/KVLib");
        QFile in(kvtest::Cluster().serverLibrary() + "/KVLib/SysName.TXT");
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = in.readAll().split('\n');
        for (const auto& [field, value] : fields) {
            QByteArray& line = lines[field];
            line = line.left(line.indexOf('[') + 1) + value.toUtf8() + "]\r";
        }
        QFile out(folder + "/KVLib/SysName.TXT");
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(lines.join('\n'));
        return folder;
    }
    // The server library with every library folder field naming `field` ("postgresql:SERVICE",
    // "postgresql-pooled:SERVICE").
    QString libraryThrough(const QString& name, const QString& field) {
        std::map<int, QString> fields;
        for (int f = 3; f <= 9; ++f)
            fields[f] = field;
        return libraryWith(name, fields);
    }
    // A map whose name ends in a backslash (see ABackslashNameIsReadAsName...) read through
    // `field` as a role whose sessions take backslash escapes in literals: the probe, the
    // window, Find and locating an area name answer as for the same map in files.
    void readBackslashNameThrough(const QString& field);
};

// A connection made without a data source: the driver and a service only, as a team member's
// tools would connect.
class ServerConnection {
public:
    explicit ServerConnection(const QString& service) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        const QByteArray text =
            "Driver={PostgreSQL Unicode};Pqopt={service=" + service.toUtf8() + "}";
        connected_ =
            SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)text.constData(), SQL_NTS,
                                           nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    }
    ~ServerConnection() {
        if (connected_) SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    bool connected() const { return connected_; }
    kv::OdbcHandles handles() const { return {env_, dbc_, SQL_NULL_HSTMT}; }
    // Runs a statement: "" when it succeeded, else its SQLSTATE; the first column of the first
    // row, if any, into *value.
    QString run(const QString& sql, QString* value = nullptr) {
        SQLHSTMT st = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
        const QByteArray text = sql.toUtf8();
        QString state;
        if (!SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)text.constData(), SQL_NTS))) {
            SQLCHAR s[6] = {0}, message[512];
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, s, &native, message, sizeof message, &length);
            state = QString::fromLatin1(reinterpret_cast<char*>(s));
        } else if (value && SQL_SUCCEEDED(SQLFetch(st))) {
            char buffer[256] = {0};
            SQLLEN length = 0;
            SQLGetData(st, 1, SQL_C_CHAR, buffer, sizeof buffer, &length);
            *value = QString::fromUtf8(buffer);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return state;
    }

private:
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
};

TEST_F(ServerLibrary, ProbeAnswersAsFromTheSameLibraryInFiles) {
    for (const auto& [map, places] : kProbes) {
        SCOPED_TRACE(map.toStdString());
        const kvtest::ToolRun files = probe(kvtest::Cluster().sqliteLibrary(), map, places);
        const kvtest::ToolRun server = probe(kvtest::Cluster().serverLibrary(), map, places);
        ASSERT_EQ(files.exitCode, 0) << files.err.toStdString();
        ASSERT_EQ(server.exitCode, 0) << server.err.toStdString();
        EXPECT_EQ(server.out.count('\n'), places.count("--pixel"));
        EXPECT_EQ(server.out, files.out);
        EXPECT_TRUE(server.err.isEmpty()) << server.err.toStdString();
    }
}

TEST_F(ServerLibrary, RenderDrawsTheSamePixelsAsFromFiles) {
    struct View {
        QString map;
        QStringList args;
    };
    const std::vector<View> views = {
        {"Picture-Forms", {}},
        {"Kestrel-Network", {}},
        {"Kestrel-Terrain", {"--layer", "1"}},
        {"Kestrel-Rainfall", {"--no-names"}},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.map.toStdString());
        QImage pictures[2];
        const QString libraries[2] = {kvtest::Cluster().sqliteLibrary(),
                                      kvtest::Cluster().serverLibrary()};
        for (int i = 0; i < 2; ++i) {
            const QString png = sandbox.file(QStringLiteral("%1-%2.png").arg(v.map).arg(i));
            const kvtest::ToolRun run = kvtest::RunTool(
                KORVANE_RENDER_EXE,
                QStringList{libraries[i], v.map, "--size", "800x500", "-o", png} + v.args);
            ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
            ASSERT_TRUE(pictures[i].load(png));
        }
        ASSERT_EQ(pictures[0].size(), QSize(800, 500));
        EXPECT_TRUE(pictures[1] == pictures[0]);
        // Not two empty pictures: tiles were drawn.
        EXPECT_GT(pictures[1].convertToFormat(QImage::Format_Indexed8).colorCount(), 8);
    }
}

// Start-up, Open map on every catalogue entry and the loaded window, as a user does it, once on
// the files and once on the server: the same entries, the same windows, the same pixels.
TEST_F(ServerLibrary, OpenMapOnTheServerShowsWhatTheFilesShow) {
    // The server library's data sources have a prefix of their own: within one process, a
    // data source name the driver manager has seen with one driver is not taken up again with
    // another.
    const auto files = OpenEveryEntry(kvtest::Cluster().sqliteLibrary());
    const auto server = OpenEveryEntry(kvtest::Cluster().serverLibrary());
    // Only the maps the concurrent-writer test adds ("Added-…") are on the server alone.
    for (const auto& entry : server) {
        if (!files.count(entry.first)) {
            EXPECT_NE(entry.first.find("Added-"), std::string::npos) << entry.first;
        }
    }
    for (const auto& [name, picture] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(server.count(name));
        EXPECT_TRUE(server.at(name) == picture);
    }
    EXPECT_FALSE(kvtest::OdbcSandbox::readIni("user.ini").contains("KVMapLib"));
}

// Four readers probe the same server library again and again while a fifth process adds a map
// to it; every answer is the files' answer, and the new map answers once it is there.
TEST_F(ServerLibrary, FourReadersWhileAFifthAddsAMap) {
    const auto& [map, places] = kProbes[0];
    const kvtest::ToolRun expected = probe(kvtest::Cluster().sqliteLibrary(), map, places);
    ASSERT_EQ(expected.exitCode, 0) << expected.err.toStdString();
    const QString added = QStringLiteral("Added-%1").arg(QDateTime::currentMSecsSinceEpoch());

    QProcess writer;
    writer.start(KORVANE_LIBMAKE_EXE, {"--quiet", "--max-size", "360", "--prefix", "Team",
                                       "--server", "kvteam", "--add-map", added});
    ASSERT_TRUE(writer.waitForStarted());
    struct Reader {
        std::unique_ptr<QProcess> p;
        int runs = 0;
    };
    std::vector<Reader> readers(4);
    auto start = [&](Reader& r) {
        r.p = std::make_unique<QProcess>();
        r.p->start(KORVANE_PROBE_EXE,
                   QStringList{"--json", kvtest::Cluster().serverLibrary(), map} + places);
    };
    for (Reader& r : readers)
        start(r);
    bool writing = true;
    int answers = 0;
    while (true) {
        bool any = false;
        for (Reader& r : readers) {
            if (!r.p) continue;
            any = true;
            if (!r.p->waitForFinished(50)) continue;
            ++r.runs;
            ++answers;
            EXPECT_EQ(r.p->exitCode(), 0) << r.p->readAllStandardError().toStdString();
            EXPECT_EQ(r.p->readAllStandardOutput(), expected.out);
            r.p.reset();
            if (writing || r.runs < 2) start(r);
        }
        if (writing && writer.state() == QProcess::NotRunning) writing = false;
        if (!any && !writing) break;
        writer.waitForFinished(10);
    }
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_GE(answers, 8);
    // The added map is the picture-form test card under its new name: the same answers.
    const kvtest::ToolRun now = probe(kvtest::Cluster().serverLibrary(), added, places);
    ASSERT_EQ(now.exitCode, 0) << now.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(now.out).replace(added, map), QString::fromUtf8(expected.out));
}

// A map added without naming the prefix is read through the library's own data sources (those
// of the library on the server); a prefix that is not the library's is refused, nothing added.
TEST_F(ServerLibrary, AnAddedMapUsesTheLibrarysOwnDataSources) {
    const auto& [map, places] = kProbes[0];
    const kvtest::ToolRun expected = probe(kvtest::Cluster().sqliteLibrary(), map, places);
    const QString added = QStringLiteral("Added-%1").arg(QDateTime::currentMSecsSinceEpoch());
    const kvtest::ToolRun wrong =
        kvtest::RunTool(KORVANE_LIBMAKE_EXE, {"--quiet", "--max-size", "360", "--prefix", "Other",
                                              "--server", "kvteam", "--add-map", added});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.err.contains("prefix 'Team', not 'Other'")) << wrong.err.toStdString();
    EXPECT_NE(probe(kvtest::Cluster().serverLibrary(), added, places).exitCode, 0);

    const kvtest::ToolRun made =
        kvtest::RunTool(KORVANE_LIBMAKE_EXE,
                        {"--quiet", "--max-size", "360", "--server", "kvteam", "--add-map", added});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const kvtest::ToolRun now = probe(kvtest::Cluster().serverLibrary(), added, places);
    ASSERT_EQ(now.exitCode, 0) << now.err.toStdString();
    EXPECT_FALSE(now.err.contains("IM002")) << now.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(now.out).replace(added, map), QString::fromUtf8(expected.out));
}

TEST_F(ServerLibrary, TheReadRoleCannotWrite) {
    ServerConnection reader(QStringLiteral("kvteam_reader"));
    ASSERT_TRUE(reader.connected());
    QString tiles;
    EXPECT_EQ(reader.run("SELECT count(*) FROM dbmap.geogmapd", &tiles), "");
    EXPECT_GT(tiles.toInt(), 10);
    const char* const writes[] = {
        "INSERT INTO dbmap.geogmaph (mapname) VALUES ('Intruder')",
        "DELETE FROM dbdiagr.diagramh",
        "UPDATE dbsymbo.symbolh SET symbolname = 'x'",
        "DROP TABLE dbmap.location",
        "CREATE TABLE dbmap.mine (a integer)",
        "CREATE SCHEMA mine",
    };
    for (const char* sql : writes)
        EXPECT_EQ(reader.run(QLatin1String(sql)), "42501") << sql; // insufficient privilege
    EXPECT_EQ(reader.run("SELECT count(*) FROM dbmap.geogmapd", &tiles), "");
}

TEST_F(ServerLibrary, BrokenServerSettingsSayWhatIsWrong) {
    {
        // A schema whose tables the read role may not read.
        ServerConnection admin(QStringLiteral("kvteam"));
        ASSERT_TRUE(admin.connected());
        EXPECT_EQ(admin.run("CREATE SCHEMA IF NOT EXISTS locked"), "");
        EXPECT_EQ(admin.run("GRANT USAGE ON SCHEMA locked TO korvane_reader"), "");
        for (const char* t : {"diagramh", "netdev", "netline"})
            EXPECT_EQ(admin.run(QStringLiteral("CREATE TABLE IF NOT EXISTS locked.%1 (a text)")
                                    .arg(QLatin1String(t))),
                      "");
    }
    auto all = [](const QString& value) {
        std::map<int, QString> fields;
        for (int f = 3; f <= 9; ++f)
            fields[f] = value;
        return fields;
    };
    struct Case {
        const char* name;
        std::map<int, QString> fields;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"unknown-service", all("postgresql:kvnosuchservice"), "kvnosuchservice"},
        {"unreachable", all("postgresql:kvnowhere"), "no-server-here"},
        {"missing-schema", {{5, "postgresql:kvteam/nosuchlibrary"}}, "The target was not found"},
        {"no-rights", {{5, "postgresql:kvteam_reader/locked"}}, "permission denied"},
        {"unsafe-name",
         {{5, "postgresql:kvteam options=-cwork_mem=1"}},
         "Creating Korvane Library data source has failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const kvtest::ToolRun run = probe(libraryWith(QLatin1String(c.name), c.fields),
                                          "Picture-Forms", {"--pixel", "0", "1", "1"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    EXPECT_FALSE(kvtest::OdbcSandbox::readIni("user.ini").contains("KVMapLib"));
}

// A server whose sessions read a backslash in a string literal as an escape (the role of
// services kvteam_oldstyle and kvpool_oldstyle has standard_conforming_strings off): a map whose
// name ends in a backslash is still read as that name, from the catalogue to the header row, the
// tiles, the area names Find lists and the area it locates. Directly, each session is asked to
// read literals as written; through the pooler nothing can be asked of a session, so there every
// value must travel bound.
void ServerLibrary::readBackslashNameThrough(const QString& field) {
    const QString name = QStringLiteral("Added-Trail\\");
    {
        // The picture-form test card again under that name (the admin's sessions read
        // literals as written, so the name goes in as it stands).
        ServerConnection admin(QStringLiteral("kvteam"));
        ASSERT_TRUE(admin.connected());
        QString setting;
        EXPECT_EQ(admin.run("SHOW standard_conforming_strings", &setting), "");
        ASSERT_EQ(setting, "on");
        const QString n = kv::SqlLiteral(name);
        const QString copies[][2] = {
            {"dbdiagr.diagramh", "UPDATE c SET netname = " + n + ", mapkey = " + n},
            {"dbmap.geogmaph", "UPDATE c SET mapname = " + n},
            {"dbmap.geogmapd",
             "UPDATE c SET keyword = replace(keyword, 'Picture-Forms', " + n + ")"},
            {"dbmap.location",
             "UPDATE c SET keyword = replace(keyword, 'Picture-Forms', " + n + ")"},
            {"kviumdb.category",
             "UPDATE c SET maincategory = 'Added maps', subcategory = " + n + ", netname = " + n},
        };
        const char* const owner[] = {"netname", "mapname", "keyword", "keyword", "netname"};
        for (size_t i = 0; i < std::size(copies); ++i) {
            const QString& table = copies[i][0];
            const QString column = QLatin1String(owner[i]);
            const QString like = column == "keyword" ? QStringLiteral(" LIKE 'Picture-Forms%'")
                                                     : QStringLiteral(" = 'Picture-Forms'");
            admin.run("DELETE FROM " + table + " WHERE " + column + " LIKE 'Added-Trail%'");
            for (const QString& sql :
                 {"CREATE TEMPORARY TABLE c AS SELECT * FROM " + table + " WHERE " + column + like,
                  copies[i][1], "INSERT INTO " + table + " SELECT * FROM c",
                  QStringLiteral("DROP TABLE c")})
                ASSERT_EQ(admin.run(sql), "") << sql.toStdString();
        }
    }
    const QString oldStyle = libraryThrough(QStringLiteral("old-style"), field);
    const auto& [map, places] = kProbes[0];
    const kvtest::ToolRun files = probe(kvtest::Cluster().sqliteLibrary(), map, places);
    ASSERT_EQ(files.exitCode, 0) << files.err.toStdString();
    const kvtest::ToolRun server = probe(oldStyle, name, places);
    ASSERT_EQ(server.exitCode, 0) << server.err.toStdString();
    EXPECT_TRUE(server.err.isEmpty()) << server.err.toStdString();
    // JSON writes the backslash doubled.
    EXPECT_EQ(QString::fromUtf8(server.out).replace(QStringLiteral("Added-Trail\\\\"), map),
              QString::fromUtf8(files.out));

    // The window: Open map on that entry draws what the files draw; Find lists the same area
    // names, and locating each of them finds the same tile.
    QImage drawn[2];
    std::vector<std::string> found[2];
    const QString libraries[2] = {kvtest::Cluster().sqliteLibrary(), oldStyle};
    const QString entries[2][2] = {{"Reference", "Picture forms"}, {"Added maps", name}};
    for (int i = 0; i < 2; ++i)
        WithProgram(libraries[i], [&](kv::AccessG& frame, kv::MessageRecorder&) {
            kv::DrawDiagram* w = OpenNamed(frame, entries[i][0], entries[i][1]);
            ASSERT_NE(w, nullptr) << entries[i][1].toStdString();
            drawn[i] = w->backBuffer().copy();
            QStringList names;
            kv::ScriptedDialogs dialogs;
            dialogs.answers.insert(
                {kv::kFindTemplate, kv::DialogAnswer{false, [&](void* p) {
                                                         auto& m = *static_cast<kv::FindModel*>(p);
                                                         for (int l = 0; l < m.Letters.size();
                                                              ++l) {
                                                             m.chooseLetter(l);
                                                             names += m.Results;
                                                         }
                                                     }}});
            EXPECT_EQ(w->find(), 1); // cancelled
            for (const QString& area : names) {
                QString key;
                EXPECT_EQ(w->loader().locate(area, true, key), 1) << area.toStdString();
                found[i].push_back(
                    area.toStdString() + " at " +
                    key.mid(entries[i][1] == name ? name.size() : map.size()).toStdString());
            }
            CloseMap(frame);
        });
    EXPECT_TRUE(drawn[1] == drawn[0]);
    EXPECT_GE(found[0].size(), 4u);
    EXPECT_EQ(found[1], found[0]);
}

TEST_F(ServerLibrary, ABackslashNameIsReadAsANameWhereLiteralsTakeEscapes) {
    readBackslashNameThrough(QStringLiteral("postgresql:kvteam_oldstyle"));
}

TEST_F(ServerLibrary, ABackslashNameIsReadAsANameThroughThePooler) {
    KV_REQUIRE_POOLER();
    readBackslashNameThrough(QStringLiteral("postgresql-pooled:kvpool_oldstyle"));
}

// Through the pooler (transaction mode: no startup options, no statement kept prepared in a
// server session), as a role whose sessions take backslash escapes: every catalogue entry's
// window draws what the files draw, Find lists what the files list and item information reads
// the same records.
TEST_F(ServerLibrary, APooledLibraryShowsWhatTheFilesShow) {
    KV_REQUIRE_POOLER();
    const QString pooled = libraryThrough(QStringLiteral("pooled"),
                                          QStringLiteral("postgresql-pooled:kvpool_oldstyle"));
    const auto files = OpenEveryEntry(kvtest::Cluster().sqliteLibrary());
    const auto server = OpenEveryEntry(pooled);
    for (const auto& [name, picture] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(server.count(name));
        EXPECT_TRUE(server.at(name) == picture);
    }
    EXPECT_EQ(FindEverything(pooled), FindEverything(kvtest::Cluster().sqliteLibrary()));
    EXPECT_EQ(ReadItemRecords(pooled), ReadItemRecords(kvtest::Cluster().sqliteLibrary()));
}

// The maker stops in the middle (one library file's schema is already there): none of the
// files written before it is visible.
TEST_F(ServerLibrary, AMakerThatFailsHalfWayLeavesNothing) {
    ServerConnection half(QStringLiteral("kvhalf"));
    ASSERT_TRUE(half.connected());
    EXPECT_EQ(half.run("CREATE SCHEMA IF NOT EXISTS dbphot"), "");
    const kvtest::ToolRun run =
        kvtest::RunTool(KORVANE_LIBMAKE_EXE, {"--quiet", "--max-size", "120", "--server", "kvhalf",
                                              sandbox.file("half")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("'dbphot' is already on the server")) << run.err.toStdString();
    QString schemas;
    EXPECT_EQ(half.run("SELECT count(*) FROM pg_namespace WHERE nspname IN "
                       "('dbsymbo', 'dbdiagr', 'dbobj', 'dbmap')",
                       &schemas),
              "");
    EXPECT_EQ(schemas, "0");
    EXPECT_FALSE(QFile::exists(sandbox.file("half")));
}

// The server folds the names of tables and columns to lower case (the maker writes them
// unquoted); everything else a reader sees must be the same.
std::string Folded(const QString& text) {
    return text.toLower().toStdString();
}

// Find on the Networks map, as the user runs it from the map window: the categories, the area
// names under every letter in every category, and the objects under every letter.
TEST_F(ServerLibrary, FindListsWhatTheFilesList) {
    const auto files = FindEverything(kvtest::Cluster().sqliteLibrary());
    const auto server = FindEverything(kvtest::Cluster().serverLibrary());
    // Areas in more than "All" and objects were found: not two empty lists.
    auto count = [&](const char* start) {
        return std::count_if(files.begin(), files.end(),
                             [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    };
    EXPECT_GE(count("area in "), 2);
    EXPECT_GE(count("object "), 2);
    EXPECT_EQ(server, files);
}

// Item information on the Networks map: the record of every item the window shows and the item
// behind every line it shows.
TEST_F(ServerLibrary, ItemInformationReadsTheSameRecords) {
    const auto files = ReadItemRecords(kvtest::Cluster().sqliteLibrary());
    const auto server = ReadItemRecords(kvtest::Cluster().serverLibrary());
    EXPECT_GE(files.size(), 4u);
    for (const auto& [name, record] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(server.count(name));
        EXPECT_EQ(server.at(name), record);
        // A record was read, not "Cannot link ...".
        EXPECT_EQ(record.find("Cannot link"), std::string::npos);
    }
    EXPECT_EQ(server.size(), files.size());
}

// View Photograph on every item of the Networks map that has one: the photograph's window
// draws the same pixels from the server as from the files.
TEST_F(ServerLibrary, PhotographsOfItemsShowWhatTheFilesShow) {
    auto viewAll = [](const QString& library) {
        std::map<std::string, QImage> shown;
        WithProgram(library, [&](kv::AccessG& frame, kv::MessageRecorder&) {
            kv::DrawDiagram* map = OpenNamed(frame, "Networks", "Water supply");
            ASSERT_NE(map, nullptr);
            QStringList names;
            for (const kv::ItemEntry& it : map->data().Overlay->Items)
                if (it.State != kv::kStateFree && it.hasPhotograph()) names << it.Name;
            names.removeDuplicates();
            for (const QString& name : names) {
                // The item last hit in a map window names the photograph.
                kv::Selection().clear();
                kv::Selection().Found = 1;
                kv::Selection().Name = name;
                const int before = frame.childCount();
                frame.onCommand(kv::cmd::OpenPhotograph);
                const auto subs = frame.mdi()->subWindowList(QMdiArea::CreationOrder);
                auto* w = qobject_cast<kv::DrawDiagram*>(subs.last()->widget());
                if (frame.childCount() != before + 1 || !w ||
                    w->record().WindowKind != kv::MapWindowKind::Photograph) {
                    ADD_FAILURE() << "no photograph window for " << name.toStdString();
                    continue;
                }
                w->onSize(400, 320);
                w->onTimer(kv::cmd::TimerMapLoad);
                EXPECT_GT(w->data().Tiles.count(), 0) << name.toStdString();
                shown[name.toStdString()] = w->backBuffer().copy();
                CloseMap(frame);
            }
            CloseMap(frame);
        });
        return shown;
    };
    const auto files = viewAll(kvtest::Cluster().sqliteLibrary());
    const auto server = viewAll(kvtest::Cluster().serverLibrary());
    EXPECT_GE(files.size(), 1u);
    EXPECT_EQ(server.size(), files.size());
    for (const auto& [name, picture] : files) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(server.count(name));
        EXPECT_FALSE(picture.isNull());
        EXPECT_TRUE(server.at(name) == picture);
    }
}

// The SQL wizard's and the table browser's view of the map library: its tables (only its
// own, not those of the other library schemas in the same database), a table's columns and the
// rows of a SELECT.
TEST_F(ServerLibrary, TableBrowserSeesTheSameTablesAndRows) {
    struct Seen {
        std::vector<std::string> tables, columns;
        std::vector<std::string> rows;
        std::vector<std::string> headers;                     // the browser's column headers
        std::vector<std::string> wizardTables, wizardColumns; // as the SQL wizard lists them
        std::string title;                                    // the browser's, after the source
    };
    auto browse = [](const QString& library) {
        Seen seen;
        WithProgram(library, [&](kv::AccessG&, kv::MessageRecorder&) {
            const kv::TableSource source = kv::WizardTableSource();
            ASSERT_GE(source.LibraryIndex, 0);
            QStringList tables;
            QString quote;
            ASSERT_EQ(kv::ListSourceTables(source, tables, &quote), 0);
            for (const QString& t : tables)
                seen.tables.push_back(Folded(t));
            std::sort(seen.tables.begin(), seen.tables.end());
            const qsizetype header = tables.indexOf(QRegularExpression(
                QStringLiteral("GeogMapH"), QRegularExpression::CaseInsensitiveOption));
            ASSERT_GE(header, 0);
            std::vector<kv::ColumnInfo> columns;
            ASSERT_EQ(kv::DescribeSourceTable(source, tables[header], quote, columns), 0);
            for (const kv::ColumnInfo& c : columns)
                seen.columns.push_back(Folded(c.Name));
            // The wizard's first step lists them as the library spells them.
            kv::SqlWizard wizard;
            wizard.Source = kv::DataLibrarySource();
            kv::SelectColumnsModel step(wizard);
            for (const QString& t : step.tableNames())
                seen.wizardTables.push_back(t.toStdString());
            std::sort(seen.wizardTables.begin(), seen.wizardTables.end());
            EXPECT_TRUE(step.chooseTable(tables[header]));
            for (const QString& c : step.columnNames())
                seen.wizardColumns.push_back(c.toStdString());
            // The maps the concurrent-writer test adds are on the server alone.
            const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 NOT LIKE 'Added-%' "
                                               "ORDER BY %2")
                                    .arg(kv::QuoteIdentifier(tables[header], quote),
                                         kv::QuoteIdentifier(columns.at(0).Name, quote));
            kv::OdbcHandles h;
            ASSERT_EQ(kv::ConnectHandles(h, source.DataSourceName, kv::DataLibraryCredentials()),
                      0);
            kv::LoadResult result;
            EXPECT_EQ(kv::LoadStatementRows(h, sql, 1000, result), 0);
            kv::DisconnectHandles(h);
            EXPECT_FALSE(result.Capped);
            for (const kv::GridColumn& c : result.Columns)
                seen.headers.push_back(c.Label.toStdString());
            // The browser's window on the same statement: its title names the table.
            kv::AccessTables browser(wizard.Source, tables[header], sql);
            seen.title = browser.windowTitle().section(QStringLiteral(" -> "), -1).toStdString();
            EXPECT_EQ(browser.record().Grid.Rows.size(), result.Rows.size());
            for (const QStringList& row : result.Rows)
                seen.rows.push_back(row.join(QStringLiteral(" | ")).toStdString());
        });
        return seen;
    };
    const Seen files = browse(kvtest::Cluster().sqliteLibrary());
    const Seen server = browse(kvtest::Cluster().serverLibrary());
    EXPECT_GE(files.tables.size(), 2u);
    EXPECT_EQ(server.tables, files.tables);
    EXPECT_GE(files.columns.size(), 3u);
    EXPECT_EQ(server.columns, files.columns);
    EXPECT_GE(files.rows.size(), 4u);
    EXPECT_EQ(server.rows, files.rows);
    EXPECT_EQ(server.headers, files.headers);
    EXPECT_EQ(server.wizardTables, files.wizardTables);
    EXPECT_EQ(server.title, files.title);
    EXPECT_EQ(files.title, "GeogMapH...");
    EXPECT_EQ(server.wizardColumns, files.wizardColumns);
    EXPECT_NE(std::find(files.wizardTables.begin(), files.wizardTables.end(), "GeogMapH"),
              files.wizardTables.end());
    // Names with capitals, which the server alone would show in lower case.
    EXPECT_TRUE(std::any_of(files.headers.begin(), files.headers.end(), [](const std::string& h) {
        return Folded(QString::fromStdString(h)) != h;
    }));
}

// The server's tile reader prepares each statement once and, from PostgreSQL, takes binary values
// as their hexadecimal text and decodes them itself: its rows must be the plain ODBC way's rows
// of the literal statement, byte for byte, on every run - every byte value, NULL and empty
// values, values cut at the capacity, a name that needs quoting, a third column that is text.
TEST_F(ServerLibrary, TileRowsAreTheLiteralStatementsRowsByteForByte) {
    ServerConnection admin(QStringLiteral("kvteam"));
    ASSERT_TRUE(admin.connected());
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QByteArray longer = all.repeated(40); // 10240 bytes, cut at the capacity below
    const QString hex = [](const QByteArray& b) {
        return QStringLiteral("'\\x") + QString::fromLatin1(b.toHex()) + QStringLiteral("'");
    }(all);
    admin.run("DROP SCHEMA IF EXISTS tile_rows_test CASCADE");
    for (const QString& sql :
         {QStringLiteral("CREATE SCHEMA tile_rows_test"),
          QStringLiteral("CREATE TABLE tile_rows_test.pictures (keyword varchar(100), "
                         "linkinfo varchar(121), \"pic\"\"ture\" bytea)"),
          "INSERT INTO tile_rows_test.pictures VALUES ('K1', 'JumpToL1R2C3', " + hex +
              "), ('K2', NULL, NULL), ('K3', 'x', ''::bytea), ('K4', 'long', '\\x" +
              QString::fromLatin1(longer.toHex()) + "')",
          QStringLiteral("CREATE TABLE tile_rows_test.texts (keyword varchar(100), "
                         "header varchar(64), samples text)"),
          QStringLiteral("INSERT INTO tile_rows_test.texts VALUES ('K1', 'h', 'plain text'), "
                         "('K2', 'h', NULL)")})
        ASSERT_EQ(admin.run(sql), "") << sql.left(120).toStdString();

    using Rows = std::vector<std::tuple<QString, QString, QByteArray>>;
    const size_t capacity = 4000;
    auto collect = [&](kv::TileRowReader& reader, const kv::KeyedStatement& st, bool literal) {
        Rows rows;
        const auto keep = [&](const kv::TileRow& r) {
            rows.emplace_back(r.key, r.link,
                              QByteArray(reinterpret_cast<const char*>(r.data), qsizetype(r.size)));
            return true;
        };
        const int n =
            literal ? reader.read(st.literal(), capacity, keep) : reader.read(st, capacity, keep);
        EXPECT_EQ(n, int(rows.size()));
        return rows;
    };
    kv::OdbcHandles h = admin.handles();
    std::unique_ptr<kv::TileRowReader> server = kv::OpenTileRows(h, QString());
    std::unique_ptr<kv::TileRowReader> plain = kv::OdbcTileRows(h);
    // The binary way on a libpq connection of its own, made from the same service.
    std::unique_ptr<kv::TileRowReader> binary =
        kv::ServerBinaryTileRows(QStringLiteral("service=kvteam"), kv::OdbcTileRows(h));
    EXPECT_STREQ(binary->way(), "libpq");
    EXPECT_TRUE(binary->remote());
    EXPECT_TRUE(server->remote());
    EXPECT_FALSE(plain->remote());
    for (const QString& table : {QStringLiteral("pictures"), QStringLiteral("texts")}) {
        SCOPED_TRACE(table.toStdString());
        kv::KeyedStatement st;
        st.sql = "SELECT * FROM tile_rows_test." + table +
                 " WHERE keyword IN (?,?,?,?,?) ORDER BY keyword";
        st.values = {"K1", "K2", "K3", "K4", "K9"};
        st.literal = [table] {
            return "SELECT * FROM tile_rows_test." + table + " WHERE keyword IN (" +
                   kv::SqlLiteral("K1") + ",'K2','K3','K4','K9') ORDER BY keyword";
        };
        const Rows expected = collect(*plain, st, true);
        ASSERT_EQ(expected.size(), table == "pictures" ? 4u : 2u);
        for (int run = 0; run < 3; ++run)
            EXPECT_EQ(collect(*server, st, false), expected) << "run " << run;
        for (int run = 0; run < 2; ++run)
            EXPECT_EQ(collect(*binary, st, false), expected) << "binary run " << run;
        if (table == "pictures") {
            EXPECT_EQ(std::get<2>(expected[0]), all);
            EXPECT_EQ(std::get<2>(expected[3]), longer.left(capacity));
        }
    }
    // The binary column went as text, the text column as it is.
    QString count;
    EXPECT_EQ(admin.run("SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE "
                        "'%encode(\"pic\"\"ture\", ''hex'') FROM tile_rows_test.pictures%'",
                        &count),
              "");
    EXPECT_EQ(count, "1");
    EXPECT_EQ(admin.run("SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE "
                        "'%encode(%tile_rows_test.texts%'",
                        &count),
              "");
    EXPECT_EQ(count, "0");
    server.reset();
    EXPECT_EQ(admin.run("DROP SCHEMA tile_rows_test CASCADE"), "");
}

} // namespace
