// The private PostgreSQL cluster the server-library tests share (started by the pg_cluster CTest
// fixture, tests/server/pg_cluster.sh) and the two copies of the same library it made: one on
// the server, one as SQLite files.
#pragma once

#include "db/OdbcSandbox.h"

#include <QFile>
#include <QMap>
#include <QString>
#include <gtest/gtest.h>

namespace kvtest {

struct ServerCluster {
    QString skip;               // why there is no cluster ("" when there is one)
    QString poolerSkip;         // why the cluster has no pooler ("" when it has one)
    QMap<QString, QString> env; // KV_PG_ROOT, PGSERVICEFILE, PGPASSFILE, KV_*_LIBRARY
    QString serverLibrary() const { return env.value(QStringLiteral("KV_SERVER_LIBRARY")); }
    QString sqliteLibrary() const { return env.value(QStringLiteral("KV_SQLITE_LIBRARY")); }
};

// Reads the fixture's state once and points libpq (this process and the tools it starts) at
// the cluster's service and password files.
inline const ServerCluster& Cluster() {
    static const ServerCluster cluster = [] {
        ServerCluster c;
        const QString state = QStringLiteral(KORVANE_PG_STATE);
        QFile skip(state + QStringLiteral("/skip"));
        if (skip.open(QIODevice::ReadOnly)) {
            c.skip = QString::fromUtf8(skip.readAll()).trimmed();
            return c;
        }
        QFile env(state + QStringLiteral("/env"));
        if (!env.open(QIODevice::ReadOnly)) {
            c.skip =
                QStringLiteral("the pg_cluster fixture did not run (run the tests with ctest)");
            return c;
        }
        for (const QByteArray& line : env.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                c.env.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        QFile poolerSkip(state + QStringLiteral("/pooler-skip"));
        if (poolerSkip.open(QIODevice::ReadOnly))
            c.poolerSkip = QString::fromUtf8(poolerSkip.readAll()).trimmed();
        for (const char* key : {"PGSERVICEFILE", "PGPASSFILE"})
            qputenv(key, c.env.value(QLatin1String(key)).toUtf8());
        return c;
    }();
    return cluster;
}

} // namespace kvtest

#define KV_REQUIRE_SERVER()                                                                        \
    do {                                                                                           \
        KV_REQUIRE_SQLITE_DRIVER();                                                                \
        if (!kvtest::Cluster().skip.isEmpty())                                                     \
            GTEST_SKIP() << kvtest::Cluster().skip.toStdString();                                  \
    } while (0)

#define KV_REQUIRE_POOLER()                                                                        \
    do {                                                                                           \
        KV_REQUIRE_SERVER();                                                                       \
        if (!kvtest::Cluster().poolerSkip.isEmpty())                                               \
            GTEST_SKIP() << kvtest::Cluster().poolerSkip.toStdString();                            \
    } while (0)
