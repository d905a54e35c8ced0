/*
 * Tests the Go to feature end to end. GoToModel holds what the dialog shows, and ok() checks the
 * typed text, either refusing it with one message or filling the Jump fields or the Target.
 * GoToDialog is built over a model and writes clicks and edits back into it. GoToPosition turns a
 * target into a layer, row, column and cross point on a kind-W map, and DrawGoToCross marks that
 * point. G().LanguageFlag is shared global state; tests that change it set it back to 0 so later
 * tests read English.
 */
#include "GeoFixtures.h"

#include "geo/GoTo.h"
#include "geo/GoToDialog.h"
#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace kv {
namespace {

using test::Linear;

// D turns degrees into arc-seconds for the Linear references below, so 40 * D is 144000.
constexpr long long D = 3600, M = 60;

// OK on typed entries: what the dialog keeps (open, with a message) or gives.
struct OkCase {
    const char* name;
    int mode;
    // Six texts: longitude degrees, minutes, seconds, then latitude degrees, minutes, seconds, the
    // same order the target uses.
    std::array<QString, 6> position;
    // The hemisphere buttons; a false one negates each nonzero part, so west "0", "30" becomes
    // "0", "-30".
    bool east, north;
    QString layer, row, column;
    const char* message;                 // nullptr: OK closes the dialog
    std::array<QString, 6> target = {};  // mode kGoToByPosition
    std::array<int, 3> jump = {0, 0, 0}; // mode kGoToByArea
};

// Each case opens a fresh model at layer 0, row 1, column 1 and types over every field before
// pressing OK.
TEST(GoToModel, OkChecksWhatWasTyped) {
    using P = std::array<QString, 6>;
    const P zero{"0", "0", "0", "0", "0", "0"};
    const char* layerMsg = "The layer must be a whole number from 0 to 4";
    const char* rowMsg = "The row must be a whole number of 1 or more";
    const char* columnMsg = "The column must be a whole number of 1 or more";
    const char* numberMsg = "Degrees, minutes and seconds must be whole numbers";
    const char* sixtyMsg = "Minutes and seconds must be from 0 to 59";
    // " 7" with a leading space is accepted as row 7. Longitude 200 and latitude 95 are clamped to
    // 180 and 90 without a message, but 200 with 30 minutes is refused after that clamp because
    // 180 then carries minutes.
    const OkCase cases[] = {
        {"area", kGoToByArea, zero, true, true, "3", " 7", "12", nullptr, {}, {3, 7, 12}},
        {"layer 5", kGoToByArea, zero, true, true, "5", "1", "1", layerMsg},
        {"layer -1", kGoToByArea, zero, true, true, "-1", "1", "1", layerMsg},
        {"layer x", kGoToByArea, zero, true, true, "x", "1", "1", layerMsg},
        {"row 0", kGoToByArea, zero, true, true, "0", "0", "1", rowMsg},
        {"row -3", kGoToByArea, zero, true, true, "0", "-3", "1", rowMsg},
        {"row empty", kGoToByArea, zero, true, true, "0", "", "1", rowMsg},
        {"column 2x", kGoToByArea, zero, true, true, "0", "1", "2x", columnMsg},
        {"north east", kGoToByPosition, P{"105", "30", "15", "40", "9", "3"}, true, true, "", "",
         "", nullptr, P{"105", "30", "15", "40", "9", "3"}},
        {"south west", kGoToByPosition, P{"105", "30", "15", "40", "9", "3"}, false, false, "", "",
         "", nullptr, P{"-105", "-30", "-15", "-40", "-9", "-3"}},
        {"west 0 30", kGoToByPosition, P{"0", "30", "0", "1", "0", "0"}, false, true, "", "", "",
         nullptr, P{"0", "-30", "0", "1", "0", "0"}},
        {"longitude 200", kGoToByPosition, P{"200", "0", "0", "95", "0", "0"}, true, true, "", "",
         "", nullptr, P{"180", "0", "0", "90", "0", "0"}},
        {"200 and 30 minutes", kGoToByPosition, P{"200", "30", "0", "0", "0", "0"}, true, true, "",
         "", "", "At 180 degrees of longitude, minutes and seconds must be 0"},
        {"90 and 1 second", kGoToByPosition, P{"0", "0", "0", "90", "0", "1"}, true, true, "", "",
         "", "At 90 degrees of latitude, minutes and seconds must be 0"},
        {"minutes 60", kGoToByPosition, P{"10", "60", "0", "0", "0", "0"}, true, true, "", "", "",
         sixtyMsg},
        {"seconds 75", kGoToByPosition, P{"10", "0", "0", "0", "0", "75"}, true, true, "", "", "",
         sixtyMsg},
        {"negative degrees", kGoToByPosition, P{"-10", "0", "0", "0", "0", "0"}, true, true, "", "",
         "", numberMsg},
        {"empty minutes", kGoToByPosition, P{"10", "", "0", "0", "0", "0"}, true, true, "", "", "",
         numberMsg},
    };
    for (const OkCase& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        GoToModel m;
        // The arguments are layer, row, column and receiver; nullptr means there is no receiver.
        m.open(0, 1, 1, nullptr);
        m.selectMode(c.mode);
        m.Position = c.position;
        m.East = c.east, m.North = c.north;
        m.Layer = c.layer, m.Row = c.row, m.Column = c.column;
        // ok() returns 0 and sets Outcome to -1 when it refuses, keeping the dialog open; it
        // returns 1 when the input is accepted.
        const int result = m.ok();
        if (c.message) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(m.Outcome, -1);
            ASSERT_EQ(messages.messages.size(), 1u);
            // Each recorded message is a pair of kind and text, and every refusal here is of kind
            // "Message".
            EXPECT_EQ(messages.messages[0], std::make_pair(QString("Message"), QString(c.message)));
            continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(messages.messages.empty());
        if (c.mode == kGoToByArea)
            EXPECT_EQ((std::array<int, 3>{m.JumpLayer, m.JumpRow, m.JumpColumn}), c.jump);
        else
            EXPECT_EQ(m.Target.text, c.target);
    }
}

TEST(GoToModel, OpeningArrowsAndModes) {
    GoToModel m;
    // The opening layer, row and column come back as text, while the mode, arrows and focus start
    // on the position fields.
    m.open(4, 17, 23, nullptr); // no receiver
    EXPECT_EQ(m.Mode, kGoToByPosition);
    EXPECT_EQ(m.Position, (std::array<QString, 6>{"0", "0", "0", "0", "0", "0"}));
    EXPECT_TRUE(m.East && m.North);
    EXPECT_EQ(m.Layer + "/" + m.Row + "/" + m.Column, "4/17/23");
    EXPECT_TRUE(m.GpsNote.isEmpty());
    EXPECT_EQ(m.FocusOn, GoToModel::FocusLongitudeDegrees);

    m.selectMode(kGoToByArea);
    EXPECT_TRUE(m.areaEditable());
    EXPECT_FALSE(m.positionEditable());
    EXPECT_EQ(m.FocusOn, GoToModel::FocusLayer);
    // The layer already stands at 4, the top of the 0 to 4 range, so stepping up leaves it there;
    // six steps down stop at 0.
    m.stepLayer(1);
    EXPECT_EQ(m.Layer, "4");
    for (int i = 0; i < 6; ++i)
        m.stepLayer(-1);
    EXPECT_EQ(m.Layer, "0");
    m.Row = "2";
    // The row does not step below 1, matching the rule that rows start at 1.
    m.stepRow(-1), m.stepRow(-1);
    EXPECT_EQ(m.Row, "1");
    m.stepColumn(1);
    // The column steps up freely, from 23 to 24.
    EXPECT_EQ(m.Column, "24");
    m.selectMode(kGoToByPosition);
    EXPECT_EQ(m.FocusOn, GoToModel::FocusLongitudeDegrees);

    // A map Go to cannot reach by latitude and longitude: the area is chosen up front, the
    // position cannot be, and the dialog says why before OK.
    for (int chinese : {0, 1}) {
        G().LanguageFlag = chinese;
        GoToModel area;
        // A false fifth argument opens a map without latitude and longitude, so the model starts
        // in area mode and shows the position note.
        area.open(1, 2, 3, nullptr, false);
        EXPECT_EQ(area.Mode, kGoToByArea);
        EXPECT_EQ(area.FocusOn, GoToModel::FocusLayer);
        EXPECT_EQ(area.PositionNote,
                  chinese ? QString::fromUtf8("此地图没有经纬度: 请按层, 行, 列号移至")
                          : QString("Latitude/Longitude not available for this map: go to a "
                                    "layer, row and column"));
        // Asking for position mode on such a map is ignored, and the mode stays area.
        area.selectMode(kGoToByPosition);
        EXPECT_EQ(area.Mode, kGoToByArea);
        GoToDialog dialog(area);
        EXPECT_FALSE(dialog.control("byPosition")->isEnabled());
        EXPECT_FALSE(dialog.control("lonDegrees")->isEnabled());
        EXPECT_FALSE(dialog.control("positionNote")->isHidden());
        MessageRecorder messages;
        ASSERT_EQ(area.ok(), 1);
        EXPECT_EQ(area.JumpLayer, 1);
        EXPECT_TRUE(messages.messages.empty());
    }
    // Set back to English, then opened without the fifth argument, so position mode is offered and
    // the note is hidden.
    G().LanguageFlag = 0;
    GoToModel both;
    both.open(1, 2, 3, nullptr);
    GoToDialog dialog(both);
    EXPECT_TRUE(dialog.control("byPosition")->isEnabled());
    EXPECT_TRUE(dialog.control("positionNote")->isHidden());
}

TEST(GoToDialog, WidgetFollowsTheModel) {
    G().LanguageFlag = 0;
    GoToModel m;
    m.open(2, 5, 6, nullptr);
    // Controls are found by name; in position mode the area fields are read-only and their arrows
    // are disabled.
    GoToDialog d(m);
    EXPECT_EQ(d.windowTitle(), "Go to");
    auto edit = [&d](const char* name) { return qobject_cast<QLineEdit*>(d.control(name)); };
    EXPECT_FALSE(edit("lonDegrees")->isReadOnly());
    EXPECT_TRUE(edit("layer")->isReadOnly());
    EXPECT_FALSE(d.control("layerUp")->isEnabled());
    // Degree fields take three characters and the row takes up to twelve.
    EXPECT_EQ(edit("lonDegrees")->maxLength(), 3);
    EXPECT_EQ(edit("row")->maxLength(), 12);

    qobject_cast<QRadioButton*>(d.control("byArea"))->click();
    EXPECT_EQ(m.Mode, kGoToByArea);
    EXPECT_TRUE(edit("lonDegrees")->isReadOnly());
    EXPECT_FALSE(edit("layer")->isReadOnly());
    // Three clicks from layer 2 reach 4, and the edit box shows the model's new value.
    qobject_cast<QToolButton*>(d.control("layerUp"))->click();
    qobject_cast<QToolButton*>(d.control("layerUp"))->click();
    qobject_cast<QToolButton*>(d.control("layerUp"))->click();
    EXPECT_EQ(edit("layer")->text(), "4");
    // The west button changes only East, and north stays checked.
    qobject_cast<QRadioButton*>(d.control("west"))->click();
    EXPECT_FALSE(m.East);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(d.control("north"))->isChecked());

    // A refused OK keeps the dialog open.
    MessageRecorder messages;
    // The typed row reaches the model before accept(), so OK sees row 0 and refuses it, leaving
    // result 0 and one message.
    edit("row")->setText("0");
    d.accept();
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(m.Outcome, -1);
    EXPECT_EQ(messages.messages.size(), 1u);

    G().LanguageFlag = 1;
    // The language flag is read when the dialog is built, so this dialog shows the Chinese title
    // and labels.
    GoToDialog chinese(m);
    EXPECT_EQ(chinese.windowTitle(), QString::fromUtf8("地图移至"));
    EXPECT_EQ(qobject_cast<QRadioButton*>(chinese.control("byArea"))->text(),
              QString::fromUtf8("层,行,列号"));
    G().LanguageFlag = 0;
}

TEST(GoToDialog, CancelGivesNothing) {
    // The scripted answer for the Go to template edits the model and then cancels it.
    ScriptedDialogs dialogs;
    dialogs.answers.insert({kGoToTemplate, {false, [](void* model) {
                                                static_cast<GoToModel*>(model)->Position[0] = "9";
                                            }}});
    GoToModel m;
    m.open(1, 1, 1, nullptr);
    // A cancelled run returns 0 and leaves Outcome at 0 and Target at its default, even though
    // Position was edited.
    EXPECT_EQ(RunGoToDialog(m), 0);
    EXPECT_EQ(m.Outcome, 0);
    EXPECT_EQ(m.Target.text, TargetPosition{}.text);
}

// A kind W reference on layer 2: P0 = (100, 100) at N 40° W 106°, P1 = (6100, 4900) at
// N 39° W 104° (one pixel = 1.2 arc-seconds of longitude, 0.75 of latitude).
GeoReference Colorado() {
    // 6000 pixels span 7200 arc-seconds of longitude and 4800 pixels span 3600 of latitude, which
    // gives 1.2 and 0.75 per pixel.
    return Linear(2, 100, 100, 40 * D, -106 * D, 6100, 4900, 39 * D, -104 * D);
}

TEST(GoToPosition, PlacesTheTargetAndItsCross) {
    const GeoReference ref = Colorado();
    struct Case {
        const char* name;
        std::array<QString, 6> target;
        int result;
        bool move;
        int row, column, crossX, crossY;
        const char* message;
    } cases[] = {
        // X = 100 + 3600 / 1.2 = 3100, Y = 100 + 1800 / 0.75 = 2500.
        // Row 2500 / 60 - 12 / 2 + 2 = 37, column 3100 / 60 - 20 / 2 + 1 = 42.
        {"inside", {"-105", "0", "0", "39", "30", "0"}, 0, true, 37, 42, 655, 355, nullptr},
        // X = 100 + 60 / 1.2 = 150, Y = 100 + 30 / 0.75 = 140: near the top left corner, so
        // the row and column are clamped to 1 and the cross is placed from them.
        {"near the corner",
         {"-105", "-59", "0", "39", "59", "30"},
         0,
         true,
         1,
         1,
         165,
         155,
         nullptr},
        // Y = 100 - 60 / 0.75 = 20: outside the map; the view stays, the message says where
        // the map is.
        {"north of the map",
         {"-105", "0", "0", "40", "1", "0"},
         -1,
         false,
         1,
         1,
         0,
         0,
         "The place N40\u00B0 1' 0\" W105\u00B0 0' 0\" is outside this map; the view stays where "
         "it is."},
        // X = 100 - 120 / 1.2 = 0.
        {"west of the map",
         {"-106", "-2", "0", "39", "30", "0"},
         -1,
         false,
         1,
         1,
         0,
         0,
         "The place N39\u00B0 30' 0\" W106\u00B0 2' 0\" is outside this map; the view stays where "
         "it is."},
        // Far away, in the other hemispheres.
        {"another continent",
         {"8", "0", "0", "-46", "-30", "0"},
         -1,
         false,
         1,
         1,
         0,
         0,
         "The place S46\u00B0 30' 0\" E8\u00B0 0' 0\" is outside this map; the view stays where "
         "it is."},
    };
    // The map's corners as the readout shows them at those pixels.
    int wx = 0, wy = 0;
    // ViewAt gives the window point for each corner pixel, and the readout at those points builds
    // the range sentence that refusals append.
    const GeoView topLeft = test::ViewAt(&ref, 2, 100, 100, wx, wy);
    const QString from = PixelToPositionLine(topLeft, wx, wy);
    const GeoView bottomRight = test::ViewAt(&ref, 2, 6100, 4900, wx, wy);
    const QString to = PixelToPositionLine(bottomRight, wx, wy);
    ASSERT_TRUE(from.startsWith("Lat.=N40")) << from.toStdString();
    ASSERT_TRUE(to.startsWith("Lat.=N39")) << to.toStdString();
    const QString range =
        "\r\nThis map reaches from " + from + " at its top left corner to " + to +
        " at its bottom right corner.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        TargetPosition target;
        target.text = c.target;
        GeoView view;
        view.ref = &ref;
        view.target = &target;
        view.layer = 2;
        GoToPlace place;
        // The 12 and 20 are the window's rows and columns. For the inside case, cross x = 3100 -
        // (42 - 1) * 60 + 15 = 655 and cross y = 2500 - (37 - 1) * 60 + 15 = 355, with 15 being
        // the ruler's edge.
        EXPECT_EQ(GoToPosition(view, 12, 20, place), c.result);
        EXPECT_EQ(place.move, c.move);
        if (c.message) {
            ASSERT_EQ(messages.messages.size(), 1u);
            // A target outside the map gives -1, no move, and exactly one message that ends with
            // the map's corner range.
            EXPECT_EQ(messages.messages[0].second, QString::fromUtf8(c.message) + range);
        } else {
            EXPECT_TRUE(messages.messages.empty());
        }
        if (!c.move) continue;
        EXPECT_EQ(place.layer, 2);
        EXPECT_EQ(place.row, c.row);
        EXPECT_EQ(place.column, c.column);
        EXPECT_EQ(place.crossX, c.crossX);
        EXPECT_EQ(place.crossY, c.crossY);
        // The cross point converts back to the target within a pixel.
        GeoView moved = view;
        moved.firstRow = place.row, moved.firstColumn = place.column;
        GeoPosition back;
        PixelToGeo(moved, place.crossX, place.crossY, back);
        // TargetSeconds takes 0 for longitude and 1 for latitude.
        const double lon = double(TargetSeconds(target, 0)), lat = double(TargetSeconds(target, 1));
        EXPECT_NEAR(back.longitude.totalSeconds(), lon, 1.2);
        EXPECT_NEAR(back.latitude.totalSeconds(), lat, 0.75);
    }
}

TEST(GoToPosition, OnlyKindWIsReached) {
    // Kinds other than W, including an empty kind, are not placed. They return 0 rather than -1
    // and give one "not available" message.
    for (const char* kind : {"C", "N", ""}) {
        GeoReference ref = Colorado();
        ref.set(0, 0, kind);
        TargetPosition target;
        target.text = {"-105", "0", "0", "39", "30", "0"};
        GeoView view;
        view.ref = &ref, view.target = &target, view.layer = 2;
        MessageRecorder messages;
        GoToPlace place;
        EXPECT_EQ(GoToPosition(view, 12, 20, place), 0);
        EXPECT_FALSE(place.move);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0],
                  std::make_pair(QString("Message"),
                                 QString("[Go to] Latitude/Longitude not available for this map")));
    }
}

TEST(GoToCross, FourEtchedArms) {
    // Each arm runs 10 pixels from the centre; the axis pixels turn white, and the row or column
    // just above or left of them turns grey.
    QImage image(60, 60, QImage::Format_RGB32);
    const QRgb back = Rgb(0, 0, 200), grey = Rgb(128, 128, 128), white = Rgb(255, 255, 255);
    image.fill(back);
    {
        Canvas canvas(image);
        DrawGoToCross(canvas, 30, 30);
    }
    // The alpha byte is masked off so that only RGB is compared.
    auto at = [&image](int x, int y) { return image.pixel(x, y) & 0xFFFFFF; };
    for (int d = 1; d <= 10; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(at(30 + d, 30), white & 0xFFFFFF); // right arm
        EXPECT_EQ(at(30 + d, 29), grey & 0xFFFFFF);
        EXPECT_EQ(at(30 - d, 30), white & 0xFFFFFF); // left arm
        EXPECT_EQ(at(30 - d, 29), grey & 0xFFFFFF);
        EXPECT_EQ(at(30, 30 + d), white & 0xFFFFFF); // down
        EXPECT_EQ(at(29, 30 + d), grey & 0xFFFFFF);
        EXPECT_EQ(at(30, 30 - d), white & 0xFFFFFF); // up
        EXPECT_EQ(at(29, 30 - d), grey & 0xFFFFFF);
    }
    // The centre and everything beyond the arms keep the map.
    EXPECT_EQ(at(30, 30), back & 0xFFFFFF);
    // Pixels 11 away along an axis, and pixels off the axes, keep the background colour.
    for (auto [x, y] : {std::pair{41, 30}, {19, 30}, {30, 41}, {30, 19}, {31, 31}, {35, 35}})
        EXPECT_EQ(at(x, y), back & 0xFFFFFF) << x << "," << y;
}

} // namespace
} // namespace kv
