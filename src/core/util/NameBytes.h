#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace vorn {

// The one lossless rule between the bytes of a file name (or path) and the text the stores
// keep. Linux names are bytes and need not be UTF-8; decoding them the usual way turns stray
// bytes into U+FFFD, and the name could then never be found again.
//
// Valid UTF-8 becomes its characters. Every byte of the name that is not part of a valid
// UTF-8 sequence becomes one character U+F700 + byte (U+F780..U+F7FF, private use). So that
// the rule stays reversible, a name that really contains one of those characters has that
// character's own three bytes escaped the same way. Bytes are never lost either way.
QString nameBytesToText(QByteArrayView bytes);
// The same, written over `out` (its capacity is reused: no allocation for most names).
void nameBytesToText(QByteArrayView bytes, QString& out);

// Text that was written as UTF-8 (a name already in its text form, as files of the system
// hold them): valid UTF-8 becomes its characters as they are, escape characters included;
// only bytes that are not valid UTF-8 become escape characters, so nothing is lost either.
void utf8TextToText(QByteArrayView bytes, QString& out);

// The text a person is shown for a name in its text form: each byte that is not valid UTF-8 as
// "\xFF" (upper-case hex), every other character as it is. For display only: it can't be turned
// back into the name's bytes.
QString nameTextForDisplay(QStringView text);

// The inverse: characters U+F780..U+F7FF become their single byte, every other character its
// UTF-8. For any bytes b, textToNameBytes(nameBytesToText(b)) == b.
QByteArray textToNameBytes(QStringView text);
void textToNameBytes(QStringView text, QByteArray& out);

} // namespace vorn
