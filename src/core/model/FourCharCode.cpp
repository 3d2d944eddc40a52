/*
 * Packs four characters into 32 bits, the first one highest: "TEXT" gives 0x54455854, "TEX" gives
 * none.
 */
#include "core/model/FourCharCode.h"

namespace vorn::model {

std::optional<quint32> fourCharCodeFromText(const QString& text) {
    if (text.size() != 4) return std::nullopt;
    quint32 code = 0;
    for (QChar c : text) {
        if (c.unicode() > 0xFF) return std::nullopt;
        code = (code << 8) | c.unicode();
    }
    return code;
}

} // namespace vorn::model
