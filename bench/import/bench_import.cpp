// Importing nwind.mdb into the SQLite library form, against the anchor: mdb-export writing
// every one of the same tables to CSV, in the same run.
#include "import/MdbImport.h"

#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawnp, so mdb-export inherits this process's environment.
extern char** environ;

namespace {

const QString kInput = QStringLiteral(KORVANE_TESTDATA "/access/nwind.mdb");

// Returns every table's name, or an empty list when the file cannot be opened.
std::vector<std::string> TablesOf(const QString& sqliteFile) {
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(sqliteFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &st,
                           nullptr);
        // st is checked because a failed prepare leaves it null.
        while (st && sqlite3_step(st) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return names;
}

// Runs "mdb-export FILE TABLE > out"; true when it exits with 0.
bool MdbExport(const std::string& file, const std::string& table, const std::string& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdout goes to out, truncated on each spawn, so each table's CSV replaces the previous one.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // mdb-export's error output is discarded.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"mdb-export", file.c_str(), table.c_str(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH; a missing program shows up as a nonzero rc.
    const int rc = posix_spawnp(&pid, "mdb-export", &actions, nullptr,
                                const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // waitpid runs only when the spawn succeeded; the result is true only for a normal exit with
    // status 0.
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

void BM_ImportNwind(benchmark::State& state) {
    if (!QFileInfo::exists(kInput)) return state.SkipWithError("nwind.mdb test data missing");
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("nwind.sqlite"));
    long long rows = 0;
    for (auto _ : state) {
        kv::ImportReport report;
        // Every iteration converts into the same output file.
        if (kv::ConvertAccessFile(kInput, out, {}, &report) != 0)
            return state.SkipWithError(report.error.toUtf8().constData());
        // The count from the last iteration is kept.
        rows = report.rows;
    }
    state.counters["rows"] = double(rows);
}
// Real time is used for both benchmarks, since the anchor's work happens in child processes that
// this thread's CPU time would not count.
BENCHMARK(BM_ImportNwind)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MdbExportCsvAnchor(benchmark::State& state) {
    if (!QFileInfo::exists(kInput)) return state.SkipWithError("nwind.mdb test data missing");
    QTemporaryDir dir;
    // One import, made before timing, lists the tables so the anchor exports the same tables the
    // import writes.
    const QString probe = dir.filePath(QStringLiteral("tables.sqlite"));
    kv::ImportReport report;
    if (kv::ConvertAccessFile(kInput, probe, {}, &report) != 0)
        return state.SkipWithError("the import failed");
    const std::vector<std::string> tables = TablesOf(probe);
    const std::string input = kInput.toStdString();
    const std::string csv = dir.filePath(QStringLiteral("table.csv")).toStdString();
    // One iteration exports every table, one child process per table.
    for (auto _ : state) {
        for (const std::string& t : tables)
            if (!MdbExport(input, t, csv))
                return state.SkipWithError("mdb-export failed or missing");
    }
    state.counters["tables"] = double(tables.size());
}
BENCHMARK(BM_MdbExportCsvAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
