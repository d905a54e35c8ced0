// Reading 1 000 tile rows (a key text, a link text and a 28 000-byte picture) through the
// statement pattern on the SQLite3 ODBC driver, against the same reads through SQLite's own C API
// (the limit on this machine) and against plain ODBC calls without the helper.
//
// Run: build/bench/db/bench_db_statement   (the ratio is printed as the counter "x_sqlite")
#include "db/Odbc.h"
#include "db/OdbcStatement.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// One pass reads 1000 × 28 000 = 28 000 000 picture bytes; SetBytesProcessed reports this fixed
// total, not what the sink counted.
constexpr int kRows = 1000;
constexpr int kPictureBytes = 28000;
const char kQuery[] = "SELECT KeyWord, Link, Picture FROM GeogMapD";

// One private ODBC configuration and one library file for the whole run.
struct Fixture {
    // The directory, with the library file and the ODBC files, is removed when the static fixture
    // is destroyed at exit.
    QTemporaryDir dir;
    QString file;
    bool ok = false;

    Fixture() {
        file = dir.filePath("dbMap.sqlite");
        sqlite3* db = nullptr;
        if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return;
        // BEGIN here and COMMIT below put all 1000 inserts in one transaction.
        sqlite3_exec(db,
                     "CREATE TABLE GeogMapD(KeyWord VARCHAR(171), Link VARCHAR(121), Picture BLOB);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO GeogMapD VALUES(?,?,?)", -1, &ins, nullptr);
        // A fixed seed gives the same picture bytes on every run.
        std::mt19937 random(42);
        std::vector<unsigned char> picture(kPictureBytes);
        for (int i = 0; i < kRows; ++i) {
            for (auto& b : picture)
                b = static_cast<unsigned char>(random());
            // Rows of 40 columns: i = 0 gives MAPL4R1C1 and i = 41 gives MAPL4R2C2, for 25 rows in
            // all.
            const std::string key =
                "MAPL4R" + std::to_string(i / 40 + 1) + "C" + std::to_string(i % 40 + 1);
            // SQLITE_TRANSIENT makes SQLite copy the short-lived key and picture; the empty link
            // is a literal, so SQLITE_STATIC is enough for it.
            sqlite3_bind_text(ins, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 2, "", -1, SQLITE_STATIC);
            sqlite3_bind_blob(ins, 3, picture.data(), kPictureBytes, SQLITE_TRANSIENT);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);

        // The system driver list is copied so the driver name SQLite3 resolves. The data source
        // goes into the folder's odbc.ini, which ODBCSYSINI names below.
        QFile drivers(QStringLiteral("/etc/odbcinst.ini"));
        QFile copy(dir.filePath("odbcinst.ini"));
        if (!drivers.open(QIODevice::ReadOnly) || !copy.open(QIODevice::WriteOnly)) return;
        copy.write(drivers.readAll());
        copy.close();
        QFile ini(dir.filePath("odbc.ini"));
        if (!ini.open(QIODevice::WriteOnly)) return;
        ini.write("[KVBenchMap]\nDriver=SQLite3\nDatabase=" + file.toUtf8() + "\nNoCreat=1\n");
        ini.close();
        setenv("ODBCSYSINI", dir.path().toUtf8().constData(), 1);
        setenv("ODBCINI", dir.filePath("user.ini").toUtf8().constData(), 1);
        setenv("HOME", dir.path().toUtf8().constData(), 1);
        // ok is set only when every step above succeeded; each benchmark skips otherwise.
        ok = true;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The three loops share this sink so no read can be optimised away.
struct Sink {
    unsigned char picture[kPictureBytes];
    // 255 bytes leave room for the 171-character KeyWord column and its terminator.
    char key[255];
    char link[255];
    // Bytes accumulate across all iterations, while rows are reset per pass so the count check
    // covers the last pass only.
    long long bytes = 0;
    int rows = 0;
};

void ReadThroughStatementHelper(benchmark::State& state) {
    if (!fixture().ok) return state.SkipWithError("fixture could not be made");
    kv::OdbcHandles h;
    if (kv::ConnectHandles(h, "KVBenchMap", kv::OdbcCredentials{}) < 0)
        return state.SkipWithError("the SQLite3 ODBC driver could not connect");
    auto sink = std::make_unique<Sink>();
    for (auto _ : state) {
        sink->rows = 0;
        // The statement is made inside the loop, so each iteration pays for its execution as well
        // as the fetches.
        kv::OdbcStatement st(h);
        st.execute(QByteArray(kQuery));
        st.bindText(1, sink->key, sizeof sink->key);
        st.bindText(2, sink->link, sizeof sink->link);
        st.bindBinary(3, sink->picture, sizeof sink->picture);
        while (st.fetch() == 1) {
            sink->bytes += st.length(3);
            ++sink->rows;
        }
        benchmark::DoNotOptimize(sink->picture[0]);
    }
    if (sink->rows != kRows) state.SkipWithError("wrong row count");
    kv::DisconnectHandles(h);
    state.SetBytesProcessed(state.iterations() * kRows * kPictureBytes);
}

void ReadThroughPlainOdbc(benchmark::State& state) {
    if (!fixture().ok) return state.SkipWithError("fixture could not be made");
    SQLHENV env;
    SQLHDBC dbc;
    // These are the ODBC 2 allocation calls, used without the helper.
    SQLAllocEnv(&env);
    SQLAllocConnect(env, &dbc);
    if (SQLConnect(dbc, (SQLCHAR*)"KVBenchMap", SQL_NTS, (SQLCHAR*)"", SQL_NTS, (SQLCHAR*)"",
                   SQL_NTS) == SQL_ERROR)
        return state.SkipWithError("the SQLite3 ODBC driver could not connect");
    auto sink = std::make_unique<Sink>();
    for (auto _ : state) {
        sink->rows = 0;
        SQLHSTMT st;
        SQLAllocStmt(dbc, &st);
        SQLExecDirect(st, (SQLCHAR*)kQuery, SQLINTEGER(std::strlen(kQuery)));
        SQLLEN i1, i2, i3;
        // The indicators receive each column's length; i3, the picture's byte count, is added to
        // the sink.
        SQLBindCol(st, 1, SQL_C_CHAR, sink->key, sizeof sink->key, &i1);
        SQLBindCol(st, 2, SQL_C_CHAR, sink->link, sizeof sink->link, &i2);
        SQLBindCol(st, 3, SQL_C_BINARY, sink->picture, sizeof sink->picture, &i3);
        SQLRETURN rc;
        // SQL_SUCCESS_WITH_INFO still carries a row, so it does not end the loop.
        while ((rc = SQLFetch(st)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
            sink->bytes += i3;
            ++sink->rows;
        }
        // The cursor is closed and then the statement dropped, once per pass.
        SQLCancel(st);
        SQLFreeStmt(st, SQL_CLOSE);
        SQLFreeStmt(st, SQL_DROP);
        benchmark::DoNotOptimize(sink->picture[0]);
    }
    if (sink->rows != kRows) state.SkipWithError("wrong row count");
    SQLDisconnect(dbc);
    SQLFreeConnect(dbc);
    SQLFreeEnv(env);
    state.SetBytesProcessed(state.iterations() * kRows * kPictureBytes);
}

void ReadThroughSqliteApi(benchmark::State& state) {
    if (!fixture().ok) return state.SkipWithError("fixture could not be made");
    sqlite3* db = nullptr;
    // Opened read-write without SQLITE_OPEN_CREATE, so a missing file fails instead of being
    // created empty.
    if (sqlite3_open_v2(fixture().file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        return state.SkipWithError("sqlite3_open_v2 failed");
    auto sink = std::make_unique<Sink>();
    for (auto _ : state) {
        sink->rows = 0;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, kQuery, -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            // The same work the driver does for the caller: texts into their buffers (trimmed),
            // the picture into the caller's buffer.
            const int kn = std::min(sqlite3_column_bytes(st, 0), int(sizeof sink->key) - 1);
            std::memcpy(sink->key, sqlite3_column_text(st, 0), size_t(kn));
            sink->key[kn] = 0;
            const int ln = std::min(sqlite3_column_bytes(st, 1), int(sizeof sink->link) - 1);
            std::memcpy(sink->link, sqlite3_column_text(st, 1), size_t(ln));
            sink->link[ln] = 0;
            // The copy is clamped to the buffer, so a longer blob would be cut at 28 000 bytes.
            const int n = std::min(sqlite3_column_bytes(st, 2), kPictureBytes);
            std::memcpy(sink->picture, sqlite3_column_blob(st, 2), size_t(n));
            sink->bytes += n;
            ++sink->rows;
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(sink->picture[0]);
    }
    if (sink->rows != kRows) state.SkipWithError("wrong row count");
    sqlite3_close(db);
    state.SetBytesProcessed(state.iterations() * kRows * kPictureBytes);
}

BENCHMARK(ReadThroughStatementHelper)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadThroughPlainOdbc)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadThroughSqliteApi)->Unit(benchmark::kMillisecond);

// Prints the ratios once the three have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Errored runs are left out, so their names never get a time.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // operator[] yields 0 for a name with no recorded time, so the > 0 checks leave out a ratio
    // whenever a run errored or was not selected.
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double helper = times_["ReadThroughStatementHelper"];
        const double plain = times_["ReadThroughPlainOdbc"];
        const double direct = times_["ReadThroughSqliteApi"];
        if (helper > 0 && direct > 0)
            std::printf("statement helper / SQLite C API: %.2fx (goal 1.5x)\n", helper / direct);
        if (helper > 0 && plain > 0)
            std::printf("statement helper / plain ODBC calls: %.2fx\n", helper / plain);
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
