/*
 * Builds and runs the three 3D study dialogs in Qt, each over a plain model from ThreeDDialogs.h.
 * Each Run function builds widgets from the model, hands dialog and model to the dialog runner,
 * and copies results back only on acceptance. The performance dialog writes N and remembers it.
 * The options dialog's accept override copies the controls into model fields, and commit() then
 * folds them into ThreeDSettings. The export dialog writes format and header. The options dialog's
 * Default button skips both the override and commit(), leaving the settings ApplyDefaultOptions
 * produced.
 */
#include "analysis/ThreeDDialogs.h"

#include "analysis/RememberedOptions.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {

QLabel* Label(const char* en, const char* zh, QWidget* parent) {
    return new QLabel(Tx(en, zh), parent);
}

QColor ToColor(Rgb c) {
    return QColor(c.red, c.green, c.blue);
}

// The colour chooser starts with 16 custom colours from white downwards in steps of 16.
bool ChooseColour(Rgb& colour, QWidget* parent) {
    // Custom slot i gets the grey 255 - 16*i, so slot 0 is white and slot 15 is 15,15,15.
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, QColor(255 - 16 * i, 255 - 16 * i, 255 - 16 * i));
    const QColor c = QColorDialog::getColor(ToColor(colour), parent);
    // A cancelled chooser gives an invalid colour; `colour` then stays as it was and the caller
    // does nothing.
    if (!c.isValid()) return false;
    colour = {c.red(), c.green(), c.blue()};
    return true;
}

} // namespace

QString ThreeDPerformanceModel::sizeText() const {
    // Example: position 40 gives n = 60 and the text "3D plot size = 60 x 60 = 3600".
    const int n = size();
    return Tx("3D plot size = ", "三维数据总量 = ") + QString::number(n) + " x " +
           QString::number(n) + " = " + QString::number(n * n);
}

QString ThreeDPerformanceModel::colouringText() const {
    const int n = size();
    // Below 60 is false colour with grid; 60-119 is surface colour with the grid allowed; 120 and
    // up is surface colour only. These texts only describe the size and set nothing.
    if (n < 60) return Tx("false color with grid", "伪彩色加三维网格");
    if (n < 120)
        return Tx("same as surface color with grid option", "使用表面原色, 支持绘制三维网格");
    return Tx("same as surface color", "使用表面原色");
}

bool RunThreeDPerformanceDialog(int& n) {
    ThreeDPerformanceModel model;
    // The slider holds N - 20, so N 20..240 maps to 0..220. An out-of-range `n` is clamped first,
    // e.g. 300 becomes position 220.
    model.position = std::clamp(n, kThreeDMinSize, kThreeDCapacity) - 20;
    QDialog dialog;
    dialog.setWindowTitle(Tx("Control 3D visualization performance", "控制三维引擎效率"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* group = new QGroupBox(Tx("Specify target area size", "指定目标域数据总量"), &dialog);
    auto* g = new QGridLayout(group);
    g->addWidget(Label("Quick browse", "快速浏览", group), 0, 0);
    g->addWidget(Label("High quality", "高品质成像", group), 0, 2, Qt::AlignRight);
    auto* slider = new QSlider(Qt::Horizontal, group);
    slider->setRange(0, 220);
    slider->setValue(model.position);
    g->addWidget(slider, 1, 0, 1, 3);
    g->addWidget(Label("High", "高", group), 2, 0);
    g->addWidget(Label("<-- performance -->", "<-- 效率 -->", group), 2, 1, Qt::AlignCenter);
    g->addWidget(Label("Low", "低", group), 2, 2, Qt::AlignRight);
    auto* sizeLabel = new QLabel(group);
    auto* colourLabel = new QLabel(group);
    g->addWidget(sizeLabel, 3, 0, 1, 3);
    g->addWidget(colourLabel, 4, 0, 1, 3);
    layout->addWidget(group);
    // Refreshes both texts from model.position. It is called once now and on every slider move, so
    // the labels match the slider.
    auto show = [&] {
        sizeLabel->setText(model.sizeText());
        colourLabel->setText(model.colouringText());
    };
    show();
    QObject::connect(slider, &QSlider::valueChanged, &dialog, [&](int v) {
        model.position = v;
        show();
    });
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(Tx("OK", "确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Tx("Cancel", "退出"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The runner gets the model too. On cancel `n` keeps its old value and nothing is remembered.
    if (!Dialogs().run(kThreeDPerformanceTemplate, dialog, &model)) return false;
    // Clamped again because the runner is handed the model, and its position is not limited to the
    // slider's range here.
    n = std::clamp(model.size(), kThreeDMinSize, kThreeDCapacity);
    RememberThreeDGridSize(n);
    return true;
}

// Turns settings into the values the controls show; commit() reverses this. Examples: lightness
// -20 gives slider 60; colourSmoothSign 2 with window 5 gives -5; sign 1 with window 7 gives 7;
// height smoothing off gives 0 whatever window is stored.
void ThreeDOptionsModel::load(const ThreeDSettings& s, int n, const QString& title) {
    settings = s;
    gridSize = n;
    dataTitle = title;
    sameAsSurface = s.colourMode == kColourSurface;
    lightnessSlider = std::clamp(s.lightness, -80, 80) + 80;
    colourSmoothing = s.colourSmoothSign == 0   ? 0
                      : s.colourSmoothSign == 2 ? -s.colourSmoothWindow
                                                : s.colourSmoothWindow;
    heightSmoothing = s.smoothOn ? s.smoothWindow : 0;
    // Cleared so that an earlier Default choice does not stop commit() on the next OK.
    defaultChosen = false;
}

void ThreeDOptionsModel::commit() {
    ThreeDSettings& s = settings;
    // Slider 60 gives lightness -20. Only a non-zero lightness counts as changed.
    s.lightness = std::clamp(lightnessSlider, 0, 160) - 80;
    s.lightnessChanged = s.lightness != 0;
    const int c = std::clamp(colourSmoothing, -11, 11);
    s.colourSmoothSign = c == 0 ? 0 : c < 0 ? 2 : 1;
    // Windows are odd and at least 3, so |c| 4 becomes 5 (4|1). |c| 1 or 2 means no colour
    // smoothing, and the sign is then reset to 0. Example: c = -4 gives sign 2 and window 5.
    s.colourSmoothWindow = std::abs(c) >= 3 ? (std::abs(c) | 1) : 0;
    if (s.colourSmoothWindow == 0) s.colourSmoothSign = 0;
    // Switching height smoothing off keeps the old smoothWindow; only smoothOn changes.
    if (heightSmoothing == 0) {
        s.smoothOn = false;
    } else {
        s.smoothOn = true;
        const bool listed = heightSmoothing == 3 || heightSmoothing == 5 || heightSmoothing == 7 ||
                            heightSmoothing == 9 || heightSmoothing == 11;
        // Any value outside the listed odd windows 3-11, e.g. 4, becomes 5.
        s.smoothWindow = listed ? heightSmoothing : 5;
    }
    s.colourMode = sameAsSurface ? kColourSurface : kColourFalse;
    // The grid needs room: cells of at least 18 pixels and a scale of at least 20.
    if (s.gridOn) {
        s.cellPixels = std::max(s.cellPixels, 18);
        s.zScale = std::max(s.zScale, 20.0);
    }
}

void ThreeDOptionsModel::chooseDefault() {
    // Resets the settings for the current grid size. defaultChosen then makes
    // RunThreeDOptionsDialog skip commit(), so the control values are not folded over the
    // defaults.
    ApplyDefaultOptions(settings, gridSize);
    defaultChosen = true;
}

namespace {

class OptionsDialog : public QDialog {
public:
    explicit OptionsDialog(ThreeDOptionsModel& m) : m_(m) {
        const ThreeDSettings& s = m.settings;
        setWindowTitle(Tx("Select 3D options", "选择三维图风格"));
        auto* top = new QGridLayout(this);

        auto* colouring = new QGroupBox(Tx("Coloring", "绘制三维图颜色 "), this);
        auto* c = new QVBoxLayout(colouring);
        surface_ = new QRadioButton(Tx("Same as surface color", "采用原图像表面色 "), colouring);
        falseColour_ = new QRadioButton(Tx("False color", "伪彩色 "), colouring);
        custom_ = new QRadioButton(Tx("Use custom color", "用户彩色 "), colouring);
        auto* colours = new QButtonGroup(this);
        for (QRadioButton* b : {surface_, falseColour_, custom_}) {
            colours->addButton(b);
            c->addWidget(b);
        }
        (s.customColourOn ? custom_ : m.sameAsSurface ? surface_ : falseColour_)->setChecked(true);
        auto* pick = new QPushButton(Tx("Select color", "选择彩色"), colouring);
        auto* background = new QPushButton(Tx("Set background color", "设置背景彩色"), colouring);
        artificial_ = new QCheckBox(Tx("Artificial background color", "仿真背景彩色"), colouring);
        artificial_->setChecked(s.artificialBackground);
        c->addWidget(pick);
        c->addWidget(background);
        c->addWidget(artificial_);
        c->addWidget(new QLabel(Tx("Surface color smoothing coefficient", "图像表面色\n平滑程度 "),
                                colouring));
        colourSmooth_ = new QComboBox(colouring);
        for (int v : {-11, -9, -7, -5, -3, 0, 3, 5, 7, 9, 11})
            colourSmooth_->addItem(QString::number(v), v);
        colourSmooth_->setCurrentIndex(std::max(colourSmooth_->findData(m.colourSmoothing), 0));
        c->addWidget(colourSmooth_);
        top->addWidget(colouring, 0, 0, 2, 1);
        connect(pick, &QPushButton::clicked, this, [this] {
            // The chosen colour goes into the model's settings at once, whether or not OK follows.
            // Choosing one also selects "Use custom color".
            if (ChooseColour(m_.settings.customColour, this)) custom_->setChecked(true);
        });
        connect(background, &QPushButton::clicked, this, [this] {
            // A chosen background colour goes into the model at once and unticks the artificial
            // background.
            if (ChooseColour(m_.settings.backgroundColour, this)) artificial_->setChecked(false);
        });

        auto* scale = new QGroupBox(m.dataTitle + Tx(" scale control", " 比例尺控制"), this);
        auto* sc = new QVBoxLayout(scale);
        zAuto_ = new QCheckBox(Tx("Z scale auto control ", "比例尺匹配视窗 (自动) "), scale);
        zAuto_->setChecked(s.zScaleAuto);
        grid_ = new QCheckBox(Tx("Display grid", "显示网格线 "), scale);
        grid_->setChecked(s.gridOn);
        // The grid can be switched only for grids of 120 or less. A disabled box keeps its state,
        // and accept() still copies it.
        grid_->setEnabled(m.gridSize <= 120);
        centre_ = new QCheckBox(Tx("Mark centre", "标识中心位置 "), scale);
        centre_->setChecked(s.markCentre);
        for (QWidget* w : {static_cast<QWidget*>(zAuto_), static_cast<QWidget*>(grid_),
                           static_cast<QWidget*>(centre_)})
            sc->addWidget(w);
        sc->addWidget(new QLabel(
            m.dataTitle + Tx(" data\nSmoothing coefficient", " 数据\n平滑程度 "), scale));
        heightSmooth_ = new QComboBox(scale);
        for (int v : {0, 3, 5, 7, 9, 11})
            heightSmooth_->addItem(QString::number(v), v);
        const int shown = heightSmooth_->findData(m.heightSmoothing);
        // A window that is not in the list shows as 5.
        heightSmooth_->setCurrentIndex(shown >= 0 ? shown : heightSmooth_->findData(5));
        sc->addWidget(heightSmooth_);
        sc->addWidget(new QLabel(Tx("Lightness:", "亮度控制:"), scale));
        lightness_ = new QSlider(Qt::Horizontal, scale);
        lightness_->setRange(0, 160);
        lightness_->setValue(m.lightnessSlider);
        sc->addWidget(lightness_);
        preview_ = new QLabel(scale);
        preview_->setFixedSize(239, 14);
        sc->addWidget(preview_);
        top->addWidget(scale, 0, 1);
        // The preview strip follows the slider, drawn shortly after the dialog shows.
        QTimer::singleShot(100, this, [this] { drawPreview(); });
        // Each move queues its own redraw 100 ms later. Every queued redraw reads the slider's
        // current value, so the last one shows the final position.
        connect(lightness_, &QSlider::valueChanged, this,
                [this] { QTimer::singleShot(100, this, [this] { drawPreview(); }); });

        auto* plot = new QGroupBox(Tx("3D plot", "三维生成模式 "), this);
        auto* pl = new QVBoxLayout(plot);
        bars_ = new QRadioButton(Tx("Barchart", "直方图 "), plot);
        curved_ = new QRadioButton(Tx("Curved surface", "曲面图 "), plot);
        fast_ = new QRadioButton(Tx("Fast curved surface", "快捷曲面图 "), plot);
        auto* modes = new QButtonGroup(this);
        for (QRadioButton* b : {bars_, curved_, fast_}) {
            modes->addButton(b);
            pl->addWidget(b);
        }
        (s.renderMode == kRenderBars      ? bars_
         : s.renderMode == kRenderSurface ? curved_
                                          : fast_)
            ->setChecked(true);
        zoom_ =
            new QCheckBox(Tx("Dynamically adjusted with zoom", "随鼠标拨轮推拉动态调整 "), plot);
        zoom_->setChecked(s.adjustWithZoom);
        pl->addWidget(zoom_);
        top->addWidget(plot, 1, 1);

        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton(Tx("OK", "确定"), this);
        auto* cancel = new QPushButton(Tx("Cancel", "取消"), this);
        auto* def = new QPushButton(Tx("Default", "缺省"), this);
        for (QPushButton* b : {ok, cancel, def})
            buttons->addWidget(b);
        top->addLayout(buttons, 2, 0, 1, 2);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(def, &QPushButton::clicked, this, [this] {
            m_.chooseDefault();
            // QDialog::accept is called directly, bypassing this class's accept(), so the controls
            // are not copied into the model after the reset.
            QDialog::accept();
        });
    }

    // Runs on OK only and copies every control into the model. Cancel leaves the model as loaded,
    // apart from colours already picked.
    void accept() override {
        ThreeDSettings& s = m_.settings;
        // sameAsSurface is true only for the surface button. With custom chosen it is false and
        // customColourOn is set.
        m_.sameAsSurface = surface_->isChecked();
        s.customColourOn = custom_->isChecked();
        s.artificialBackground = artificial_->isChecked();
        m_.colourSmoothing = colourSmooth_->currentData().toInt();
        s.zScaleAuto = zAuto_->isChecked();
        s.gridOn = grid_->isChecked();
        s.markCentre = centre_->isChecked();
        m_.heightSmoothing = heightSmooth_->currentData().toInt();
        m_.lightnessSlider = lightness_->value();
        // Fast curved surface is what remains when neither of the other two is checked.
        s.renderMode = bars_->isChecked()     ? kRenderBars
                       : curved_->isChecked() ? kRenderSurface
                                              : kRenderFastSurface;
        s.adjustWithZoom = zoom_->isChecked();
        QDialog::accept();
    }

private:
    void drawPreview() {
        QImage strip(239, 14, QImage::Format_RGB32);
        // Draws hues 0-238 at saturation 240 with lightness slider + 40, capped at 240. For
        // example, slider 80 (lightness 0) gives 120.
        const int l = std::min(lightness_->value() + 40, 240);
        for (int hue = 0; hue < 239; ++hue) {
            const Rgb c = HslToRgb(hue, 240, l);
            for (int y = 0; y < 14; ++y)
                strip.setPixel(hue, y, qRgb(c.red, c.green, c.blue));
        }
        preview_->setPixmap(QPixmap::fromImage(strip));
    }

    ThreeDOptionsModel& m_;
    QRadioButton *surface_, *falseColour_, *custom_, *bars_, *curved_, *fast_;
    QCheckBox *artificial_, *zAuto_, *grid_, *centre_, *zoom_;
    QComboBox *colourSmooth_, *heightSmooth_;
    QSlider* lightness_;
    QLabel* preview_;
};

class ExportDialog : public QDialog {
public:
    explicit ExportDialog(ThreeDExportModel& m) : m_(m) {
        // The title puts dataTitle between two fixed parts, so it is built per language from
        // G().LanguageFlag.
        setWindowTitle(G().LanguageFlag ? QStringLiteral("输出 ") + m.dataTitle +
                                              QStringLiteral("  数据格式选择")
                                        : "Export " + m.dataTitle + " Data Options");
        auto* layout = new QVBoxLayout(this);
        auto* group = new QGroupBox(Tx("Data Separation", "数据项间隔方式采用"), this);
        auto* g = new QVBoxLayout(group);
        formats_[0] = new QRadioButton(Tx("Fixed column width", "等项宽"), group);
        formats_[1] = new QRadioButton(Tx("Comma delimited", "逗号"), group);
        formats_[2] =
            new QRadioButton(Tx("Tab delimited (for Excel)", "横向跳格符 (兼容 Excel)"), group);
        for (QRadioButton* b : formats_)
            g->addWidget(b);
        // A stored format outside 0-2 is clamped, so one button is always checked.
        formats_[std::clamp(m.format, 0, 2)]->setChecked(true);
        layout->addWidget(group);
        header_ = new QCheckBox(Tx("Include header information", "附加 数据相关信息"), this);
        header_->setChecked(m.header);
        layout->addWidget(header_);
        auto* buttons = new QDialogButtonBox(this);
        buttons->addButton(Tx("OK", "确定"), QDialogButtonBox::AcceptRole);
        buttons->addButton(Tx("Cancel", "取消"), QDialogButtonBox::RejectRole);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }
    void accept() override {
        // The three radio buttons share one group box and so exclude each other; the checked one's
        // index is written.
        for (int i = 0; i < 3; ++i)
            if (formats_[i]->isChecked()) m_.format = i;
        m_.header = header_->isChecked();
        QDialog::accept();
    }

private:
    ThreeDExportModel& m_;
    QRadioButton* formats_[3];
    QCheckBox* header_;
};

} // namespace

bool RunThreeDOptionsDialog(ThreeDOptionsModel& model) {
    OptionsDialog dialog(model);
    if (!Dialogs().run(kThreeDOptionsTemplate, dialog, &model)) return false;
    // After a Default choice the settings already hold the defaults. Otherwise commit() turns the
    // accepted control values into settings.
    if (!model.defaultChosen) model.commit();
    return true;
}

bool RunThreeDExportDialog(ThreeDExportModel& model) {
    ExportDialog dialog(model);
    // Returns whether the dialog was accepted; format and header are written by
    // ExportDialog::accept.
    return Dialogs().run(kThreeDExportTemplate, dialog, &model);
}

} // namespace kv
