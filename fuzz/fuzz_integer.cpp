// The whole-number reader takes any text without fault, and what it accepts as plain decimal
// reads back the same after formatting.
#include "FuzzCheck.h"
#include "model/CodePage.h"
#include "model/Numbers.h"

#include <cstddef>
#include <cstdint>

using namespace qn520;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& text : {FromAnsi(bytes), QString::fromUtf8(bytes)}) {
        const auto value = ParseInteger(text);
        if (!value)
            continue;
        const QString formatted = QString::number(*value);
        FUZZ_CHECK(ParseInteger(formatted) == value);
        // A decimal text without a prefix must mean what Qt reads it as.
        const QString trimmed = text.trimmed();
        bool ok = false;
        const qlonglong wide = trimmed.toLongLong(&ok, 10);
        if (ok)
            FUZZ_CHECK(wide == *value);
    }
    return 0;
}
