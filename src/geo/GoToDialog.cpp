/*
 * Validates a Go-to request and shows it in a Qt dialog. GoToModel holds every entry as text and
 * checks it in ok(), filling Target (by position) or the Jump fields (by area). GoToDialog is a
 * view over the model: before each model change it copies the edits into the model with
 * takeEdits(), and afterwards it rewrites every control with refresh(). open() must run before the
 * dialog is built, because the constructor reads GpsNote, GpsStale, PositionNote and
 * PositionAvailable. RunGoToDialog shows the dialog through the dialog runner and presses OK
 * itself for an acceptance that bypassed it.
 */
#include "geo/GoToDialog.h"

#include "geo/Gps.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {
namespace {

// Layers run from 0 to 4.
constexpr int kMaxLayer = 4;

// A whole number of at most nine digits, without sign; blanks around it are allowed.
bool WholeNumber(const QString& text, long long& value) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 9) return false;
    for (QChar c : t)
        if (c < u'0' || c > u'9') return false;
    value = t.toLongLong();
    return true;
}

void Refuse(const char* english, const char* chinese) {
    ShowMessage(Tx("Message", "消息"), Tx(english, chinese));
}

} // namespace

void GoToModel::open(int layer, int row, int column, const GpsState* gps,
                     bool positionAvailable) {
    Layer = QString::number(layer).left(kJumpTextChars);
    Row = QString::number(row).left(kJumpTextChars);
    Column = QString::number(column).left(kJumpTextChars);
    Mode = kGoToByPosition;
    FocusOn = FocusLongitudeDegrees;
    East = North = true;
    // Position is longitude degrees, minutes, seconds, then latitude degrees, minutes, seconds.
    Position = {"0", "0", "0", "0", "0", "0"};
    GpsNote.clear();
    GpsStale = false;
    PositionAvailable = positionAvailable;
    PositionNote.clear();
    Outcome = -1;
    if (!PositionAvailable) {
        Mode = kGoToByArea;
        FocusOn = FocusLayer;
        PositionNote = Tx("Latitude/Longitude not available for this map: go to a layer, row and "
                          "column",
                          "此地图没有经纬度: 请按层, 行, 列号移至");
        return;
    }
    // Without a receiver the position stays at zeros and no note shows.
    if (!gps) return;
    GpsReading r;
    // No usable reading: the last read status may still explain why, and a note shows only when
    // that text is non-empty.
    if (!gps->reading(r)) {
        // No position yet, but a receiver that is connected may say why.
        int goneError = 0;
        const GpsReadStatus last = gps->lastRead(&goneError);
        const QString why = GpsStatusText(last, goneError);
        if (!why.isEmpty()) {
            GpsStale = true;
            GpsNote = Tx("No position from the GPS receiver: ", "GPS 接收器没有位置: ") + why;
        }
        return;
    }
    const std::array<QString, 6> t = GpsPositionTexts(r.position);
    // The GPS texts come latitude first; they are swapped into the model's longitude-first order.
    Position = {t[3], t[4], t[5], t[0], t[1], t[2]};
    North = r.position.latHemisphere() == 'N';
    East = r.position.lonHemisphere() == 'E';
    // A reading that is not current is still used, but the note says it is the last known position
    // and the dialog shows it in red.
    GpsStale = !r.current;
    GpsNote = GpsStale ? Tx("Last known position of the GPS receiver: ",
                            "GPS 接收器最后已知的位置: ") +
                             GpsStatusText(r.status, r.goneError)
                       : Tx("Position of the GPS receiver", "GPS 接收器的当前位置");
}

void GoToModel::selectMode(int mode) {
    // Area mode is forced whenever positions are unavailable, whatever mode was asked for.
    Mode = mode == kGoToByArea || !PositionAvailable ? kGoToByArea : kGoToByPosition;
    FocusOn = Mode == kGoToByArea ? FocusLayer : FocusLongitudeDegrees;
}

void GoToModel::stepLayer(int by) {
    const long long v = DecimalValue(Layer) + by;
    // Clamped to 0–4, e.g. 4 + 1 stays 4 and 0 − 1 stays 0.
    Layer = QString::number(std::clamp<long long>(v, 0, kMaxLayer));
}

void GoToModel::stepRow(int by) {
    // Never below 1; cut to 12 characters, the edit's maximum length.
    Row = QString::number(std::max<long long>(1, DecimalValue(Row) + by)).left(12);
}

void GoToModel::stepColumn(int by) {
    Column = QString::number(std::max<long long>(1, DecimalValue(Column) + by)).left(12);
}

// Returns 1 with Outcome set to 1 on success; otherwise 0 after a message, with Outcome unchanged.
int GoToModel::ok() {
    if (Mode == kGoToByArea) {
        long long layer = 0, row = 0, column = 0;
        // Checked in order layer, row, column; the first failure stops.
        if (!WholeNumber(Layer, layer) || layer > kMaxLayer) {
            Refuse("The layer must be a whole number from 0 to 4", "层号必须是 0 到 4 之间的整数");
            FocusOn = FocusLayer;
            return 0;
        }
        if (!WholeNumber(Row, row) || row < 1) {
            Refuse("The row must be a whole number of 1 or more", "行号必须是不小于 1 的整数");
            return 0;
        }
        if (!WholeNumber(Column, column) || column < 1) {
            Refuse("The column must be a whole number of 1 or more", "列号必须是不小于 1 的整数");
            return 0;
        }
        JumpLayer = int(layer), JumpRow = int(row), JumpColumn = int(column);
        // The texts are normalised, e.g. "007" becomes "7".
        Layer = QString::number(layer), Row = QString::number(row),
        Column = QString::number(column);
        Outcome = 1;
        return 1;
    }

    if (!PositionAvailable) { // not offered; a model driven without the dialog is refused
        Refuse("Latitude/Longitude not available for this map", "此地图没有经纬度");
        return 0;
    }
    std::array<long long, 6> v{};
    for (size_t i = 0; i < 6; ++i) {
        if (!WholeNumber(Position[i], v[i])) {
            Refuse("Degrees, minutes and seconds must be whole numbers", "度, 分, 秒必须是整数");
            FocusOn = FocusLongitudeDegrees;
            return 0;
        }
    }
    // Degrees above the limit are clamped, not refused: 200 becomes 180, which then needs zero
    // minutes and seconds.
    v[LonDegrees] = std::min(v[LonDegrees], 180LL);
    v[LatDegrees] = std::min(v[LatDegrees], 90LL);
    // Indices 1, 2, 4 and 5 are the minutes and seconds.
    for (size_t i : {1, 2, 4, 5}) {
        if (v[i] > 59) {
            Refuse("Minutes and seconds must be from 0 to 59", "分和秒必须在 0 到 59 之间");
            return 0;
        }
    }
    if (v[LonDegrees] == 180 && (v[LonMinutes] || v[LonSeconds])) {
        Refuse("At 180 degrees of longitude, minutes and seconds must be 0",
               "经度为 180 度时, 分和秒必须为 0");
        return 0;
    }
    if (v[LatDegrees] == 90 && (v[LatMinutes] || v[LatSeconds])) {
        Refuse("At 90 degrees of latitude, minutes and seconds must be 0",
               "纬度为 90 度时, 分和秒必须为 0");
        return 0;
    }
    // Each part is signed separately: West 105° 3′ 2″ gives Target texts "-105", "-3", "-2".
    for (size_t i = 0; i < 6; ++i) {
        Position[i] = QString::number(v[i]);
        const bool negative = i < 3 ? !East : !North;
        Target.text[i] = QString::number(negative ? -v[i] : v[i]);
    }
    Outcome = 1;
    return 1;
}

// ---- widget ----------------------------------------------------------------------------

GoToDialog::GoToDialog(GoToModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName(QStringLiteral("11422"));
    setWindowTitle(Tx("Go to", "地图移至"));
    // Registers each control under its object name, so control() can find it later.
    auto named = [this](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        controls_[w->objectName()] = w;
        return w;
    };

    auto* how = new QGroupBox(Tx("Locate place by", "选择定位方式"), this);
    byPosition_ = new QRadioButton(Tx("Longitude, Latitude", "经,纬度"), how);
    byArea_ = new QRadioButton(Tx("Area (Layer, Row, Column)", "层,行,列号"), how);
    named(byPosition_, "byPosition"), named(byArea_, "byArea");
    auto* howLayout = new QHBoxLayout(how);
    howLayout->addWidget(byPosition_);
    howLayout->addWidget(byArea_);

    // One group for longitude and one for latitude: two hemisphere radios, then degree,
    // minute and second edits.
    const char* editNames[6] = {"lonDegrees", "lonMinutes", "lonSeconds",
                                "latDegrees", "latMinutes", "latSeconds"};
    // Builds one hemisphere group; first is 0 for longitude and 3 for latitude, which places the
    // edits at those indices of position_.
    auto positionGroup = [&](const QString& title, QRadioButton*& plus, QRadioButton*& minus,
                             const QString& plusText, const QString& minusText,
                             const char* plusName, const char* minusName, int first,
                             const QString& minuteLabel) {
        auto* group = new QGroupBox(title, this);
        plus = new QRadioButton(plusText, group);
        minus = new QRadioButton(minusText, group);
        named(plus, plusName), named(minus, minusName);
        auto* grid = new QGridLayout(group);
        grid->addWidget(plus, 0, 0, 1, 2);
        grid->addWidget(minus, 0, 2, 1, 2);
        const QString labels[3] = {Tx("Degree", "度"), minuteLabel, Tx("Second", "秒")};
        for (int k = 0; k < 3; ++k) {
            auto* edit = new QLineEdit(group);
            edit->setMaxLength(GoToModel::kEditChars[size_t(first + k)]);
            edit->setFixedWidth(48);
            named(edit, editNames[first + k]);
            position_[size_t(first + k)] = edit;
            grid->addWidget(edit, 1, k * 2);
            grid->addWidget(new QLabel(labels[k], group), 1, k * 2 + 1);
        }
        return group;
    };
    auto* longitude = positionGroup(Tx("Longitude", "经度"), east_, west_, Tx("East", "东经"),
                                    Tx("West", "西经"), "east", "west", 0, Tx("Minute ", "分"));
    auto* latitude = positionGroup(Tx("Latitude", "纬度"), north_, south_, Tx("North", "北纬"),
                                   Tx("South", "南纬"), "north", "south", 3, Tx("Minute", "分"));
    // The hemisphere pairs are separate radio groups.
    for (QRadioButton* r : {east_, west_, north_, south_})
        r->setAutoExclusive(false);

    auto* area = new QGroupBox(Tx("Area", "区域索引"), this);
    auto* areaGrid = new QGridLayout(area);
    // edit refers to the member pointer itself, so assigning a.edit sets layer_, row_ or column_.
    struct AreaEdit {
        QLineEdit*& edit;
        QString label;
        int chars;
        const char* name;
    } areaEdits[3] = {{layer_, Tx("Layer:", "层号:"), 2, "layer"},
                      {row_, Tx("Row:", "行号:"), 12, "row"},
                      {column_, Tx("Column:", "列号:"), 12, "column"}};
    for (int k = 0; k < 3; ++k) {
        AreaEdit& a = areaEdits[k];
        a.edit = new QLineEdit(area);
        a.edit->setMaxLength(a.chars);
        named(a.edit, a.name);
        auto* up = new QToolButton(area);
        auto* down = new QToolButton(area);
        up->setArrowType(Qt::UpArrow);
        down->setArrowType(Qt::DownArrow);
        named(up, (QByteArray(a.name) + "Up").constData());
        named(down, (QByteArray(a.name) + "Down").constData());
        // The edits are taken first so typed text is not lost; after the step, refresh() writes
        // the new value back.
        auto stepBy = [this, k](int by) {
            takeEdits();
            if (k == 0)
                model_.stepLayer(by);
            else if (k == 1)
                model_.stepRow(by);
            else
                model_.stepColumn(by);
            refresh();
        };
        connect(up, &QToolButton::clicked, this, [stepBy] { stepBy(1); });
        connect(down, &QToolButton::clicked, this, [stepBy] { stepBy(-1); });
        areaGrid->addWidget(new QLabel(a.label, area), k, 0);
        areaGrid->addWidget(a.edit, k, 1);
        areaGrid->addWidget(up, k, 2);
        areaGrid->addWidget(down, k, 3);
    }

    auto* note = new QLabel(Tx("To avoid reaching a blank area, you need to know the exact Layer, "
                               "Row and Column you wish to \"Go to\".",
                               "如 果 你 不 知 道 目 标 地 区 的 层, 行, 列 号, 请 不 要 使 用 此 "
                               "功 能 以 避 免 地 图 移 至 空 白 区 域"),
                            this);
    note->setWordWrap(true);
    auto* gpsNote = new QLabel(model.GpsNote, this);
    named(gpsNote, "gpsNote");
    gpsNote->setWordWrap(true);
    // The GPS note is hidden when empty and shown in red when the reading is stale.
    gpsNote->setVisible(!model.GpsNote.isEmpty());
    if (model.GpsStale) gpsNote->setStyleSheet(QStringLiteral("color: #a00000"));
    auto* positionNote = new QLabel(model.PositionNote, this);
    named(positionNote, "positionNote");
    positionNote->setWordWrap(true);
    positionNote->setVisible(!model.PositionNote.isEmpty());
    positionNote->setStyleSheet(QStringLiteral("color: #a00000"));
    // Position controls are disabled when unavailable; ok() refuses positions in that case as
    // well.
    byPosition_->setEnabled(model.PositionAvailable);
    longitude->setEnabled(model.PositionAvailable);
    latitude->setEnabled(model.PositionAvailable);

    auto* buttons = new QDialogButtonBox(this);
    named(buttons->addButton(Tx("OK", "确定"), QDialogButtonBox::AcceptRole), "ok");
    named(buttons->addButton(Tx("Cancel", "取消"), QDialogButtonBox::RejectRole), "cancel");
    // Accepting goes through the overridden accept(), which validates before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(how);
    auto* places = new QHBoxLayout;
    auto* lonLat = new QVBoxLayout;
    lonLat->addWidget(longitude);
    lonLat->addWidget(latitude);
    places->addLayout(lonLat);
    places->addWidget(area);
    layout->addLayout(places);
    layout->addWidget(gpsNote);
    layout->addWidget(positionNote);
    layout->addWidget(note);
    layout->addWidget(buttons);

    // A mode click keeps typed text, lets the model decide the mode (area when positions are
    // unavailable), then redraws.
    auto choose = [this](int mode) {
        takeEdits();
        model_.selectMode(mode);
        refresh();
    };
    connect(byPosition_, &QRadioButton::clicked, this, [choose] { choose(kGoToByPosition); });
    connect(byArea_, &QRadioButton::clicked, this, [choose] { choose(kGoToByArea); });
    // The hemisphere flag is written straight into the model; refresh() then checks one radio of
    // the pair and unchecks the other.
    auto hemisphere = [this](bool* flag, bool value) {
        takeEdits();
        *flag = value;
        refresh();
    };
    connect(east_, &QRadioButton::clicked, this, [=, this] { hemisphere(&model_.East, true); });
    connect(west_, &QRadioButton::clicked, this, [=, this] { hemisphere(&model_.East, false); });
    connect(north_, &QRadioButton::clicked, this, [=, this] { hemisphere(&model_.North, true); });
    connect(south_, &QRadioButton::clicked, this, [=, this] { hemisphere(&model_.North, false); });
    // The first refresh fills every control from the model.
    refresh();
}

QWidget* GoToDialog::control(const QString& name) const {
    auto it = controls_.find(name);
    // nullptr for a name that no control was registered under.
    return it == controls_.end() ? nullptr : it->second;
}

void GoToDialog::takeEdits() {
    // All nine edits are copied whatever the mode, so switching modes keeps both sets of entries.
    for (size_t i = 0; i < 6; ++i)
        model_.Position[i] = position_[i]->text();
    model_.Layer = layer_->text();
    model_.Row = row_->text();
    model_.Column = column_->text();
}

void GoToDialog::refresh() {
    byPosition_->setChecked(model_.Mode == kGoToByPosition);
    byArea_->setChecked(model_.Mode == kGoToByArea);
    east_->setChecked(model_.East);
    west_->setChecked(!model_.East);
    north_->setChecked(model_.North);
    south_->setChecked(!model_.North);
    for (size_t i = 0; i < 6; ++i) {
        position_[i]->setText(model_.Position[i]);
        // Edits are made read-only, not disabled, according to what the model allows.
        position_[i]->setReadOnly(!model_.positionEditable());
    }
    layer_->setText(model_.Layer);
    row_->setText(model_.Row);
    column_->setText(model_.Column);
    for (QLineEdit* e : {layer_, row_, column_})
        e->setReadOnly(!model_.areaEditable());
    for (const char* arrow : {"layerUp", "layerDown", "rowUp", "rowDown", "columnUp", "columnDown"})
        control(QString::fromLatin1(arrow))->setEnabled(model_.areaEditable());
    QLineEdit* focus = model_.FocusOn == GoToModel::FocusLayer ? layer_ : position_[0];
    focus->setFocus();
    // The whole text is selected so typing replaces it.
    focus->selectAll();
}

void GoToDialog::accept() {
    takeEdits();
    const int result = model_.ok();
    // refresh() runs whatever the result, showing the normalised texts after success or the focus
    // ok() chose after a refusal.
    refresh();
    // The dialog closes only when ok() returned 1.
    if (result == 1) QDialog::accept();
}

void GoToDialog::reject() {
    // The model is told first, then the dialog closes.
    model_.cancel();
    QDialog::reject();
}

int RunGoToDialog(GoToModel& model, QWidget* parent) {
    GoToDialog dialog(model, parent);
    // The runner shows the dialog under kGoToTemplate and may answer it without a user.
    const bool accepted = Dialogs().run(kGoToTemplate, dialog, &model);
    // Outcome 1 means OK was pressed and passed, so nothing is left to check.
    if (accepted && model.Outcome == 1) return 1;
    // A scripted answer that accepts without pressing OK presses it now; when OK refuses
    // there is nobody left to correct the entry, so the dialog counts as cancelled.
    if (accepted && model.Outcome != 0 && model.ok() == 1) return 1;
    // Any other ending counts as cancelled and returns 0.
    model.cancel();
    return 0;
}

} // namespace kv
