/*
 * Filters the picture of a pixel layer by hue, value or luminosity. A dialog model holds the
 * choices as text and validates them on OK, and a Qt dialog mirrors that model. The tool runs the
 * dialog and filters what is painted. start needs an active PixelStudy, opens the model from the
 * remembered settings and the study's readout, and on acceptance stores the result in s_. paint
 * then filters the map area of the back buffer, keeping per-pixel outcomes in outcomes_, so that
 * after pictureShifted scrolls the picture counts_ is adjusted part by part rather than recounted.
 */
#include "mapview/ImageFilter.h"

#include "analysis/RememberedOptions.h"

#include "mapview/MapRenderer.h"
#include "mapview/MapWindow.h"
#include "mapview/PixelStudy.h"
#include "platform/AppGlobals.h"
#include "platform/Canvas.h"
#include "platform/DialogRunner.h"
#include "platform/Messages.h"
#include "platform/WaitCursor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {
namespace {

// A whole number as typed: optional sign, then digits only; false for anything else ("", "abc",
// "12x"), which is refused rather than read as 0.
bool WholeNumber(const QString& text, long long& out) {
    // Spaces around the number are dropped first; toLongLong also reports failure for values
    // beyond the long long range, so those are refused too.
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    bool ok = false;
    out = t.toLongLong(&ok);
    return ok;
}

void RangeError() {
    ShowMessage(Tx("Message", "错误信息"), Tx("Data range error", "指 定 的 阀 值 越 界"));
}

} // namespace

// ---- the dialog's model ---------------------------------------------------------------------

void FilterDialogModel::open(const FilterSettings& stored, bool keepOn, const QString& hue,
                             const QString& value, const QString& valueText,
                             const QString& quantity, const QString& unit, bool layerHasData,
                             bool plugin, const QString& pluginQuantity) {
    PickedHue = hue;
    PickedHueText = hue.isEmpty() ? QString() : Tx("Color HUE=", "色调=") + hue;
    PickedValue = value;
    LayerHasData = layerHasData;
    PluginLoaded = plugin;
    // A value counts only when the layer has data and the readout gave one; otherwise both the
    // readout text and the caption say N/A.
    const bool hasValue = layerHasData && !value.isEmpty();
    PickedValueText = hasValue ? valueText : Tx("Interpreted = N/A", "解释 = 空");
    if (!hasValue)
        DefinitionCaption = Tx("Interpreted = N/A", "解释 = 空");
    else if (plugin)
        DefinitionCaption = Tx("Interpreted ", "解释 ") + pluginQuantity;
    else
        DefinitionCaption =
            Tx("Interpreted ", "解释 ") + quantity + QLatin1String(" (") + unit + u')';
    // With a plugin the value is always analysed; without a value, hue is forced; only otherwise
    // is the stored choice used.
    AnalyseByHue = plugin ? false : (hasValue ? stored.FilterByHue : true);
    // Condition, bounds and band start fresh on each open, while style, opacity and colour come
    // from the stored settings.
    Condition = FilterBelow;
    Lower.clear();
    Upper.clear();
    LuminosityBand = false;
    LuminosityLow.clear();
    LuminosityHigh.clear();
    Style = stored.FilterStyle;
    Opaque = stored.OpaqueHighlight;
    Highlight = stored.HighlightColour;
    KeepOn = false;
    (void)keepOn; // "Keep filter turned on" always opens cleared
}

bool FilterDialogModel::selectAnalysis(bool byHue) {
    // Value analysis needs a layer with data and a picked value; asking for it without them falls
    // back to hue and returns false.
    if (!byHue && (!LayerHasData || PickedValue.isEmpty())) {
        AnalyseByHue = true;
        return false;
    }
    AnalyseByHue = byHue;
    return true;
}

void FilterDialogModel::selectCondition(int condition) {
    Condition = condition;
    if (condition == FilterBetween) {
        // Between starts both bounds at the picked sample, cut to kFilterBoundChars, e.g. a hue of
        // 160 gives 160 to 160; any other condition empties them.
        const QString sample = (AnalyseByHue ? PickedHue : PickedValue).left(kFilterBoundChars);
        Lower = Upper = sample;
    } else {
        Lower.clear();
        Upper.clear();
    }
}

void FilterDialogModel::selectLuminosityBand(bool on) {
    LuminosityBand = on;
    if (on) {
        // Both luminosity bounds start at the picked luminosity; turning the band off empties
        // them.
        LuminosityLow = LuminosityHigh = PickedLuminosity;
    } else {
        LuminosityLow.clear();
        LuminosityHigh.clear();
    }
}

bool FilterDialogModel::chooseHighlight() {
    const QColor c = Dialogs().chooseColour(QColor(Highlight.red, Highlight.green, Highlight.blue),
                                            ChooserCustomColours());
    // An invalid colour leaves highlight and style unchanged and returns false.
    if (!c.isValid()) return false;
    Highlight.red = c.red();
    Highlight.green = c.green();
    Highlight.blue = c.blue();
    // Choosing a colour also switches the style to highlighting.
    Style = kFilterHighlightStyle;
    return true;
}

// Validates the typed text into a copy of Result and writes back only on success: 1 means
// accepted, 0 means a range message was shown and nothing was stored.
int FilterDialogModel::ok() {
    FilterSettings r = Result;
    // A condition outside FilterBelow to FilterBetween turns the filter off.
    r.FilterState = Condition >= FilterBelow && Condition <= FilterBetween ? Condition : FilterOff;
    r.FilterByHue = AnalyseByHue;
    // The band forces hue analysis and leaves Lower and Upper unread.
    if (LuminosityBand) {
        long long lo = 0, hi = 0;
        if (!WholeNumber(LuminosityLow.left(kLuminosityChars), lo) ||
            !WholeNumber(LuminosityHigh.left(kLuminosityChars), hi)) {
            RangeError();
            return 0;
        }
        // Bounds in either order are accepted, then clamped to 0 to 240; e.g. typed 250 and 20
        // give 20 to 240.
        if (hi < lo) std::swap(lo, hi);
        r.LuminosityFilterOn = true;
        r.FilterByHue = true;
        r.LuminosityLow = int(std::max(0LL, std::min(lo, 240LL)));
        r.LuminosityHigh = int(std::max(0LL, std::min(hi, 240LL)));
    } else {
        r.LuminosityFilterOn = false;
        if (r.FilterState == FilterBetween) {
            long long a = 0, b = 0;
            if (!WholeNumber(Lower.left(kFilterBoundChars), a) ||
                !WholeNumber(Upper.left(kFilterBoundChars), b)) {
                RangeError();
                return 0;
            }
            // Between bounds are also ordered; for hue they must lie in 0 to 239, so 10 to 240 is
            // refused while 10 to 239 passes.
            r.FilterUpper = std::max(a, b);
            r.FilterLower = std::min(a, b);
            if (AnalyseByHue && (r.FilterUpper >= 240 || r.FilterLower < 0)) {
                RangeError();
                return 0;
            }
        }
    }
    // Any style other than grey is stored as highlight.
    r.FilterStyle = Style == kFilterGreyStyle ? kFilterGreyStyle : kFilterHighlightStyle;
    r.OpaqueHighlight = Opaque;
    r.HighlightColour = Highlight;
    // The sample is whichever of hue or value the analysis uses, hue whenever the band is on; text
    // that is not a whole number stores FilterSample 0, while Sample keeps the text so start can
    // detect an empty one.
    Sample = r.FilterByHue ? PickedHue : PickedValue;
    long long t = 0;
    r.FilterSample = WholeNumber(Sample, t) ? t : 0;
    Result = r;
    ResultKeepOn = KeepOn;
    return 1;
}

// ---- the dialog -----------------------------------------------------------------------------

FilterDialog::FilterDialog(FilterDialogModel& model, QWidget* parent) : QDialog(parent), m_(model) {
    setWindowTitle(Tx("Image filter", "图像分析"));
    auto* top = new QVBoxLayout(this);

    auto* picked = new QHBoxLayout;
    picked->addWidget(new QLabel(Tx("At cursor location", "已选择的像素")));
    picked->addWidget(new QLabel(m_.PickedHueText));
    picked->addWidget(new QLabel(m_.PickedValueText));
    top->addLayout(picked);

    auto* analyse = new QGroupBox(Tx("Analyse by", "分析方式"));
    auto* al = new QHBoxLayout(analyse);
    auto* byHue = new QRadioButton(Tx("Color HUE", "色调"));
    auto* byValue = new QRadioButton(m_.DefinitionCaption);
    al->addWidget(byHue);
    al->addWidget(byValue);
    byHue->setChecked(m_.AnalyseByHue);
    byValue->setChecked(!m_.AnalyseByHue);
    // With a plugin only the value choice is shown, matching open, which never selects hue then.
    byHue->setVisible(!m_.PluginLoaded);
    top->addWidget(analyse);

    auto* range = new QGroupBox(Tx("Select target range", "选择图象显示域"));
    auto* rl = new QGridLayout(range);
    struct Choice {
        int condition;
        const char *english, *chinese;
    };
    static constexpr Choice kChoices[] = {{FilterBelow, "Below", "低于阀值"},
                                          {FilterAbove, "Above", "高于阀值"},
                                          {FilterEqual, "Equal", "等于阀值"},
                                          {FilterNotEqual, "Not Equal", "不等于阀值"},
                                          {FilterBetween, "Between", "在两阀值域内"}};
    auto* conditions = new QButtonGroup(this);
    int row = 0;
    for (const Choice& ch : kChoices) {
        auto* b = new QRadioButton(Tx(ch.english, ch.chinese));
        conditions->addButton(b, ch.condition);
        b->setChecked(m_.Condition == ch.condition);
        rl->addWidget(b, row++, 0);
    }
    auto* lower = new QLineEdit;
    auto* upper = new QLineEdit;
    for (QLineEdit* e : {lower, upper}) {
        e->setMaxLength(kFilterBoundChars);
        e->setReadOnly(true);
    }
    // The bound fields sit on the row of the last condition, Between.
    rl->addWidget(lower, row - 1, 1);
    rl->addWidget(upper, row - 1, 2);
    auto* hueHint = new QLabel(Tx("Color HUE between [ 0 ; 239 ]", "色度在两阀值域内 [ 0 ; 239 ]"));
    rl->addWidget(hueHint, row++, 0, 1, 3);
    rl->addWidget(new QLabel(Tx("Pixels beyond valid data set are excluded from target range",
                                "当像素数值超出定义后, 该像素将被灰化处理")),
                  row++, 0, 1, 3);
    top->addWidget(range);

    auto* band = new QGroupBox(Tx("Luminosity filter", "像素色彩亮度过滤"));
    auto* bl = new QHBoxLayout(band);
    auto* noBand = new QRadioButton(Tx("No filter", "无过滤限制"));
    auto* limited = new QRadioButton(Tx("Limited between", "在两阀值域内通过"));
    auto* lumLow = new QLineEdit;
    auto* lumHigh = new QLineEdit;
    for (QLineEdit* e : {lumLow, lumHigh}) {
        e->setMaxLength(kLuminosityChars);
        e->setReadOnly(true);
    }
    noBand->setChecked(true);
    bl->addWidget(noBand);
    bl->addWidget(limited);
    bl->addWidget(lumLow);
    bl->addWidget(lumHigh);
    bl->addWidget(new QLabel(QStringLiteral("(0-240)")));
    band->setVisible(!m_.PluginLoaded);
    top->addWidget(band);

    auto* style = new QGroupBox(Tx("Filter display style", "过滤器显示风格"));
    auto* sl = new QGridLayout(style);
    auto* grey = new QRadioButton(Tx("Grayscale un-selected area", "灰化不满足条件区域"));
    auto* mark = new QRadioButton(Tx("Highlight target area", "突显满足条件区域"));
    auto* opaque = new QCheckBox(Tx("Opaque colors", "用非透明色"));
    auto* colour = new QPushButton(Tx("Highlight color", "突显用色"));
    grey->setChecked(m_.Style == kFilterGreyStyle);
    mark->setChecked(m_.Style != kFilterGreyStyle);
    opaque->setChecked(m_.Opaque);
    sl->addWidget(grey, 0, 0);
    sl->addWidget(mark, 1, 0);
    sl->addWidget(opaque, 1, 1);
    sl->addWidget(colour, 1, 2);
    top->addWidget(style);

    auto* keep = new QCheckBox(Tx("Keep filter turned on", "过滤器持续运行"));
    top->addWidget(keep);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(Tx("OK", "确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(Tx("Cancel", "取消"), QDialogButtonBox::RejectRole);
    top->addWidget(buttons);

    // Bounds are editable only for Between, luminosity fields only with the band on, and the whole
    // range box is hidden while the band is on.
    auto showModel = [=, this] {
        const bool between = m_.Condition == FilterBetween;
        lower->setReadOnly(!between);
        upper->setReadOnly(!between);
        lower->setText(m_.Lower);
        upper->setText(m_.Upper);
        hueHint->setVisible(between && m_.AnalyseByHue);
        lumLow->setReadOnly(!m_.LuminosityBand);
        lumHigh->setReadOnly(!m_.LuminosityBand);
        lumLow->setText(m_.LuminosityLow);
        lumHigh->setText(m_.LuminosityHigh);
        range->setVisible(!m_.LuminosityBand);
        byHue->setChecked(m_.AnalyseByHue);
        byValue->setChecked(!m_.AnalyseByHue);
        grey->setChecked(m_.Style == kFilterGreyStyle);
        mark->setChecked(m_.Style != kFilterGreyStyle);
    };
    showModel();
    connect(byHue, &QRadioButton::clicked, this, [=, this] {
        m_.selectAnalysis(true);
        showModel();
    });
    connect(byValue, &QRadioButton::clicked, this, [=, this] {
        m_.selectAnalysis(false);
        showModel();
    });
    connect(conditions, &QButtonGroup::idClicked, this, [=, this](int id) {
        m_.selectCondition(id);
        showModel();
    });
    connect(lower, &QLineEdit::textEdited, this, [this](const QString& t) { m_.Lower = t; });
    connect(upper, &QLineEdit::textEdited, this, [this](const QString& t) { m_.Upper = t; });
    connect(noBand, &QRadioButton::clicked, this, [=, this] {
        m_.selectLuminosityBand(false);
        showModel();
    });
    connect(limited, &QRadioButton::clicked, this, [=, this] {
        m_.selectLuminosityBand(true);
        showModel();
    });
    connect(lumLow, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_.LuminosityLow = t; });
    connect(lumHigh, &QLineEdit::textEdited, this,
            [this](const QString& t) { m_.LuminosityHigh = t; });
    connect(grey, &QRadioButton::clicked, this, [this] { m_.Style = kFilterGreyStyle; });
    connect(mark, &QRadioButton::clicked, this, [this] { m_.Style = kFilterHighlightStyle; });
    connect(opaque, &QCheckBox::toggled, this, [this](bool on) { m_.Opaque = on; });
    connect(keep, &QCheckBox::toggled, this, [this](bool on) { m_.KeepOn = on; });
    connect(colour, &QPushButton::clicked, this, [=, this] {
        m_.chooseHighlight();
        showModel();
    });
    // OK goes through FilterDialog::accept, which closes only when the model accepts; Cancel
    // closes directly.
    connect(buttons, &QDialogButtonBox::accepted, this, &FilterDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void FilterDialog::accept() {
    if (m_.ok() == 1) QDialog::accept();
}

// ---- the tool -------------------------------------------------------------------------------

QRect ShownMapArea(const Viewport& v, const TileStore& tiles, const DataTileStore& dataTiles,
                   QSize client) {
    // Unites the squares of the tiles in use that lie on the view's layer and are shown, image and
    // data tiles alike, then clips them to the window right of and below the rulers; empty when
    // none is shown.
    QRect area;
    auto take = [&](int layer, int row, int column) {
        if (layer != v.Layer || !v.showsTile(row, column)) return;
        area |= QRect(v.tileLeft(column), v.tileTop(row), kTileSide, kTileSide);
    };
    for (int i = 0; i < kTileSlots; ++i)
        if (const TileSlot& t = tiles.slot(i); t.InUse) take(t.Layer, t.Row, t.Column);
    for (int i = 0; i < kDataTileSlots; ++i)
        if (const DataTile& t = dataTiles.slot(i); t.inUse)
            take(t.layer < 0 ? v.Layer : t.layer, t.row, t.column);
    return area.intersected(
        QRect(kRuler, kRuler, client.width() - kRuler, client.height() - kRuler));
}

bool ImageFilter::command(DrawDiagram& w, int id) {
    if (id == cmd::MapFilterOn) {
        start(w);
        return true;
    }
    if (id == cmd::MapFilterOff) {
        stop(w);
        return true;
    }
    return false;
}

// The filter goes off first, so every refusal or cancel below leaves it off.
int ImageFilter::start(DrawDiagram& w) {
    s_.FilterState = FilterOff;
    const ColorCodingSet& coding = w.data().Coding;
    // With an imported colour coding only pixel layers can be filtered.
    if (coding.import && !w.pixelLayer()) {
        ShowMessage(Tx("Message", "注 意"), Tx("Image Filter is not available on this layer",
                                               "当 前 层 不 提 供 像 素 过 滤"));
        return 0;
    }
    PixelStudy* study = study_;
    if (!study || !study->on()) {
        ShowMessage(Tx("Message", "提 示"),
                    Tx("You should first select 'Image pixel' then start 'Image filter'",
                       "你 应 首 先 启 动 '像 素 特 征' 功 能 然 后 再 选 择 '图 像 分 析'"));
        return 0;
    }
    w.repaintNow();
    FilterDialogModel model;
    // A plugin counts as loaded when the study's plugin is not NoPixelPlugin, compared by address.
    const bool plugin = &study->plugin() != &NoPixelPlugin();
    model.open(WithRememberedFilter(s_), keepOn_, study->readoutHue(), study->readoutValue(),
               study->readoutText(), coding.field(DataName), coding.field(DataUnit),
               w.pixelLayer(), plugin, study->plugin().quantity());
    model.PickedLuminosity = study->readoutLuminosity();
    FilterDialog dialog(model, &w);
    const bool accepted = Dialogs().run(kFilterTemplate, dialog, &model);
    // A scripted answer that accepts without pressing OK presses it now; a refusal then counts
    // as Cancel, since nobody is left to correct the entry.
    if (!accepted || model.ok() != 1) {
        stop(w);
        return 0;
    }
    // An empty sample returns with the filter still off from the start of this method.
    if (model.Sample.isEmpty()) {
        ShowMessage(Tx("Error message", "错误信息"),
                    Tx("There are no color sample data", "没 有 像 素 色 彩 样 本 数 据"));
        return 0;
    }
    s_ = model.Result;
    RememberFilter(s_);
    sample_ = model.Sample;
    keepOn_ = model.ResultKeepOn;
    w.repaintNow();
    // Unless kept on, the filter is off again after the one repaint above, while its settings stay
    // remembered.
    if (!keepOn_) s_.FilterState = FilterOff;
    return 1;
}

// Clears the filter, its counts, its sample and the study's readout, then repaints without it.
void ImageFilter::stop(DrawDiagram& w) {
    s_.FilterState = FilterOff;
    counts_ = {};
    sample_.clear();
    if (study_) study_->clearReadout();
    w.repaintNow();
}

// Filters a picture in one pass without keeping per-pixel outcomes; leaving a pixel layer turns
// the filter off instead.
void ImageFilter::apply(DrawDiagram& w, QImage& picture) {
    if (s_.FilterState == FilterOff) return;
    if (!w.pixelLayer()) {
        s_.FilterState = FilterOff;
        return;
    }
    WaitCursorScope wait;
    const PixelStudy* study = study_;
    // Only the map's own pixels are filtered and counted, never the canvas beside it.
    const QRect area =
        ShownMapArea(w.record(), w.data().Tiles, w.data().MaskTiles, picture.size());
    counts_ = area.isEmpty() ? FilterCounts{}
                             : ApplyFilterPass(picture, w.valueView(), s_,
                                               study ? &study->plugin() : nullptr, area);
}

void ImageFilter::paint(DrawDiagram& w, Canvas& c) {
    QImage& img = c.image();
    // outcomes_ is cleared here so the next back-buffer paint runs a whole pass.
    if (&img != &std::as_const(w).backBuffer() || s_.FilterState == FilterOff) {
        outcomes_ = QImage();
        apply(w, img); // a picture drawn anew for the printer, or nothing while off
        return;
    }
    if (!w.pixelLayer()) {
        outcomes_ = QImage();
        s_.FilterState = FilterOff;
        return;
    }
    WaitCursorScope wait;
    const PixelStudy* study = study_;
    const PixelPlugin* plugin = study ? &study->plugin() : nullptr;
    // The painted part is the clip rectangle when one is set, else the whole picture.
    const QRect area = c.painter().hasClipping()
                           ? c.painter().clipBoundingRect().toAlignedRect() & img.rect()
                           : img.rect();
    if (area.isEmpty()) return; // a part that lies on the rulers
    const QRect scanned(kRuler, kRuler, img.width() - kRuler, img.height() - kRuler);
    // A whole pass runs when the part covers the scanned area or the outcomes no longer match the
    // picture's size, e.g. after a resize or after pictureShifted cleared them.
    const bool whole = area.contains(scanned) || outcomes_.size() != img.size();
    // Only the map's own pixels are filtered and counted, never the canvas beside it. The parts
    // painted after a scroll share the view pictureShifted found.
    const QRect mapArea = whole ? ShownMapArea(w.record(), w.data().Tiles, w.data().MaskTiles,
                                               img.size())
                                : shownAfterShift_;
    if (whole) {
        // Fresh outcomes are filled by the pass so later partial repaints can subtract what each
        // part counted.
        outcomes_ = outcomePlane_.make(img.size()); // all 0
        counts_ = mapArea.isEmpty()
                      ? FilterCounts{}
                      : ApplyFilterPass(img, w.valueView(), s_, plugin, mapArea, &outcomes_);
        return;
    }
    // A part painted anew after a scroll: what it counted before goes, what it counts now comes.
    const QRect part = area & mapArea;
    if (part.isEmpty()) return;
    // E.g. a part that counted 40 shown and 10 hidden before and 35 and 15 now moves counts_.shown
    // by -5 and counts_.hidden by +5.
    const FilterCounts before = CountFilterOutcomes(outcomes_, part);
    const FilterCounts now = ApplyFilterPass(img, w.valueView(), s_, plugin, part, &outcomes_);
    counts_.shown += now.shown - before.shown;
    counts_.hidden += now.hidden - before.hidden;
}

// True while the filter is on and outcomes_ does not match the back buffer's size, which is when
// the next paint runs a whole pass.
bool ImageFilter::marksOnPicture(const DrawDiagram& w) const {
    return s_.FilterState != FilterOff && outcomes_.size() != std::as_const(w).backBuffer().size();
}

// Keeps outcomes_ in step with a picture scrolled by one row or column of tiles: the strip that
// leaves comes off the counts, outcomePlane_ shifts the plane, and the uncovered strip is zeroed
// so it counts nothing until painted anew.
void ImageFilter::pictureShifted(DrawDiagram& w, int reason) {
    if (outcomes_.isNull()) return;
    // The map area after the move is kept for the partial paints that follow.
    shownAfterShift_ =
        ShownMapArea(w.record(), w.data().Tiles, w.data().MaskTiles, outcomes_.size());
    const int width = outcomes_.width(), height = outcomes_.height();
    // The lines the move writes over leave the view; the line it uncovers holds copies until it
    // is painted anew.
    QRect leaving, uncovered;
    // Each strip is one tile thick; the first row strip begins just past both rulers and the first
    // column strip just past the left ruler.
    const QRect first(kRuler, kRuler, width - kRuler, kTileSide);
    const QRect last(0, height - kTileSide, width, kTileSide);
    const QRect left(kRuler, 0, kTileSide, height), right(width - kTileSide, 0, kTileSide, height);
    switch (reason) {
    case RowDown:
        leaving = first, uncovered = last;
        break;
    case RowUp:
        leaving = last, uncovered = first;
        break;
    case ColumnRight:
        leaving = left, uncovered = right;
        break;
    case ColumnLeft:
        leaving = right, uncovered = left;
        break;
    // Any other reason drops the outcomes, forcing a whole pass on the next paint.
    default:
        outcomes_ = QImage();
        return;
    }
    const FilterCounts gone = CountFilterOutcomes(outcomes_, leaving);
    const std::vector<QRect> area = outcomePlane_.shift(outcomes_, reason, {});
    if (area.size() == 1 && area.front() == outcomes_.rect()) return; // nothing moved
    counts_.shown -= gone.shown;
    counts_.hidden -= gone.hidden;
    for (int y = uncovered.top(); y <= uncovered.bottom(); ++y)
        std::fill_n(outcomes_.scanLine(y) + uncovered.left(), uncovered.width(), uint8_t(0));
}

void ImageFilter::mapMenu(DrawDiagram& w, MenuEntries& menu) {
    // Both menu entries are enabled only while a study is on and the layer is a pixel layer.
    const bool offered = study_ && study_->on() && w.pixelLayer();
    menu.set(cmd::MapFilterOn, Tx("Image Filter", "图像过滤显示"), offered);
    menu.set(cmd::MapFilterOff, Tx("Image Filter Off", "关闭图像过滤显示"), offered);
}

} // namespace kv
