// Map window benchmarks on layer 1 of the sample library's terrain map through the real ODBC driver
// manager and the SQLite3 driver, in a private ODBC configuration:
//   FullReload      reload reason 41 of a 1920 x 1080 map window (every visible row), its tile
//                   rows read the SQLite way and the ODBC way (KORVANE_TILE_READS=odbc)
//   OneRowScroll    one row down or up (purge, one row query, repaint), both ways
//   OneRowScrollWithRelief / OneRowScrollWithFilter
//                   the same scroll (the SQLite way) with the false-colour shaded relief, or the
//                   image filter by height, on: both follow the moved picture
//   OdbcFetchOnly   the same tile and colour-coding rows fetched through the window's own ODBC
//                   connection into the picture buffer, nothing stored or drawn: what the driver
//                   alone costs
//   ReadTileRows    the same rows through each way of reading tile rows (SQLite, ODBC), handed
//                   over and not stored
//   LocateArea      a Find result located: the key query restricted to the map, the view
//                   centred on it (full reload of the 1920 x 1080 window) and the highlight
//   LocateKey       the key query alone (the named area of this map)
//   SqliteLimit     the same tile and colour-coding rows as a full reload reads from the map
//                   library, read with SQLite's C API and copied into a buffer with no
//                   decoding: the floor for any full reload
#include "app/SysNameFile.h"
#include "catalogue/Catalogue.h"
#include "db/Libraries.h"
#include "db/OdbcStatement.h"
#include "db/TileRows.h"
#include "mapview/ImageFilter.h"
#include "mapview/MapWindow.h"
#include "mapview/PixelStudy.h"
#include "mapview/ShadedRelief.h"
#include "mapview/TileKey.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include "PrivateOdbc.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Env {
    QTemporaryDir dir;
    QString library;
    std::unique_ptr<kv::DrawDiagram> window;
    kv::MessageRecorder messages;

    bool setUp() {
        kvbench::UsePrivateOdbc(dir);
        library = dir.filePath("sample");
        if (QProcess::execute(KORVANE_LIBMAKE, {"--quiet", library}) != 0) return false;
        QDir::setCurrent(library);
        kv::ReadSysNameFile(library, kv::G().SysName);
        if (kv::RegisterLibraries() < 0) return false;
        if (kv::GetTablesName(2) < 0 || kv::GetTableStructure(2) < 0) return false;
        if (kv::LoadCatalogueEntry(2, "Kestrel-Terrain") < 0) return false;
        if (kv::CheckOpenTables(0) < 0) return false;
        window = std::make_unique<kv::DrawDiagram>(kv::StoredMapDefinition(), nullptr, false);
        window->onSize(300, 300);
        const QSize client = window->backBuffer().size();
        window->onSize(1920 + 300 - client.width(), 1080 + 300 - client.height());
        window->onTimer(kv::cmd::TimerMapLoad);
        return window->data().Tiles.count() > 0;
    }
    ~Env() {
        window.reset();
        kv::UnregisterLibraries();
    }
};

Env* g_env = nullptr;

// Layer 1 of the terrain map: tiles cover the whole 1920 x 1080 window.
void showLayerOne() {
    g_env->window->goTo({1, 1, 1});
}

// The window's tile rows read one way: "SQLite" (the default source on an SQLite library) or
// "ODBC" (the same source with the switch that forces ODBC).
bool readTileRows(benchmark::State& state, const char* way) {
    const bool odbc = QLatin1String(way) == QLatin1String("ODBC");
    if (odbc)
        qputenv("KORVANE_TILE_READS", "odbc");
    else
        qunsetenv("KORVANE_TILE_READS");
    g_env->window->loader().setTileRows(kv::MakeLibraryTileRows());
    // Which way the map library's slot reads now.
    kv::ConnectionSlot& slot = g_env->window->data().Conn.Slots[kv::SlotMap];
    if (QLatin1String(kv::OpenTileRows(slot.handles, slot.DataSourceName)->way()) !=
        QLatin1String(way)) {
        state.SkipWithError("this way is not available for the map library");
        return false;
    }
    return true;
}

void FullReload(benchmark::State& state, const char* way) {
    auto& w = *g_env->window;
    if (!readTileRows(state, way)) return;
    showLayerOne();
    for (auto _ : state)
        w.reload(kv::FullReload);
    state.counters["tiles"] = w.data().Tiles.count();
    state.counters["rows"] = w.record().VisibleRows + 1;
}
BENCHMARK_CAPTURE(FullReload, SQLite, "SQLite")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullReload, ODBC, "ODBC")->Unit(benchmark::kMillisecond);

void OneRowScroll(benchmark::State& state, const char* way) {
    auto& w = *g_env->window;
    if (!readTileRows(state, way)) return;
    showLayerOne();
    bool down = true;
    for (auto _ : state) {
        w.onVScroll(down ? kv::DrawDiagram::ScrollAction::LineForward
                         : kv::DrawDiagram::ScrollAction::LineBack);
        down = !down;
    }
}
BENCHMARK_CAPTURE(OneRowScroll, SQLite, "SQLite")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OneRowScroll, ODBC, "ODBC")->Unit(benchmark::kMillisecond);

// One row down or up with a pass over the picture on; "shifted" is the share of scrolls that
// moved the picture rather than painting it whole.
void OneRowScrollWith(benchmark::State& state, bool relief) {
    auto& w = *g_env->window;
    if (!readTileRows(state, "SQLite")) return;
    showLayerOne();
    kv::ScriptedDialogs dialogs;
    if (relief) {
        dialogs.answers.insert({kv::kReliefTemplate, kv::DialogAnswer{true, [](void* p) {
                                    static_cast<kv::ReliefDialogModel*>(p)->Sun = kv::kSunNorthWest;
                                }}});
        w.onCommand(kv::cmd::MapRelief);
        if (!w.tool<kv::ShadedRelief>()->showing()) {
            state.SkipWithError("the relief did not come on");
            return;
        }
    } else {
        w.tool<kv::PixelStudy>()->setOn(true);
        w.onMouseMove(700, 500, false, false); // the sample: the height there
        const long long v = w.tool<kv::PixelStudy>()->readoutValue().toLongLong();
        dialogs.answers.insert({kv::kFilterTemplate, kv::DialogAnswer{true, [v](void* p) {
                                    auto* m = static_cast<kv::FilterDialogModel*>(p);
                                    m->selectAnalysis(false);
                                    m->selectCondition(kv::FilterBetween);
                                    m->Lower = QString::number(v - 100);
                                    m->Upper = QString::number(v + 100);
                                    m->KeepOn = true;
                                }}});
        w.onCommand(kv::cmd::MapFilterOn);
        if (w.tool<kv::ImageFilter>()->filterState() != kv::FilterBetween) {
            state.SkipWithError("the filter did not come on");
            return;
        }
    }
    bool down = true;
    long long scrolls = 0, shifted = 0;
    for (auto _ : state) {
        w.onVScroll(down ? kv::DrawDiagram::ScrollAction::LineForward
                         : kv::DrawDiagram::ScrollAction::LineBack);
        down = !down;
        ++scrolls;
        shifted += w.lastPaintShifted();
    }
    state.counters["shifted"] = scrolls ? double(shifted) / double(scrolls) : 0.0;
    if (relief) {
        w.onCommand(kv::cmd::MapRelief);
    } else {
        w.onCommand(kv::cmd::MapFilterOff);
        w.tool<kv::PixelStudy>()->setOn(false);
    }
}
BENCHMARK_CAPTURE(OneRowScrollWith, Relief, true)
    ->Name("OneRowScrollWithRelief")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OneRowScrollWith, Filter, false)
    ->Name("OneRowScrollWithFilter")
    ->Unit(benchmark::kMillisecond);

// The statements a full reload runs on the map library: per visible row, its tiles and its
// colour-coding tiles.
std::vector<QString> mapLibraryQueries(const kv::DrawDiagram* w) {
    const kv::MapRecord& r = w->record();
    std::vector<QString> out;
    const int L = r.Layer, row0 = r.FirstRow[size_t(L)], col0 = r.FirstColumn[size_t(L)];
    for (int row = row0; row <= row0 + r.VisibleRows; ++row)
        for (int slot : {int(kv::SlotMap), int(kv::SlotMask)}) {
            kv::KeyQuery q{w->data().TableName[size_t(slot)],
                           w->data().Columns[size_t(slot)][0].Name,
                           w->data().KeyPrefix,
                           L,
                           true,
                           row,
                           col0,
                           col0 + r.VisibleColumns,
                           true};
            out.push_back(kv::BuildKeyQuery(q));
        }
    return out;
}

void OdbcFetchOnly(benchmark::State& state) {
    showLayerOne();
    kv::DrawDiagram* w = g_env->window.get();
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kv::kTilePictureBytes]);
    const std::vector<QString> queries = mapLibraryQueries(w);
    int tiles = 0;
    for (auto _ : state) {
        tiles = 0;
        for (const QString& sql : queries) {
            kv::OdbcStatement st(w->data().Conn.Slots[kv::SlotMap].handles);
            if (st.execute(sql) < 0) break;
            st.bindText(1, 256);
            st.bindText(2, 256);
            st.bindBinary(3, buffer.get(), SQLLEN(kv::kTilePictureBytes));
            while (st.fetch() == 1)
                ++tiles;
        }
    }
    state.counters["tiles"] = tiles;
}
BENCHMARK(OdbcFetchOnly)->Unit(benchmark::kMillisecond);

// The same statements through each way of reading tile rows (TileRows.h), rows handed over and
// nothing stored: what each way costs before the window does anything with a row.
void ReadTileRows(benchmark::State& state, const char* way) {
    if (!readTileRows(state, way)) return;
    showLayerOne();
    kv::DrawDiagram* w = g_env->window.get();
    kv::ConnectionSlot& slot = w->data().Conn.Slots[kv::SlotMap];
    std::unique_ptr<kv::TileRowReader> reader =
        QLatin1String(way) == QLatin1String("ODBC")
            ? kv::OdbcTileRows(slot.handles)
            : kv::OpenTileRows(slot.handles, slot.DataSourceName);
    if (QLatin1String(reader->way()) != QLatin1String(way)) {
        state.SkipWithError("this way is not available for the map library");
        return;
    }
    const std::vector<QString> queries = mapLibraryQueries(w);
    int tiles = 0;
    for (auto _ : state) {
        tiles = 0;
        for (const QString& sql : queries)
            reader->read(sql, kv::kTilePictureBytes, [&](const kv::TileRow& row) {
                benchmark::DoNotOptimize(row.data);
                ++tiles;
                return true;
            });
    }
    state.counters["tiles"] = tiles;
}
BENCHMARK_CAPTURE(ReadTileRows, SQLite, "SQLite")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadTileRows, ODBC, "ODBC")->Unit(benchmark::kMillisecond);

void LocateArea(benchmark::State& state) {
    auto& w = *g_env->window;
    for (auto _ : state) {
        state.PauseTiming();
        showLayerOne(); // away from the lake, so every locate moves and reloads
        state.ResumeTiming();
        if (w.locateFindResult({QStringLiteral("Kestrel Lake"), u'G'}) != 0) {
            state.SkipWithError("Kestrel Lake was not located");
            break;
        }
    }
    state.counters["layer"] = w.record().Layer;
}
BENCHMARK(LocateArea)->Unit(benchmark::kMillisecond);

void LocateKey(benchmark::State& state) {
    auto& w = *g_env->window;
    QString key;
    for (auto _ : state)
        if (w.loader().locate(QStringLiteral("Kestrel Lake"), true, key) != 1) {
            state.SkipWithError("Kestrel Lake was not found");
            break;
        }
}
BENCHMARK(LocateKey)->Unit(benchmark::kMillisecond);

void SqliteLimit(benchmark::State& state) {
    showLayerOne();
    sqlite3* db = nullptr;
    const QString file = QDir(g_env->library).filePath(kv::G().SysName[4] + "/dbMap.sqlite");
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        state.SkipWithError("cannot open the map library");
        return;
    }
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[kv::kTilePictureBytes]);
    const std::vector<QString> queries = mapLibraryQueries(g_env->window.get());
    int tiles = 0;
    for (auto _ : state) {
        tiles = 0;
        for (const QString& text : queries) {
            const QByteArray sql = text.toUtf8();
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const int n = std::min(sqlite3_column_bytes(st, 2), int(kv::kTilePictureBytes));
                std::memcpy(buffer.get(), sqlite3_column_blob(st, 2), size_t(n));
                benchmark::DoNotOptimize(buffer.get());
                ++tiles;
            }
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
    state.counters["tiles"] = tiles;
}
BENCHMARK(SqliteLimit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Env env;
    if (!env.setUp()) {
        fprintf(stderr, "bench_mapview: the sample library could not be opened\n");
        for (const auto& m : env.messages.messages)
            fprintf(stderr, "  %s: %s\n", qPrintable(m.first), qPrintable(m.second));
        return 1;
    }
    g_env = &env;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
