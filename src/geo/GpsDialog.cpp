/*
 * Runs the GPS connection dialog and applies its answer. RunGpsConnection fills a
 * GpsConnectionModel from the GpsState, shows a GpsConnectionDialog through the dialog runner, and
 * after OK remembers the port and returns gps.apply(). The dialog's accept() copies its widgets
 * into the model and lets GpsConnectionModel::ok check the port and store port and request into
 * the state; reject() only marks the model cancelled. Outcome starts at -1 (open), becomes 0 on
 * Cancel or 1 after a successful ok(), and RunGpsConnection reads it after the run.
 */
#include "geo/GpsDialog.h"

#include "geo/Gps.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "platform/Settings.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv {

void GpsConnectionModel::open(const GpsState& gps) {
    Port = gps.PortName;
    // Connected while the reader runs, also while it waits for a receiver that is gone.
    Request = gps.connected() ? kGpsConnect : kGpsDisconnect;
    Information = GpsInformationText(gps);
    // -1 means neither OK nor Cancel has settled the dialog; RunGpsConnection then calls ok()
    // itself.
    Outcome = -1;
}

int GpsConnectionModel::ok(GpsState& gps) {
    // Blanks around the name are dropped and it is cut to kGpsPortChars, the limit the line edit
    // also sets, so a name of only blanks counts as empty.
    const QString port = Port.trimmed().left(kGpsPortChars);
    if (port.isEmpty()) {
        ShowMessage(QStringLiteral("Error"),
                    Tx("Name the serial port of the GPS device", "请指定GPS设备的串行通信口"));
        // Outcome stays -1 and nothing in the state changes; through accept() the dialog stays
        // open for a corrected port.
        return 0;
    }
    gps.PortName = port;
    // Any value other than kGpsConnect is stored as kGpsDisconnect, so the state only receives one
    // of the two codes.
    gps.ConnectRequest = Request == kGpsConnect ? kGpsConnect : kGpsDisconnect;
    Outcome = 1;
    return 1;
}

GpsConnectionDialog::GpsConnectionDialog(GpsConnectionModel& model, GpsState& gps, QWidget* parent)
    : QDialog(parent), model_(model), gps_(gps) {
    // The object name is the template number kGpsDialogTemplate written as text.
    setObjectName(QStringLiteral("217"));
    setWindowTitle(Tx("GPS Connection", "全球定位(GPS) 连接控制"));
    auto* group = new QGroupBox(Tx("Select", "指定 "), this);
    auto* portLabel =
        new QLabel(Tx("GPS device have plug-in serial port", "GPS设备的串行通信口 "), group);
    port_ = new QLineEdit(model.Port, group);
    port_->setObjectName(QStringLiteral("port"));
    port_->setMaxLength(kGpsPortChars);
    connect_ = new QRadioButton(Tx("Connect", "连接 "), group);
    connect_->setObjectName(QStringLiteral("connect"));
    auto* disconnect = new QRadioButton(Tx("Disconnect", "切断连接 "), group);
    disconnect->setObjectName(QStringLiteral("disconnect"));
    (model.Request == kGpsConnect ? connect_ : disconnect)->setChecked(true);
    auto* grid = new QGridLayout(group);
    grid->addWidget(portLabel, 0, 0, 1, 2);
    grid->addWidget(port_, 1, 0, 1, 2);
    grid->addWidget(connect_, 2, 0);
    grid->addWidget(disconnect, 2, 1);

    auto* infoLabel = new QLabel(Tx("GPS information", "GPS 信息 "), this);
    auto* info = new QPlainTextEdit(this);
    info->setObjectName(QStringLiteral("information"));
    info->setReadOnly(true);
    QString shown = model.Information;
    // The information text may contain CR LF pairs; they are reduced to LF before display.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    info->setPlainText(shown);
    info->setMinimumSize(380, 150);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Tx("OK", "确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Tx("Cancel", "取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(infoLabel);
    layout->addWidget(info);
    layout->addWidget(buttons);
}

void GpsConnectionDialog::accept() {
    // The widgets are read into the model first, because ok() checks and copies from the model,
    // not from the widgets.
    model_.Port = port_->text();
    model_.Request = connect_->isChecked() ? kGpsConnect : kGpsDisconnect;
    // When ok() returns 0, QDialog::accept() is not called, so the dialog stays open after its
    // error message.
    if (model_.ok(gps_) == 1) QDialog::accept();
}

void GpsConnectionDialog::reject() {
    // Outcome 0 makes RunGpsConnection return 0 even if the runner reports the dialog as accepted.
    model_.cancel();
    QDialog::reject();
}

int RunGpsConnection(GpsState& gps, QWidget* parent) {
    GpsConnectionModel model;
    model.open(gps);
    // Not connected: the port named last time (in this run or an earlier one).
    if (!gps.connected()) model.Port = GpsPort(model.Port, kGpsPortChars);
    GpsConnectionDialog dialog(model, gps, parent);
    const bool accepted = Dialogs().run(kGpsDialogTemplate, dialog, &model);
    // A scripted answer that accepts without pressing OK presses it now.
    if (!accepted || (model.Outcome != 1 && (model.Outcome == 0 || model.ok(gps) != 1))) return 0;
    // Reached only after ok() has stored a non-empty port, so the remembered port is never blank.
    RememberGpsPort(gps.PortName);
    return gps.apply();
}

} // namespace kv
