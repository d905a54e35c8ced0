// Opens a map by name the way a user does: the toolbar's Open with the Open map dialog answered
// by the catalogue entry that shows that map. Needs the library's catalogue registered (slot 2).
#pragma once

#include "app/Frame.h"
#include "catalogue/OpenMapDialog.h"
#include "db/Libraries.h"
#include "mapview/MapWindow.h"
#include "platform/AppGlobals.h"
#include "platform/Commands.h"
#include "platform/DialogRunner.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace kvtest {

// The new map window, not yet sized or loaded; null when no catalogue entry shows `name`.
inline kv::DrawDiagram* OpenNamedMap(kv::AccessG& frame, kv::ScriptedDialogs& dialogs,
                                     const QString& name) {
    if (kv::GetTablesName(2) < 0 || kv::GetTableStructure(2) < 0) return nullptr;
    kv::OpenMapModel model;
    model.open();
    for (int m = 0; m < model.MainItems.size(); ++m) {
        model.selectMain(m);
        for (int s = 0; s < model.SubItems.size(); ++s) {
            model.selectSub(s);
            kv::SelectedMap() = {};
            if (model.ok() != 1 || kv::SelectedMap().Fields[0] != name) continue;
            dialogs.answers.insert(
                {kv::kOpenMapTemplate, kv::DialogAnswer{true, [m, s](void* p) {
                                                            auto* om =
                                                                static_cast<kv::OpenMapModel*>(p);
                                                            om->selectMain(m);
                                                            om->selectSub(s);
                                                        }}});
            frame.onCommand(kv::cmd::ToolOpen);
            const auto subs = frame.mdi()->subWindowList(QMdiArea::CreationOrder);
            return subs.isEmpty() ? nullptr : qobject_cast<kv::DrawDiagram*>(subs.last()->widget());
        }
    }
    return nullptr;
}

} // namespace kvtest
