#pragma once

#include "core/model/FourCharCode.h"

#include <QString>
#include <QValidator>

#include <functional>
#include <optional>

namespace vorn::editor {

// Size units of a criterion row, by the tags of its unit menu: 4 bytes, 5 KB, 6 MB, 7 GB.
inline constexpr int kSizeUnitBytes = 4;
inline constexpr int kSizeUnitGigabytes = 7;

struct SizeText {
    QString text;
    int unitTag = kSizeUnitBytes;
};

// A size as the row shows it: whole bytes below 1 KB, else the largest unit it reaches with six
// decimals ("2.000000" KB for 2048 bytes), as long as that text reads back as the same size
// (3000 bytes stay "3000" bytes, not "2.929688" KB, which is 2999 bytes).
SizeText sizeTextFromBytes(quint64 bytes);
// The bytes of a size typed in a unit, truncated to whole bytes; none for text that isn't a
// plain non-negative decimal number or a size beyond 64 bits.
std::optional<quint64> bytesFromSizeText(const QString& text, int unitTag);

// A four-character code (type or creator) as text: its four characters, "" for 0.
QString textFromFourCharCode(quint32 code);
using model::fourCharCodeFromText;

// Lets a size field hold only sizes that fit in 64 bits in the field's current unit: a minus
// sign or a digit too many is refused as it is typed.
class SizeValidator : public QValidator {
    Q_OBJECT
public:
    SizeValidator(std::function<int()> unitTag, QObject* parent);
    State validate(QString& input, int& position) const override;

private:
    std::function<int()> unitTag_;
};

// Lets a type or creator field hold at most four Latin-1 characters; it is acceptable only
// with exactly four.
class FourCharCodeValidator : public QValidator {
    Q_OBJECT
public:
    explicit FourCharCodeValidator(QObject* parent);
    State validate(QString& input, int& position) const override;
};

} // namespace vorn::editor
