/*
 * Parses the command line into StartOptions, chooses the library folder to open at start and
 * supplies the usage text in either language. ParseStartOptions walks the arguments once, takes
 * each option's value from the next argument and keeps only the first error, in both languages.
 * After the loop it checks which options must, or must not, go together, unless help or version
 * was asked for. ChooseStartFolder prefers the current folder, then the first recent folder that
 * holds a system-name file.
 */
#include "app/StartOptions.h"

#include "app/SysNameFile.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace kv {
namespace {

// The range --layer accepts. The top layer is also the default when --row comes without --layer.
constexpr int kTopLayer = 0, kBottomLayer = 4;

bool HoldsLibrary(const QString& folder) {
    return QFileInfo(KvLibPath(folder, QStringLiteral("SysName.TXT"))).isFile();
}

// Accepts only text that toInt reads in full and that lies within least to most, both ends
// included. On failure, out is left unchanged.
bool WholeFrom(const QString& text, int least, int most, int& out) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < least || v > most) return false;
    out = v;
    return true;
}

bool FiniteDecimal(const QString& text, double& out) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    out = v;
    return true;
}

} // namespace

StartOptions ParseStartOptions(const QStringList& args) {
    StartOptions o;
    const auto fail = [&o](const QString& en, const QString& zh) {
        // Only the first failure is stored and later calls leave it alone; the loop condition also
        // stops at the first error.
        if (o.error.isEmpty()) o.error = en, o.errorChinese = zh;
    };
    bool haveLayer = false, haveRow = false, haveColumn = false, haveLat = false, haveLon = false;
    // The upper limit for both --row and --column.
    constexpr int kMostTiles = 1000000000;
    for (int i = 0; i < args.size() && o.error.isEmpty(); ++i) {
        const QString& a = args[i];
        const bool more = i + 1 < args.size();
        const QString value = more ? args[i + 1] : QString();
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            o.help = true;
        } else if (a == QLatin1String("--version")) {
            o.version = true;
        } else if (a == QLatin1String("--screenshot")) {
            if (!more) fail("--screenshot needs a file name", "--screenshot 需要一个文件名");
            // With no next argument, the value is empty and the error is set; ++i then takes i
            // past the end and the loop stops.
            o.screenshot = value, ++i;
        } else if (a == QLatin1String("--map")) {
            if (!more || value.isEmpty()) fail("--map needs a map name", "--map 需要一个地图名称");
            o.map = value, ++i;
        } else if (a == QLatin1String("--layer")) {
            // WholeFrom writes o.layer only on success, so a bad value leaves the default in
            // place; the error stops parsing either way.
            if (!more || !WholeFrom(value, kTopLayer, kBottomLayer, o.layer))
                fail("--layer needs a layer 0-4", "--layer 需要 0-4 的层号");
            haveLayer = true, ++i;
        } else if (a == QLatin1String("--row")) {
            if (!more || !WholeFrom(value, 1, kMostTiles, o.row))
                fail("--row needs a whole number from 1", "--row 需要从 1 起的整数");
            haveRow = true, ++i;
        } else if (a == QLatin1String("--column")) {
            if (!more || !WholeFrom(value, 1, kMostTiles, o.column))
                fail("--column needs a whole number from 1", "--column 需要从 1 起的整数");
            haveColumn = true, ++i;
        } else if (a == QLatin1String("--lat")) {
            // The range check runs after FiniteDecimal has stored the value: "-90" and "90" pass,
            // "90.5" fails.
            if (!more || !FiniteDecimal(value, o.lat) || std::abs(o.lat) > 90)
                fail("--lat needs a latitude from -90 to 90", "--lat 需要 -90 到 90 之间的纬度");
            haveLat = true, ++i;
        } else if (a == QLatin1String("--lon")) {
            if (!more || !FiniteDecimal(value, o.lon) || std::abs(o.lon) > 180)
                fail("--lon needs a longitude from -180 to 180", "--lon 需要 -180 到 180 之间的经度");
            haveLon = true, ++i;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            fail(QStringLiteral("unknown option %1").arg(a), QStringLiteral("未知选项 %1").arg(a));
        } else if (QFileInfo(a).isDir()) {
            if (!o.folder.isEmpty())
                fail("only one library folder can be given", "只能指定一个资料库文件夹");
            o.folder = a;
        } else if (QFileInfo(a).isFile()) {
            if (!o.notes.isEmpty())
                fail("only one note/track file can be given", "只能指定一个笔记/轨迹文件");
            o.notes = QFileInfo(a).absoluteFilePath();
        } else {
            fail(QStringLiteral("%1 is neither a library folder nor a note/track file").arg(a),
                 QStringLiteral("%1 既不是资料库文件夹也不是笔记/轨迹文件").arg(a));
        }
    }
    // Help and version skip the pairing checks, so "--help --row 3" succeeds.
    if (!o.error.isEmpty() || o.help || o.version) return o;
    // Only the first failing rule is reported, in this order. For example, --map M --row 2
    // --column 5 passes, while --lat 1 --lon 2 --layer 3 fails the third rule.
    if (haveRow != haveColumn)
        fail("--row and --column go together", "--row 和 --column 须一起使用");
    else if (haveLat != haveLon)
        fail("--lat and --lon go together", "--lat 和 --lon 须一起使用");
    else if (haveLat && (haveLayer || haveRow))
        fail("--lat/--lon choose the layer and the view; leave out --layer, --row, --column",
             "--lat/--lon 已决定层和视图, 请勿同时使用 --layer, --row, --column");
    else if ((haveLayer || haveRow || haveLat) && o.map.isEmpty())
        fail("--layer, --row, --column, --lat and --lon need --map NAME",
             "--layer, --row, --column, --lat 和 --lon 需要 --map 地图名称");
    // centred is true exactly when both --lat and --lon were given.
    o.centred = haveLat;
    // --row without --layer sets layer to 0 here. With neither option, layer keeps the default
    // from StartOptions.
    if (haveRow && !haveLayer) o.layer = kTopLayer;
    return o;
}

// Returns current even when it holds no library, so the caller still gets a folder to report on.
// Recent folders are tried in list order.
QString ChooseStartFolder(const QString& current, const QStringList& recent) {
    if (HoldsLibrary(current)) return current;
    for (const QString& folder : recent)
        if (HoldsLibrary(folder)) return folder;
    return current;
}

QString StartUsage(bool chinese) {
    if (chinese)
        return QStringLiteral(
            "用法: korvane [选项] [资料库文件夹] [笔记文件.mnt]\n"
            "浏览 Korvane 资料库中的地图、图表和图片。\n\n"
            "资料库文件夹是含有 KVLib/ 的文件夹 (缺省: 当前文件夹, 若其中没有资料库则为最近打开的资料库)。\n"
            "笔记文件 (.mnt) 在启动时打开的第一个地图上以只读方式显示; 未指定 --map 时先打开\n"
            "\"打开地图\"对话框以选择地图。\n\n"
            "  --map 名称            启动时打开资料库目录中的这个地图\n"
            "  --layer L             从第 L 层 (0-4; 给出 --row 时缺省 0, 否则为充满窗口的一层) 显示\n"
            "  --row R --column C    从第 R 行第 C 列的图块起显示 (缺省 1 和 1)\n"
            "  --lat 纬度 --lon 经度  以此点 (十进制度数, 南纬和西经为负) 为中心显示地图的经纬度参照层\n"
            "  --screenshot 文件     启动两秒后保存窗口图片并退出\n"
            "  --help                显示此帮助并退出\n"
            "  --version             显示版本并退出\n\n"
            "示例: korvane ~/maps/sample --map Kestrel-Terrain --lat 46.6 --lon 7.3\n");
    return QStringLiteral(
        "Usage: korvane [OPTIONS] [LIBRARY_FOLDER] [NOTES.mnt]\n"
        "Browse the maps, diagrams and photographs of a Korvane library.\n\n"
        "LIBRARY_FOLDER is the folder that holds KVLib/ (default: the current folder, or the\n"
        "library opened last when the current folder holds none).\n"
        "A note/track file (.mnt) is shown, read only, on the first map opened at start; without\n"
        "--map the Open map dialog opens at once to choose that map.\n\n"
        "  --map NAME            open this map of the library's catalogue at start\n"
        "  --layer L             show layer L (0-4; default 0 with --row, else the layer that\n"
        "                        fills the window)\n"
        "  --row R --column C    show from tile row R and column C (default 1 and 1)\n"
        "  --lat LAT --lon LON   centre the map's geo-referenced layer on this point (decimal\n"
        "                        degrees, south and west negative)\n"
        "  --screenshot FILE     save a picture of the window two seconds after start and exit\n"
        "  --help                show this help and exit\n"
        "  --version             show the version and exit\n\n"
        "Example: korvane ~/maps/sample --map Kestrel-Terrain --lat 46.6 --lon 7.3\n");
}

} // namespace kv
