/*
 * Reads an item's describing record over ODBC and prepares it for the Information dialog.
 * ItemRecordText connects a slot of a ConnectionSlotSet to the item's data source, finds the
 * table's spelling in the catalogue and the key column through an empty SELECT, then selects the
 * row by key and appends its non-empty columns. FillInformation does this for every item under one
 * ConnectionLossScope and sets title, result text and web address in an InformationModel.
 * RunInformationDialog shows that model; its More information button goes through
 * OpenMoreInformation, which checks the address and explains refusals before OpenWebAddress passes
 * it to the system opener.
 */
#include "geo/ItemInfo.h"

#include "db/ConnectionLoss.h"
#include "db/Libraries.h"
#include "db/OdbcStatement.h"
#include "db/SqlText.h"
#include "platform/AppGlobals.h"
#include "platform/DialogRunner.h"
#include "platform/Launcher.h"
#include "platform/Messages.h"
#include "tables/SqlStatement.h"
#include "tables/TableData.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace kv {
namespace {

// Index of the Libraries() entry whose data source serves items that name none.
constexpr int kObjectLibraryEntry = 5;
// Size in bytes of the buffer bound to the catalogue's table-name column.
constexpr int kNameBytes = 1024;
// Longest address used: the web box's maximum length, and the length both open functions cut to.
constexpr int kAddressChars = 199;
const QString kCrLf = QStringLiteral("\r\n");

QString cannotLink(const QString& source) {
    return Tx("Cannot link item data source -> ", "无法连接目标数据源 -> ") + source + kCrLf;
}

// True only for the ODBC numeric SQL types; keyOperand writes a key inline only for these.
bool isNumericType(int t) {
    switch (t) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
    case SQL_TINYINT:
    case SQL_BIGINT:
        return true;
    default:
        return false;
    }
}

// Connects the slot to `source` unless it is connected to it already.
int useSource(ConnectionSlotSet& set, int slot, const QString& source) {
    ConnectionSlot& s = set.Slots[size_t(slot)];
    // An open handle already on this name (compared on its first kNameChars characters) is kept,
    // and 0 skips reconnecting.
    if (s.handles.dbc != SQL_NULL_HDBC && s.DataSourceName == source.left(kNameChars)) return 0;
    // Any other connection on the slot is dropped before the slot is reassigned.
    DisconnectSlot(set, slot);
    set.assign(slot, source, QString());
    // An empty name leaves the slot assigned but unconnected and reports -1.
    if (source.isEmpty()) return -1;
    return ConnectSlot(set, slot);
}

// The table as the data source spells it (compared without regard to case), or "".
QString catalogueTable(OdbcHandles& h, const QString& wanted) {
    OdbcStatement st(h);
    // Column 3 of the ODBC tables result is TABLE_NAME; a failure to open, list or bind gives "",
    // which callers treat as an unknown table.
    if (!st.ok() || st.tables("TABLE") < 0 || st.bindText(3, kNameBytes) < 0) return {};
    while (st.fetch() == 1) {
        const QString name = st.string(3);
        // The first case-insensitive match wins, so for two tables that differ only in case the
        // catalogue's order decides.
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) return name;
    }
    return {};
}

// The key value as an SQL operand: a plain number as it is for a numeric key column (a bound
// text would not compare with a number on every server), else a bound value.
BoundSql keyOperand(const QString& value, int sqlType) {
    // At most 15 integer and 15 fraction digits with an optional leading minus: "-12.5" is written
    // inline, while "1e3" or "12," is bound.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,15}(\\.[0-9]{1,15})?$"));
    if (isNumericType(sqlType) && number.match(value).hasMatch()) return {value, {}};
    return {QStringLiteral("?"), {value}};
}

} // namespace

QString ItemDataSourceName(const ItemIdentity& item) {
    if (!item.DataSource.trimmed().isEmpty()) return item.DataSource.trimmed();
    return Libraries()[size_t(kObjectLibraryEntry)].DataSourceName;
}

int ItemRecordText(ConnectionSlotSet& set, int slot, const ItemIdentity& item, QString& text,
                   QString& web) {
    const QString source = ItemDataSourceName(item);
    // A slot index outside 0 to kConnectionSlotCount - 1 fails before any slot is touched.
    if (slot < 0 || slot >= kConnectionSlotCount || useSource(set, slot, source) < 0) {
        text += cannotLink(source);
        return -1;
    }
    OdbcHandles& h = set.Slots[size_t(slot)].handles;
    const QString table = catalogueTable(h, item.Table.trimmed());
    if (table.isEmpty()) {
        text += cannotLink(source);
        return -1;
    }
    const QString quote = IdentifierQuote(h);
    const QString from = QuoteIdentifier(table, quote);
    // The key column as the table spells it, and its type.
    LoadResult shape;
    // WHERE 1=0 returns no rows, only the column list with each column's name and SQL type.
    if (LoadStatementRows(h, QStringLiteral("SELECT * FROM ") + from + QStringLiteral(" WHERE 1=0"),
                          0, shape) < 0) {
        text += cannotLink(source);
        return -1;
    }
    const GridColumn* key = nullptr;
    for (const GridColumn& c : shape.Columns)
        if (c.Name.compare(item.KeyColumn.trimmed(), Qt::CaseInsensitive) == 0) key = &c;
    if (!key) {
        text += cannotLink(source);
        return -1;
    }
    // Table and key column are quoted as the data source spells them; only the key value can
    // become a parameter.
    BoundSql sql{QStringLiteral("SELECT * FROM ") + from + QStringLiteral(" WHERE ") + from + u'.' +
                     QuoteIdentifier(key->Name, quote) + QStringLiteral(" = "),
                 {}};
    sql += keyOperand(item.KeyValue, key->SqlType);
    LoadResult rows;
    // An incomplete load counts as a failure, so a partly read row is never shown.
    if (LoadStatementRows(h, sql, 1, rows) < 0 || rows.Incomplete) {
        text += cannotLink(source);
        return -1;
    }
    // No matching row is not an error: nothing is appended, 0 is returned, and FillInformation can
    // fall back to its no-information text.
    if (rows.Rows.empty()) return 0;
    const QStringList& row = rows.Rows.front();
    // Stops at the shorter of the row and the column list.
    for (int i = 0; i < row.size() && i < int(rows.Columns.size()); ++i) {
        const QString& name = rows.Columns[size_t(i)].Label;
        if (name.compare(QLatin1String("KeyWord"), Qt::CaseInsensitive) == 0) continue;
        const QString& value = row[i]; // trailing blanks already removed
        if (value.isEmpty()) continue;
        text += name + QStringLiteral(": ") + value + kCrLf;
        // A later non-empty Web column replaces an earlier one, and web carries over from item to
        // item.
        if (name.compare(QLatin1String("Web"), Qt::CaseInsensitive) == 0) web = value;
    }
    text += kCrLf;
    return 0;
}

int ReadItemIdentity(OdbcHandles& h, const QString& itemsTable, const QString& nameColumn,
                     const QString& name, ItemIdentity& out) {
    // Without a connection or without table and column names, -1 is returned and no query runs.
    if (h.dbc == SQL_NULL_HDBC || itemsTable.isEmpty() || nameColumn.isEmpty()) return -1;
    const QString quote = IdentifierQuote(h);
    const BoundSql sql{QStringLiteral("SELECT * FROM ") + QuoteIdentifier(itemsTable, quote) +
                           QStringLiteral(" WHERE ") + QuoteIdentifier(nameColumn, quote) +
                           QStringLiteral(" = ?"),
                       {name}};
    LoadResult rows;
    if (LoadStatementRows(h, sql, 1, rows) < 0) return -1;
    // A row with fewer than six columns counts as no such item, since the identity reads columns 0
    // to 5.
    if (rows.Rows.empty() || rows.Rows.front().size() < 6) return 0;
    const QStringList& r = rows.Rows.front();
    // Column index 1 fills both the first and the last member.
    out = ItemIdentity{r[1], r[0], r[3], r[4], r[5], r[1]};
    return 1;
}

void FillInformation(ConnectionSlotSet& set, int slot, const std::vector<ItemIdentity>& items,
                     bool board, InformationModel& model) {
    ConnectionLossScope oneReport; // every item of a board may need the same server
    model.Result.clear();
    QString web;
    for (const ItemIdentity& item : items) {
        // The result is not checked: a failing item leaves its "Cannot link" line in the text and
        // the loop goes on.
        ItemRecordText(set, slot, item, model.Result, web);
        if (board) model.Result += kCrLf;
    }
    if (board)
        model.Title = Tx("View item(s) data", "你感兴趣的信息");
    else
        model.Title = items.empty() ? Tx("Information", "你感兴趣的信息") : items.front().KeyValue;
    // Only blank text gets the fallback; for example, a board whose items all lack records holds
    // nothing but CR LF pairs, which trim to empty.
    if (model.Result.trimmed().isEmpty())
        model.Result = Tx("There is no further information available", "没有找到进一步信息");
    // The literal "NULL" stands for no address, and both open functions refuse it.
    model.Web = web.isEmpty() ? QStringLiteral("NULL") : web;
}

int OpenWebAddress(const QString& address) {
    const QString text = address.trimmed().left(kAddressChars);
    // An address with a blank anywhere inside is refused rather than encoded.
    if (text.isEmpty() || text == QLatin1String("NULL") || text.contains(u' ')) return -1;
    // StrictMode makes QUrl reject malformed input instead of correcting it.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return -1;
    return OpenWithSystem(url.toString(QUrl::FullyEncoded));
}

bool IsWebAddress(const QString& text) {
    const QString t = text.trimmed();
    return t.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           t.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

int OpenMoreInformation(const QString& address) {
    const QString text = address.trimmed().left(kAddressChars);
    const QString title = Tx("Message", "消息");
    if (text.isEmpty() || text == QLatin1String("NULL")) {
        ShowMessage(title, Tx("There is no web address for this item.", "此项目没有网址。"));
        return -1;
    }
    const QUrl url(text, QUrl::StrictMode);
    // The same checks as OpenWebAddress are made here first, so each refusal gets its own message
    // and only the opener can fail below.
    if (!IsWebAddress(text) || !url.isValid() || url.host().isEmpty() || text.contains(u' ')) {
        ShowMessage(title, Tx("This is not a web address (http:// or https://):\n%1",
                              "这不是网址 (http:// 或 https://):\n%1")
                               .arg(text));
        return -1;
    }
    if (OpenWebAddress(text) == 0) return 0;
    // The address passed every check, so the failure is reported as a missing web browser.
    ShowMessage(title, NoOpenerText(text, Opener::WebBrowser));
    return -1;
}

void RunInformationDialog(InformationModel& model, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("Information"));
    dialog.setWindowTitle(model.Title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* group = new QGroupBox(Tx("Information", "信息"), &dialog);
    auto* groupLayout = new QVBoxLayout(group);
    auto* result = new QPlainTextEdit(group);
    result->setReadOnly(true);
    // Result lines end in CR LF; the editor gets LF line ends.
    result->setPlainText(QString(model.Result).replace(kCrLf, QStringLiteral("\n")));
    result->setMinimumSize(420, 260);
    groupLayout->addWidget(result);
    layout->addWidget(group);
    auto* address = new QLineEdit(model.Web, &dialog);
    address->setMaxLength(kAddressChars);
    layout->addWidget(address);
    auto* buttons = new QHBoxLayout;
    auto* more = new QPushButton(Tx("More information", " 连 接 网 址"), &dialog);
    auto* exit = new QPushButton(Tx("Exit", "退出"), &dialog);
    buttons->addWidget(more);
    buttons->addStretch();
    buttons->addWidget(exit);
    layout->addLayout(buttons);
    QObject::connect(more, &QPushButton::clicked, &dialog,
                     [address] { OpenMoreInformation(address->text()); });
    QObject::connect(exit, &QPushButton::clicked, &dialog, &QDialog::accept);
    exit->setDefault(true);
    Dialogs().run(148, dialog, &model);
}

} // namespace kv
