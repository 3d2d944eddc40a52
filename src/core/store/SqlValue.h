#pragma once

#include "core/store/AttributeType.h"

#include <QVariant>

struct sqlite3_stmt;

namespace vorn::store {

// The one QVariant form each attribute type is held in (so values compare with ==):
// QString, bool, int (int16/32), qlonglong, uint (uint16/32), qulonglong, double, QDateTime
// in UTC, QByteArray. A null or invalid QVariant stays null. A value that can't be converted
// becomes null.
QVariant canonicalValue(const QVariant& value, AttributeType type);

// Binds a canonical value (null binds NULL).
int bindValue(sqlite3_stmt* stmt, int index, const QVariant& value, AttributeType type);
int bindKey(sqlite3_stmt* stmt, int index, qint64 key); // 0 binds NULL
// Binds a value already in SQL form (QString, qlonglong, double, QByteArray or null).
int bindSqlValue(sqlite3_stmt* stmt, int index, const QVariant& value);
// A canonical value in SQL form, as bindValue would write it.
QVariant sqlForm(const QVariant& value, AttributeType type);
// Orders two canonical values of one type; null sorts before everything.
int compareValues(const QVariant& a, const QVariant& b);
// Reads a column as the attribute's canonical form. A number the attribute can't hold (a date
// past some 285,000 years either side of 1970, not a number, or an integer too large for its
// type) is damage: it is logged, naming the file and the column, and read as null.
QVariant columnValue(sqlite3_stmt* stmt, int column, AttributeType type);

} // namespace vorn::store
