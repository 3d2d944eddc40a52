/*
 * Converts sizes and four-character codes between stored numbers and editable text, and supplies
 * the validators for their fields. Both directions of a size share unitFactor, and
 * sizeTextFromBytes tests a scaled text with bytesFromSizeText before it returns it. SizeValidator
 * uses that same parser, so the field accepts just what can be converted.
 */
#include "editor/rules/CriterionCodes.h"

#include <QRegularExpression>

#include <limits>

namespace vorn::editor {

namespace {

constexpr quint64 kKilo = 1024;

// The factor for tag 4 is 1, for 5 it is 1024 and for 7 it is 1024 cubed. Tags below 4 act as
// bytes and tags above 7 as GB.
quint64 unitFactor(int unitTag) {
    quint64 factor = 1;
    for (int tag = kSizeUnitBytes; tag < unitTag && tag < kSizeUnitGigabytes; ++tag)
        factor *= kKilo;
    return factor;
}

// Digits with at most one decimal point, nothing else.
bool isPlainDecimal(const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^[0-9]*\\.?[0-9]*$"));
    return decimal.match(text).hasMatch();
}

} // namespace

SizeText sizeTextFromBytes(quint64 bytes) {
    int unit = kSizeUnitBytes;
    while (unit < kSizeUnitGigabytes && bytes >= unitFactor(unit + 1))
        ++unit;
    // Six decimals can't tell every size apart: a size is shown in the largest unit whose text
    // reads back as the same size, so a row stores what it was given.
    for (; unit > kSizeUnitBytes; --unit) {
        // 1536 bytes give "1.500000" KB, which reads back as 1536. 1026 bytes give "1.001953" KB,
        // which truncates to 1025, so they stay "1026" bytes.
        const QString text = QString::number(double(bytes) / double(unitFactor(unit)), 'f', 6);
        if (bytesFromSizeText(text, unit) == bytes) return {text, unit};
    }
    return {QString::number(bytes), kSizeUnitBytes};
}

std::optional<quint64> bytesFromSizeText(const QString& text, int unitTag) {
    if (!isPlainDecimal(text) || text.isEmpty() || text == QLatin1String(".")) return std::nullopt;
    const qsizetype point = text.indexOf(u'.');
    const QString whole = point < 0 ? text : text.left(point);
    // Digits beyond what 64 bits tell apart change nothing after truncation.
    const QString fraction = point < 0 ? QString() : text.mid(point + 1).left(19);
    using Wide = unsigned __int128;
    const Wide factor = unitFactor(unitTag);
    const Wide limit = Wide(std::numeric_limits<quint64>::max());
    Wide value = 0;
    for (QChar digit : whole) {
        value = value * 10 + Wide(digit.digitValue());
        // Checked at each digit, so that a very long number is refused before the 128-bit value
        // can wrap.
        if (value * factor > limit) return std::nullopt;
    }
    value *= factor;
    Wide fractionDigits = 0;
    Wide scale = 1;
    for (QChar digit : fraction) {
        fractionDigits = fractionDigits * 10 + Wide(digit.digitValue());
        scale *= 10;
    }
    // For "1.5" KB this adds 5 * 1024 / 10 = 512 to 1024. Multiplying first keeps the fraction
    // from becoming 0 in the integer division.
    value += fractionDigits * factor / scale;
    if (value > limit) return std::nullopt;
    return quint64(value);
}

QString textFromFourCharCode(quint32 code) {
    if (code == 0) return {};
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QChar(char16_t((code >> shift) & 0xFF));
    return text;
}

SizeValidator::SizeValidator(std::function<int()> unitTag, QObject* parent)
    : QValidator(parent), unitTag_(std::move(unitTag)) {}

QValidator::State SizeValidator::validate(QString& input, int&) const {
    if (!isPlainDecimal(input)) return Invalid;
    if (input.isEmpty() || input == QLatin1String(".")) return Intermediate;
    return bytesFromSizeText(input, unitTag_()) ? Acceptable : Invalid;
}

FourCharCodeValidator::FourCharCodeValidator(QObject* parent) : QValidator(parent) {}

QValidator::State FourCharCodeValidator::validate(QString& input, int&) const {
    for (QChar c : input)
        if (c.unicode() > 0xFF) return Invalid;
    if (input.size() > 4) return Invalid;
    return input.size() == 4 ? Acceptable : Intermediate;
}

} // namespace vorn::editor
