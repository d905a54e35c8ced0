// The program run on a library the way a user runs it, for the server-library tests: started on
// the library's folder, a catalogue entry opened into a loaded map window, closed again.
#pragma once

#include "app/Frame.h"
#include "app/Startup.h"
#include "catalogue/OpenMapDialog.h"
#include "db/Libraries.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
#include "platform/Commands.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

#include <functional>

namespace kvtest {

// Starts the program on `library` as a user does (the current directory is the library's, its
// data sources registered, the frame made), runs `body` on the frame, then exits. A message
// shown on the way is a failure unless `body` takes it out of the recorder.
inline void WithProgram(const QString& library,
                        const std::function<void(kv::AccessG&, kv::MessageRecorder&)>& body) {
    kv::G().reset();
    const QString previous = QDir::currentPath();
    QDir::setCurrent(library);
    kv::InstallStartupServices();
    kv::MessageRecorder messages;
    {
        kv::AccessG frame(library);
        kv::InstallFrameCommands(frame);
        body(frame, messages);
        for (const auto& m : messages.messages)
            ADD_FAILURE() << m.first.toStdString() << ": " << m.second.toStdString();
        frame.onCommand(kv::cmd::FileExit);
    }
    QDir::setCurrent(previous);
    kv::AccessG::setLibraryHooks({});
}

// Open map on catalogue entry (main, sub), loaded in a 900 x 700 window; nullptr when no
// window opened.
inline kv::DrawDiagram* OpenEntry(kv::AccessG& frame, int main, int sub) {
    kv::ScriptedDialogs dialogs;
    dialogs.answers.insert({101, kv::DialogAnswer{true, [main, sub](void* p) {
                                                      auto* model =
                                                          static_cast<kv::OpenMapModel*>(p);
                                                      model->selectMain(main);
                                                      model->selectSub(sub);
                                                  }}});
    frame.onCommand(kv::cmd::ToolOpen);
    const auto subs = frame.mdi()->subWindowList(QMdiArea::CreationOrder);
    auto* w = subs.isEmpty() ? nullptr : qobject_cast<kv::DrawDiagram*>(subs.last()->widget());
    if (!w) return nullptr;
    w->onSize(900, 700);
    w->onTimer(kv::cmd::TimerMapLoad);
    w->home(); // the overview, where the network's items are (a map opens where it fills)
    EXPECT_TRUE(w->ready());
    return w;
}

// Open map on the catalogue entry named (main, sub).
inline kv::DrawDiagram* OpenNamed(kv::AccessG& frame, const QString& main, const QString& sub) {
    if (kv::GetTablesName(2) != 0 || kv::GetTableStructure(2) != 0) return nullptr;
    kv::OpenMapModel model;
    model.open();
    const int m = int(model.MainItems.indexOf(main));
    if (m < 0) return nullptr;
    model.selectMain(m);
    const int s = int(model.SubItems.indexOf(sub));
    return s < 0 ? nullptr : OpenEntry(frame, m, s);
}

inline void CloseMap(kv::AccessG& frame) {
    const auto subs = frame.mdi()->subWindowList(QMdiArea::CreationOrder);
    if (subs.isEmpty()) return;
    subs.last()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace kvtest
