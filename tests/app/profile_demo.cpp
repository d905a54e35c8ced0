// korvane-profile-demo: the program as a user starts it, with a stand-in for the map's line
// tool, for trying the line profile by hand before the line tool is there. While the current map
// window has a linked, unfrozen profile, it samples the map's values along the horizontal line
// through the pointer (from the left ruler to the right edge) and hands them to the profile; the
// current sample is the one under the pointer. Not a test and not installed.
#include "app/Frame.h"
#include "app/Startup.h"
#include "db/PrivateOdbc.h"
#include "mapview/MapWindow.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QScreen>
#include <QTimer>

int main(int argc, char** argv) {
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir::setCurrent(folder);
    kv::PrivateOdbcScope odbc;
    QApplication app(argc, argv);
    kv::InstallStartupServices();
    kv::AccessG frame(QDir::currentPath());
    kv::InstallFrameCommands(frame);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        frame.setGeometry(screen->availableGeometry());
    frame.showMaximized();

    QPoint last(-1, -1);
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        kv::DrawDiagram* w = kv::DrawDiagram::current();
        kv::ProfileSink* sink = w ? w->profileSink() : nullptr;
        if (!sink || !sink->acceptsSamples()) return;
        const QPoint p = w->mapFromGlobal(QCursor::pos());
        const int left = 15, right = w->backBuffer().width() - 1;
        if (p.y() < 15 || p.y() >= w->backBuffer().height() || p.x() < left || p.x() > right)
            return;
        if (p == last) return; // only when the pointer moved
        last = p;
        const int x = p.x(), y = p.y();
        kv::ProfileFeed f;
        const QString& unit = w->data().Coding.field(kv::DataUnit);
        f.yTitle = w->data().Coding.field(kv::DataName) + " (" + unit + ")";
        f.xSource = "demo line";
        const kv::ValueView view = w->valueView();
        for (int i = left; i <= right && int(f.samples.size()) < kv::kMaxProfileSamples; ++i) {
            kv::ProfileSample s;
            const kv::SampleResult r = kv::SampleAt(view, i, y);
            s.valid = r.status == 0;
            s.value = int(r.value);
            s.real = double(r.value);
            s.place = QStringLiteral(" (%1, %2)").arg(i).arg(y);
            f.samples.push_back(s);
        }
        f.groundStep = 30.0;
        f.verticalFactor = 1.0;
        f.lengthKm = f.samples.size() * 0.03;
        f.currentSample = x - left;
        sink->deliverSamples(std::move(f));
    });
    feeder.start(200);
    return QApplication::exec();
}
