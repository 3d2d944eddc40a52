// The settings import's rules: the keyed archive "RulesList" of a package, read on its own so
// that the fuzzer works on the archive directly rather than through the package around it.

#include "app/import/Vorn5Rules.h"

#include <cstddef>
#include <cstdint>

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (Result<QList<app::Vorn5Rule>> rules = app::readRulesList(bytes))
        for (const app::Vorn5Rule& rule : *rules)
            for (const app::Vorn5RuleCriterion& criterion : rule.criteria)
                (void)criterion.key.size();
    return 0;
}
