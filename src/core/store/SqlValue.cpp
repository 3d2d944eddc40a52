/*
 * Converts attribute values between QVariant and SQLite. canonicalValue() brings an incoming value
 * to the form its type is held in, bindValue() writes that form and columnValue() reads it back.
 * sqlForm() followed by bindSqlValue() does the work of bindValue() in two steps, for a value that
 * is needed in SQL form in between. Writing and reading have to stay each other's inverse: a date
 * is stored as seconds since 1970 in a double, and an unsigned 64-bit number as the signed one
 * with the same bits.
 */
#include "core/store/SqlValue.h"

#include "core/util/Log.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cmath>
#include <limits>
#include <sqlite3.h>
#include <type_traits>

namespace vorn::store {

QVariant canonicalValue(const QVariant& value, AttributeType type) {
    if (!value.isValid() || value.isNull()) return {};
    bool ok = true;
    switch (type) {
    case AttributeType::String:
        if (value.typeId() == QMetaType::QString) return value;
        return value.canConvert<QString>() ? QVariant(value.toString()) : QVariant();
    case AttributeType::Bool:
        if (value.typeId() == QMetaType::Bool) return value;
        if (value.typeId() == QMetaType::QString) {
            const QString s = value.toString();
            // Text is true if it is exactly YES or true, in that case, or a whole number other
            // than 0, such as 2.
            return QVariant(s == QLatin1String("YES") || s == QLatin1String("true") ||
                            s.toLongLong() != 0);
        }
        return QVariant(value.toLongLong(&ok) != 0);
    case AttributeType::Int16: {
        const qlonglong v = value.toLongLong(&ok);
        // Held as an int after being cut to 16 bits: 40000 becomes 40000 - 65536 = -25536.
        return ok ? QVariant(int(qint16(v))) : QVariant();
    }
    case AttributeType::Int32: {
        if (value.typeId() == QMetaType::Int) return value;
        const qlonglong v = value.toLongLong(&ok);
        // Text such as 3.7 is no whole number, so it is read as a double and cut to 3.
        if (!ok) {
            const double d = value.toDouble(&ok);
            return ok ? QVariant(int(d)) : QVariant();
        }
        return QVariant(int(qint32(v)));
    }
    case AttributeType::Int64: {
        if (value.typeId() == QMetaType::LongLong) return value;
        const qlonglong v = value.toLongLong(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    case AttributeType::UInt16: {
        const qulonglong v = value.toULongLong(&ok);
        // Text with a minus sign can't be read as unsigned, so it is read as signed and wrapped:
        // -1 becomes 65535.
        if (!ok) {
            const qlonglong s = value.toLongLong(&ok);
            return ok ? QVariant(uint(quint16(s))) : QVariant();
        }
        return QVariant(uint(quint16(v)));
    }
    case AttributeType::UInt32: {
        if (value.typeId() == QMetaType::UInt) return value;
        const qulonglong v = value.toULongLong(&ok);
        if (!ok) {
            const qlonglong s = value.toLongLong(&ok);
            return ok ? QVariant(uint(quint32(s))) : QVariant();
        }
        return QVariant(uint(quint32(v)));
    }
    case AttributeType::UInt64: {
        if (value.typeId() == QMetaType::ULongLong) return value;
        const qulonglong v = value.toULongLong(&ok);
        // Negative text keeps its 64 bits here: -1 becomes 18446744073709551615.
        if (!ok) {
            const qlonglong s = value.toLongLong(&ok);
            return ok ? QVariant(qulonglong(s)) : QVariant();
        }
        return QVariant(v);
    }
    case AttributeType::Double: {
        if (value.typeId() == QMetaType::Double) return value;
        const double v = value.toDouble(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    case AttributeType::Date: {
        QDateTime d = value.toDateTime();
        if (!d.isValid()) return {};
        // The moment stays the same: 14:00 two hours ahead of UTC is held as 12:00 UTC.
        if (d.timeSpec() != Qt::UTC) d = d.toUTC();
        return QVariant(d);
    }
    case AttributeType::Binary:
        if (value.typeId() == QMetaType::QByteArray) return value;
        return value.canConvert<QByteArray>() ? QVariant(value.toByteArray()) : QVariant();
    }
    return {};
}

// The attribute's type, not the variant's, picks the storage form, so columnValue() with the same
// type can read it back.
int bindValue(sqlite3_stmt* stmt, int index, const QVariant& value, AttributeType type) {
    if (!value.isValid() || value.isNull()) return sqlite3_bind_null(stmt, index);
    switch (type) {
    case AttributeType::String: {
        const QByteArray utf8 = value.toString().toUtf8();
        // utf8 is destroyed on return, so SQLite has to take its own copy.
        return sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    case AttributeType::Bool:
        return sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
    case AttributeType::Int16:
    case AttributeType::Int32:
    case AttributeType::Int64:
    case AttributeType::UInt16:
    case AttributeType::UInt32:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case AttributeType::UInt64:
        // SQLite has no unsigned 64-bit integer: 18446744073709551615 is stored as -1, and numbers
        // from 2 to the power 63 up sort below 0 in SQL.
        return sqlite3_bind_int64(stmt, index, qint64(value.toULongLong()));
    case AttributeType::Double:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case AttributeType::Date:
        // Milliseconds become a fraction: 1500 ms after the start of 1970 is stored as 1.5.
        return sqlite3_bind_double(stmt, index,
                                   double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0);
    case AttributeType::Binary: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                   SQLITE_TRANSIENT);
    }
    }
    return sqlite3_bind_null(stmt, index);
}

// A negative key binds NULL as well, so a key that stands for no stored row is never written as a
// reference.
int bindKey(sqlite3_stmt* stmt, int index, qint64 key) {
    return key > 0 ? sqlite3_bind_int64(stmt, index, key) : sqlite3_bind_null(stmt, index);
}

// With no attribute type to go by, the variant's own type decides. A date has to go through
// sqlForm() first, or it would end up in the integer case and lose its value.
int bindSqlValue(sqlite3_stmt* stmt, int index, const QVariant& value) {
    if (!value.isValid() || value.isNull()) return sqlite3_bind_null(stmt, index);
    switch (value.typeId()) {
    case QMetaType::QString: {
        const QByteArray utf8 = value.toString().toUtf8();
        return sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                   SQLITE_TRANSIENT);
    }
    default:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    }
}

// Has to match bindValue() type by type, or a value compared with a stored column would miss it:
// true gives 1, and a date 1500 ms after the start of 1970 gives 1.5.
QVariant sqlForm(const QVariant& value, AttributeType type) {
    if (!value.isValid() || value.isNull()) return {};
    switch (type) {
    case AttributeType::String:
    case AttributeType::Binary:
    case AttributeType::Double:
        return value;
    case AttributeType::Bool:
        return QVariant(qlonglong(value.toBool() ? 1 : 0));
    case AttributeType::UInt64:
        return QVariant(qlonglong(value.toULongLong()));
    case AttributeType::Date:
        return QVariant(double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0);
    default:
        return QVariant(value.toLongLong());
    }
}

// Only the sign of the result counts, as the text comparison may return numbers other than -1 and
// 1. Text goes by character code, so Z comes before a.
int compareValues(const QVariant& a, const QVariant& b) {
    const bool an = !a.isValid() || a.isNull();
    const bool bn = !b.isValid() || b.isNull();
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString)
        return a.toString().compare(b.toString());
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less) return -1;
    if (order == QPartialOrdering::Greater) return 1;
    // Two values without an order, such as not-a-number and a number, count as equal.
    return 0;
}

namespace {

// The latest date a store holds, in seconds either side of 1970: one whose milliseconds a double
// holds exactly (some 285,000 years), far past any real date and far inside what the clock
// arithmetic of the schedules can add a day or a year to.
constexpr double kLatestStoredSeconds = 9007199254740.0;

// A value the store's own writes never make (a damaged or hand-made file): logged with its
// place, and read as none.
QVariant outOfRange(sqlite3_stmt* stmt, int column, const QString& value) {
    const char* file = sqlite3_db_filename(sqlite3_db_handle(stmt), "main");
    // The three texts go into one arg() call, so a %2 inside the file's path isn't taken for a
    // placeholder.
    logMessage(QStringLiteral("Store %1 is damaged: its column %2 holds %3, out of range; read as "
                              "no value")
                   .arg(QString::fromUtf8(file ? file : ""),
                        QString::fromUtf8(sqlite3_column_name(stmt, column)), value));
    return {};
}

// T can have at most 32 bits, as its limits have to fit in qint64 and its values in int or uint.
// For quint16, 65535 passes, while 70000 and -1 are out of range; nothing wraps here as it does in
// canonicalValue().
template <typename T> QVariant integerIn(sqlite3_stmt* stmt, int column) {
    const qint64 stored = sqlite3_column_int64(stmt, column);
    if (stored < qint64(std::numeric_limits<T>::min()) ||
        stored > qint64(std::numeric_limits<T>::max()))
        return outOfRange(stmt, column, QString::number(stored));
    return std::is_signed_v<T> ? QVariant(int(stored)) : QVariant(uint(stored));
}

} // namespace

// NULL is dealt with first because SQLite's typed reads would turn it into 0 or an empty value.
QVariant columnValue(sqlite3_stmt* stmt, int column, AttributeType type) {
    const int kind = sqlite3_column_type(stmt, column);
    if (kind == SQLITE_NULL) return {};
    switch (type) {
    case AttributeType::String: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        // The length is asked for after the text, since fetching the text may convert the column
        // and change its size.
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, column)));
    }
    case AttributeType::Bool:
        return QVariant(sqlite3_column_int64(stmt, column) != 0);
    case AttributeType::Int16:
        return integerIn<qint16>(stmt, column);
    case AttributeType::Int32:
        return integerIn<qint32>(stmt, column);
    case AttributeType::Int64:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case AttributeType::UInt16:
        return integerIn<quint16>(stmt, column);
    case AttributeType::UInt32:
        return integerIn<quint32>(stmt, column);
    case AttributeType::UInt64:
        return QVariant(qulonglong(sqlite3_column_int64(stmt, column)));
    case AttributeType::Double:
        return QVariant(sqlite3_column_double(stmt, column));
    case AttributeType::Date: {
        const double seconds = sqlite3_column_double(stmt, column);
        // The negated comparison also catches not-a-number, for which <= is false. The limit keeps
        // the milliseconds below within 64 bits.
        if (!(std::fabs(seconds) <= kLatestStoredSeconds))
            return outOfRange(stmt, column, QStringLiteral("the date %1 s").arg(seconds));
        // Rounding restores the exact millisecond: 1.005 * 1000 is 1004.9999999999999 in a double
        // and has to give 1005.
        return QVariant(
            QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC));
    }
    case AttributeType::Binary: {
        const void* blob = sqlite3_column_blob(stmt, column);
        // The bytes are copied, as SQLite's buffer doesn't outlast the row. A blob of no length
        // comes as a null pointer with size 0 and gives an empty array.
        return QVariant(
            QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(stmt, column)));
    }
    }
    return {};
}

} // namespace vorn::store
