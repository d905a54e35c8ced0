/*
 * Builds the wizard's SELECT text from the state a WizardQuery holds: the selected columns, ten
 * condition slots and each column's order position. Columns are appended and removed by their T.C
 * text. Each condition is checked by valuePart before it takes the first free slot, and order
 * positions stay a gapless run 1..n that removeOrder closes up. step1 yields the SELECT and FROM
 * lines, step2 adds the condition lines and step3 adds ORDER BY. Each step calls the one before it
 * and stops at its first refusal, leaving the output untouched.
 */
#include "tables/SqlStatement.h"

#include "db/SqlText.h"
#include "platform/AppGlobals.h"

#include <QRegularExpression>
#include <algorithm>

namespace kv {
namespace {

// Refusals that use the generic caption; Tx picks the text for the current language.
StatementError message(const char* english, const char* chinese) {
    return {Tx("Message", "消息"), Tx(english, chinese)};
}

// SQL_BIT counts as numeric, so a bit column's condition value must pass isNumber rather than be
// quoted.
bool isNumericType(int sqlType) {
    switch (sqlType) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    case SQL_TINYINT:
    case SQL_BIGINT:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_BIT:
        return true;
    default:
        return false;
    }
}

// Accepts an optional sign, then digits with an optional point, or a point followed by digits,
// then an optional exponent: "12", "-3.", ".5" and "1e-3" pass, while "1.2.3", "e5" and "." fail.
// Static, so the pattern is compiled once.
bool isNumber(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    return re.match(text).hasMatch();
}

} // namespace

QString QuoteIdentifier(const QString& name, const QString& quote) {
    // A blank quote character, such as a single space, counts as no quoting.
    if (quote.trimmed().isEmpty()) return name;
    QString inner = name;
    // Doubling keeps the quote inside the name: a"b with quote " becomes "a""b".
    inner.replace(quote, quote + quote);
    return quote + inner + quote;
}

const QStringList& ConditionKeywords() {
    static const QStringList k{QStringLiteral("WHERE"), QStringLiteral("WHERE NOT"),
                               QStringLiteral("OR"),    QStringLiteral("OR NOT"),
                               QStringLiteral("AND"),   QStringLiteral("AND NOT")};
    return k;
}

const QStringList& ConditionOperators() {
    static const QStringList o{QStringLiteral("="),       QStringLiteral("!="),
                               QStringLiteral("<>"),      QStringLiteral("<"),
                               QStringLiteral(">"),       QStringLiteral("<="),
                               QStringLiteral(">="),      QStringLiteral("LIKE"),
                               QStringLiteral("BETWEEN"), QStringLiteral("IN")};
    return o;
}

void WizardQuery::clear() {
    Columns.clear();
    Conditions = {};
}

StatementError WizardQuery::append(const std::vector<SelectedColumn>& columns) {
    // Checked before inserting, so a refused batch adds nothing: 250 selected plus 6 more is 256,
    // and all 6 are refused.
    if (Columns.size() + columns.size() > size_t(kMaxSelectedColumns))
        return message("You can select at most 255 columns", "最多只能选择 255 列");
    Columns.insert(Columns.end(), columns.begin(), columns.end());
    return {};
}

void WizardQuery::moveOut(const QStringList& tcTexts) {
    for (const QString& tc : tcTexts) {
        // indexOf finds the first match, so a T.C that appears twice in tcTexts removes two
        // columns with that text, one per occurrence.
        const int i = indexOf(tc);
        if (i < 0) continue;
        // The order position is released before the erase, so the later positions close up and no
        // gap is left in ORDER BY.
        if (Columns[size_t(i)].OrderPosition > 0) removeOrder(Columns[size_t(i)].OrderPosition);
        Columns.erase(Columns.begin() + i);
    }
}

QStringList WizardQuery::tcTexts() const {
    QStringList list;
    for (const SelectedColumn& c : Columns)
        list << c.tc();
    return list;
}

int WizardQuery::indexOf(const QString& tc) const {
    for (size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i].tc() == tc) return int(i);
    return -1;
}

QString WizardQuery::quotedTc(const SelectedColumn& c) const {
    return QuoteIdentifier(c.TableName, Quote) + u'.' + QuoteIdentifier(c.Column.Name, Quote);
}

StatementError WizardQuery::selectAndFrom(QString* select, QString* from) const {
    if (Columns.empty()) return message("Cannot find selected fields", "未能找到指定的目标");
    // Comparing neighbours is enough to prove that every column shares one driver; the message
    // names the first mismatching pair.
    for (size_t i = 0; i + 1 < Columns.size(); ++i) {
        if (Columns[i].DriverText != Columns[i + 1].DriverText)
            return {Tx("Error message", "错误信息") + QStringLiteral(": ") + Columns[i].DriverText +
                        QStringLiteral(" & ") + Columns[i + 1].DriverText,
                    Tx("You cannot access two or more different databases at one time",
                       "你不能同时访问两种或多种不同的数据库")};
    }
    QStringList tables;
    for (const SelectedColumn& c : Columns)
        if (!tables.contains(c.TableName)) tables << c.TableName;
    // Up to 19 distinct tables pass; a 20th is refused.
    if (tables.size() > kMaxTables)
        return {Tx("Error message", "错误信息"),
                Tx("You have selected too many tables", "你选择了太多的数表")};
    QStringList columns, quotedTables;
    for (const SelectedColumn& c : Columns)
        columns << quotedTc(c);
    for (const QString& t : tables)
        quotedTables << QuoteIdentifier(t, Quote);
    *select = QStringLiteral("SELECT ") + columns.join(QStringLiteral(",\r\n"));
    *from = QStringLiteral("FROM ") + quotedTables.join(QStringLiteral(", "));
    return {};
}

StatementError WizardQuery::valuePart(int column, const QString& op, const QString& value,
                                      QString* part) const {
    if (column < 0 || column >= int(Columns.size()))
        return message("Cannot find selected fields", "未能找到指定的目标");
    const SelectedColumn& c = Columns[size_t(column)];
    const bool numeric = isNumericType(c.Column.SqlType);
    // One operand: a selected column named exactly, a checked number, or a quoted literal.
    auto operand = [&](const QString& raw, QString* out) -> StatementError {
        const QString v = raw.trimmed();
        if (v.isEmpty()) return message("Enter a value for the condition", "请输入条件的值");
        // The column-reference test comes first, so a value equal to a selected T.C is never
        // quoted or number-checked.
        const int ref = indexOf(v);
        if (ref >= 0) {
            *out = quotedTc(Columns[size_t(ref)]);
        } else if (numeric && op != QStringLiteral("LIKE")) {
            if (!isNumber(v))
                return {Tx("Message", "消息"),
                        Tx("The value is not a number: %1", "该值不是数字: %1").arg(v)};
            *out = v;
        } else {
            *out = SqlLiteral(v);
        }
        return {};
    };
    if (op == QStringLiteral("BETWEEN")) {
        // Splits at AND surrounded by whitespace, in any case: "1 and 5" gives two operands, while
        // "1 AND 2 AND 3" gives three and is refused.
        const QStringList parts = value.split(QRegularExpression(
            QStringLiteral("\\s+AND\\s+"), QRegularExpression::CaseInsensitiveOption));
        if (parts.size() != 2)
            return message("BETWEEN needs two values: a AND b", "BETWEEN 需要两个值: a AND b");
        QString a, b;
        if (StatementError e = operand(parts[0], &a); e.isError()) return e;
        if (StatementError e = operand(parts[1], &b); e.isError()) return e;
        *part = a + QStringLiteral(" AND ") + b;
        return {};
    }
    if (op == QStringLiteral("IN")) {
        QString list = value.trimmed();
        // Outer parentheses are dropped only when both are present, and the list is written back
        // inside one pair: "(1, 2)" becomes (1, 2).
        if (list.startsWith(u'(') && list.endsWith(u')')) list = list.mid(1, list.size() - 2);
        QStringList items;
        for (const QString& item : list.split(u',')) {
            QString q;
            // Any empty item, as in "1,,2" or a trailing comma, refuses the whole list.
            if (item.trimmed().isEmpty())
                return message("IN needs a list of values: a, b, c", "IN 需要一组值: a, b, c");
            if (StatementError e = operand(item, &q); e.isError()) return e;
            items << q;
        }
        *part = u'(' + items.join(QStringLiteral(", ")) + u')';
        return {};
    }
    return operand(value, part);
}

StatementError WizardQuery::addCondition(const QString& keyword, int column, const QString& op,
                                         const QString& value) {
    // removeCondition keeps the used slots packed at the front, so the first empty slot follows
    // the last condition.
    auto slot = std::find_if(Conditions.begin(), Conditions.end(),
                             [](const QString& s) { return s.isEmpty(); });
    if (slot == Conditions.end()) return message("At most 10 conditions", "最多只能设置 10 个条件");
    QString part;
    // valuePart also checks the column index, so the Columns access below it is in range.
    if (StatementError e = valuePart(column, op, value, &part); e.isError()) return e;
    SelectedColumn& c = Columns[size_t(column)];
    // The count is only raised here; removeCondition does not touch it.
    ++c.ConditionCount;
    *slot = keyword + u' ' + quotedTc(c) + u' ' + op + u' ' + part;
    return {};
}

void WizardQuery::removeCondition(int listIndex) {
    // Gathers the used slots, drops the one at listIndex, empties all ten and copies the rest back
    // to the front. listIndex therefore matches a row of conditionList.
    std::vector<QString> used;
    for (const QString& s : Conditions)
        if (!s.isEmpty()) used.push_back(s);
    if (listIndex < 0 || listIndex >= int(used.size())) return;
    used.erase(used.begin() + listIndex);
    Conditions = {};
    std::copy(used.begin(), used.end(), Conditions.begin());
}

QStringList WizardQuery::conditionList() const {
    QStringList list;
    for (const QString& s : Conditions)
        if (!s.isEmpty()) list << s;
    return list;
}

QString WizardQuery::conditionsText() const {
    QString text;
    for (const QString& s : conditionList())
        text += s + QStringLiteral("\r\n");
    return text;
}

void WizardQuery::orderBy(int column, const QString& direction) {
    if (column < 0 || column >= int(Columns.size())) return;
    SelectedColumn& c = Columns[size_t(column)];
    // A new position is one past the highest in use: with positions 1 and 2 taken, the column gets
    // 3. Unordered columns hold -1, so max ignores them.
    if (c.OrderPosition < 0) {
        int highest = 0;
        for (const SelectedColumn& other : Columns)
            highest = std::max(highest, other.OrderPosition);
        c.OrderPosition = highest + 1;
    }
    c.Direction = direction;
}

void WizardQuery::removeOrder(int position) {
    // A non-positive position would match the -1 of unordered columns, so it is ignored.
    if (position <= 0) return;
    for (SelectedColumn& c : Columns) {
        if (c.OrderPosition == position) {
            c.OrderPosition = -1;
            c.Direction.clear();
        } else if (c.OrderPosition > position) {
            // Removing position 2 from 1, 2, 3 clears the second column, and the third becomes 2.
            --c.OrderPosition;
        }
    }
}

void WizardQuery::clearOrder() {
    for (SelectedColumn& c : Columns) {
        c.OrderPosition = -1;
        c.Direction.clear();
    }
}

namespace {
// Pointers into `columns`, valid only while that vector is unchanged; the stable sort keeps ties
// in selection order.
std::vector<const SelectedColumn*> inOrder(const std::vector<SelectedColumn>& columns) {
    std::vector<const SelectedColumn*> ordered;
    for (const SelectedColumn& c : columns)
        if (c.OrderPosition > 0) ordered.push_back(&c);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](auto* a, auto* b) { return a->OrderPosition < b->OrderPosition; });
    return ordered;
}
} // namespace

QStringList WizardQuery::orderList() const {
    QStringList list;
    for (const SelectedColumn* c : inOrder(Columns))
        list << QString::number(c->OrderPosition) + QStringLiteral("  ") + c->tc();
    return list;
}

QString WizardQuery::orderText() const {
    const auto ordered = inOrder(Columns);
    // With nothing ordered the text is still one line break, so step3 ends the same way in both
    // cases.
    if (ordered.empty()) return QStringLiteral("\r\n");
    QString text = QStringLiteral("ORDER BY ");
    for (const SelectedColumn* c : ordered)
        text += quotedTc(*c) + u' ' + c->Direction + QStringLiteral(" ,\r\n");
    // Cuts at the last comma and drops the trailing " ,\r\n": "ORDER BY t.a ASC ,\r\n" becomes
    // "ORDER BY t.a ASC ", and a line break is added after it.
    text.truncate(text.lastIndexOf(u','));
    return text + QStringLiteral("\r\n");
}

StatementError WizardQuery::step1(QString* out) const {
    QString select, from;
    if (StatementError e = selectAndFrom(&select, &from); e.isError()) return e;
    *out = select + QStringLiteral("\r\n") + from;
    return {};
}

StatementError WizardQuery::step2(QString* out) const {
    QString s;
    if (StatementError e = step1(&s); e.isError()) return e;
    *out = s + QStringLiteral("\r\n") + conditionsText();
    return {};
}

StatementError WizardQuery::step3(QString* out) const {
    QString s;
    if (StatementError e = step2(&s); e.isError()) return e;
    *out = s + orderText();
    return {};
}

StatementError WizardQuery::defaultStatement(QString* out) const {
    QString s;
    if (StatementError e = step1(&s); e.isError()) return e;
    *out = s + QStringLiteral("\r\n") + orderText();
    return {};
}

} // namespace kv
