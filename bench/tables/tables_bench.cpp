// The table browser on Northwind (imported from the Access test file into a private ODBC
// configuration):
//   - 1 000 rows × 5 columns of "Order Details", connection included;
//   - the cross join Orders × "Order Details" (1.79 M rows) stopped at the 1 000-row limit;
//   - a repaint of a maximised browser (1920 × 1050) holding 830 × 14 Orders;
//   - Select all + Copy of 830 × 14 Orders.
//
// Run: build/bench/tables/bench_tables   (KORVANE_TESTDATA names another test data folder)
#include "db/Odbc.h"
#include "import/MdbImport.h"
#include "tables/GridModel.h"
#include "tables/TableBrowser.h"
#include "tables/TableData.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The data source name written into the private odbc.ini and then passed to ConnectHandles; the
// two uses must stay the same string or every load fails to connect.
const char kSource[] = "KVBenchNorthwind";

// The temporary directory holds the imported SQLite file and the ODBC ini files, so the Env must
// outlive every benchmark; main keeps it on its stack until after Shutdown.
struct Env {
    QTemporaryDir dir;
    kv::TableBrowserRecord orders; // 830 × 14

    // The order matters: import first, then write the ODBC configuration, then point the
    // environment at it before the first connection, and only then read Orders; any failing step
    // returns false.
    bool setUp() {
        const QString data = qEnvironmentVariable("KORVANE_TESTDATA", KORVANE_TESTDATA);
        const QString file = dir.filePath("nwind.sqlite");
        kv::ImportReport report;
        if (kv::ConvertAccessFile(data + "/access/nwind.mdb", file, {}, &report) != 0) {
            fprintf(stderr, "import failed: %s\n", qPrintable(report.error));
            return false;
        }
        // The system driver list is copied so that the private ODBCSYSINI directory still knows
        // the SQLite3 driver named in odbc.ini.
        QFile drivers(QStringLiteral("/etc/odbcinst.ini"));
        QFile copy(dir.filePath("odbcinst.ini"));
        if (!drivers.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly)) return false;
        copy.write(drivers.readAll());
        copy.close();
        QFile ini(dir.filePath("odbc.ini"));
        if (!ini.open(QIODevice::WriteOnly)) return false;
        ini.write(QByteArray("[") + kSource + "]\nDriver=SQLite3\nDatabase=" + file.toUtf8() +
                  "\nNoCreat=1\n");
        ini.close();
        // With overwrite set to 1, ODBCSYSINI makes the odbc.ini written above the system data
        // source file, while ODBCINI and HOME are moved into the directory as well.
        setenv("ODBCSYSINI", dir.path().toUtf8().constData(), 1);
        setenv("ODBCINI", dir.filePath("user.ini").toUtf8().constData(), 1);
        setenv("HOME", dir.path().toUtf8().constData(), 1);

        kv::LoadResult r;
        // Orders must give exactly 830 rows; its columns and rows are kept in the grid model that
        // the repaint and copy benchmarks share.
        if (load("SELECT * FROM \"Orders\"", r) != 0 || r.Rows.size() != 830) return false;
        orders.Grid.Columns = r.Columns;
        orders.Grid.Rows = r.Rows;
        return true;
    }

    // Connects afresh on every call, so each timed load includes the connection; it returns -1
    // when the connection fails, otherwise LoadStatementRows's result, after disconnecting in both
    // cases.
    static int load(const char* sql, kv::LoadResult& r) {
        kv::OdbcHandles h;
        if (kv::ConnectHandles(h, kSource, kv::DataLibraryCredentials()) < 0) return -1;
        const int rc = kv::LoadStatementRows(h, sql, kv::kMaxBrowserRows, r);
        kv::DisconnectHandles(h);
        return rc;
    }
};

Env* g_env = nullptr;

void BM_LoadOrderDetails(benchmark::State& state) {
    for (auto _ : state) {
        kv::LoadResult r;
        Env::load("SELECT \"OrderID\", \"ProductID\", \"UnitPrice\", \"Quantity\", \"Discount\" "
                  "FROM \"Order Details\"",
                  r);
        // The check expects the load to stop at 1 000 rows and report Capped; any other outcome
        // marks the run as an error.
        if (r.Rows.size() != 1000 || !r.Capped) state.SkipWithError("not 1 000 rows");
    }
}
BENCHMARK(BM_LoadOrderDetails)->Unit(benchmark::kMillisecond);

void BM_CrossJoinStopsAtTheLimit(benchmark::State& state) {
    for (auto _ : state) {
        kv::LoadResult r;
        // The join yields about 1.79 M rows, so this measures how long the load takes to stop at
        // the row limit.
        Env::load("SELECT * FROM \"Orders\", \"Order Details\"", r);
        if (r.Rows.size() != 1000 || !r.Capped) state.SkipWithError("not 1 000 rows");
    }
}
BENCHMARK(BM_CrossJoinStopsAtTheLimit)->Unit(benchmark::kMillisecond);

void BM_RepaintMaximised(benchmark::State& state) {
    QImage buffer(1920, 1050, QImage::Format_RGB32);
    // Number of rows a 1050-pixel client shows; if kFirstRowY were 50 and kRowPitch 20, it would
    // be (1050 - 50) / 20 + 1 = 51.
    const int rows = (1050 - kv::kFirstRowY) / kv::kRowPitch + 1;
    // The selection is set once, outside the timing, so every painted frame includes selected
    // cells.
    g_env->orders.Grid.select(0, 0, 10, 3);
    for (auto _ : state) {
        QPainter p(&buffer);
        kv::DrawTableGrid(p, g_env->orders, 400, rows, 0, 1920, 1050, true);
    }
}
BENCHMARK(BM_RepaintMaximised)->Unit(benchmark::kMillisecond);

void BM_SelectAllCopy(benchmark::State& state) {
    kv::GridModel& g = g_env->orders.Grid;
    for (auto _ : state) {
        // selectAll runs on each iteration so that every copy covers the whole 830 × 14 grid;
        // DoNotOptimize keeps the text from being discarded.
        g.selectAll();
        const QString text = g.copyText();
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_SelectAllCopy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Env env;
    if (!env.setUp()) {
        fprintf(stderr, "bench_tables: Northwind could not be imported and read\n");
        return 1;
    }
    // g_env is set only after setUp succeeds, and the benchmarks dereference it without checking.
    g_env = &env;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
