// The stored download address as anyone may have changed it in the update-check store: read
// back through unscramble.

#include "fuzzsupport.h"
#include "service/scrambler.h"

#include <cstdint>

namespace {

bool isUpperHex(const QString& text)
{
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fromBytes(data, size);

    const QString plain = unscramble(text);
    const QByteArray plainBytes = plain.toUtf8();
    // Two digits a byte; an odd last digit is dropped.
    FUZZ_CHECK(plainBytes.size() <= text.size() / 2 || plain.contains(QChar::ReplacementCharacter));
    // Bytes that were UTF-8 come back as they were: scrambling them again gives the digits read,
    // in upper case.
    if (!plain.isEmpty() && plainBytes.size() == text.size() / 2 &&
        !plain.contains(QChar::ReplacementCharacter))
        FUZZ_CHECK(scramble(plain) == text.left(plainBytes.size() * 2).toUpper());

    // Any text goes through scramble and back unchanged.
    const QString scrambled = scramble(text);
    FUZZ_CHECK(scrambled.size() == text.toUtf8().size() * 2 && isUpperHex(scrambled));
    FUZZ_CHECK(unscramble(scrambled) == text);
    return 0;
}
