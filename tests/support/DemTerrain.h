// A map library made by the library maker from the real Colorado elevation file (the terrain map
// "Kestrel-Terrain", W reference, 3" cells), registered in the test's ODBC sandbox as library 1
// and selected as the map the next window opens. Needs KORVANE_LIBMAKE and KORVANE_TESTDATA.
// Under ctest the library is made once per run by the libmake_dem fixture (in
// KORVANE_DEM_FIXTURE) and only read by the tests; a program run by hand makes its own copy.
#pragma once

#include "db/Libraries.h"
#include "db/OdbcSandbox.h"
#include "platform/AppGlobals.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QString>

namespace kvtest {

inline const QString kColoradoDem =
    QStringLiteral(KORVANE_TESTDATA "/dem/SRTMGL3_40.09_-105.56_40.209999999999994_-105.44.asc");

// The folder of the library the fixture made, or empty when there is none (a run by hand).
inline QString DemFixtureLibrary() {
    const QString lib = QStringLiteral(KORVANE_DEM_FIXTURE "/lib");
    return QFile::exists(lib + "/KVLib/SysName.TXT") ? lib : QString();
}

// Registers the library made from `dem` (for the Colorado file the fixture's, else one made in
// `folder` + "/lib" once) and selects its terrain map; an empty text on success, else what
// failed. `library`, when given, receives the library's folder.
inline QString SelectDemTerrain(const QString& folder, const QString& dem = kColoradoDem,
                                QString* library = nullptr) {
    QString lib = dem == kColoradoDem ? DemFixtureLibrary() : QString();
    if (lib.isEmpty()) {
        lib = folder + "/lib";
    }
    if (!QFile::exists(lib + "/KVLib/SysName.TXT")) {
        QProcess p;
        p.start(KORVANE_LIBMAKE, {"--dem", dem, lib});
        if (!p.waitForFinished(120000) || p.exitCode() != 0) return "the library maker failed";
    }
    if (library) *library = lib;
    QDirIterator it(lib, {"dbMap.sqlite"}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext()) return "no map library made";
    kv::G().reset();
    OdbcSandbox::addDataSource("TMapLib", it.next());
    for (auto& e : kv::Libraries())
        e = kv::LibraryEntry{};
    kv::Libraries()[1].DataSourceName = "TMapLib";
    kv::Libraries()[1].DriverText = "SQLite3";
    kv::Libraries()[1].Registered = 1;
    if (kv::GetTablesName(1) != 0 || kv::GetTableStructure(1) != 0) return "library not readable";
    auto& sel = kv::SelectedMap();
    sel = kv::SelectedMapEntry{};
    sel.store(0, "Kestrel-Terrain");
    sel.store(1, "Kestrel-Terrain");
    sel.store(2, "TMapLib");
    sel.store(9, "N");
    return {};
}

} // namespace kvtest
