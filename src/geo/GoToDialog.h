// The Go to dialog (template 11422): a place given by longitude and latitude, or by layer, row
// and column of the tile grid. GoToModel holds the fields and the rules and needs no widget;
// GoToDialog shows a model and forwards the user's actions to it.
//
// OK checks what was typed and keeps the dialog open, with a message, on anything it cannot
// use: a layer outside 0-4, a row or column below 1, a text that is not a whole number,
// minutes or seconds outside 0-59, 180 degrees of longitude or 90 of latitude with minutes or
// seconds. Degrees above 180 (longitude) or 90 (latitude) are taken as 180 or 90.
#pragma once

#include "geo/GeoReference.h"

#include <QDialog>
#include <QString>
#include <array>
#include <map>

class QLabel;
class QLineEdit;
class QRadioButton;

namespace kv {

class GpsState;

inline constexpr int kGoToTemplate = 11422;
inline constexpr int kGoToByPosition = 1, kGoToByArea = 0; // the go-to mode
inline constexpr int kJumpTextChars = 11;

struct GoToModel {
    // Edits, in the order of TargetPosition: longitude degrees, minutes, seconds, latitude
    // degrees, minutes, seconds; unsigned, the hemisphere is in East and North.
    enum Edit { LonDegrees, LonMinutes, LonSeconds, LatDegrees, LatMinutes, LatSeconds };
    static constexpr std::array<int, 6> kEditChars{3, 2, 2, 3, 2, 2};

    int Mode = kGoToByPosition;
    bool East = true, North = true;
    std::array<QString, 6> Position{"0", "0", "0", "0", "0", "0"};
    QString Layer, Row, Column; // the jump texts
    // Where the prefilled position came from: empty, or a note that it is the GPS receiver's
    // position, and whether the receiver had a fix at its last read.
    QString GpsNote;
    bool GpsStale = false;
    // False on a map that cannot be reached by latitude and longitude: "Longitude, Latitude"
    // is not offered (the area is chosen) and PositionNote says why.
    bool PositionAvailable = true;
    QString PositionNote;
    enum Focus { FocusLongitudeDegrees, FocusLayer } FocusOn = FocusLongitudeDegrees;
    int Outcome = -1; // -1 open, 0 Cancel, 1 OK

    // Results of OK.
    TargetPosition Target;                          // signed texts (mode kGoToByPosition)
    int JumpLayer = 0, JumpRow = 1, JumpColumn = 1; // mode kGoToByArea

    // Opening: the jump texts from the map window (current layer, its first visible row and
    // column), "Longitude, Latitude" with East, North and zeros, or the GPS position when the
    // receiver has one. Without `positionAvailable` (a map Go to cannot reach by latitude and
    // longitude) the area is chosen, the position cannot be, and PositionNote says so.
    void open(int layer, int row, int column, const GpsState* gps, bool positionAvailable = true);
    // "Longitude, Latitude" (kGoToByPosition) or "Area (Layer, Row, Column)" (kGoToByArea):
    // which edits are editable and where the focus goes. The position is refused (the area
    // stays chosen) where it is not available.
    void selectMode(int mode);
    bool positionEditable() const { return Mode == kGoToByPosition; }
    bool areaEditable() const { return Mode == kGoToByArea; }
    // The arrows: layer within 0-4, row and column not below 1, up without limit.
    void stepLayer(int by);
    void stepRow(int by);
    void stepColumn(int by);
    // OK: 1 the dialog ends (results stored), 0 it stays open after a message.
    int ok();
    void cancel() { Outcome = 0; }
};

class GoToDialog : public QDialog {
public:
    explicit GoToDialog(GoToModel& model, QWidget* parent = nullptr);
    // Controls by object name: "byPosition", "byArea", "east", "west", "north", "south",
    // "lonDegrees" ... "latSeconds", "layer", "row", "column", "layerUp", "layerDown", ...
    QWidget* control(const QString& name) const;
    void refresh(); // shows the model again
    void accept() override;
    void reject() override;

private:
    void takeEdits();

    GoToModel& model_;
    std::array<QLineEdit*, 6> position_{};
    QLineEdit *layer_ = nullptr, *row_ = nullptr, *column_ = nullptr;
    QRadioButton *byPosition_ = nullptr, *byArea_ = nullptr;
    QRadioButton *east_ = nullptr, *west_ = nullptr, *north_ = nullptr, *south_ = nullptr;
    std::map<QString, QWidget*> controls_;
};

// Runs dialog 11422 on `model` (opened by the caller). 1 OK, 0 Cancel.
int RunGoToDialog(GoToModel& model, QWidget* parent = nullptr);

} // namespace kv
