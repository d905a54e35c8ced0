// A frame over the sample library with its commands installed, and the map windows a test opens
// in it through the Open map dialog, sized and loaded. Set-up for the window tests that read the
// sample's maps as a user would.
#pragma once

#include "support/OpenNamedMap.h"
#include "support/SampleLibrary.h"

#include <QSize>
#include <memory>

namespace kvtest {

class SampleFrameTest : public SampleLibraryTest {
protected:
    void SetUp() override {
        SampleLibraryTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        frame = std::make_unique<kv::AccessG>(library);
        kv::InstallFrameCommands(*frame);
    }
    void TearDown() override {
        frame.reset();
        kv::G().LanguageFlag = 0;
        SampleLibraryTest::TearDown();
    }

    // Opens the named map through the Open map dialog at `size` and loads it; null when the
    // dialog did not open it.
    kv::DrawDiagram* openSized(const QString& name, QSize size) {
        kv::DrawDiagram* w = OpenNamedMap(*frame, dialogs, name);
        if (!w) return nullptr;
        w->onSize(size.width(), size.height());
        w->onTimer(kv::cmd::TimerMapLoad);
        return w;
    }

    kv::ScriptedDialogs dialogs;
    std::unique_ptr<kv::AccessG> frame;
};

} // namespace kvtest
