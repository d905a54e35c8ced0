// The GPS Connection dialog (template 217): the serial port, Connect or Disconnect, and what the
// receiver state is. GpsConnectionModel holds the fields and the rules; GpsConnectionDialog
// shows them. RunGpsConnection is the frame's command: the dialog, then GpsApply.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace kv {

class GpsState;

inline constexpr int kGpsDialogTemplate = 217;
inline constexpr int kGpsPortChars = 64; // room for a device path such as /dev/serial/by-id/...

struct GpsConnectionModel {
    QString Port;        // the port edit
    int Request = 311;   // 312 "Connect" selected, 311 "Disconnect"
    QString Information; // the read-only information text
    int Outcome = -1;    // -1 open, 0 Cancel, 1 OK

    // Opening: the state's port name, "Connect" when the port is open, the information text.
    void open(const GpsState& gps);
    // OK: 1 (the dialog ends) after storing the port name and the request into `gps`; 0 with a
    // message when the port edit is empty.
    int ok(GpsState& gps);
    void cancel() { Outcome = 0; }
};

class GpsConnectionDialog : public QDialog {
public:
    GpsConnectionDialog(GpsConnectionModel& model, GpsState& gps, QWidget* parent = nullptr);
    void accept() override;
    void reject() override;

private:
    GpsConnectionModel& model_;
    GpsState& gps_;
    QLineEdit* port_ = nullptr;
    QRadioButton* connect_ = nullptr;
};

// The dialog for `gps` (Cancel changes nothing), then GpsApply on OK. While not connected the
// port edit starts with the port remembered from the last OK (platform/Settings.h), which OK
// remembers anew. 0, or -1 when connecting failed (its message has been shown).
int RunGpsConnection(GpsState& gps, QWidget* parent = nullptr);

} // namespace kv
